#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Pinyin of station names as riders type it: lower-case ASCII syllables
// without tones. ICU's "Han-Latin; Latin-ASCII" transliterator reads each
// character; a small table of place-name words overrides the readings ICU
// gets wrong in names (长春 is chang chun, not zhang chun).
//
// ICU needs a few hundred milliseconds to compile its Han rules and about a
// tenth of a millisecond per character, so the transliterator is made once
// per process and every character's reading is remembered. Thread-safe.
class StationPinyin {
public:
    // The pieces of a name: "西直门" gives {"xi", "zhi", "men"},
    // "浦东1号2号航站楼" gives {"pu", "dong", "1", "hao", "2", "hao", …}. Latin
    // letters and digits in the name stay, as runs of letters and runs of
    // digits; other signs (brackets, dots, spaces) only separate.
    static QStringList syllables(const QString &name);
    // The syllables joined by spaces: "xi zhi men".
    static QString pinyin(const QString &name);
    // First letter of every syllable, digit runs whole: "xzm", "pd1h2hhzl".
    static QString initials(const QString &name);
    static QString initials(const QStringList &syllables);

    // Makes the transliterator and reads the characters of the given names
    // on a worker thread, so that the first search does not wait for ICU on
    // the interface thread. Returns at once; the application waits for the
    // worker when it ends.
    static void prepareInBackground(const QStringList &names = QStringList());

    // The place-name words ICU reads wrongly, each with its syllables.
    static const QList<QPair<QString, QString>> &placeNameWords();
};
