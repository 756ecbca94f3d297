/*
 * Turns each station into a few normalised keys and compares a typed text, normalised the same
 * way, against them. The constructor does the costly pinyin work once; search is then a plain scan
 * over all entries. Entries and stations share their row numbers, so both lists must stay in the
 * same order and of equal length.
 */
#include "Classes/Search/StationSearchIndex.h"

#include "Classes/Search/StationPinyin.h"

#include <algorithm>

namespace {

bool isApostrophe(QChar c) {
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x2018) || c == QChar(0x02BC);
}

} // namespace

StationSearchIndex::StationSearchIndex(const QList<MetroStation> &stations) : m_stations(stations) {
    m_entries.reserve(size_t(stations.size()));
    m_rowOfStation.reserve(stations.size());
    // Adds a form unless its key is empty or already present. The first form with a key wins: if
    // the English name is "Xidan", the pinyin "xi dan" gives the same key "xidan" and is dropped,
    // so matches show "Xidan".
    const auto add = [](std::vector<Form> &forms, const QString &shown, bool pinyin = false) {
        const QByteArray key = searchKey(shown);
        if (key.isEmpty())
            return;
        for (const Form &f : forms)
            if (f.key == key)
                return;
        forms.push_back({key, shown, pinyin});
    };
    for (int row = 0; row < stations.size(); ++row) {
        const MetroStation &s = stations.at(row);
        // If an id occurs twice, the later row replaces the earlier one here, though both rows
        // stay searchable.
        m_rowOfStation.insert(s.sid(), row);
        Entry e;
        const QStringList syllables = StationPinyin::syllables(s.stationName());
        e.pinyin = syllables.join(QLatin1Char(' '));
        add(e.names, s.stationNameEn());
        add(e.names, s.stationNameEnShort());
        add(e.names, e.pinyin, true);
        add(e.initials, StationPinyin::initials(syllables));
        add(e.initials, s.stationNamePinYin());
        m_entries.push_back(std::move(e));
    }
}

QString StationSearchIndex::pinyin(int row) const {
    return row >= 0 && size_t(row) < m_entries.size() ? m_entries[size_t(row)].pinyin : QString();
}

QList<StationSearchIndex::Match> StationSearchIndex::search(const QString &text) const {
    QList<Match> matches;
    if (!isLatinText(text))
        return matches;
    const QByteArray q = searchKey(text);
    if (q.isEmpty()) // Latin letters outside ASCII only: nothing to compare
        return matches;
    // Pinyin keyboards type ü as v; the generated pinyin writes it u.
    QByteArray qPinyin = q;
    // Only generated pinyin is compared with this variant: a typed "nvren" is looked up there as
    // "nuren", while English names and initials are tested with the v as typed.
    qPinyin.replace('v', 'u');
    for (size_t row = 0; row < m_entries.size(); ++row) {
        const Entry &e = m_entries[row];
        const Form *best = nullptr;
        Rank rank = Rank::Inside;
        // Keeps the first form that passes the test, unless a rank as good or better is already
        // held. This relies on Rank's enumerators being declared best first.
        const auto consider = [&](const std::vector<Form> &forms, Rank r, auto &&test) {
            if (best && rank <= r)
                return;
            for (const Form &f : forms)
                if (test(f.key, f.pinyin ? qPinyin : q)) {
                    best = &f;
                    rank = r;
                    return;
                }
        };
        using K = const QByteArray &;
        // For a station with the pinyin "xi zhi men", "xizhimen" ranks Whole, "xizhi" Start, "xzm"
        // Initials and "zhi" Inside.
        consider(e.names, Rank::Whole, [](K k, K t) { return k == t; });
        consider(e.names, Rank::Start, [](K k, K t) { return k.startsWith(t); });
        consider(e.initials, Rank::Initials, [](K k, K t) { return k.startsWith(t); });
        consider(e.names, Rank::Inside, [](K k, K t) { return k.contains(t); });
        if (best)
            matches.append({int(row), rank, best->shown});
    }
    // The sort must be stable: matches arrive in row order, and that order is what breaks ties
    // within a rank.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match &a, const Match &b) { return a.rank < b.rank; });
    return matches;
}

bool StationSearchIndex::containsHan(const QString &text) {
    for (char32_t c : text.toUcs4())
        if (QChar::script(c) == QChar::Script_Han)
            return true;
    return false;
}

bool StationSearchIndex::isLatinText(const QString &text) {
    bool content = false;
    // Compatibility forms fold first: full-width letters, accents apart.
    for (char32_t c : text.normalized(QString::NormalizationForm_KD).toUcs4()) {
        // After folding, "ī" arrives as "i" plus a combining mark, which the second branch lets
        // through. Letters that do not decompose, such as "ø", count as Latin here although
        // searchKey drops them, so a text can pass this test and still give an empty key.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (QChar::isLetter(c) && QChar::script(c) == QChar::Script_Latin))
            content = true;
        else if (!(QChar::category(c) == QChar::Mark_NonSpacing || QChar::isSpace(c) ||
                   (c <= 0xFFFF && isApostrophe(QChar(char16_t(c))))))
            return false;
    }
    return content;
}

QByteArray StationSearchIndex::searchKey(const QString &text) {
    QByteArray key;
    const QString folded = text.normalized(QString::NormalizationForm_KD);
    key.reserve(folded.size());
    // Whatever is not an ASCII letter or digit falls out here, including the marks split off by
    // the folding: "ü" becomes "u" plus a mark and leaves "u".
    for (QChar c : folded) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            key.append(char(u - 'A' + 'a'));
        else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            key.append(char(u));
    }
    return key;
}
