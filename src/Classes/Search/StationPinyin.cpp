#include "Classes/Search/StationPinyin.h"

#include <QCoreApplication>
#include <QHash>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Where station names read otherwise than ICU reads their characters.
// Mostly whole words (厦 is sha in 大厦 but xia in 厦门; 涌 is chong in
// Guangzhou's names but yong in 涌金门); a character stands alone only where
// ICU's reading never names a place (地 as the particle de, 长 as zhang,
// 都 as dou). The longest word at a position wins.
const QList<QPair<QString, QString>> kPlaceNameWords = {
    // single characters
    {QStringLiteral("长"), QStringLiteral("chang")},
    {QStringLiteral("地"), QStringLiteral("di")},
    {QStringLiteral("都"), QStringLiteral("du")},
    {QStringLiteral("埔"), QStringLiteral("pu")},
    {QStringLiteral("佛"), QStringLiteral("fo")},
    // ICU reads these right only inside a whole name, by a rule of context;
    // character by character it would not
    {QStringLiteral("重庆"), QStringLiteral("chong qing")},
    {QStringLiteral("沈阳"), QStringLiteral("shen yang")},
    // cities
    {QStringLiteral("厦门"), QStringLiteral("xia men")},
    {QStringLiteral("六安"), QStringLiteral("lu an")},
    {QStringLiteral("蚌埠"), QStringLiteral("beng bu")},
    {QStringLiteral("番禺"), QStringLiteral("pan yu")},
    // Beijing
    {QStringLiteral("什刹海"), QStringLiteral("shi cha hai")},
    {QStringLiteral("马家堡"), QStringLiteral("ma jia pu")},
    {QStringLiteral("十里堡"), QStringLiteral("shi li pu")},
    // Shanghai
    {QStringLiteral("闵行"), QStringLiteral("min hang")},
    {QStringLiteral("刘行"), QStringLiteral("liu hang")},
    {QStringLiteral("西藏"), QStringLiteral("xi zang")},
    {QStringLiteral("莘庄"), QStringLiteral("xin zhuang")},
    {QStringLiteral("七莘"), QStringLiteral("qi xin")},
    {QStringLiteral("虹莘"), QStringLiteral("hong xin")},
    {QStringLiteral("黄陂南路"), QStringLiteral("huang pi nan lu")}, // Guangzhou's 黄陂 is bei
    // Guangzhou
    {QStringLiteral("棠涌"), QStringLiteral("tang chong")},
    {QStringLiteral("上涌"), QStringLiteral("shang chong")},
    {QStringLiteral("大涌"), QStringLiteral("da chong")},
    {QStringLiteral("海涌"), QStringLiteral("hai chong")},
    {QStringLiteral("南涌"), QStringLiteral("nan chong")},
    {QStringLiteral("东涌"), QStringLiteral("dong chong")},
    {QStringLiteral("沙涌"), QStringLiteral("sha chong")},
    {QStringLiteral("低涌"), QStringLiteral("di chong")},
    {QStringLiteral("厦滘"), QStringLiteral("xia jiao")},
    {QStringLiteral("区庄"), QStringLiteral("ou zhuang")},
    {QStringLiteral("美的"), QStringLiteral("mei di")},
    // Shenzhen
    {QStringLiteral("岗厦"), QStringLiteral("gang xia")},
    {QStringLiteral("石厦"), QStringLiteral("shi xia")},
    {QStringLiteral("湾厦"), QStringLiteral("wan xia")},
    {QStringLiteral("松元厦"), QStringLiteral("song yuan xia")},
    {QStringLiteral("岭陂"), QStringLiteral("ling pi")},
    {QStringLiteral("茜坑"), QStringLiteral("xi keng")},
    {QStringLiteral("沙壆"), QStringLiteral("sha bo")},
};

