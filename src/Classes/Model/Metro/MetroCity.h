#pragma once

#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class MetroLine;
class MetroCityData;
class QDebug;

// One metro city. A value class: copies share their data until one is changed.
class MetroCity {
public:
    // Defaults: numbers 0, texts "", no line list.
    MetroCity();
    // Decodes a keyed archive: starts from null texts and zero numbers, so a key
    // missing from the archive leaves its text null (not "").
    explicit MetroCity(const QVariantMap &coder);
    MetroCity(const MetroCity &other);
    MetroCity(MetroCity &&other) noexcept;
    MetroCity &operator=(const MetroCity &other);
    MetroCity &operator=(MetroCity &&other) noexcept;
    ~MetroCity();

    static MetroCity initWithCoder(const QVariantMap &coder) { return MetroCity(coder); }
    // The archive of the city; the line list is not archived.
    QVariantMap encodeWithCoder() const;
    // Archive keys in the order they are encoded.
    static QStringList archiveKeys();

    int cityId() const;
    void setCityId(int cityId);
    QString cityName() const;
    void setCityName(QString cityName);
    QString areaCode() const;
    void setAreaCode(QString areaCode);
    QString logoUrl() const;
    void setLogoUrl(QString logoUrl);
    QString lineMapUrl() const;
    void setLineMapUrl(QString lineMapUrl);
    int status() const;
    void setStatus(int status);
    int cityVersion() const;
    void setCityVersion(int cityVersion);
    // Null (nullopt) unless a whole city is being installed.
    std::optional<QList<MetroLine>> lineDataArray() const;
    void setLineDataArray(std::optional<QList<MetroLine>> lineDataArray);

    // Every field equal, texts null or not alike, line and station lists
    // compared element by element (absent differs from empty).
    friend bool operator==(const MetroCity &a, const MetroCity &b);
    friend bool operator!=(const MetroCity &a, const MetroCity &b) { return !(a == b); }

private:
    QSharedDataPointer<MetroCityData> d;
};
// One pointer: lists move their records by copying bytes.
Q_DECLARE_TYPEINFO(MetroCity, Q_RELOCATABLE_TYPE);

// For test failures and logs: the record's identity and main fields.
QDebug operator<<(QDebug debug, const MetroCity &value);

#include "Classes/Model/Metro/MetroLine.h"
