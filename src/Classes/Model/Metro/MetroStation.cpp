#include "Classes/Model/Metro/MetroStation.h"

class MetroStationData : public QSharedData {
public:
    int sid = 0;
    QString stationName = QStringLiteral("");
    QString stationNameEn = QStringLiteral("");
    QString stationNameEnShort = QStringLiteral("");
    QString stationNamePinYin = QStringLiteral("");
    float lat = 0.0f;
    float lng = 0.0f;
    QString key = QStringLiteral("");
    QString firstTime = QStringLiteral("");
    QString lastTime = QStringLiteral("");
    QString turnFirstTime = QStringLiteral("");
    QString turnLastTime = QStringLiteral("");
    int seq = 0;
    std::optional<QList<MetroLine>> transferLineArray;
};

MetroStation::MetroStation() : d(new MetroStationData) {}
MetroStation::MetroStation(const MetroStation &other) = default;
MetroStation::MetroStation(MetroStation &&other) noexcept = default;
MetroStation &MetroStation::operator=(const MetroStation &other) = default;
MetroStation &MetroStation::operator=(MetroStation &&other) noexcept = default;
MetroStation::~MetroStation() = default;

int MetroStation::sid() const {
    return d->sid;
}
void MetroStation::setSid(int sid) {
    d->sid = sid;
}
QString MetroStation::stationName() const {
    return d->stationName;
}
void MetroStation::setStationName(const QString &stationName) {
    d->stationName = stationName;
}
QString MetroStation::stationNameEn() const {
    return d->stationNameEn;
}
void MetroStation::setStationNameEn(const QString &stationNameEn) {
    d->stationNameEn = stationNameEn;
}
QString MetroStation::stationNameEnShort() const {
    return d->stationNameEnShort;
}
void MetroStation::setStationNameEnShort(const QString &stationNameEnShort) {
    d->stationNameEnShort = stationNameEnShort;
}
QString MetroStation::stationNamePinYin() const {
    return d->stationNamePinYin;
}
void MetroStation::setStationNamePinYin(const QString &stationNamePinYin) {
    d->stationNamePinYin = stationNamePinYin;
}
float MetroStation::lat() const {
    return d->lat;
}
void MetroStation::setLat(float lat) {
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
void MetroStation::setKey(const QString &key) {
    d->key = key;
}
QString MetroStation::firstTime() const {
    return d->firstTime;
}
void MetroStation::setFirstTime(const QString &firstTime) {
    d->firstTime = firstTime;
}
QString MetroStation::lastTime() const {
    return d->lastTime;
}
void MetroStation::setLastTime(const QString &lastTime) {
    d->lastTime = lastTime;
}
QString MetroStation::turnFirstTime() const {
    return d->turnFirstTime;
}
void MetroStation::setTurnFirstTime(const QString &turnFirstTime) {
    d->turnFirstTime = turnFirstTime;
}
QString MetroStation::turnLastTime() const {
    return d->turnLastTime;
}
void MetroStation::setTurnLastTime(const QString &turnLastTime) {
    d->turnLastTime = turnLastTime;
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
void MetroStation::setTransferLineArray(const std::optional<QList<MetroLine>> &transferLineArray) {
    d->transferLineArray = transferLineArray;
}
