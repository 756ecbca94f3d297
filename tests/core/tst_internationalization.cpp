/*
 * Checks string lookup by language and by table. A temporary folder serves as the resource
 * directory and holds hand-written .strings files for tableFormat(), while the stored
 * AppleLanguages list picks the language for the app's own tables. initTestCase() writes the files
 * before the first lookup, cleanup() removes the language list after each row, and main() fixes
 * the locale so that the result with nothing stored does not depend on the machine.
 */
#include "ZuviZerurar/Base/I18N/BSInternationalization.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "support/AppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using platform::UserDefaults;

namespace {

// QFile::open() does not create missing folders, so mkpath() comes first. The file is flushed and
// closed when the helper returns, which leaves the table complete on disk for the lookups.
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// An empty list removes the key instead of storing an empty list; that is the state
// systemLanguageWhenNothingStored() needs.
void setLanguages(const QStringList &languages) {
    if (languages.isEmpty())
        UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("AppleLanguages"));
    else
        UserDefaults::standardUserDefaults().setObject(languages, QStringLiteral("AppleLanguages"));
}

} // namespace

class TestInternationalization : public QObject {
    Q_OBJECT

    AppState state;
    // Deleted together with the test object, so it outlives all the lookups.
    QTemporaryDir bundle;

private slots:
    void initTestCase() {
        // A data folder of our own; the app's tables still come from the Qt resources.
        platform::Bundle::setResourceDirectory(bundle.path());

        writeFile(bundle.filePath(QStringLiteral("Demo.strings")),
                  "/* A block comment with \"quotes\" = \"and\"; inside */\n"
                  "\"plain\" = \"普通\";\n"
                  "// a line comment\n"
                  "\"escapes\" = \"tab\\there \\\"quoted\\\" back\\\\slash\\nline \\u8DEF\";\n"
                  "bare_key = \"unquoted key\";\n"
                  "\"empty\" = \"\";\n"
                  "\"self\";\n"
                  "\"spaced\"   =\n"
                  "    \"spread over lines\"  ;\n"
                  "\"broken\" = \"no semicolon\"\n"
                  "\"after\" = \"lost after the error\";\n");
        // WriteBom puts the byte order mark FF FE in front, which tells a reader that this table
        // is UTF-16; the Demo table is plain UTF-8 without a mark.
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        writeFile(bundle.filePath(QStringLiteral("Wide.strings")),
                  utf16.encode(QStringLiteral("\"wide\" = \"宽字符\";\n")));
        // Ends inside a quoted value, after one complete entry that must survive.
        writeFile(bundle.filePath(QStringLiteral("Truncated.strings")),
                  "\"ok\" = \"fine\";\n\"cut\" = \"never clo");
    }

    // Lets go of the folder while it still exists; it is deleted after qExec() has returned.
    void cleanupTestCase() { platform::Bundle::setResourceDirectory(QString()); }

    void cleanup() { setLanguages({}); }

