/*
 * Keeps a station's names, position, times and transfer lines in a block that copies share until a
 * setter runs on one of them. The setter's non-const access to the pointer makes the private
 * clone, so no method here copies the block by hand. Equality and debug output only read, and so
 * never split a shared block. The transfer lines are full MetroLine values, each of which may
 * carry its own station list.
 */
#include "Classes/Model/Metro/MetroStation.h"

#include <QDebug>

#include <utility>

// Declared at global scope, outside the unnamed namespace, because it has to be the same class the
// header forward-declares.
class MetroStationData : public QSharedData {
public:
    int sid = 0;
    QString stationName = QStringLiteral("");
    QString stationNameEn = QStringLiteral("");
    QString stationNameEnShort = QStringLiteral("");
    QString stationNamePinYin = QStringLiteral("");
    // Single precision: near 116, neighbouring values lie about 0.0000076 apart, so a double
    // stored here may come back slightly changed.
    float lat = 0.0f;
    float lng = 0.0f;
    QString key = QStringLiteral("");
    QString firstTime = QStringLiteral("");
    QString lastTime = QStringLiteral("");
    QString turnFirstTime = QStringLiteral("");
    QString turnLastTime = QStringLiteral("");
    int seq = 0;
    // A list inside an optional may hold the type that contains it, since its elements live on the
    // heap; that lets lines and stations nest in each other.
    std::optional<QList<MetroLine>> transferLineArray;
};

namespace {
// Texts count as equal only when they are null alike ("absent" is not "").
bool sameText(const QString &a, const QString &b) {
    return a == b && a.isNull() == b.isNull();
}
} // namespace

MetroStation::MetroStation() : d(new MetroStationData) {}
MetroStation::MetroStation(const MetroStation &other) = default;
// Takes the block without touching its count and leaves the source null, ready only for assignment
// or destruction.
MetroStation::MetroStation(MetroStation &&other) noexcept = default;
MetroStation &MetroStation::operator=(const MetroStation &other) = default;
MetroStation &MetroStation::operator=(MetroStation &&other) noexcept = default;
MetroStation::~MetroStation() = default;

int MetroStation::sid() const {
    return d->sid;
}
void MetroStation::setSid(int sid) {
    // Detaches even when the value is unchanged; the two copies then have separate blocks but
    // still compare equal field by field.
    d->sid = sid;
}
QString MetroStation::stationName() const {
    return d->stationName;
}
void MetroStation::setStationName(QString stationName) {
    // The text arrives by value and is moved in, so a caller passing a temporary pays for no extra
    // copy.
    d->stationName = std::move(stationName);
}
QString MetroStation::stationNameEn() const {
    return d->stationNameEn;
}
void MetroStation::setStationNameEn(QString stationNameEn) {
    d->stationNameEn = std::move(stationNameEn);
}
QString MetroStation::stationNameEnShort() const {
    return d->stationNameEnShort;
}
void MetroStation::setStationNameEnShort(QString stationNameEnShort) {
    d->stationNameEnShort = std::move(stationNameEnShort);
}
QString MetroStation::stationNamePinYin() const {
    return d->stationNamePinYin;
}
void MetroStation::setStationNamePinYin(QString stationNamePinYin) {
    d->stationNamePinYin = std::move(stationNamePinYin);
}
float MetroStation::lat() const {
    return d->lat;
}
void MetroStation::setLat(float lat) {
    // Sets one coordinate only, so between setLat() and setLng() the station holds a mixed
    // position.
    d->lat = lat;
}
float MetroStation::lng() const {
    return d->lng;
}
void MetroStation::setLng(float lng) {
    d->lng = lng;
}
QString MetroStation::key() const {
    return d->key;
}
void MetroStation::setKey(QString key) {
    d->key = std::move(key);
}
QString MetroStation::firstTime() const {
    return d->firstTime;
}
void MetroStation::setFirstTime(QString firstTime) {
    d->firstTime = std::move(firstTime);
}
QString MetroStation::lastTime() const {
    return d->lastTime;
}
void MetroStation::setLastTime(QString lastTime) {
    d->lastTime = std::move(lastTime);
}
QString MetroStation::turnFirstTime() const {
    return d->turnFirstTime;
}
void MetroStation::setTurnFirstTime(QString turnFirstTime) {
    d->turnFirstTime = std::move(turnFirstTime);
}
QString MetroStation::turnLastTime() const {
    return d->turnLastTime;
}
void MetroStation::setTurnLastTime(QString turnLastTime) {
    d->turnLastTime = std::move(turnLastTime);
}
int MetroStation::seq() const {
    return d->seq;
}
void MetroStation::setSeq(int seq) {
    d->seq = seq;
}
std::optional<QList<MetroLine>> MetroStation::transferLineArray() const {
    return d->transferLineArray;
}
void MetroStation::setTransferLineArray(std::optional<QList<MetroLine>> transferLineArray) {
    // A station cannot come to contain itself: if the given lines hold a copy of it, its block is
    // shared, so the write goes to a fresh clone and the nested copy keeps its old list.
    d->transferLineArray = std::move(transferLineArray);
}

bool operator==(const MetroStation &a, const MetroStation &b) {
    // Also ends the descent early wherever nested lines or stations share a block.
    if (a.d == b.d)
        return true;
    const MetroStationData &x = *a.d;
    const MetroStationData &y = *b.d;
    // Coordinates are compared exactly, without tolerance. Cheap tests come first and the transfer
    // lines last, since && stops at the first difference.
    return x.sid == y.sid && sameText(x.stationName, y.stationName) &&
           sameText(x.stationNameEn, y.stationNameEn) &&
           sameText(x.stationNameEnShort, y.stationNameEnShort) &&
           sameText(x.stationNamePinYin, y.stationNamePinYin) && x.lat == y.lat && x.lng == y.lng &&
           sameText(x.key, y.key) && sameText(x.firstTime, y.firstTime) &&
           sameText(x.lastTime, y.lastTime) && sameText(x.turnFirstTime, y.turnFirstTime) &&
           sameText(x.turnLastTime, y.turnLastTime) && x.seq == y.seq &&
           x.transferLineArray == y.transferLineArray;
}

QDebug operator<<(QDebug debug, const MetroStation &value) {
    QDebugStateSaver saver(debug);
    // Gives, for example, MetroStation(7 "A" (31.2, 121.5) "05:30"/"23:00" 2 lines). At the
    // default six significant digits 116.397128 prints as 116.397, so unequal stations can look
    // the same in a log.
    debug.nospace() << "MetroStation(" << value.sid() << ' ' << value.stationName() << " ("
                    << value.lat() << ", " << value.lng() << ") " << value.firstTime() << '/'
                    << value.lastTime();
    if (const auto lines = value.transferLineArray())
        debug << ' ' << lines->size() << " lines";
    debug << ')';
    return debug;
}