QString fromUnicode(const icu::UnicodeString &u) {
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

// The process-wide transliterator and the readings it gave. Never destroyed:
// a worker may still be filling it while the process ends.
class Readings {
public:
    static Readings &shared() {
        static Readings *const readings = new Readings;
        return *readings;
    }

    // ICU's reading of one character, lower case ("西" -> "xi"; "T" -> "t").
    QString reading(char32_t c) {
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_readings.constFind(c);
            if (it != m_readings.cend())
                return *it;
        }
        icu::Transliterator *t = transliterator();
        icu::UnicodeString u(static_cast<UChar32>(c));
        std::lock_guard lock(m_mutex);
        if (t)
            t->transliterate(u);
        const QString text = fromUnicode(u).toLower();
        m_readings.insert(c, text);
        return text;
    }

    // Whole words from the table, longest first, by their first character.
    const QList<QPair<QList<uint>, QStringList>> *wordsStartingWith(char32_t c) const {
        const auto it = m_words.constFind(c);
        return it == m_words.cend() ? nullptr : &*it;
    }

    void prepare(const QStringList &names) {
        transliterator();
        for (const QString &name : names)
            for (char32_t c : name.toUcs4())
                reading(c);
    }

    // Starts prepare() on a worker; the application waits for it on exit.
    void prepareInBackground(const QStringList &names) {
        {
            std::lock_guard lock(m_workerMutex);
            ++m_workers;
        }
        std::thread([this, names] {
            prepare(names);
            std::lock_guard lock(m_workerMutex);
            --m_workers;
            m_workerDone.notify_all();
        }).detach();
        static std::once_flag hooked;
        std::call_once(hooked, [] {
            if (QCoreApplication::instance())
                qAddPostRoutine([] { Readings::shared().waitForWorkers(); });
        });
    }

    void waitForWorkers() {
        std::unique_lock lock(m_workerMutex);
        m_workerDone.wait(lock, [this] { return m_workers == 0; });
    }

private:
    Readings() {
        for (const auto &[word, syllables] : kPlaceNameWords) {
            const QList<uint> cps = word.toUcs4();
            auto &list = m_words[cps.first()];
            list.append({cps, syllables.split(QLatin1Char(' '))});
            std::sort(list.begin(), list.end(),
                      [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
        }
    }

    // Made on first use; null when ICU lacks the rules (every name then
    // reads as its own characters).
    icu::Transliterator *transliterator() {
        std::call_once(m_created, [this] {
            UErrorCode status = U_ZERO_ERROR;
            m_transliterator.reset(icu::Transliterator::createInstance(
                icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
            if (U_FAILURE(status))
                m_transliterator.reset();
        });
        return m_transliterator.get();
    }

    std::once_flag m_created;
    std::unique_ptr<icu::Transliterator> m_transliterator;
    std::mutex m_mutex; // the readings and ICU's transliterate()
    QHash<char32_t, QString> m_readings;
    QHash<char32_t, QList<QPair<QList<uint>, QStringList>>> m_words;
    std::mutex m_workerMutex;
    std::condition_variable m_workerDone;
    int m_workers = 0;
};

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}
bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Splits lower-case text into runs of letters and runs of digits.
void appendPieces(const QString &text, QStringList *out) {
    int start = -1;
    const auto close = [&](int end) {
        if (start >= 0)
            out->append(text.mid(start, end - start));
        start = -1;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool letter = isAsciiLetter(c), digit = isAsciiDigit(c);
        if (start >= 0 && (!(letter || digit) || isAsciiLetter(text.at(start)) != letter))
            close(i);
        if ((letter || digit) && start < 0)
            start = i;
    }
    close(int(text.size()));
}

bool isHan(char32_t c) {
    return QChar::script(c) == QChar::Script_Han;
}

} // namespace

QStringList StationPinyin::syllables(const QString &name) {
    Readings &readings = Readings::shared();
    const QList<uint> cps = name.toUcs4();
    QStringList out;
    QString latin; // non-Han characters in a row read together ("T2")
    for (int i = 0; i < cps.size();) {
        const char32_t c = cps.at(i);
        if (!isHan(c)) {
            latin += readings.reading(c);
            ++i;
            continue;
        }
        appendPieces(latin, &out);
        latin.clear();
        int used = 0;
        if (const auto *words = readings.wordsStartingWith(c)) {
            for (const auto &[word, wordSyllables] : *words) {
                if (word.size() <= cps.size() - i &&
                    std::equal(word.cbegin(), word.cend(), cps.cbegin() + i)) {
                    out += wordSyllables;
                    used = int(word.size());
                    break;
                }
            }
        }
        if (!used) {
            appendPieces(readings.reading(c), &out);
            used = 1;
        }
        i += used;
    }
    appendPieces(latin, &out);
    return out;
}

QString StationPinyin::pinyin(const QString &name) {
    return syllables(name).join(QLatin1Char(' '));
}

QString StationPinyin::initials(const QStringList &syllables) {
    QString out;
    for (const QString &s : syllables)
        out += isAsciiDigit(s.front()) ? s : s.left(1);
    return out;
}

QString StationPinyin::initials(const QString &name) {
    return initials(syllables(name));
}

void StationPinyin::prepareInBackground(const QStringList &names) {
    Readings::shared().prepareInBackground(names);
}

const QList<QPair<QString, QString>> &StationPinyin::placeNameWords() {
    return kPlaceNameWords;
}
