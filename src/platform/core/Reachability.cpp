/*
 * Decides how the network is reachable by asking sources in a fixed order and stopping at the
 * first that settles it: a forced status, a loopback server address, the default routes in the
 * kernel's table, then the network module. The forced status and the address source are shared
 * under one mutex, held only while they are read or replaced.
 */
#include "platform/core/Reachability.h"

#include "platform/core/NetworkModule.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

namespace platform {

namespace {

QMutex forcedMutex;
std::optional<Reachability::NetworkStatus> forcedStatus;
std::function<QString()> serverAddressSource;

Reachability::NetworkStatus statusFromNetworkInformation() {
    NetworkModule *net = networkModule();
    // Without a module the status counts as 0, not reachable.
    switch (net ? net->networkInformationStatus() : 0) {
    case 1:
        return Reachability::ReachableViaWWAN;
    case 2:
        return Reachability::ReachableViaWiFi;
    default:
        return Reachability::NotReachable;
    }
}

} // namespace

Reachability::NetworkStatus Reachability::currentReachabilityStatus() {
    {
        QMutexLocker lock(&forcedMutex);
        if (forcedStatus)
            return *forcedStatus;
    }
    std::function<QString()> serverAddress;
    {
        QMutexLocker lock(&forcedMutex);
        // Copied under the lock but called outside it: the mutex is not recursive, so a source
        // that used one of the setters would otherwise deadlock.
        serverAddress = serverAddressSource;
    }
    // A server on this machine needs no route, so the routes are not consulted.
    if (serverAddress && isLoopbackUrl(serverAddress()))
        return ReachableViaWiFi;
    QFile routes(QStringLiteral("/proc/net/route"));
    if (routes.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const NetworkStatus status = statusFromRouteTable(QString::fromLatin1(routes.readAll()));
        // Finding no default route here is not final: this table lists IPv4 only, so the module is
        // still asked.
        if (status != NotReachable)
            return status;
    }
    return statusFromNetworkInformation();
}

void Reachability::setServerAddressSource(std::function<QString()> source) {
    QMutexLocker lock(&forcedMutex);
    serverAddressSource = std::move(source);
}

void Reachability::setForcedStatus(std::optional<NetworkStatus> status) {
    QMutexLocker lock(&forcedMutex);
    forcedStatus = status;
}

Reachability::NetworkStatus Reachability::statusFromRouteTable(const QString &routeTable) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    constexpr uint kRouteUp = 0x1;
    NetworkStatus best = NotReachable;
    const QStringList lines = routeTable.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList cols =
            lines[i].split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // The mask is column 7, so eight columns are needed; this also skips the empty piece after
        // the last newline.
        if (cols.size() < 8)
            continue;
        bool okDest = false, okFlags = false, okMask = false;
        const uint destination = cols[1].toUInt(&okDest, 16);
        const uint flags = cols[3].toUInt(&okFlags, 16);
        const uint mask = cols[7].toUInt(&okMask, 16);
        // Only a default route that is up counts: destination and mask both zero, in hex. A row
        // "eth0 00000000 0102A8C0 0003 0 0 100 00000000" qualifies, as 3 & 1 is set, and gives
        // ReachableViaWiFi.
        if (!okDest || !okFlags || !okMask || destination != 0 || mask != 0 || !(flags & kRouteUp))
            continue;
        const QString iface = cols[0];
        const bool cellular = iface.startsWith(QLatin1String("wwan")) ||
                              iface.startsWith(QLatin1String("ppp")) ||
                              iface.startsWith(QLatin1String("rmnet"));
        if (!cellular)
            return ReachableViaWiFi;
        // Only remembered, since a later non-cellular default route still wins: wwan0 followed by
        // eth0 gives ReachableViaWiFi. The metric plays no part.
        best = ReachableViaWWAN;
    }
    return best;
}

bool Reachability::isLoopbackUrl(const QString &url) {
    // A text without a scheme, such as "localhost/x", parses as a path with no host and so is not
    // loopback.
    const QString host = QUrl(url).host().toLower();
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    NetworkModule *net = networkModule();
    return net && net->isLoopbackAddress(host);
}

} // namespace platform
