/*
 * Looks up localized texts by key in strings tables found among the app's resources. A lookup asks
 * for the user's first language, lists the candidate tables from most to least specific, and takes
 * the first one that has the key; the key itself is the last resort. Each table is decoded and
 * parsed at its first use and then kept in a cache shared by all lookups under a mutex. The
 * language is read anew at every lookup, while the parsed tables stay as first read.
 */
#include "ZuviZerurar/Base/I18N/BSInternationalization.h"

#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

namespace {

using Table = QHash<QString, QString>;

// Reader of the strings-table format. On a syntax error it keeps the entries
// before it, so one bad line does not blank every text of the app.
class StringsReader {
public:
    explicit StringsReader(const QString &text) : s(text) {}

    // Each round takes one entry, and it enters the table only once its closing semicolon is seen.
    // For "a" = "1"; "b" = "2" without a final semicolon the result holds just a. A key that
    // occurs twice keeps its last value.
    Table read() {
        Table table;
        for (;;) {
            skipBlank();
            if (atEnd())
                break;
            QString key;
            QString value;
            if (!readToken(key))
                break;
            skipBlank();
            if (peek() == QLatin1Char(';')) { // "key"; stands for "key" = "key";
                ++i;
                table.insert(key, key);
                continue;
            }
            if (peek() != QLatin1Char('='))
                break;
            ++i;
            skipBlank();
            if (!readToken(value))
                break;
            skipBlank();
            if (peek() != QLatin1Char(';'))
                break;
            ++i;
            table.insert(key, value);
        }
        return table;
    }

private:
    const QString s;
    qsizetype i = 0;

    bool atEnd() const { return i >= s.size(); }
    // The null character at the end matches none of the marks read() looks for, so a text that
    // breaks off ends the loop without a separate check.
    QChar peek() const { return atEnd() ? QChar() : s.at(i); }

    // Skips white space and comments in any mixture. A comment that is never closed runs to the
    // end of the text, which read() takes as the normal end.
    void skipBlank() {
        while (!atEnd()) {
            if (peek().isSpace()) {
                ++i;
            } else if (s.mid(i, 2) == QLatin1String("/*")) {
                const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
                i = end < 0 ? s.size() : end + 2;
            } else if (s.mid(i, 2) == QLatin1String("//")) {
                const qsizetype end = s.indexOf(QLatin1Char('\n'), i);
                i = end < 0 ? s.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // Leaves i just behind the token. A quoted token may be empty; an unquoted one needs at least
    // one character, so a stray mark such as "=" fails here instead of giving an empty key.
    bool readToken(QString &out) {
        if (peek() != QLatin1Char('"')) {
            // An unquoted word: letters, digits and _ . - / : $
            const qsizetype start = i;
            // Comments are recognized only between tokens, so the slashes in an unquoted a//b
            // belong to the word.
            while (!atEnd() &&
                   (peek().isLetterOrNumber() || QStringLiteral("_.-/:$").contains(peek())))
                ++i;
            out = s.mid(start, i - start);
            return i > start;
        }
        ++i;
        out.clear();
        while (!atEnd()) {
            const QChar c = s.at(i++);
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                out.append(c);
                continue;
            }
            if (atEnd())
                return false;
            const QChar e = s.at(i++);
            switch (e.unicode()) {
            case 'n':
                out.append(QLatin1Char('\n'));
                break;
            case 't':
                out.append(QLatin1Char('\t'));
                break;
            case 'r':
                out.append(QLatin1Char('\r'));
                break;
            case 'u':
            case 'U': {
                bool ok = false;
                const ushort code = s.mid(i, 4).toUShort(&ok, 16);
                if (!ok || s.mid(i, 4).size() != 4)
                    return false;
                out.append(QChar(code));
                i += 4;
                break;
            }
            default: // \" \\ \' and anything else stand for themselves
                out.append(e);
            }
        }
        return false; // unterminated text
    }
};

// A byte order mark picks the encoding, for example FF FE for little-endian UTF-16; without one
// the bytes are read as UTF-8.
QString decode(const QByteArray &bytes) {
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

// Tables are read once per path; resources do not change while the app runs.
const Table &tableAt(const QString &path) {
    static QMutex mutex;
    static QHash<QString, Table> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(path);
    if (it == cache.constEnd()) {
        Table table;
        QFile file(path);
        // A file that cannot be opened is remembered as an empty table, so it is not tried again
        // and its keys fall through to the next table.
        if (file.open(QIODevice::ReadOnly))
            table = StringsReader(decode(file.readAll())).read();
        it = cache.insert(path, table);
    }
    return *it;
}

// The localizations to try, best first, then the base table.
QStringList tablePaths(const QString &fileName) {
    const QString language = BSInternationalization::currentLanguageIdentifier();
    QStringList names;
    if (!language.isEmpty()) {
        names << language + QStringLiteral(".lproj/") + fileName;
        // For "en-US" and the table "I18N" the order is en-US.lproj/I18N, en.lproj/I18N, I18N. A
        // plain "en" has no shorter form and is not listed twice.
        const QString primary = language.section(QLatin1Char('-'), 0, 0);
        if (primary != language)
            names << primary + QStringLiteral(".lproj/") + fileName;
    }
    names << fileName;
    QStringList paths;
    for (const QString &name : names) {
        const QString path = platform::Bundle::pathForResource(name, QStringLiteral("strings"));
        if (!path.isNull())
            paths << path;
    }
    return paths;
}

} // namespace

QString BSInternationalization::currentLanguageIdentifier() {
    const QStringList languages = platform::UserDefaults::standardUserDefaults().stringArrayForKey(
        QStringLiteral("AppleLanguages"));
    // Gives a null text when the list is empty; tablePaths() then offers the base table alone.
    return languages.value(0);
}

bool BSInternationalization::isChineseLanguageIdentifier() {
    const QString language = currentLanguageIdentifier();
    return language == QLatin1String("zh-CN") || language == QLatin1String("zh-Hans") ||
           language == QLatin1String("zh-Hant") || language == QLatin1String("zh-cn");
}

QString BSInternationalization::valueByKey(const QString &key) {
    return valueByKey(key, QStringLiteral("I18N"));
}

QString BSInternationalization::valueByKey(const QString &key, const QString &fileName) {
    if (key.isEmpty() || fileName.isEmpty())
        return key;
    for (const QString &path : tablePaths(fileName)) {
        const Table &table = tableAt(path);
        const auto it = table.constFind(key);
        // An entry with an empty value counts as found and hides the later tables.
        if (it != table.constEnd())
            return *it;
    }
    return key;
}

// The result matches the keys in order and length, since a key without a text stands for itself.
QStringList BSInternationalization::valuesByKeys(const QStringList &keys) {
    QStringList values;
    values.reserve(keys.size());
    for (const QString &key : keys)
        values << valueByKey(key);
    return values;
}
