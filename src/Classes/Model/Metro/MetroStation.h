#pragma once

#include <QList>
#include <QSharedDataPointer>
#include <QString>
#include <optional>

class MetroLine;
class MetroStationData;
class QDebug;

// One metro station. A value class: copies share their data until one is
// changed. The four train times belong to the station as seen on one line.
class MetroStation {
public:
    MetroStation();
    MetroStation(const MetroStation &other);
    MetroStation(MetroStation &&other) noexcept;
    MetroStation &operator=(const MetroStation &other);
    MetroStation &operator=(MetroStation &&other) noexcept;
    ~MetroStation();

    int sid() const;
    void setSid(int sid);
    QString stationName() const;
    void setStationName(QString stationName);
    QString stationNameEn() const;
    void setStationNameEn(QString stationNameEn);
    QString stationNameEnShort() const;
    void setStationNameEnShort(QString stationNameEnShort);
    QString stationNamePinYin() const;
    void setStationNamePinYin(QString stationNamePinYin);
    // 0 on both means the station has no position.
    float lat() const;
    void setLat(float lat);
    float lng() const;
    void setLng(float lng);
    QString key() const;
    void setKey(QString key);
    QString firstTime() const;
    void setFirstTime(QString firstTime);
    QString lastTime() const;
    void setLastTime(QString lastTime);
    QString turnFirstTime() const;
    void setTurnFirstTime(QString turnFirstTime);
    QString turnLastTime() const;
    void setTurnLastTime(QString turnLastTime);
    int seq() const;
    void setSeq(int seq);
    // Every line stopping here; null (nullopt) until a station query fills it.
    std::optional<QList<MetroLine>> transferLineArray() const;
    void setTransferLineArray(std::optional<QList<MetroLine>> transferLineArray);

    // Every field equal, texts null or not alike, line and station lists
    // compared element by element (absent differs from empty).
    friend bool operator==(const MetroStation &a, const MetroStation &b);
    friend bool operator!=(const MetroStation &a, const MetroStation &b) { return !(a == b); }

private:
    QSharedDataPointer<MetroStationData> d;
};
// One pointer: lists move their records by copying bytes.
Q_DECLARE_TYPEINFO(MetroStation, Q_RELOCATABLE_TYPE);

// For test failures and logs: the record's identity and main fields.
QDebug operator<<(QDebug debug, const MetroStation &value);

#include "Classes/Model/Metro/MetroLine.h"