    // The rows rule out shortcuts: a test for the prefix zh would wrongly accept zh-TW and zh, and
    // a comparison that ignores case would wrongly accept ZH-CN.
    void chineseIdentifiers_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("zh-CN") << "zh-CN" << true;
        QTest::newRow("zh-Hans") << "zh-Hans" << true;
        QTest::newRow("zh-Hant") << "zh-Hant" << true;
        QTest::newRow("zh-cn") << "zh-cn" << true;
        QTest::newRow("zh-TW") << "zh-TW" << false;
        QTest::newRow("zh-HK") << "zh-HK" << false;
        QTest::newRow("ZH-CN") << "ZH-CN" << false;
        QTest::newRow("zh") << "zh" << false;
        QTest::newRow("en") << "en" << false;
    }

    void chineseIdentifiers() {
        QFETCH(QString, language);
        QFETCH(bool, chinese);
        // The second entry shows that the first one decides: in the "en" row the answer must be en
        // and not Chinese, although zh-Hans follows.
        setLanguages({language, QStringLiteral("zh-Hans")});
        QCOMPARE(BSInternationalization::currentLanguageIdentifier(), language);
        QCOMPARE(BSInternationalization::isChineseLanguageIdentifier(), chinese);
    }

    void systemLanguageWhenNothingStored() {
        // main() runs under the C locale, where the system names no language.
        QCOMPARE(BSInternationalization::currentLanguageIdentifier(), QStringLiteral("zh-Hans"));
        QVERIFY(BSInternationalization::isChineseLanguageIdentifier());
    }

    // Covers the fallbacks: en-GB gets the English text, fr has no table and gets the base text
    // 取消, and a key without an entry comes back as itself.
    void shippedTable_data() {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("base") << QStringList{"zh-Hans"} << "OK"
                              << "确定";
        QTest::newRow("English") << QStringList{"en"} << "Logout"
                                 << "Log out";
        QTest::newRow("English by region") << QStringList{"en-GB"} << "Cancel"
                                           << "Cancel";
        QTest::newRow("no such localization") << QStringList{"fr"} << "Cancel"
                                              << "取消";
        QTest::newRow("missing key") << QStringList{"zh-Hans"} << "NoSuchKey"
                                     << "NoSuchKey";
        QTest::newRow("empty key") << QStringList{"en"} << ""
                                   << "";
    }

    void shippedTable() {
        QFETCH(QStringList, languages);
        QFETCH(QString, key);
        QFETCH(QString, value);
        setLanguages(languages);
        QCOMPARE(BSInternationalization::valueByKey(key), value);
    }

    // With no language stored the texts come from the base table. A missing key is returned in its
    // own place rather than left out, so result i still belongs to key i.
    void valuesByKeysKeepsOrderAndLength() {
        QCOMPARE(BSInternationalization::valuesByKeys(
                     {QStringLiteral("Cancel"), QStringLiteral("missing"), QStringLiteral("OK")}),
                 (QStringList{QStringLiteral("取消"), QStringLiteral("missing"),
                              QStringLiteral("确定")}));
        QCOMPARE(BSInternationalization::valuesByKeys({}), QStringList());
    }

    void tableFormat_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Demo"
                               << "plain"
                               << "普通";
        QTest::newRow("escapes") << "Demo"
                                 << "escapes"
                                 << QString::fromUtf8("tab\there \"quoted\" back\\slash\nline 路");
        QTest::newRow("unquoted key") << "Demo"
                                      << "bare_key"
                                      << "unquoted key";
        // An entry with an empty value returns the empty string, not the key, so a lookup must not
        // take empty for missing.
        QTest::newRow("empty value is a value") << "Demo"
                                                << "empty"
                                                << "";
        QTest::newRow("key alone") << "Demo"
                                   << "self"
                                   << "self";
        QTest::newRow("spread over lines") << "Demo"
                                           << "spaced"
                                           << "spread over lines";
        QTest::newRow("comment is no entry") << "Demo"
                                             << "and"
                                             << "and";
        // Getting the key back means that the entry was not stored. The next row shows that
        // parsing does not resume behind the error.
        QTest::newRow("entry with an error") << "Demo"
                                             << "broken"
                                             << "broken";
        QTest::newRow("after an error") << "Demo"
                                        << "after"
                                        << "after";
        QTest::newRow("UTF-16 with BOM") << "Wide"
                                         << "wide"
                                         << "宽字符";
        QTest::newRow("before truncation") << "Truncated"
                                           << "ok"
                                           << "fine";
        // The unfinished value is dropped whole: the result is the key, not the fragment "never
        // clo".
        QTest::newRow("truncated entry") << "Truncated"
                                         << "cut"
                                         << "cut";
        QTest::newRow("no such table") << "Nothing"
                                       << "plain"
                                       << "plain";
    }

    // valueByKey() returns the key on a miss, so a row whose key and value coincide stands for "no
    // entry", except "key alone", where the entry exists and is its own value.
    void tableFormat() {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(BSInternationalization::valueByKey(key, table), value);
    }
};

int main(int argc, char **argv) {
    // Must come before the application object, since Qt takes the system locale from the
    // environment. LC_ALL outranks LANG and the other LC variables; LANGUAGE is a separate list
    // that could still name a language, so it is removed.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "C");
    qunsetenv("LANGUAGE");
    QCoreApplication app(argc, argv);
    TestInternationalization test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_internationalization.moc"
