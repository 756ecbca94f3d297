#pragma once

#include <QString>

// A station's stop on one line: its position and train times there.
// Every field starts at 0 or null.
class MetroLineStationRelation {
public:
    int lineId() const { return m_lineId; }
    void setLineId(int lineId) { m_lineId = lineId; }
    int stationId() const { return m_stationId; }
    void setStationId(int stationId) { m_stationId = stationId; }
    int seq() const { return m_seq; }
    void setSeq(int seq) { m_seq = seq; }
    QString firstTime() const { return m_firstTime; }
    void setFirstTime(const QString &firstTime) { m_firstTime = firstTime; }
    QString lastTime() const { return m_lastTime; }
    void setLastTime(const QString &lastTime) { m_lastTime = lastTime; }
    QString turnFirstTime() const { return m_turnFirstTime; }
    void setTurnFirstTime(const QString &turnFirstTime) { m_turnFirstTime = turnFirstTime; }
    QString turnLastTime() const { return m_turnLastTime; }
    void setTurnLastTime(const QString &turnLastTime) { m_turnLastTime = turnLastTime; }

private:
    int m_lineId = 0;
    int m_stationId = 0;
    int m_seq = 0;
    QString m_firstTime;
    QString m_lastTime;
    QString m_turnFirstTime;
    QString m_turnLastTime;
};
