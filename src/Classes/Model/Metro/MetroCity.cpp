/*
 * Holds one city's record in a shared data block and turns it into a QVariantMap and back. The map
 * carries the seven plain fields; the line list stays out of it and has to be set separately after
 * a city is built from a map. Texts keep the difference between null and empty, which equality
 * respects.
 */
#include "Classes/Model/Metro/MetroCity.h"

#include <QDebug>

#include <utility>

class MetroCityData : public QSharedData {
public:
    int cityId = 0;
    QString cityName;
    QString areaCode;
    QString logoUrl;
    QString lineMapUrl;
    int status = 0;
    int cityVersion = 0;
    // No value means no list was set, which differs from an empty list in comparison and debug
    // output.
    std::optional<QList<MetroLine>> lineDataArray;
};

namespace {
const QString kCityId = QStringLiteral("cityId");
const QString kCityName = QStringLiteral("cityName");
const QString kAreaCode = QStringLiteral("areaCode");
const QString kLogoUrl = QStringLiteral("logoUrl");
const QString kLineMapUrl = QStringLiteral("lineMapUrl");
const QString kStatus = QStringLiteral("status");
const QString kCityVersion = QStringLiteral("cityVersion");
} // namespace

namespace {
// Texts count as equal only when they are null alike ("absent" is not "").
bool sameText(const QString &a, const QString &b) {
    return a == b && a.isNull() == b.isNull();
}
} // namespace

MetroCity::MetroCity() : d(new MetroCityData) {
    // Empty but not null texts, so a default city doesn't equal one built from an empty map, whose
    // texts are null.
    d->cityName = d->areaCode = d->logoUrl = d->lineMapUrl = QStringLiteral("");
}

MetroCity::MetroCity(const QVariantMap &coder) : d(new MetroCityData) {
    // A missing key gives an invalid QVariant: null text, number 0.
    setCityId(coder.value(kCityId).toInt());
    setCityName(coder.value(kCityName).toString());
    setAreaCode(coder.value(kAreaCode).toString());
    setLogoUrl(coder.value(kLogoUrl).toString());
    setLineMapUrl(coder.value(kLineMapUrl).toString());
    setStatus(coder.value(kStatus).toInt());
    // lineDataArray is not read from the map and starts without a value.
    setCityVersion(coder.value(kCityVersion).toInt());
}

// Defaulted here, where MetroCityData is a complete type, as releasing the data behind d needs.
MetroCity::MetroCity(const MetroCity &other) = default;
MetroCity::MetroCity(MetroCity &&other) noexcept = default;
MetroCity &MetroCity::operator=(const MetroCity &other) = default;
MetroCity &MetroCity::operator=(MetroCity &&other) noexcept = default;
MetroCity::~MetroCity() = default;

// Leaves out lineDataArray, so a city that has lines doesn't equal its own copy restored from this
// map. Null texts are stored as they are and come back null.
QVariantMap MetroCity::encodeWithCoder() const {
    QVariantMap coder;
    coder.insert(kCityId, d->cityId);
    coder.insert(kCityName, d->cityName);
    coder.insert(kAreaCode, d->areaCode);
    coder.insert(kLogoUrl, d->logoUrl);
    coder.insert(kLineMapUrl, d->lineMapUrl);
    coder.insert(kStatus, d->status);
    coder.insert(kCityVersion, d->cityVersion);
    return coder;
}

// The same keys that encodeWithCoder writes and the map constructor reads; a new archived field
// has to be added in all three places.
QStringList MetroCity::archiveKeys() {
    return {kCityId, kCityName, kAreaCode, kLogoUrl, kLineMapUrl, kStatus, kCityVersion};
}

int MetroCity::cityId() const {
    return d->cityId;
}
void MetroCity::setCityId(int cityId) {
    d->cityId = cityId;
}
QString MetroCity::cityName() const {
    return d->cityName;
}
void MetroCity::setCityName(QString cityName) {
    d->cityName = std::move(cityName);
}
QString MetroCity::areaCode() const {
    return d->areaCode;
}
void MetroCity::setAreaCode(QString areaCode) {
    d->areaCode = std::move(areaCode);
}
QString MetroCity::logoUrl() const {
    return d->logoUrl;
}
void MetroCity::setLogoUrl(QString logoUrl) {
    d->logoUrl = std::move(logoUrl);
}
QString MetroCity::lineMapUrl() const {
    return d->lineMapUrl;
}
void MetroCity::setLineMapUrl(QString lineMapUrl) {
    d->lineMapUrl = std::move(lineMapUrl);
}
int MetroCity::status() const {
    return d->status;
}
void MetroCity::setStatus(int status) {
    d->status = status;
}
int MetroCity::cityVersion() const {
    return d->cityVersion;
}
void MetroCity::setCityVersion(int cityVersion) {
    d->cityVersion = cityVersion;
}
std::optional<QList<MetroLine>> MetroCity::lineDataArray() const {
    return d->lineDataArray;
}
// Passing std::nullopt removes the list again.
void MetroCity::setLineDataArray(std::optional<QList<MetroLine>> lineDataArray) {
    d->lineDataArray = std::move(lineDataArray);
}

bool operator==(const MetroCity &a, const MetroCity &b) {
    // Objects sharing one data block are equal without comparing fields, which also spares walking
    // the line lists.
    if (a.d == b.d)
        return true;
    const MetroCityData &x = *a.d;
    const MetroCityData &y = *b.d;
    // The line lists come last, so they are compared only when all the cheaper fields match.
    return x.cityId == y.cityId && sameText(x.cityName, y.cityName) &&
           sameText(x.areaCode, y.areaCode) && sameText(x.logoUrl, y.logoUrl) &&
           sameText(x.lineMapUrl, y.lineMapUrl) && x.status == y.status &&
           x.cityVersion == y.cityVersion && x.lineDataArray == y.lineDataArray;
}

QDebug operator<<(QDebug debug, const MetroCity &value) {
    // Restores the caller's stream settings on return, since nospace() below changes them.
    QDebugStateSaver saver(debug);
    debug.nospace() << "MetroCity(" << value.cityId() << ' ' << value.cityName() << " v"
                    << value.cityVersion() << " status " << value.status();
    // Prints only the number of lines: an empty list shows as "0 lines", an unset one adds
    // nothing.
    if (const auto lines = value.lineDataArray())
        debug << ' ' << lines->size() << " lines";
    debug << ')';
    return debug;
}
