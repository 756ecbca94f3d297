/*
 * Tests BSDatabase on real files in a temporary directory, from the bytes on disk up to two
 * connections sharing one file. Most tests start from makeDatabase, which writes a keyed file with
 * three known rows and closes it, then open it again through new objects. The usual sequence is
 * open, prepare, step with next, read columns, close the statement and close the connection.
 * Besides the normal path, the tests pin what the calls return with a wrong key, bad SQL or no
 * path at all.
 */
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/BSDatabase.h"

#include <sqlite3.h>

#include <openssl/evp.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Used as a passphrase, not as raw key bytes: the format test derives the AES key from its UTF-8
// text.
const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
}

class TestBSDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The directory is shared by all the tests, so each database needs a name of its own; on a
    // reused name CREATE TABLE would fail and makeDatabase would return a null string.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A keyed file holding one small table.
    QString makeDatabase(const QString &name) {
        // The three rows hold ordinary values, NULLs, and zero with an empty text, so that tests
        // can tell these apart. Later expectations depend on them: a count of 3, and 7 as the
        // first integer.
        BSDatabase db(path(name));
        if (!db.openConnection(kKey) ||
            db.execute(QStringLiteral("CREATE TABLE t (i INTEGER, s TEXT, r REAL)")) != 1 ||
            db.execute(QStringLiteral("INSERT INTO t VALUES (7, 'x', 1.5), (NULL, NULL, NULL), "
                                      "(0, '', 0)")) != 1)
            return QString();
        db.closeConnetion();
        return path(name);
    }

