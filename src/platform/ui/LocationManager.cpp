#include "platform/ui/LocationManager.h"

#include "platform/core/Bundle.h"
#include "platform/core/NetworkModule.h"
#include "platform/ui/LocationManagerHub.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace platform {

namespace {

std::atomic<bool> systemSourceAllowed{true};
// Main thread only, like the managers.
std::function<QString()> &replayLogSource() {
    static std::function<QString()> source;
    return source;
}

// Typical error of a consumer GPS receiver, so replayed fixes carry an
// accuracy derived from their HDOP.
constexpr double kReceiverRangeError = 5.0;

// The configured log; a relative path is looked for beside the generated
// data first, then from the working folder.
QString replayLogPath() {
    const QString path = replayLogSource() ? replayLogSource()() : QString();
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    const QString bundled = Bundle::resourceDirectory() + QLatin1Char('/') + path;
    return QFileInfo::exists(bundled) ? bundled : path;
}

LocationError errorFromSource(PositionSourceError error) {
    switch (error) {
    case PositionSourceError::Access:
        return LocationError::Denied;
    case PositionSourceError::Timeout:
        return LocationError::LocationUnknown;
    default:
        return LocationError::SourceFailed;
    }
}

} // namespace

bool Coordinate::isValid() const {
    return std::isfinite(latitude) && std::isfinite(longitude) && latitude >= -90.0 &&
           latitude <= 90.0 && longitude >= -180.0 && longitude <= 180.0;
}

double Coordinate::distanceTo(const Coordinate &other) const {
    if (!isValid() || !other.isValid())
        return std::nan("");
    // Haversine on a sphere of the earth's mean radius.
    constexpr double kEarthMeanRadiusKm = 6371.0072;
    const auto radians = [](double degrees) { return degrees * (M_PI / 180.0); };
    double dlatHalf = std::sin(radians(other.latitude - latitude) / 2.0);
    dlatHalf *= dlatHalf;
    double dlonHalf = std::sin(radians(other.longitude - longitude) / 2.0);
    dlonHalf *= dlonHalf;
    const double y =
        dlatHalf + std::cos(radians(latitude)) * std::cos(radians(other.latitude)) * dlonHalf;
    const double x = 2 * std::asin(std::sqrt(y));
    return x * kEarthMeanRadiusKm * 1000;
}

LocationManager::LocationManager(QObject *parent) : QObject(parent) {
    qRegisterMetaType<platform::Location>();
    qRegisterMetaType<platform::LocationError>();
}

LocationManager::~LocationManager() = default;

void LocationManager::setReplayLogSource(std::function<QString()> source) {
    replayLogSource() = std::move(source);
}

void LocationManager::setSystemSourceAllowed(bool allowed) {
    systemSourceAllowed = allowed;
}

std::optional<Location> LocationManager::lastKnownLocation() {
    return LocationManagerHub::instance()->lastKnownLocation();
}

void LocationManager::setDesiredAccuracy(double metres) {
    if (std::isnan(metres))
        return;
    m_desiredAccuracy = metres;
    applyAccuracy();
}

void LocationManager::setDistanceFilter(double metres) {
    if (std::isnan(metres))
        return;
    m_distanceFilter = metres;
}

bool LocationManager::hasSource() const {
    return m_source != nullptr;
}

QString LocationManager::sourceName() const {
    return m_sourceName;
}

void LocationManager::openSource() {
    // The source is chosen once, at the first start: the settings do not
    // change while the process runs.
    if (m_sourceOpened)
        return;
    m_sourceOpened = true;

    const QString replay = replayLogPath();
    if (!replay.isEmpty()) {
        m_sourceName = QStringLiteral("nmea");
        NetworkModule *net = networkModule();
        PositionSourceError error = PositionSourceError::Access;
        // Without the module the log cannot be replayed: no access to it.
        m_source = net ? net->openReplaySource(replay, kReceiverRangeError, this, error) : nullptr;
        if (!m_source) {
            m_sourceError = errorFromSource(error);
            return;
        }
    } else if (systemSourceAllowed) {
        // Without the module there is no source, as on a machine without one.
        if (NetworkModule *net = networkModule())
            m_source = net->openSystemSource(this);
        if (m_source)
            m_sourceName = m_source->sourceName();
    }
    if (!m_source)
        return;

    m_source->onPosition = [this](const PositionFix &fix) { handlePosition(fix); };
    m_source->onError = [this](PositionSourceError error) {
        if (error != PositionSourceError::None)
            reportError(errorFromSource(error));
    };
    applyAccuracy();
}

void LocationManager::applyAccuracy() {
    if (!m_source)
        return;
    // Satellites only pay off when the caller wants better than a city block.
    const bool fine = m_desiredAccuracy <= kAccuracyHundredMeters;
    m_source->setSatellitesPreferred(fine);
    m_source->setUpdateInterval(m_desiredAccuracy < 0 ? 0 : 1000);
}

void LocationManager::startUpdatingLocation() {
    openSource();
    const bool wasUpdating = m_updating;
    m_updating = true;
    if (m_sourceError) {
        // Reported from the event loop, as a real source would, so a caller
        // that starts and then sets up its state still hears of it.
        const LocationError error = *m_sourceError;
        QTimer::singleShot(0, this, [this, error] {
            if (m_updating)
                reportError(error);
        });
        return;
    }
    if (m_source && !wasUpdating)
        m_source->startUpdates();
}

void LocationManager::stopUpdatingLocation() {
    if (!m_updating)
        return;
    m_updating = false;
    if (m_source)
        m_source->stopUpdates();
}

void LocationManager::feedLocation(const Location &location) {
    handleFix(location);
}

void LocationManager::feedError(LocationError error) {
    if (m_updating)
        reportError(error);
}

void LocationManager::handlePosition(const PositionFix &fix) {
    Location location;
    location.coordinate = {fix.latitude, fix.longitude};
    location.horizontalAccuracy = fix.accuracy;
    location.timestamp = fix.timestamp;
    handleFix(location);
}

void LocationManager::handleFix(const Location &incoming) {
    if (!m_updating)
        return;
    const Coordinate &c = incoming.coordinate;
    // A source that has nothing yet tends to say 0,0; nobody rides a metro there.
    if (!c.isValid() || (c.latitude == 0.0 && c.longitude == 0.0))
        return;

    Location location = incoming;
    if (!std::isfinite(location.horizontalAccuracy))
        location.horizontalAccuracy = -1.0;
    if (!location.timestamp.isValid())
        location.timestamp = QDateTime::currentDateTimeUtc();

    if (m_desiredAccuracy > 0 && location.horizontalAccuracy >= 0 &&
        location.horizontalAccuracy > m_desiredAccuracy)
        return;
    if (m_last && m_distanceFilter > 0 &&
        location.coordinate.distanceTo(m_last->coordinate) < m_distanceFilter)
        return;

    const Location previous = m_last.value_or(Location{});
    m_last = location;
    LocationManagerHub::instance()->publish(location);
    QPointer<LocationManager> alive(this);
    if (m_delegate)
        m_delegate->locationManager(this, location, previous);
    if (alive)
        emit locationUpdated(location);
}

void LocationManager::reportError(LocationError error) {
    QPointer<LocationManager> alive(this);
    if (m_delegate)
        m_delegate->locationManager(this, error);
    if (alive)
        emit failed(error);
}

} // namespace platform
