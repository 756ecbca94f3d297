/*
 * Tests how BSFileManager finds shipped resources and copies them into the store, the documents
 * folder. Before each test init creates a new app state and points the bundle at an empty resource
 * folder inside it; the tests then put files on either side and compare contents after the copy.
 * They cover replacing, keeping an existing file, a missing resource and a source compiled into
 * the program.
 */
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "platform/core/Bundle.h"
#include "support/AppState.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

class TestBSFileManager : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;
    QString m_documents;
    QString m_resources;

    // Truncates an existing file, and succeeds only if all the bytes were accepted.
    static bool write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // A file that can't be opened reads as empty, so the tests compare against texts that are not
    // empty.
    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Runs before every test and every data row, so no file carries over from one to the next.
    void init() {
        m_state = std::make_unique<AppState>();
        QVERIFY(m_state->isValid());
        m_documents = m_state->documentsPath();
        m_resources = m_state->filePath(QStringLiteral("resources"));
        QVERIFY(QDir().mkpath(m_resources));
        platform::Bundle::setResourceDirectory(m_resources);
    }
    void cleanup() {
        // The directory is set through a static call and would outlast the test, so it is cleared
        // before the state that holds the folder goes away.
        platform::Bundle::setResourceDirectory(QString());
        m_state.reset();
    }

    void paths() {
        QCOMPARE(BSFileManager::pathForStore(QStringLiteral("metro_db")),
                 m_documents + QStringLiteral("/metro_db"));
        QVERIFY(!BSFileManager::fileExistsAtPath(BSFileManager::pathForStore("metro_db")));
        QVERIFY(BSFileManager::fileExistsAtPath(m_documents)); // folders count
        // A missing resource gives a null path, while pathForStore above names a file whether or
        // not it exists.
        QVERIFY(BSFileManager::pathForResource(QStringLiteral("nothing"), QString()).isNull());
        QVERIFY(write(m_resources + QStringLiteral("/logo.png"), "png"));
        QCOMPARE(BSFileManager::pathForResource(QStringLiteral("logo"), QStringLiteral("png")),
                 m_resources + QStringLiteral("/logo.png"));
    }

    // name, suffix, file name in both places
    void copyReplaces_data() {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("file");
        // A null and an empty suffix must both give the bare name, without a trailing dot.
        QTest::newRow("null suffix") << QString() << QStringLiteral("metro_db");
        QTest::newRow("empty suffix") << QStringLiteral("") << QStringLiteral("metro_db");
        QTest::newRow("suffix") << QStringLiteral("db") << QStringLiteral("metro_db.db");
    }
    void copyReplaces() {
        QFETCH(QString, suffix);
        QFETCH(QString, file);
        const QString resource = m_resources + QLatin1Char('/') + file;
        QVERIFY(write(resource, "new"));
        // A read-only source must not make a read-only store file.
        QVERIFY(QFile::setPermissions(resource, QFileDevice::ReadOwner));
        // An older file is already in place, so the copy has to replace it and not just create
        // one.
        QVERIFY(write(BSFileManager::pathForStore(file), "old"));

        QVERIFY(BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), suffix));
        QCOMPARE(read(BSFileManager::pathForStore(file)), QByteArray("new"));
        // QFile::copy carries the source's permissions over, so write access has to be added after
        // the copy.
        QVERIFY(QFile::permissions(BSFileManager::pathForStore(file)) & QFileDevice::WriteOwner);
        // Replaces the file made by the first copy, this time with the remove argument spelled
        // out.
        QVERIFY(BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), suffix, true));
    }

    void missingResourceKeepsTheStoreFile() {
        const QString store = BSFileManager::pathForStore(QStringLiteral("metro_db"));
        QVERIFY(write(store, "user data"));
        // The existing file may be removed only once the resource is known to exist; otherwise a
        // failed copy would lose the user's data.
        QVERIFY(!BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString()));
        QVERIFY(!BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), true));
        QCOMPARE(read(store), QByteArray("user data"));
        // Without remove an existing file is kept and that is a success.
        QVERIFY(BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false));
        QCOMPARE(read(store), QByteArray("user data"));
    }

    void firstRunCopiesOnce() {
        QVERIFY(write(m_resources + QStringLiteral("/metro_db"), "shipped"));
        const QString store = BSFileManager::pathForStore(QStringLiteral("metro_db"));
        QVERIFY(BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false));
        QCOMPARE(read(store), QByteArray("shipped"));
        QVERIFY(write(store, "updated by the user"));
        QVERIFY(BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false));
        QCOMPARE(read(store), QByteArray("updated by the user"));
        // With neither a resource nor a stored file there is nothing to keep, so the call fails
        // and must not leave an empty file behind.
        QVERIFY(!BSFileManager::copyResourceToStore(QStringLiteral("absent"), QString(), false));
        QVERIFY(!BSFileManager::fileExistsAtPath(BSFileManager::pathForStore("absent")));
    }

    void copiesFromQtResourcesWritable() {
        // The resource folder is empty in this test, so the lookup has to fall back to the Qt
        // resources, whose paths start with ":/".
        QVERIFY(BSFileManager::pathForResource(QStringLiteral("store_fixture"), "bin")
                    .startsWith(QStringLiteral(":/")));
        QVERIFY(BSFileManager::copyResourceToStore(QStringLiteral("store_fixture"), "bin", false));
        const QString store = BSFileManager::pathForStore(QStringLiteral("store_fixture.bin"));
        QCOMPARE(read(store), QByteArray("shipped from resources\n"));
        QFile f(store);
        // Files in Qt resources are read-only, so opening the copy for appending shows that it was
        // made writable.
        QVERIFY(f.open(QIODevice::Append));
    }
};

QTEST_GUILESS_MAIN(TestBSFileManager)
#include "tst_bsfilemanager.moc"
