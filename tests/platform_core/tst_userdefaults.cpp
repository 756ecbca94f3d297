/*
 * Checks the preference store against its INI file: values read back in the process and after a
 * reload, typed readers, delayed writing, language defaults and use from several threads. The
 * store is a single process-wide object, so init() points it at a file named after the running
 * test. A write is visible to readers at once and reaches the disk later, through the main
 * thread's event loop or through synchronize(). The language tests also depend on main() fixing
 * the locale variables before the application object exists.
 */
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using platform::UserDefaults;

class TestUserDefaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

    UserDefaults &defaults() { return UserDefaults::standardUserDefaults(); }

    // Makes the next read come from the file, as a later launch would.
    void reopen() {
        // The lookup between the two path changes makes the store really work with the other file.
        // Callers do not synchronize first, so pending values for the old path must be written out
        // during the switch or they would be lost.
        UserDefaults::setFilePath(dir.filePath(QStringLiteral("elsewhere.ini")));
        defaults().objectForKey(QStringLiteral("any"));
        UserDefaults::setFilePath(path);
    }

private slots:
    void init() {
        // Data rows of one test share its function name and therefore this path, so the file left
        // by the previous row is removed first.
        path = dir.filePath(QStringLiteral("prefs-%1.ini").arg(QTest::currentTestFunction()));
        QFile::remove(path);
        UserDefaults::setFilePath(path);
    }

    void valuesSurviveTheFile_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        // The explicit length of 14 keeps the leading zero byte, which would otherwise end the
        // string. The readable part imitates the marker QSettings puts before encoded byte arrays,
        // so it must not be taken for one.
        const QByteArray binary("\x00\x01\xff@ByteArray(", 14);
        QTest::newRow("text") << QVariant(QStringLiteral("陈小明"))
                              << QVariant(QStringLiteral("陈小明"));
        // QSettings starts its encoded values with @, so a text that looks like one has to be
        // escaped on writing to come back as the same text.
        QTest::newRow("text with @")
            << QVariant(QStringLiteral("@Variant(x)")) << QVariant(QStringLiteral("@Variant(x)"));
        QTest::newRow("empty text") << QVariant(QString("")) << QVariant(QString(""));
        QTest::newRow("bytes") << QVariant(binary) << QVariant(binary);
        // A number is expected back as text even before the reload, so a reader gets the same type
        // whether or not the file was read in between.
        QTest::newRow("number reads as text") << QVariant(123) << QVariant(QStringLiteral("123"));
        QTest::newRow("negative") << QVariant(-7) << QVariant(QStringLiteral("-7"));
        const QVariantMap map{{QStringLiteral("uid"), 5},
                              {QStringLiteral("nickname"), QStringLiteral("x")}};
        QTest::newRow("map") << QVariant(map) << QVariant(map);
    }

    void valuesSurviveTheFile() {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        // The tag becomes part of the key with its spaces replaced: "empty text" is stored under
        // KEY_empty_text.
        const QString key = QStringLiteral("KEY_%1").arg(QTest::currentDataTag()).replace(' ', '_');
        defaults().setObject(value, key);
        QCOMPARE(defaults().objectForKey(key), expected); // this process
        reopen();
        QCOMPARE(defaults().objectForKey(key), expected);
    }

    void absentAndRemovedKeysAreInvalid() {
        const QString key = QStringLiteral("CACHE_PELQIN_USER_ID");
        QVERIFY(!defaults().objectForKey(key).isValid());
        // The typed readers give 0 or a null value for a missing key. A stored 0 looks the same
        // through integerForKey(), so objectForKey().isValid() is the way to tell them apart.
        QCOMPARE(defaults().integerForKey(key), 0);
        QVERIFY(defaults().stringForKey(key).isNull());
        QVERIFY(defaults().dataForKey(key).isNull());

        defaults().setObject(QStringLiteral("123"), key);
        QCOMPARE(defaults().integerForKey(key), 123);
        defaults().removeObjectForKey(key);
        QVERIFY(!defaults().objectForKey(key).isValid());
        // The removal has to reach the file too, or the old "123" would return with the reload.
        reopen();
        QVERIFY(!defaults().objectForKey(key).isValid());

        defaults().setObject(5, key);
        defaults().setObject(QVariant(), key); // storing nothing removes
        QVERIFY(!defaults().objectForKey(key).isValid());
    }

    // Integers are parsed from text with surrounding spaces ignored, so " 17 " reads as 17, and
    // anything that is not a number reads as 0. Bytes are not treated as text: "ab" stored as a
    // byte array gives a null string but comes back whole from dataForKey().
    void typedReaders() {
        defaults().setObject(42, QStringLiteral("N"));
        defaults().setObject(QStringLiteral(" 17 "), QStringLiteral("T"));
        defaults().setObject(QStringLiteral("abc"), QStringLiteral("G"));
        defaults().setObject(QByteArray("ab"), QStringLiteral("B"));
        QCOMPARE(defaults().integerForKey(QStringLiteral("N")), 42);
        QCOMPARE(defaults().stringForKey(QStringLiteral("N")), QStringLiteral("42"));
        QCOMPARE(defaults().integerForKey(QStringLiteral("T")), 17);
        QCOMPARE(defaults().integerForKey(QStringLiteral("G")), 0);
        QCOMPARE(defaults().integerForKey(QStringLiteral("B")), 0);
        QVERIFY(defaults().stringForKey(QStringLiteral("B")).isNull());
        QCOMPARE(defaults().dataForKey(QStringLiteral("B")), QByteArray("ab"));
    }

    void writesReachTheFileWithoutSynchronize() {
        // Nobody calls synchronize: the main loop flushes soon after.
        defaults().setObject(QStringLiteral("小明"), QStringLiteral("CACHE_PELQIN_USER_NICK"));
        QTRY_VERIFY(QSettings(path, QSettings::IniFormat)
                        .value(QStringLiteral("CACHE_PELQIN_USER_NICK"))
                        .toString() == QStringLiteral("小明"));
        defaults().setObject(QStringLiteral("大明"), QStringLiteral("CACHE_PELQIN_USER_NICK"));
        QVERIFY(defaults().synchronize());
        // QSettings objects for the same file share cached contents within a process, so the raw
        // bytes are read to prove that synchronize() wrote them. The check also requires Chinese
        // text to be stored as plain UTF-8, not as escapes.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("大明")));
    }

    void writeFromAWorkerIsFlushedByTheMainLoop() {
        QThread *worker = QThread::create([this] {
            UserDefaults::setFilePath(dir.filePath(QStringLiteral("worker.ini")));
            defaults().setObject(7, QStringLiteral("CACHE_METRO_CITY_ID"));
        });
        worker->start();
        // The worker runs no event loop and ends right after its write, so it cannot flush later
        // by itself. wait() blocks the main loop as well; a flush queued there gets its turn in
        // the QTRY_ below.
        QVERIFY(worker->wait(10000));
        delete worker;
        QFile file(dir.filePath(QStringLiteral("worker.ini")));
        QTRY_VERIFY(file.exists() && file.size() > 0);
        UserDefaults::setFilePath(path);
    }

    void synchronizeReportsAnUnwritableFile() {
        // An ordinary file stands where the path needs a folder, so creating prefs.ini fails even
        // for a user whom file permissions would not stop.
        const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        UserDefaults::setFilePath(blocker + QStringLiteral("/prefs.ini"));
        defaults().setObject(1, QStringLiteral("K"));
        QVERIFY(!defaults().synchronize());
    }

    // main() runs this test under the C locale, where the system names no language.
    void languagesFallBackToSimplifiedChinese() {
        QCOMPARE(UserDefaults::systemPreferredLanguages(), QStringList{QStringLiteral("zh-Hans")});
        // init() left nothing stored, yet this key answers with the system list, whereas an
        // ordinary missing key gives an invalid value.
        QCOMPARE(defaults().objectForKey(QStringLiteral("AppleLanguages")).toStringList(),
                 QStringList{QStringLiteral("zh-Hans")});
    }

    void storedLanguagesWin_data() {
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("one") << QStringList{QStringLiteral("en")};
        QTest::newRow("two") << QStringList{QStringLiteral("zh-Hant"), QStringLiteral("en")};
    }

    void storedLanguagesWin() {
        QFETCH(QStringList, stored);
        const QString key = QStringLiteral("AppleLanguages");
        defaults().setObject(stored, key);
        reopen();
        QCOMPARE(defaults().objectForKey(key).toStringList(), stored);
        QCOMPARE(defaults().stringArrayForKey(key), stored);
        // With the stored list gone the key falls back to the system languages instead of becoming
        // empty.
        defaults().removeObjectForKey(key);
        QCOMPARE(defaults().stringArrayForKey(key), QStringList{QStringLiteral("zh-Hans")});
    }

    void languageTagsFromQt_data() {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QStringList>("expected");
        const QStringList hans{QStringLiteral("zh-Hans")};
        QTest::newRow("C locale") << QStringList{QStringLiteral("C")} << hans;
        QTest::newRow("POSIX") << QStringList{QStringLiteral("POSIX")} << hans;
        QTest::newRow("none") << QStringList{} << hans;
        // Qt lists several spellings of one locale. The form with script and region is dropped,
        // and so is the bare "zh" that follows "zh-CN".
        QTest::newRow("zh_CN spellings")
            << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << QStringList{"zh-CN"};
        // "en" stays here because it comes before "en-US", unlike the "zh" of the previous row.
        // "zh-Hant-TW" and "en-Latn-US" are dropped as longer spellings.
        QTest::newRow("LANGUAGE list")
            << QStringList{"zh-TW", "zh-Hant-TW", "en", "en-Latn-US", "en-US"}
            << QStringList{"zh-TW", "en", "en-US"};
        QTest::newRow("two scripts")
            << QStringList{"zh-Hans", "zh-Hant"} << QStringList{"zh-Hans", "zh-Hant"};
        // The underscore becomes a hyphen and the character set after the dot is cut off.
        QTest::newRow("POSIX spelling") << QStringList{"en_GB.UTF-8"} << QStringList{"en-GB"};
    }

    void languageTagsFromQt() {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QStringList, expected);
        QCOMPARE(UserDefaults::preferredLanguagesFrom(uiLanguages), expected);
    }

    void concurrentWritersAndReaders() {
        QList<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads.append(QThread::create([this, t] {
                const QString key = QStringLiteral("K%1").arg(t);
                for (int i = 1; i <= 50; ++i) {
                    defaults().setObject(i, key);
                    // A mismatch before the last round leaves the key below 50, which the
                    // comparisons after the joins then report from the main thread.
                    if (defaults().integerForKey(key) != i)
                        return;
                }
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(60000));
            delete thread;
        }
        reopen();
        for (int t = 0; t < 4; ++t)
            QCOMPARE(defaults().integerForKey(QStringLiteral("K%1").arg(t)), 50);
    }
};

int main(int argc, char **argv) {
    // The C locale, as on a server or in CI: the system names no language.
    qputenv("LC_ALL", "C");
    // All four variables are settled before the application object is built, because on Unix its
    // constructor takes the process locale from the environment.
    qputenv("LANG", "C");
    qunsetenv("LANGUAGE");
    qunsetenv("LC_MESSAGES");
    QCoreApplication app(argc, argv);
    TestUserDefaults test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_userdefaults.moc"