private slots:
    // Decrypts page 1 with our own PBKDF2 and AES, without SQLCipher: a file
    // the store writes and the one the generator ships must both be in the
    // 1.x format, page layout included (16 reserved bytes per page, the IV).
    void fileFormatIsCipherOneX_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("passphrase");
        // The empty file name tells the test to create the file itself, since data functions only
        // describe the rows.
        QTest::newRow("written by the store") << QString() << kKey;
        // The path is built from QV_BUILD_DIR, so that variable must be set for this row to find
        // its file.
        QTest::newRow("the shipped metro_db")
            << qEnvironmentVariable("QV_BUILD_DIR") + QStringLiteral("/share/quorvane/metro_db")
            << QvSettings::applicationSecret();
    }
    void fileFormatIsCipherOneX() {
        QFETCH(QString, file);
        QFETCH(QString, passphrase);
        if (file.isEmpty())
            file = makeDatabase(QStringLiteral("format.db"));
        QVERIFY(!file.isEmpty());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.size() >= 1024);
        // The file must consist of whole 1024-byte pages.
        QCOMPARE(bytes.size() % 1024, 0);
        // A plain SQLite file starts with this text, and its schema is stored readable; neither
        // may show through.
        QVERIFY(!bytes.contains("SQLite format 3"));
        QVERIFY(!bytes.contains("CREATE TABLE"));

        // The first 16 bytes are the salt, stored in the clear where a plain file has its header
        // text.
        const QByteArray salt = bytes.left(16);
        const QByteArray keyText = passphrase.toUtf8();
        unsigned char key[32];
        // 4000 rounds of PBKDF2 with HMAC-SHA1 give the 32-byte key for AES-256. Another round
        // count would yield another key, and the header checks below would fail.
        QCOMPARE(PKCS5_PBKDF2_HMAC_SHA1(keyText.constData(), int(keyText.size()),
                                        reinterpret_cast<const unsigned char *>(salt.constData()),
                                        16, 4000, 32, key),
                 1);

        // Page 1 is 16 bytes of salt, 992 of ciphertext and 16 of IV, 1024 together. The
        // ciphertext is 62 whole AES blocks.
        const QByteArray encrypted = bytes.mid(16, 1008 - 16);
        const QByteArray iv = bytes.mid(1008, 16);
        QByteArray plain(encrypted.size() + 32, '\0');
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        QVERIFY(EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key,
                                   reinterpret_cast<const unsigned char *>(iv.constData())));
        // The page carries no padding. With padding on, the update call would hold back the last
        // block and report 976 bytes instead of 992.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int outLen = 0;
        const bool decrypted = EVP_DecryptUpdate(
            ctx, reinterpret_cast<unsigned char *>(plain.data()), &outLen,
            reinterpret_cast<const unsigned char *>(encrypted.constData()), int(encrypted.size()));
        // Freed before the result is checked, because a failing QVERIFY returns from the function
        // at once.
        EVP_CIPHER_CTX_free(ctx);
        QVERIFY(decrypted);
        QCOMPARE(outLen, 992);

        // SQLite header bytes 16-23: page size 1024 (big-endian), write and
        // read versions, 16 reserved bytes (the IV), then 64, 32, 32.
        const auto *h = reinterpret_cast<const unsigned char *>(plain.constData());
        // The decrypted data starts at file offset 16, so h[0] is header byte 16 and h[4] is byte
        // 20. The page size bytes 4 and 0 give 4 * 256 + 0 = 1024.
        QCOMPARE(int(h[0]) << 8 | int(h[1]), 1024);
        QCOMPARE(int(h[4]), 16);
        QCOMPARE(int(h[5]), 64);
        QCOMPARE(int(h[6]), 32);
        QCOMPARE(int(h[7]), 32);
    }

    void keyedFileReadsBackOnlyWithTheKey() {
        const QString file = makeDatabase(QStringLiteral("keyed.db"));
        BSDatabase good(file);
        QVERIFY(good.openConnection(kKey));
        QVERIFY(good.prepareExecute(QStringLiteral("SELECT i FROM t")));
        QVERIFY(good.next());
        QCOMPARE(good.intValue(1), 7);
        QVERIFY(good.closeStatement());
        QVERIFY(good.closeConnetion());

        // A wrong key, no key, or a file that is no database: opening works,
        // the first statement that reads the schema fails, nothing crashes.
        QFile junk(path(QStringLiteral("junk.db")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'z'));
        junk.close();
        struct Case {
            QString file;
            QString key;
        };
        // The same checks run for a wrong key, for no key and for 4096 bytes of junk with a key. A
        // null key selects the openConnection overload without a password.
        for (const Case &c : {Case{file, QStringLiteral("FFFF0000FFFF0000FFFF0000FFFF0000")},
                              Case{file, QString()}, Case{junk.fileName(), kKey}}) {
            BSDatabase db(c.file);
            QVERIFY(c.key.isNull() ? db.openConnection() : db.openConnection(c.key));
            QVERIFY(!db.prepareExecute(QStringLiteral("SELECT i FROM t")));
            // After the failed prepare there is no statement, yet stepping, reading and both
            // closes must still be harmless, and the closes report success.
            QVERIFY(!db.statement());
            QVERIFY(!db.next());
            QVERIFY(db.stringValue(1).isNull());
            QVERIFY(db.closeStatement());
            QVERIFY(db.closeConnetion());
        }
    }

    void columnsAndBinds() {
        BSDatabase db(makeDatabase(QStringLiteral("columns.db")));
        QVERIFY(db.openConnection(kKey));
        QVERIFY(db.prepareExecute(QStringLiteral("SELECT i, s, r FROM t ORDER BY rowid")));
        QVERIFY(db.next());
        QCOMPARE(db.intValue(1), 7); // positions count from 1
        QCOMPARE(db.stringValue(2), QStringLiteral("x"));
        QCOMPARE(db.floatValue(3), 1.5f);
        QVERIFY(db.next());
        // An integer read turns NULL into 0, the same as a stored 0; only the string read tells
        // them apart, as null against empty.
        QCOMPARE(db.intValue(1), 0); // NULL
        QVERIFY(db.stringValue(2).isNull());
        QVERIFY(db.next());
        QVERIFY(!db.stringValue(2).isNull() && db.stringValue(2).isEmpty());
        QVERIFY(!db.next());
        QVERIFY(db.closeStatement());

        // Texts round-trip as UTF-8; a null text binds NULL.
        QVERIFY(db.prepareExecute(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)")));
        // The setters take the value first and the position second, and positions count from 1
        // here too.
        QVERIFY(db.setIntValue(-5, 1));
        // The quote, percent sign and underscore would matter inside SQL text or a LIKE pattern;
        // bound as a value they must come back unchanged.
        QVERIFY(db.setStringValue(QStringLiteral("西单'%_"), 2));
        QVERIFY(db.setFloatValue(39.9f, 3));
        QVERIFY(db.insert());
        QVERIFY(db.closeStatement());
        QVERIFY(db.prepareExecute(QStringLiteral("INSERT INTO t VALUES (-6, ?, 0)")));
        QVERIFY(db.setStringValue(QString(), 1));
        QVERIFY(db.insert());
        QVERIFY(db.closeStatement());
        // The negative numbers pick out just the two rows inserted above. Descending order puts
        // -5, with the text, before -6, with the NULL.
        QVERIFY(db.prepareExecute(QStringLiteral("SELECT s, r, s IS NULL FROM t WHERE i < 0 "
                                                 "ORDER BY i DESC")));
        QVERIFY(db.next());
        QCOMPARE(db.stringValue(1), QStringLiteral("西单'%_"));
        QCOMPARE(db.floatValue(2), 39.9f);
        QVERIFY(db.next());
        QCOMPARE(db.intValue(3), 1);
        QVERIFY(db.closeStatement());

        // A statement that yields rows does not "update".
        QVERIFY(db.prepareExecute(QStringLiteral("SELECT i FROM t")));
        QVERIFY(!db.update());
        QVERIFY(db.closeStatement());

        // A syntax error leaves nothing to finalize.
        QVERIFY(!db.prepareExecute(QStringLiteral("SELEC i FROM t")));
        QVERIFY(!db.statement());
        // execute reports failure as 0, where success is 1.
        QCOMPARE(db.execute(QStringLiteral("nonsense")), 0);

        // A statement left in the slot is finalized by the next prepare, so
        // the connection can still close.
        QVERIFY(db.prepareExecute(QStringLiteral("SELECT i FROM t")));
        QVERIFY(db.next());
        QVERIFY(db.prepareExecute(QStringLiteral("SELECT s FROM t")));
        QVERIFY(db.closeStatement());
        QVERIFY(db.closeConnetion());
        QVERIFY(!db.database());
    }

    void noPathNoConnection() {
        BSDatabase db;
        // Without a path each call has to fail in its own way: false from the opens, a nonzero
        // code from setPassword, SQLITE_MISUSE from step. Closing what was never opened still
        // succeeds.
        QVERIFY(db.dbFilePath().isNull());
        QVERIFY(!db.openConnection());
        QVERIFY(!db.openConnection(kKey));
        QVERIFY(!db.database());
        QVERIFY(db.setPassword(kKey) != 0);
        QVERIFY(!db.prepareExecute(QStringLiteral("SELECT 1")));
        QCOMPARE(db.step(), SQLITE_MISUSE);
        QVERIFY(db.closeConnetion());
    }

    void rekeyKeepsData() {
        const QString file = makeDatabase(QStringLiteral("rekey.db"));
        const QString newKey = QStringLiteral("AAAABBBBCCCCDDDDAAAABBBBCCCCDDDD");
        {
            // The inner scope ends the first connection, so the new key is proved against the file
            // and not against a connection that already holds it.
            BSDatabase db(file);
            QVERIFY(db.openConnection(kKey));
            QCOMPARE(db.resetPassword(newKey), 0);
            QVERIFY(db.closeConnetion());
        }
        BSDatabase db(file);
        QVERIFY(db.openConnection(newKey));
        QVERIFY(db.prepareExecute(QStringLiteral("SELECT count(*) FROM t")));
        QVERIFY(db.next());
        QCOMPARE(db.intValue(1), 3);
        db.closeStatement();
    }

    // Two connections on one file take turns growing it by many pages and
    // shrinking it: each reads the other's last state, whole, every time (a
    // connection must never go on with a file size from before the other's
    // change).
    void connectionsFollowEachOthersFileSize_data() {
        QTest::addColumn<QString>("journal");
        QTest::newRow("rollback journal") << QStringLiteral("DELETE");
        // With a write-ahead log every connection keeps its shared lock on
        // the file between reads, and a checkpoint writes the file under it.
        QTest::newRow("write-ahead log") << QStringLiteral("WAL");
    }
    void connectionsFollowEachOthersFileSize() {
        QFETCH(QString, journal);
        const QString file = makeDatabase(QStringLiteral("shared-%1.db").arg(journal));
        BSDatabase a(file);
        BSDatabase b(file);
        QVERIFY(a.openConnection(kKey));
        QVERIFY(b.openConnection(kKey));
        for (BSDatabase *db : {&a, &b}) {
            QVERIFY(db->prepareExecute(QStringLiteral("PRAGMA journal_mode=") + journal));
            QVERIFY(db->next());
            QCOMPARE(db->stringValue(1).toUpper(), journal);
            db->closeStatement();
        }
        // Packs the row count and the total text length into one number. The fresh table has 3
        // rows and 1 character, which gives 3001; after one grow it has 2003 rows and 600001
        // characters, which gives 2003001. A failed query gives -1.
        const auto rows = [](BSDatabase &db) {
            int n = -1;
            if (db.prepareExecute("SELECT count(*), coalesce(sum(length(s)), 0) FROM t") &&
                db.next())
                n = db.intValue(1) * 1000 + db.intValue(2) % 1000;
            db.closeStatement();
            return n;
        };
        // Under a write-ahead log the pages reach the file at a checkpoint.
        const auto settle = [&journal](BSDatabase &db) {
            if (journal != QLatin1String("WAL"))
                return true;
            // The first column of the checkpoint's answer is its busy flag; 0 means that no other
            // connection blocked it. TRUNCATE also empties the log file.
            const bool done = db.prepareExecute("PRAGMA wal_checkpoint(TRUNCATE)") && db.next() &&
                              db.intValue(1) == 0;
            db.closeStatement();
            return done;
        };
        // Adds 2000 rows, numbered from to from + 1999, each with a 300-character text, so over
        // 600 kB a call. arg replaces only the lowest marker, %1, and so leaves the printf format
        // %0300d alone.
        const auto grow = [&settle](BSDatabase &db, int from) {
            return db.execute(
                       QStringLiteral(
                           "WITH RECURSIVE n(x) AS (SELECT %1 UNION ALL SELECT x + 1 FROM n WHERE "
                           "x < "
                           "%1 + 1999) INSERT INTO t SELECT x, printf('%0300d', x), x FROM n")
                           .arg(from)) == 1 &&
                   settle(db);
        };
        const int first = rows(b);
        QVERIFY(first > 0);
        QVERIFY(grow(a, 100));
        QCOMPARE(rows(b), rows(a));
        // Rules out that the two counts above agree merely because both queries failed.
        QVERIFY(rows(b) > first);
        QVERIFY(grow(b, 5000));
        QCOMPARE(rows(a), rows(b));
        const qint64 grown = QFile(file).size();
        // Removes both batches, 100 to 2099 and 5000 to 6999. The original rows stay: 7 and 0 are
        // below 100, and a comparison with NULL is not true.
        QVERIFY(a.execute(QStringLiteral("DELETE FROM t WHERE i >= 100")) == 1);
        // Deleting only marks pages as free; VACUUM rebuilds the file so that it can shrink.
        QVERIFY(a.execute(QStringLiteral("VACUUM")) == 1);
        // Has to come before the size check, since with a write-ahead log the file shrinks only at
        // the checkpoint.
        QVERIFY(settle(a));
        QVERIFY(QFile(file).size() < grown / 4);
        QCOMPARE(rows(b), first);
        // b last wrote to the large file, so this write goes wrong if it still relies on the old
        // size.
        QVERIFY(grow(b, 9000));
        QCOMPARE(rows(a), rows(b));
        // Equal counts could hide damaged pages, so each connection also checks the whole file's
        // structure.
        for (BSDatabase *db : {&a, &b}) {
            QVERIFY(db->prepareExecute("PRAGMA integrity_check"));
            QVERIFY(db->next());
            QCOMPARE(db->stringValue(1), QStringLiteral("ok"));
            db->closeStatement();
        }
    }
};

QTEST_APPLESS_MAIN(TestBSDatabase)
#include "tst_bsdatabase.moc"
