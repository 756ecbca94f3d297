/*
 * Joins one line id and one station id with a sequence number and four time texts. It is a plain
 * value without a shared block: copying copies the members, and the setters store what they get
 * unchecked.
 */
#pragma once

#include <QDebug>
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

    // Compares member by member with QString's own ==, so a null time equals an empty one here,
    // unlike in MetroLine and MetroStation. The compiler derives != from it.
    friend bool operator==(const MetroLineStationRelation &a,
                           const MetroLineStationRelation &b) = default;

private:
    int m_lineId = 0;
    int m_stationId = 0;
    int m_seq = 0;
    QString m_firstTime;
    QString m_lastTime;
    QString m_turnFirstTime;
    QString m_turnLastTime;
};

// For test failures and logs.
inline QDebug operator<<(QDebug debug, const MetroLineStationRelation &value) {
    // Copies of a QDebug write to one stream, so nospace() would otherwise stay in force for the
    // caller's later output.
    QDebugStateSaver saver(debug);
    debug.nospace() << "MetroLineStationRelation(line " << value.lineId() << " station "
                    << value.stationId() << " seq " << value.seq() << ' ' << value.firstTime()
                    << '/' << value.lastTime() << ' ' << value.turnFirstTime() << '/'
                    << value.turnLastTime() << ')';
    return debug;
}
