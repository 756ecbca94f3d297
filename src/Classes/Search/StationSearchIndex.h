#pragma once

#include "Classes/Model/Metro/MetroStation.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// The stations of one city with the Latin forms riders type: the English
// name, the full pinyin and the pinyin initials. Built in memory from the
// station records (no database), then searched by Latin text: case, spaces,
// apostrophes and tone marks do not matter ("Xi Dan", "xidan", "XIDAN",
// "Xīdān" are one text).
class StationSearchIndex {
public:
    // How well a station matched, best first.
    enum class Rank {
        Whole,    // the whole pinyin or English name is the text
        Start,    // the pinyin or English name starts with it
        Initials, // the pinyin initials start with it
        Inside,   // the text lies inside the pinyin or English name
    };
    struct Match {
        int row = -1; // into stations()
        Rank rank = Rank::Inside;
        QString matched; // the Latin form that matched, as it is shown
    };

    StationSearchIndex() = default;
    // stations in the order the name search lists them: that order breaks
    // ties between stations that match equally well.
    explicit StationSearchIndex(const QList<MetroStation> &stations);

    const QList<MetroStation> &stations() const { return m_stations; }
    // The generated pinyin of a station ("xi zhi men"); row from stations().
    QString pinyin(int row) const;
    // The row of a station id, or -1.
    int rowOfStation(int sid) const { return m_rowOfStation.value(sid, -1); }

    // Stations matching a Latin text, best first, ties in the stations'
    // order. Empty for a text with nothing to match (see isLatinText).
    QList<Match> search(const QString &text) const;

    // Whether the text holds a Chinese character: such text is searched in
    // the names as typed, not here.
    static bool containsHan(const QString &text);
    // Text made only of Latin letters (tone marks and full-width forms
    // included), digits, spaces and apostrophes, with at least one letter or
    // digit.
    static bool isLatinText(const QString &text);
    // The form texts are compared in: lower-case ASCII letters and digits
    // only ("Xī Dān" -> "xidan", "Xi'an" -> "xian").
    static QByteArray searchKey(const QString &text);

private:
    struct Form {
        QByteArray key;
        QString shown;
        bool pinyin = false; // generated pinyin: a typed v stands for ü
    };
    struct Entry {
        std::vector<Form> names;    // the English names first, then the full pinyin
        std::vector<Form> initials; // generated, then the stored ones
        QString pinyin;
    };

    QList<MetroStation> m_stations;
    std::vector<Entry> m_entries;
    QHash<int, int> m_rowOfStation;
};
