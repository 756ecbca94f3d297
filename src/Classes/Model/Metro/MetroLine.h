#pragma once

#include <QColor>
#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <optional>

class MetroStation;
class MetroLineData;
class QDebug;

// One metro line. A value class: copies share their data until one is changed.
// Lines from the server carry lineColorString; lines read from the database
// carry lineColor (invalid when the stored colour is null or empty).
class MetroLine {
public:
    MetroLine();
    MetroLine(const MetroLine &other);
    MetroLine(MetroLine &&other) noexcept;
    MetroLine &operator=(const MetroLine &other);
    MetroLine &operator=(MetroLine &&other) noexcept;
    ~MetroLine();

    int lineId() const;
    void setLineId(int lineId);
    QString lineName() const;
    void setLineName(QString lineName);
    QString lineNameEn() const;
    void setLineNameEn(QString lineNameEn);
    QString shortLineName() const;
    void setShortLineName(QString shortLineName);
    int cityId() const;
    void setCityId(int cityId);
    QString startStation() const;
    void setStartStation(QString startStation);
    QString endStation() const;
    void setEndStation(QString endStation);
    // "R,G,B", each 0 to 255.
    QString lineColorString() const;
    void setLineColorString(QString lineColorString);
    int lineVersion() const;
    void setLineVersion(int lineVersion);
    int seq() const;
    void setSeq(int seq);
    bool iscircular() const;
    void setIscircular(bool iscircular);
    QString cityName() const;
    void setCityName(QString cityName);
    // Invalid QColor stands for "no colour".
    QColor lineColor() const;
    void setLineColor(const QColor &lineColor);
    // Null (nullopt) unless the line came from the server.
    std::optional<QList<MetroStation>> stationDataArray() const;
    void setStationDataArray(std::optional<QList<MetroStation>> stationDataArray);

    // Every field equal, texts null or not alike, line and station lists
    // compared element by element (absent differs from empty).
    friend bool operator==(const MetroLine &a, const MetroLine &b);
    friend bool operator!=(const MetroLine &a, const MetroLine &b) { return !(a == b); }

private:
    QSharedDataPointer<MetroLineData> d;
};
// One pointer: lists move their records by copying bytes.
Q_DECLARE_TYPEINFO(MetroLine, Q_RELOCATABLE_TYPE);

// For test failures and logs: the record's identity and main fields.
QDebug operator<<(QDebug debug, const MetroLine &value);

// The two records refer to each other; whoever includes one gets both.
#include "Classes/Model/Metro/MetroStation.h"
