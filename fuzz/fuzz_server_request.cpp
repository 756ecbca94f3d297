// libFuzzer target: the server's handling of what a client sends. A real
// HttpServer runs in this process on a free port of 127.0.0.1 (its own SQLite
// database, the small test catalogue); each input is sent as the raw bytes of
// one connection, which is then half-closed and read to its end.
//
// So that inputs can reach the signed messages, "@TIMESTAMP@@@@" in an input
// becomes the current time stamp and "@SIGNATURE@…" (32 characters) the
// signature of the common values the seeds use (appId 1, userId 0, that time stamp, appVersion 1.0,
// lat 39.904202, lng 116.407394); a mutated value then meets the signature check instead.

#include "HttpServer.h"
#include "MetroCatalogue.h"
#include "ServerConfig.h"
#include "ServerDatabase.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int g_port = 0;

QByteArray upperMd5(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
}

// Placeholders as long as what replaces them, so that a body keeps its length.
constexpr char kTimestamp[] = "@TIMESTAMP@@@@";
constexpr char kSignature[] = "@SIGNATURE@@@@@@@@@@@@@@@@@@@@@@";
static_assert(sizeof kTimestamp == 14 + 1 && sizeof kSignature == 32 + 1);

// The request with its placeholders filled in.
QByteArray signedInput(QByteArray bytes) {
    if (!bytes.contains('@'))
        return bytes;
    const QByteArray timestamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1();
    const QByteArray joined = "10" + timestamp + "1.039.904202116.407394";
    const QByteArray signature =
        upperMd5(upperMd5(joined) + QvSettings::applicationSecret().toLatin1());
    return bytes.replace(kTimestamp, timestamp).replace(kSignature, signature);
}

[[noreturn]] void fail(const QString &what) {
    std::fprintf(stderr, "fuzz_server_request: %s\n", qPrintable(what));
    std::exit(1);
}

void startServer() {
    // The application and the server live until the process ends: the
    // server's threads still run while static objects are destroyed.
    static int argc = 1;
    static char name[] = "fuzz_server_request";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    if (sodium_init() < 0)
        fail(QStringLiteral("libsodium failed to start"));
    static QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("server.ini"));
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write("[server]\nlisten_address=127.0.0.1\nheader_timeout_seconds=2\n"
                   "keep_alive_timeout_seconds=2\nhash_concurrency=2\napplication_secret=" +
                   QvSettings::applicationSecret().toLatin1() + "\n") <= 0)
        fail(QStringLiteral("cannot write %1").arg(ini));
    file.close();
    static ServerConfig config;
    QString error;
    bool help = false;
    if (!config.parse({QStringLiteral("fuzz"), QStringLiteral("--config"), ini,
                       QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                       dir.path(), QStringLiteral("--database"),
                       dir.filePath(QStringLiteral("server.sqlite"))},
                      &error, &help))
        fail(error);
    ServerDatabase::setFile(config.databaseFile);
    MetroCatalogue::ImportReport report;
    if (!MetroCatalogue::importCatalogueFile(QStringLiteral(QV_FUZZ_CATALOGUE), &report, &error))
        fail(error);
    ServerDatabase::closeThreadConnection();
    static HttpServer *server = new HttpServer(config);
    g_port = server->bind(&error);
    if (g_port < 0)
        fail(error);
    std::thread([] { server->run(); }).detach();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    startServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray request =
        signedInput(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(g_port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that stops answering is a finding: libFuzzer's -timeout names it.
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "fuzz_server_request: the server no longer accepts\n");
        std::abort();
    }
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break; // the server may close early on a refused request
        sent += n;
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[16384];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
    return 0;
}
