#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

class PositionSource;
struct PositionFix;

// A point on the earth in degrees (WGS-84).
struct Coordinate {
    double latitude = 0.0;
    double longitude = 0.0;

    // Finite and inside the latitude/longitude ranges.
    bool isValid() const;
    // Great-circle distance in metres.
    double distanceTo(const Coordinate &other) const;
    bool operator==(const Coordinate &) const = default;
};

// One position fix. A negative horizontal accuracy means "unknown".
struct Location {
    Coordinate coordinate;
    double horizontalAccuracy = -1.0; // metres
    QDateTime timestamp;

    double distanceFrom(const Location &other) const {
        return coordinate.distanceTo(other.coordinate);
    }
};

enum class LocationError {
    LocationUnknown, // the source cannot tell where it is right now
    Denied,          // the source refuses access (permissions, unreadable replay log)
    SourceFailed,    // the source broke down or holds no usable fix
};

class LocationManager;

// Callbacks are optional: the default bodies do nothing.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManager(LocationManager *manager, const Location &newLocation,
                                 const Location &oldLocation) {}
    virtual void locationManager(LocationManager *manager, LocationError error) {}
};

// The device location service. Fixes come from, in this order of choice:
// the NMEA log named by the settings (replayed at the pace of its time
// stamps), or the system's default position source. Having no source at all
// is a normal state (desktops without a location daemon, servers, CI): the
// manager then simply never reports a fix. Tests feed fixes by hand.
//
// Qt's sources know neither a distance filter nor an accuracy goal, so the
// manager applies both itself: a fix is passed on only when it lies at least
// distanceFilter metres from the previous one passed on, and, with a desired
// accuracy in metres, only when its known accuracy is not worse than that.
// Fixes without a usable coordinate (NaN, out of range, exactly 0,0) are
// dropped. Lives on the main thread; callbacks arrive there.
class LocationManager : public QObject {
    Q_OBJECT
public:
    static constexpr double kAccuracyBestForNavigation = -2.0;
    static constexpr double kAccuracyBest = -1.0;
    static constexpr double kAccuracyNearestTenMeters = 10.0;
    static constexpr double kAccuracyHundredMeters = 100.0;
    static constexpr double kAccuracyKilometer = 1000.0;
    static constexpr double kAccuracyThreeKilometers = 3000.0;
    static constexpr double kDistanceFilterNone = -1.0;

    explicit LocationManager(QObject *parent = nullptr);
    ~LocationManager() override;

    LocationManagerDelegate *delegate() const { return m_delegate; }
    void setDelegate(LocationManagerDelegate *delegate) { m_delegate = delegate; }

    double desiredAccuracy() const { return m_desiredAccuracy; }
    void setDesiredAccuracy(double metres);
    double distanceFilter() const { return m_distanceFilter; }
    void setDistanceFilter(double metres);

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const { return m_updating; }

    // The last fix passed on to the delegate, if any.
    std::optional<Location> location() const { return m_last; }
    // Whether a position source is behind this manager (false: no fix will come).
    bool hasSource() const;
    // "nmea" for a replayed log, the plugin name of a system source, or empty.
    QString sourceName() const;

    // The last fix any manager of the process passed on (what a map draws as
    // the user's location).
    static std::optional<Location> lastKnownLocation();

    // Where the application finds the NMEA log to replay as the device
    // position (empty: the system's own source), asked whenever a manager
    // opens its source; a relative path is looked for beside the generated
    // data first. Set by the application at start; none: no replay.
    static void setReplayLogSource(std::function<QString()> source);

    // Test seams. feedLocation/feedError act like the source: while updates
    // run, the fix goes through the same filters as a real one.
    void feedLocation(const Location &location);
    void feedError(LocationError error);
    // Off: no system source is looked for (tests stay deterministic on
    // machines that run a location daemon). The replay log still applies.
    static void setSystemSourceAllowed(bool allowed);

signals:
    // Mirrors the delegate calls for Qt-style listeners.
    void locationUpdated(const platform::Location &location);
    void failed(platform::LocationError error);

private:
    void openSource();
    void applyAccuracy();
    void handlePosition(const PositionFix &fix);
    void handleFix(const Location &location);
    void reportError(LocationError error);

    LocationManagerDelegate *m_delegate = nullptr;
    double m_desiredAccuracy = kAccuracyBest;
    double m_distanceFilter = kDistanceFilterNone;
    bool m_updating = false;
    bool m_sourceOpened = false;
    // Set when the replay log cannot serve; reported on every start.
    std::optional<LocationError> m_sourceError;
    QPointer<PositionSource> m_source;
    QString m_sourceName;
    std::optional<Location> m_last;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Location)
Q_DECLARE_METATYPE(platform::LocationError)
