/*
 * Holds a metro line's fields in one reference-counted block that copies of a MetroLine share.
 * Getters read through the const pointer and leave the sharing alone; a setter goes through the
 * non-const pointer, which first clones the block if another MetroLine still holds it. Comparison
 * starts with the block's address and goes on to the fields only when the addresses differ. Lines
 * hold stations and stations hold lines, so comparing can descend through both types.
 */
#include "Classes/Model/Metro/MetroLine.h"

#include <QDebug>

#include <utility>

// Cloning uses the implicit copy constructor, so a new field is copied without further work, but
// operator== lists its fields by hand and must be extended as well.
class MetroLineData : public QSharedData {
public:
    int lineId = 0;
    QString lineName = QStringLiteral("");
    QString lineNameEn = QStringLiteral("");
    QString shortLineName = QStringLiteral("");
    int cityId = 0;
    QString startStation = QStringLiteral("");
    QString endStation = QStringLiteral("");
    QString lineColorString = QStringLiteral("");
    int lineVersion = 0;
    int seq = 0;
    bool iscircular = false;
    QString cityName = QStringLiteral("");
    QColor lineColor;
    std::optional<QList<MetroStation>> stationDataArray;
};

namespace {
// Texts count as equal only when they are null alike ("absent" is not "").
bool sameText(const QString &a, const QString &b) {
    // QString's == takes a null and an empty text as equal, so the isNull() test is what tells
    // QString() from "".
    return a == b && a.isNull() == b.isNull();
}
} // namespace

// Allocates the block at once, because the getters dereference d without a null check.
MetroLine::MetroLine() : d(new MetroLineData) {}
// The copy and move members and the destructor are defaulted here because the header only declares
// MetroLineData, and the shared pointer needs the full type to clone or delete it.
MetroLine::MetroLine(const MetroLine &other) = default;
// The source is left with a null pointer: assign to it or destroy it, but read no field from it.
MetroLine::MetroLine(MetroLine &&other) noexcept = default;
MetroLine &MetroLine::operator=(const MetroLine &other) = default;
MetroLine &MetroLine::operator=(MetroLine &&other) noexcept = default;
MetroLine::~MetroLine() = default;

int MetroLine::lineId() const {
    return d->lineId;
}
void MetroLine::setLineId(int lineId) {
    // After b = a, b.setLineId(5) clones the block first, so a keeps its old id.
    d->lineId = lineId;
}
QString MetroLine::lineName() const {
    return d->lineName;
}
void MetroLine::setLineName(QString lineName) {
    d->lineName = std::move(lineName);
}
QString MetroLine::lineNameEn() const {
    return d->lineNameEn;
}
void MetroLine::setLineNameEn(QString lineNameEn) {
    d->lineNameEn = std::move(lineNameEn);
}
QString MetroLine::shortLineName() const {
    return d->shortLineName;
}
void MetroLine::setShortLineName(QString shortLineName) {
    d->shortLineName = std::move(shortLineName);
}
int MetroLine::cityId() const {
    return d->cityId;
}
void MetroLine::setCityId(int cityId) {
    d->cityId = cityId;
}
QString MetroLine::startStation() const {
    return d->startStation;
}
void MetroLine::setStartStation(QString startStation) {
    d->startStation = std::move(startStation);
}
QString MetroLine::endStation() const {
    return d->endStation;
}
void MetroLine::setEndStation(QString endStation) {
    d->endStation = std::move(endStation);
}
QString MetroLine::lineColorString() const {
    return d->lineColorString;
}
void MetroLine::setLineColorString(QString lineColorString) {
    // Stores the text only; lineColor is not derived from it, and setLineColor() leaves this text
    // alone too.
    d->lineColorString = std::move(lineColorString);
}
int MetroLine::lineVersion() const {
    return d->lineVersion;
}
void MetroLine::setLineVersion(int lineVersion) {
    d->lineVersion = lineVersion;
}
int MetroLine::seq() const {
    return d->seq;
}
void MetroLine::setSeq(int seq) {
    d->seq = seq;
}
bool MetroLine::iscircular() const {
    return d->iscircular;
}
void MetroLine::setIscircular(bool iscircular) {
    d->iscircular = iscircular;
}
QString MetroLine::cityName() const {
    return d->cityName;
}
void MetroLine::setCityName(QString cityName) {
    d->cityName = std::move(cityName);
}
QColor MetroLine::lineColor() const {
    return d->lineColor;
}
void MetroLine::setLineColor(const QColor &lineColor) {
    d->lineColor = lineColor;
}
std::optional<QList<MetroStation>> MetroLine::stationDataArray() const {
    // The caller gets its own list value, so changes to it reach the line only through
    // setStationDataArray().
    return d->stationDataArray;
}
void MetroLine::setStationDataArray(std::optional<QList<MetroStation>> stationDataArray) {
    d->stationDataArray = std::move(stationDataArray);
}

bool operator==(const MetroLine &a, const MetroLine &b) {
    // Unchanged copies share a block, which spares them the walk through the station lists.
    if (a.d == b.d)
        return true;
    const MetroLineData &x = *a.d;
    const MetroLineData &y = *b.d;
    return x.lineId == y.lineId && sameText(x.lineName, y.lineName) &&
           sameText(x.lineNameEn, y.lineNameEn) && sameText(x.shortLineName, y.shortLineName) &&
           x.cityId == y.cityId && sameText(x.startStation, y.startStation) &&
           sameText(x.endStation, y.endStation) && sameText(x.lineColorString, y.lineColorString) &&
           x.lineVersion == y.lineVersion && x.seq == y.seq && x.iscircular == y.iscircular &&
           sameText(x.cityName, y.cityName) && x.lineColor == y.lineColor &&
           x.stationDataArray == y.stationDataArray;
}

QDebug operator<<(QDebug debug, const MetroLine &value) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MetroLine(" << value.lineId() << ' ' << value.lineName() << " city "
                    << value.cityId() << " v" << value.lineVersion() << ' ' << value.startStation()
                    << "->" << value.endStation() << " colour " << value.lineColorString();
    // An absent list prints nothing, while an empty one prints " 0 stations".
    if (const auto stations = value.stationDataArray())
        debug << ' ' << stations->size() << " stations";
    debug << ')';
    return debug;
}
