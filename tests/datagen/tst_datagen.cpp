// Checks what the build generated from data/: the shipped metro_db as the app
// opens it, the server catalogue and the images; and the generator's id map
// and data checks on small fixtures.

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/CipherFormat.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// QV_BUILD_DIR and QV_SOURCE_DIR must be set before the run. An unset variable reads as an empty
// string, so the paths below would start at the file system root, for example
// /share/quorvane/metro_db.
QString buildDir() {
    return qEnvironmentVariable("QV_BUILD_DIR");
}
QString shareDir() {
    return buildDir() + QStringLiteral("/share/quorvane");
}
QString dataDir() {
    return qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/data");
}
QString generator() {
    return buildDir() + QStringLiteral("/bin/quorvane-datagen");
}

// An unreadable file, malformed JSON and a root that is not an object all give an empty object.
// Callers notice through a later check of the content, such as a FormatVersion that reads as 0.
QJsonObject readJson(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Opening with WriteOnly truncates, so a shorter fixture leaves no tail of the previous one. The
// file is closed on return, before a generator process reads it.
bool writeJson(const QString &path, const QJsonObject &o) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(o).toJson()) > 0;
}

// JSON null, used in the data for "no time", becomes a null QString. That compares equal to the
// empty text read from the database, so both forms of "nothing" match.
QString str(const QJsonValue &v) {
    return v.isString() ? v.toString() : QString();
}

// One SQLCipher connection, opened the way the app opens metro_db.
class Db {
public:
    // The order in which the key and the format statements reach the connection. KeyThenPragmas is
    // the one that can read metro_db; the other two exist to show that leaving the statements out,
    // or running them too early, makes the file unreadable.
    enum Mode { KeyThenPragmas, KeyOnly, PragmasThenKey };

    Db(const QString &path, const QString &key, Mode mode = KeyThenPragmas) {
        // Read-only and without the create flag: a wrong path does not produce a new empty
        // database, and the tests cannot alter the file the build made.
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray k = key.toUtf8();
        if (mode == PragmasThenKey)
            pragmas();
        // The key is passed as raw UTF-8 bytes with their length. SQLCipher does not compare it
        // with the file at this point; a wrong key shows at the first read, which is why the tests
        // judge an opening by the result of a query.
        sqlite3_key(m_db, k.constData(), k.size());
        if (mode == KeyThenPragmas)
            pragmas();
    }
    // sqlite3_close() refuses while a statement is still open. rows() finalizes its statement
    // before it returns, so none is left here.
    ~Db() { sqlite3_close(m_db); }

    // Rows of a query as texts; sets *rc to the first error code, if any.
    QList<QStringList> rows(const QString &sql, int *rc = nullptr) const {
        QList<QStringList> out;
        sqlite3_stmt *s = nullptr;
        int code = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &s, nullptr);
        // Entered with SQLITE_OK from the prepare call and kept going by SQLITE_ROW. SQLITE_DONE
        // or an error leaves through the break; a failed prepare skips the loop with s still null,
        // which sqlite3_finalize() accepts.
        while (code == SQLITE_OK || code == SQLITE_ROW) {
            code = sqlite3_step(s);
            if (code != SQLITE_ROW)
                break;
            QStringList row;
            // For an SQL NULL sqlite3_column_text() returns a null pointer, which fromUtf8() turns
            // into a null QString. NULL and empty text therefore look alike to the callers.
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                row.append(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, i))));
            out.append(row);
        }
        sqlite3_finalize(s);
        // A query that ran to its end stops with SQLITE_DONE, reported as SQLITE_OK so that
        // callers have one success code to compare with. Rows fetched before an error are still
        // returned.
        if (rc)
            *rc = code == SQLITE_DONE ? SQLITE_OK : code;
        return out;
    }
    // First column of the first row. No row, an SQL NULL and a failed query all give an empty
    // string, so tests for absence compare a count with "0", a text that a failed query cannot
    // produce.
    QString value(const QString &sql) const {
        const auto r = rows(sql);
        return r.isEmpty() || r.first().isEmpty() ? QString() : r.first().first();
    }

private:
    // The result codes are not looked at: whether the settings took hold shows when the file is
    // first read. The statement list is shared through CipherFormat.h rather than repeated here.
    void pragmas() {
        for (const char *statement : kCipherFormatStatements)
            sqlite3_exec(m_db, statement, nullptr, nullptr, nullptr);
    }
    // Owned by this object, from the constructor to the destructor.
    sqlite3 *m_db = nullptr;
};

} // namespace

// Holds two kinds of test. Some compare the files of the finished build with the source data in
// QV_SOURCE_DIR; the others write a small data folder, run the generator on it and read what it
// leaves. The members are filled once by initTestCase() and just read afterwards, and each
// generator test has its own temporary folder, so the tests do not depend on each other's order.
class TestDatagen : public QObject {
    Q_OBJECT

private:
    QString m_dbPath;
    QJsonObject m_beijing;   // data/beijing.json
    QJsonObject m_catalogue; // the generated catalogue

    // An unknown id gives an empty object whose fields read as 0 or empty text. The callers expect
    // a version above 0, a known name or a non-empty list, so a missing city fails there.
    QJsonObject catalogueCity(int id) const {
        for (const QJsonValue &c : m_catalogue.value(QLatin1String("Cities")).toArray())
            if (c[QLatin1String("CityId")].toInt() == id)
                return c.toObject();
        return {};
    }
    // Compares the full name, with its 线 ending. Without a match the result is empty, which the
    // callers must check or would fail to notice.
    static QJsonObject lineByName(const QJsonObject &city, const QString &name) {
        for (const QJsonValue &l : city.value(QLatin1String("MetroLineList")).toArray())
            if (l[QLatin1String("LineName")].toString() == name)
                return l.toObject();
        return {};
    }

    // Runs the generator; returns its exit code and leaves its error output.
    static int runGenerator(const QStringList &args, QString *stderrText = nullptr,
                            QString *stdoutText = nullptr) {
        QProcess p;
        p.start(generator(), args);
        // Allows two minutes. A generator that cannot be started and one that does not finish both
        // give -1, which is none of the exit codes the tests expect, and leave the output strings
        // untouched.
        if (!p.waitForFinished(120000))
            return -1;
        if (stderrText)
            *stderrText = QString::fromUtf8(p.readAllStandardError());
        if (stdoutText)
            *stdoutText = QString::fromUtf8(p.readAllStandardOutput());
        // exitCode() has a meaning just after a normal exit. A crash is mapped to -1 so that it
        // cannot pass for the 1 that the failure tests expect.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Versions of a generated catalogue: "city" and each line name.
    static QMap<QString, int> versionsIn(const QString &cataloguePath) {
        // Looks at the first city alone, which is enough because writeFixture() lists one. For a
        // missing catalogue the map holds nothing but "city" at 0, so a comparison with the
        // expected versions fails.
        QMap<QString, int> out;
        const QJsonObject city =
            readJson(cataloguePath).value(QLatin1String("Cities")).toArray().first().toObject();
        out.insert(QStringLiteral("city"), city.value(QLatin1String("Version")).toInt());
        for (const QJsonValue &l : city.value(QLatin1String("MetroLineList")).toArray())
            out.insert(l[QLatin1String("LineName")].toString(),
                       l[QLatin1String("Version")].toInt());
        return out;
    }

    // A one-city data folder: lines "A", "B", ... over the given station keys;
    // the first station of line A has `time` as its first train.
    static bool writeFixture(const QString &dir, const QStringList &stations,
                             const QString &time = QStringLiteral("05:30"),
                             const QString &color = QStringLiteral("10,20,30"), int lineCount = 1) {
        QJsonArray lines;
        for (int n = 0; n < lineCount; ++n) {
            QJsonArray st;
            for (const QString &k : stations) {
                // Spreads the stations by 0.01 degrees: the third one gets latitude 30.02.
                // indexOf() finds the first occurrence, so a key given twice has the same position
                // both times and the "station twice" row differs from good data in the repetition
                // alone.
                const double lat = 30.0 + 0.01 * stations.indexOf(k);
                // True for one stop in the whole fixture. All other stops keep 05:30, so a
                // different `time` changes the content of line A and leaves line B as it was.
                const bool first = n == 0 && st.isEmpty();
                st.append(QJsonObject{{"key", k},
                                      {"name", k},
                                      {"name_en", k},
                                      {"pinyin", QJsonValue()},
                                      {"lat", lat},
                                      {"lng", 120.0},
                                      {"first_time", first ? time : QStringLiteral("05:30")},
                                      {"last_time", "23:00"},
                                      {"turn_first_time", QJsonValue()},
                                      {"turn_last_time", QJsonValue()}});
            }
            const QString key(QChar(u'A' + n));
            lines.append(QJsonObject{{"key", key},
                                     {"name", key + QStringLiteral("线")},
                                     {"name_en", QStringLiteral("Line ") + key},
                                     {"short_name", key},
                                     {"color", color},
                                     {"loop", false},
                                     {"seq", n + 1},
                                     {"stations", st}});
        }
        const QJsonObject city{
            {"city", QJsonObject{{"name", "测试"}, {"name_en", "Test"}, {"area_code", "000"}}},
            {"datum", "WGS84"},
            {"lines", lines}};
        const QJsonObject manifest{
            {"Cities", QJsonArray{QJsonObject{{"file", "test.json"}, {"shipped", true}}}}};
        // Just these two files are replaced. Ids and versions that the generator recorded in the
        // folder stay, so a second call changes the data under an existing record, which is what
        // the id, version and bad-data tests build on.
        return writeJson(dir + QStringLiteral("/test.json"), city) &&
               writeJson(dir + QStringLiteral("/cities.json"), manifest);
    }

private slots:
    // A failure here makes QtTest skip the remaining tests, so they can rely on the loaded data.
    void initTestCase() {
        m_dbPath = shareDir() + QStringLiteral("/metro_db");
        QVERIFY2(QFile::exists(m_dbPath), qPrintable(m_dbPath));
        m_beijing = readJson(dataDir() + QStringLiteral("/beijing.json"));
        QVERIFY(!m_beijing.isEmpty());
        // Reading the format version also proves that the file exists and parses: an empty object
        // would give 0 instead of 1.
        m_catalogue = readJson(shareDir() + QStringLiteral("/server/catalogue.json"));
        QCOMPARE(m_catalogue.value(QLatin1String("FormatVersion")).toInt(), 1);
    }

    // The first row is the working combination; each of the others departs from it in one respect:
    // the key, its letter case, the missing settings, or their order.
    void openingNeedsTheSecretAndTheOldFormat_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("readable");
        const QString secret = QvSettings::applicationSecret();
        QTest::newRow("secret, then 1.x settings") << secret << int(Db::KeyThenPragmas) << true;
        QTest::newRow("wrong key") << QStringLiteral("0123456789ABCDEF0123456789ABCDEF")
                                   << int(Db::KeyThenPragmas) << false;
        QTest::newRow("secret in lower case")
            << secret.toLower() << int(Db::KeyThenPragmas) << false;
        // Without the format statements SQLCipher applies its own current defaults, under which
        // the pages of this file do not decrypt.
        QTest::newRow("secret, current defaults") << secret << int(Db::KeyOnly) << false;
        QTest::newRow("settings before the key") << secret << int(Db::PragmasThenKey) << false;
    }
    void openingNeedsTheSecretAndTheOldFormat() {
        QFETCH(QString, key);
        QFETCH(int, mode);
        QFETCH(bool, readable);
        Db db(m_dbPath, key, Db::Mode(mode));
        // Starts as a value that neither branch accepts, so a code that was not set cannot pass.
        int rc = -1;
        const auto r = db.rows(QStringLiteral("SELECT count(*) FROM metro_city"), &rc);
        if (readable) {
            QCOMPARE(rc, SQLITE_OK);
            // Two cities are shipped, Beijing and Guangzhou. Rows come back as texts, hence "2";
            // value(0) gives an empty result instead of an assertion if there is no row.
            QCOMPARE(r.value(0).value(0), QStringLiteral("2"));
        } else {
            // Pages decrypted with the wrong key or settings show no valid database header, and
            // SQLite reports that as "not a database". A missing table would give a different
            // code, so this also tells a failed opening from a faulty schema.
            QCOMPARE(rc, SQLITE_NOTADB);
        }
    }

    void schemaHasTheAppsColumnsAndIndexes() {
        Db db(m_dbPath, QvSettings::applicationSecret());
        // Compared as whole lists in table order: an added, missing, renamed or moved column
        // fails.
        const QMap<QString, QStringList> columns{
            {"metro_city", {"id", "city_name", "area_code", "logo", "lineMapUrl", "version"}},
            {"metro_line",
             {"id", "name", "name_en", "iscircular", "seq", "city_id", "start_station",
              "end_station", "line_color", "short_name", "version"}},
            {"metro_station",
             {"id", "name", "name_en", "name_en_short", "name_py_short", "lat", "lng", "key"}},
            {"metro_line_station",
             {"lid", "sid", "seq", "first_time", "last_time", "turn_first_time", "turn_last_time"}},
        };
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            // table_info gives the position in column 0 and the name in column 1.
            QStringList names;
            for (const QStringList &row :
                 db.rows(QStringLiteral("PRAGMA table_info(%1)").arg(it.key())))
                names.append(row.value(1));
            QCOMPARE(names, it.value());
        }
        // An index must lead with each column the app's queries filter on.
        const QList<std::pair<QString, QString>> wanted{{"metro_line", "city_id"},
                                                        {"metro_line_station", "lid"},
                                                        {"metro_line_station", "sid"}};
        for (const auto &[table, column] : wanted) {
            // index_list has the index name in column 1. In index_info the first row is the
            // leading column of the index, with its name in column 2. An index over (lid, sid)
            // would therefore count for lid but not for sid, which needs an index that starts with
            // it.
            bool found = false;
            for (const QStringList &idx :
                 db.rows(QStringLiteral("PRAGMA index_list(%1)").arg(table)))
                found = found || db.rows(QStringLiteral("PRAGMA index_info(%1)").arg(idx.value(1)))
                                         .value(0)
                                         .value(2) == column;
            QVERIFY2(found, qPrintable(table + QLatin1Char('.') + column));
        }
    }

    // Every Beijing line of the data, as shipped: same stations in the same
    // order with the same four train times, except the two lines the shipped
    // copy holds in their older state.
    void shippedBeijingMatchesTheData() {
        Db db(m_dbPath, QvSettings::applicationSecret());
        int checked = 0;
        for (const QJsonValue &lv : m_beijing.value(QLatin1String("lines")).toArray()) {
            const QString name = lv[QLatin1String("name")].toString();
            QJsonArray stations = lv[QLatin1String("stations")].toArray();
            // A line name can occur in more than one city, so the city is part of the condition.
            // No match gives an empty id.
            const QString lineId = db.value(
                QStringLiteral("SELECT id FROM metro_line WHERE city_id = 1 AND name = '%1'")
                    .arg(name));
            if (name == QStringLiteral("3号线")) {
                QVERIFY2(lineId.isEmpty(), "3号线 arrives with the update");
                continue;
            }
            QVERIFY2(!lineId.isEmpty(), qPrintable(name));
            // The order by seq lets row i be compared with station i of the data.
            const auto rows = db.rows(
                QStringLiteral("SELECT s.name, ls.first_time, ls.last_time, ls.turn_first_time, "
                               "ls.turn_last_time "
                               "FROM metro_line_station ls JOIN metro_station s ON s.id = ls.sid "
                               "WHERE ls.lid = %1 ORDER BY ls.seq")
                    .arg(lineId));
            if (name == QStringLiteral("12号线")) {
                // Ends three stations before 东坝北, which the data end at.
                QCOMPARE(stations.last()[QLatin1String("name")].toString(),
                         QStringLiteral("东坝北"));
                QCOMPARE(rows.size(), stations.size() - 3);
                // The end station is also stored as text in the line's own row. It has to name the
                // shortened end, not the last station of the data.
                QCOMPARE(db.value(QStringLiteral("SELECT end_station FROM metro_line WHERE id = %1")
                                      .arg(lineId)),
                         rows.last().value(0));
                // No train goes on from the shortened end.
                QCOMPARE(rows.last().value(1), QString());
                QCOMPARE(rows.last().value(2), QString());
            } else {
                QCOMPARE(rows.size(), stations.size());
            }
            for (int i = 0; i < rows.size(); ++i) {
                const QJsonValue s = stations[i];
                QCOMPARE(rows[i].value(0), s[QLatin1String("name")].toString());
                // The name of this last stop was compared above, but its times are skipped: the
                // data have trains going on from here, while the shipped copy has none.
                if (name == QStringLiteral("12号线") && i == rows.size() - 1)
                    continue;
                QCOMPARE(rows[i].value(1), str(s[QLatin1String("first_time")]));
                QCOMPARE(rows[i].value(2), str(s[QLatin1String("last_time")]));
                QCOMPARE(rows[i].value(3), str(s[QLatin1String("turn_first_time")]));
                QCOMPARE(rows[i].value(4), str(s[QLatin1String("turn_last_time")]));
                // Every station has real times in at least one direction.
                QVERIFY2(!(rows[i].value(1) + rows[i].value(3)).isEmpty(),
                         qPrintable(rows[i].value(0)));
            }
            ++checked;
        }
        // Counts the lines that were compared, without the skipped 3号线. It also keeps the test
        // from passing on an empty list of lines, where the loop would check nothing.
        QCOMPARE(checked, 27);

        // Line 1 starts at 苹果园 with its timetable's first and last trains.
        const auto first = db.rows(QStringLiteral(
            "SELECT s.name, ls.first_time, ls.last_time FROM metro_line l "
            "JOIN metro_line_station ls ON ls.lid = l.id JOIN metro_station s ON s.id = ls.sid "
            "WHERE l.city_id = 1 AND l.name = '1号线' ORDER BY ls.seq LIMIT 1"));
        QCOMPARE(first.value(0), (QStringList{"苹果园", "05:09", "23:29"}));
        // Leaving out stops must leave out their station too: 东坝北 must not remain as a row that no
        // shipped line reaches.
        QCOMPARE(
            db.value(QStringLiteral("SELECT count(*) FROM metro_station WHERE name = '东坝北'")),
            QStringLiteral("0"));
    }

    // Guangzhou has no timetable and a few stations without a position: both
    // stay empty rather than made up; 𧒽岗 is stored in its drawable form.
    void guangzhouKeepsGapsEmpty() {
        const QJsonObject gz = readJson(dataDir() + QStringLiteral("/guangzhou.json"));
        QStringList unplaced;
        for (const QJsonValue &l : gz.value(QLatin1String("lines")).toArray())
            for (const QJsonValue &s : l[QLatin1String("stations")].toArray())
                if (s[QLatin1String("lat")].isNull())
                    unplaced.append(s[QLatin1String("name")].toString());
        // If all stations had a position, the loop below would check nothing and still pass.
        QVERIFY(!unplaced.isEmpty());
        Db db(m_dbPath, QvSettings::applicationSecret());
        // A missing position is stored as the number 0 in both columns. Were one of them NULL, the
        // joined text would be NULL and the comparison would fail. Station ids carry the city in
        // front: the integer division turns 200000 to 299999 into 2, so a station of the same name
        // in Beijing is not picked up.
        for (const QString &name : std::as_const(unplaced))
            QCOMPARE(db.value(QStringLiteral("SELECT lat || ',' || lng FROM metro_station "
                                             "WHERE name = '%1' AND id / 100000 = 2")
                                  .arg(name)),
                     QStringLiteral("0.0,0.0"));
        QCOMPARE(
            db.value(QStringLiteral(
                "SELECT count(*) FROM metro_line_station ls JOIN metro_line l ON l.id = ls.lid "
                "WHERE l.city_id = 2 AND (ls.first_time || ls.last_time || ls.turn_first_time "
                "|| ls.turn_last_time) <> ''")),
            QStringLiteral("0"));
        // The replacement has to reach the key as well as the name, because ids are looked up by
        // key.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM metro_station WHERE name = '礌岗' "
                                         "AND key = '礌岗'")),
                 QStringLiteral("1"));
        // The character lies outside the basic plane, so it is built from its code point as a
        // UTF-32 literal. The LIKE pattern finds it anywhere in a name.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM metro_station WHERE name LIKE '%1%'")
                              .arg(QString::fromUcs4(U"\U000274BD"))),
                 QStringLiteral("0"));
    }

    void transferStationCarriesEveryLine_data() {
        QTest::addColumn<QString>("station");
        QTest::newRow("西单") << QStringLiteral("西单");
        QTest::newRow("西直门") << QStringLiteral("西直门");
        QTest::newRow("国贸") << QStringLiteral("国贸");
    }
    void transferStationCarriesEveryLine() {
        QFETCH(QString, station);
        // Taken from the source data, so a new line through the station needs no change here. 3号线
        // is left out because the shipped database does not hold it yet.
        QStringList expected;
        for (const QJsonValue &l : m_beijing.value(QLatin1String("lines")).toArray())
            for (const QJsonValue &s : l[QLatin1String("stations")].toArray())
                if (s[QLatin1String("name")].toString() == station &&
                    l[QLatin1String("name")].toString() != QStringLiteral("3号线"))
                    expected.append(l[QLatin1String("name")].toString());
        // With fewer than two lines the station would be no transfer and the test would show
        // nothing.
        QVERIFY(expected.size() >= 2);
        Db db(m_dbPath, QvSettings::applicationSecret());
        // All lines must share a single station row. The subquery below relies on that too: used
        // as a value, it takes one id even if several rows match.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM metro_station WHERE name = '%1'")
                              .arg(station)),
                 QStringLiteral("1"));
        QStringList got;
        for (const QStringList &r : db.rows(
                 QStringLiteral(
                     "SELECT name FROM metro_line WHERE id IN (SELECT lid FROM metro_line_station "
                     "WHERE sid = (SELECT id FROM metro_station WHERE name = '%1'))")
                     .arg(station)))
            got.append(r.value(0));
        // The query asks for no order, so both lists are sorted before they are compared.
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // Ids: one per station key and city, unique across cities, the same in
    // metro_db and the catalogue; the first four cities as fixed, the others
    // numbered on in the manifest's order, which is the catalogue's.
    void idsAgreeAndAreUnique() {
        // The two maps check both directions: stationOwner finds one id given to two stations, and
        // catalogueStationIds finds one station with two ids. The city is part of the owner,
        // because a station key may occur again in another city.
        QHash<int, QString> stationOwner; // id -> city/key
        QSet<int> lineIds;
        QHash<QString, int> catalogueStationIds; // "city/key" -> id
        QStringList cityNames;
        // The manifest gives just the file names; the city name is read from each file.
        for (const QJsonValue &e :
             readJson(dataDir() + QStringLiteral("/cities.json")).value("Cities").toArray())
            cityNames.append(readJson(dataDir() + QLatin1Char('/') + e["file"].toString())
                                 .value("city")["name"]
                                 .toString());
        QCOMPARE(cityNames.size(), 29);
        QCOMPARE(cityNames.mid(0, 4), (QStringList{"北京", "广州", "上海", "深圳"}));
        const QJsonArray cities = m_catalogue.value(QLatin1String("Cities")).toArray();
        QCOMPARE(cities.size(), cityNames.size());
        for (int i = 0; i < cities.size(); ++i) {
            const QJsonValue c = cities[i];
            const int cityId = c[QLatin1String("CityId")].toInt();
            // City ids are positions in the manifest, counted from 1. Inserting a city anywhere
            // but at the end would renumber those after it.
            QCOMPARE(cityId, i + 1);
            QCOMPARE(c[QLatin1String("CityName")].toString(), cityNames.value(i));
            for (const QJsonValue &l : c[QLatin1String("MetroLineList")].toArray()) {
                const int lineId = l[QLatin1String("LineId")].toInt();
                QVERIFY2(!lineIds.contains(lineId), qPrintable(QString::number(lineId)));
                lineIds.insert(lineId);
                for (const QJsonValue &s : l[QLatin1String("MetroLineStationList")].toArray()) {
                    const int sid = s[QLatin1String("StationId")].toInt();
                    const QString owner =
                        QStringLiteral("%1/%2").arg(cityId).arg(s[QLatin1String("Key")].toString());
                    // A missing or non-numeric id reads as 0 and is caught here.
                    QVERIFY(sid > 0);
                    // The default makes the first sighting compare equal to itself; from the
                    // second on, the stored value decides. A transfer station appears once on each
                    // of its lines and must bring the same id each time.
                    QCOMPARE(stationOwner.value(sid, owner), owner);
                    QCOMPARE(catalogueStationIds.value(owner, sid), sid);
                    stationOwner.insert(sid, owner);
                    catalogueStationIds.insert(owner, sid);
                }
            }
        }
        Db db(m_dbPath, QvSettings::applicationSecret());
        // A station row has no city column, so the city is reached through a line that stops
        // there. DISTINCT folds the repeats that a transfer station produces in the join.
        const auto rows = db.rows(QStringLiteral(
            "SELECT DISTINCT l.city_id, s.key, s.id FROM metro_station s "
            "JOIN metro_line_station ls ON ls.sid = s.id JOIN metro_line l ON l.id = ls.lid"));
        // A failed query would return no rows and leave the loop below with nothing to compare.
        QVERIFY(rows.size() > 700);
        for (const QStringList &r : rows)
            QCOMPARE(catalogueStationIds.value(r[0] + QLatin1Char('/') + r[1]), r[2].toInt());
    }

    void catalogueHoldsTodaysVersions() {
        const QJsonObject beijing = catalogueCity(1);
        // Beijing stands at 2 because its lines have changed since the shipped copy, which holds
        // version 1. The difference between the two is what marks the city as having an update.
        QCOMPARE(beijing.value(QLatin1String("Version")).toInt(), 2);
        QCOMPARE(beijing.value(QLatin1String("MetroLogoUrl")).toString(),
                 QStringLiteral("/images/metro/logo/1.png"));
        QCOMPARE(beijing.value(QLatin1String("MetroLineMapUrl")).toString(),
                 QStringLiteral("/images/metro/map/1.png"));
        for (const QJsonValue &l : beijing.value(QLatin1String("MetroLineList")).toArray()) {
            const QString name = l[QLatin1String("LineName")].toString();
            // 12号线 was extended, so it is at 2. 3号线 is new rather than changed and starts at 1
            // like the untouched lines.
            QCOMPARE(l[QLatin1String("Version")].toInt(), name == QStringLiteral("12号线") ? 2 : 1);
        }
        const QJsonArray line12 = lineByName(beijing, QStringLiteral("12号线"))
                                      .value(QLatin1String("MetroLineStationList"))
                                      .toArray();
        QCOMPARE(line12.last()[QLatin1String("StationName")].toString(), QStringLiteral("东坝北"));
        // Stops are numbered from 1, so the last number equals the number of stops.
        QCOMPARE(line12.last()[QLatin1String("Seq")].toInt(), line12.size());
        // A station without a position would hold null here and fail.
        QVERIFY(line12.last()[QLatin1String("Lat")].isDouble());
        QVERIFY(!lineByName(beijing, QStringLiteral("3号线")).isEmpty());
        // Every other city, the 25 new ones included, was first published at 1.
        for (const QJsonValue &cv : m_catalogue.value(QLatin1String("Cities")).toArray()) {
            const QJsonObject c = cv.toObject();
            const int id = c.value(QLatin1String("CityId")).toInt();
            if (id == 1)
                continue;
            QCOMPARE(c.value(QLatin1String("Version")).toInt(), 1);
            // Shipped marks the cities that metro_db already contains, Beijing with id 1 and
            // Guangzhou with id 2, in line with the count of two checked on opening.
            QCOMPARE(c.value(QLatin1String("Shipped")).toBool(), id == 2);
            for (const QJsonValue &l : c.value(QLatin1String("MetroLineList")).toArray())
                QCOMPARE(l[QLatin1String("Version")].toInt(), 1);
        }
        QVERIFY(beijing.value(QLatin1String("Shipped")).toBool());

        // The app's copy: everything at version 1.
        Db db(m_dbPath, QvSettings::applicationSecret());
        // DISTINCT reduces equal versions to one, so the text is "1" just when each row has
        // version 1. A mixture would give a list such as "1,2", and an empty table gives NULL,
        // which reads as an empty string and fails too.
        QCOMPARE(db.value(QStringLiteral("SELECT group_concat(DISTINCT version) FROM metro_city")),
                 QStringLiteral("1"));
        QCOMPARE(db.value(QStringLiteral("SELECT group_concat(DISTINCT version) FROM metro_line")),
                 QStringLiteral("1"));
    }

    // The catalogue most tests serve holds the first four cities exactly as
    // the whole catalogue does.
    void subsetCatalogueIsTheFirstFourCities() {
        const QJsonObject subset =
            readJson(shareDir() + QStringLiteral("/server/catalogue-subset.json"));
        QCOMPARE(subset.value(QLatin1String("FormatVersion")).toInt(), 1);
        const QJsonArray cities = subset.value(QLatin1String("Cities")).toArray();
        // The loop checks just the cities that are present, so the number has to be checked on its
        // own.
        QCOMPARE(cities.size(), 4);
        // Comparing JSON objects goes down through lines and stops, so a difference in any nested
        // field fails. Each city is matched by its id, not by its position.
        for (const QJsonValue &c : cities)
            QCOMPARE(c.toObject(), catalogueCity(c[QLatin1String("CityId")].toInt()));
    }

    // The all-cities file holds every city, line and stop exactly as the
    // catalogue serves them today.
    void allCitiesDatabaseHoldsTheCatalogue() {
        // Catalogue and database are each turned into one line of text per city, line and stop,
        // and the two lists are compared. A missing, extra or altered entry then shows up as a
        // plain difference.
        QStringList expected;
        const QJsonArray cities = m_catalogue.value(QLatin1String("Cities")).toArray();
        for (const QJsonValue &c : cities) {
            expected.append(QStringLiteral("city %1 %2 v%3")
                                .arg(c[QLatin1String("CityId")].toInt())
                                .arg(c[QLatin1String("CityName")].toString())
                                .arg(c[QLatin1String("Version")].toInt()));
            for (const QJsonValue &l : c[QLatin1String("MetroLineList")].toArray()) {
                expected.append(QStringLiteral("line %1 %2 v%3 city %4")
                                    .arg(l[QLatin1String("LineId")].toInt())
                                    .arg(l[QLatin1String("LineName")].toString())
                                    .arg(l[QLatin1String("Version")].toInt())
                                    .arg(c[QLatin1String("CityId")].toInt()));
                // The three numbers fill %1 to %3 one after the other. Name and time go in
                // together through one call, so a percent sign in a station name would not be
                // taken for the next placeholder.
                for (const QJsonValue &s : l[QLatin1String("MetroLineStationList")].toArray())
                    expected.append(QStringLiteral("stop %1 %2 %3 %4 %5")
                                        .arg(l[QLatin1String("LineId")].toInt())
                                        .arg(s[QLatin1String("Seq")].toInt())
                                        .arg(s[QLatin1String("StationId")].toInt())
                                        .arg(s[QLatin1String("StationName")].toString(),
                                             s[QLatin1String("LastTime")].toString()));
            }
        }
        Db db(shareDir() + QStringLiteral("/metro_db_all"), QvSettings::applicationSecret());
        QStringList actual;
        // The texts assembled in SQL must match the patterns above to the letter, spaces included;
        // a field added on one side has to be added on the other.
        for (const QStringList &r : db.rows(QStringLiteral(
                 "SELECT 'city ' || id || ' ' || city_name || ' v' || version FROM metro_city "
                 "UNION ALL SELECT 'line ' || id || ' ' || name || ' v' || version || ' city ' "
                 "|| city_id FROM metro_line UNION ALL SELECT 'stop ' || ls.lid || ' ' || ls.seq "
                 "|| ' ' || s.id || ' ' || s.name || ' ' || ls.last_time FROM metro_line_station "
                 "ls JOIN metro_station s ON s.id = ls.sid")))
            actual.append(r.first());
        // Keeps two empty lists from counting as agreement.
        QVERIFY(cities.size() >= 4);
        // UNION ALL without an ORDER BY promises no order, so both sides are sorted.
        expected.sort();
        actual.sort();
        QCOMPARE(actual, expected);
    }

    // Every city has its logo and map. Maps are large: all are read up to
    // their size, the first five (the first new city among them) decoded.
    void imagesDecode() {
        // QImageReader refuses an image that needs more memory than its limit, in megabytes. The
        // maps decoded below need the higher value; the setting is static and holds for the rest
        // of the run.
        QImageReader::setAllocationLimit(512);
        const int cityCount = int(m_catalogue.value(QLatin1String("Cities")).toArray().size());
        QCOMPARE(cityCount, 29);
        for (int id = 1; id <= cityCount; ++id) {
            const QString base = shareDir() + QStringLiteral("/server/images/metro/");
            const QImage logo(base + QStringLiteral("logo/%1.png").arg(id));
            QVERIFY2(!logo.isNull(), qPrintable(QString::number(id)));
            // The logo must be square and at least 57 pixels wide. The opaque centre pixel rules
            // out a file that decodes well but has nothing drawn in the middle.
            QVERIFY(logo.width() >= 57 && logo.width() == logo.height());
            QVERIFY(qAlpha(logo.pixel(logo.width() / 2, logo.height() / 2)) == 255);
            QImageReader map(base + QStringLiteral("map/%1.png").arg(id));
            // size() takes the dimensions from the header without decoding the pixels, so this
            // check stays cheap for all 29 maps.
            QVERIFY2(map.canRead() && map.size().width() >= 2000, qPrintable(QString::number(id)));
            if (id <= 5)
                QVERIFY2(!map.read().isNull(), qPrintable(QString::number(id)));
        }
    }

    // English names the source writes in capitals are served in title case,
    // abbreviations kept; the earlier cities keep their spelling.
    void englishNamesInCapitalsAreTitleCased_data() {
        QTest::addColumn<int>("cityId");
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("english");
        // Lets the rows be plain literals; fromUtf8() keeps the Chinese names and the middle dot
        // intact.
        const auto row = [](const char *tag, int city, const char *station, const char *english) {
            QTest::newRow(tag) << city << QString::fromUtf8(station) << QString::fromUtf8(english);
        };
        row("Xi'an, apostrophe", 9, "西安北站", "Xi'an Beizhan");
        // Two rules in one name: the slashes between the terminal codes become commas, and the
        // codes themselves stay in capitals.
        row("Xi'an, codes and a letter", 9, "机场西(T1/T2/T3)", "Airport W. (T1, T2, T3)");
        row("Zhengzhou, word after an apostrophe", 13, "长安路北", "Chang'an Lu Bei");
        // The whole name is an abbreviation, so it must not become "Cpu".
        row("Nanjing, abbreviation", 8, "中国药科大学", "CPU");
        row("Nanjing, abbreviation and name", 8, "河海大学·佛城西路", "HHU·Fochengxilu");
        row("Nanning, capitals beside English", 27, "朝阳广场", "Chaoyang Square");
        row("Nanning, acronym kept", 27, "东盟商务区", "ASEAN Business District");
        // A letter that directly follows a digit stays small: 1hao, not 1Hao.
        row("Taiyuan, digits", 24, "武宿1号2号航站楼", "Wusu 1hao/2hao Hangzhanlou");
        row("Chengdu, untouched", 6, "天府广场", "Tianfu Square");
        // Capitals alone do not trigger the change. Beijing is one of the earlier cities, so this
        // name is served as it stands.
        row("Beijing, untouched", 1, "天宫院", "TIANGONGYUAN");
    }
    void englishNamesInCapitalsAreTitleCased() {
        QFETCH(int, cityId);
        QFETCH(QString, station);
        QFETCH(QString, english);
        // Collects the name from each line the station is on, since the catalogue repeats it there
        // and all copies must agree.
        QStringList found;
        for (const QJsonValue &l :
             catalogueCity(cityId).value(QLatin1String("MetroLineList")).toArray())
            for (const QJsonValue &s : l[QLatin1String("MetroLineStationList")].toArray())
                if (s[QLatin1String("StationName")].toString() == station)
                    found.append(s[QLatin1String("StationEnName")].toString());
        // A renamed station would otherwise leave the list empty and the comparison loop without
        // work.
        QVERIFY2(!found.isEmpty(), qPrintable(station));
        for (const QString &name : std::as_const(found))
            QCOMPARE(name, english);
    }

    // A last train at midnight stays "24:00" (Shanghai 2号线 at 虹桥火车站).
    void midnightLastTrainKeepsItsTimetableForm() {
        // Set once the station has been found; without it a renamed line or station would let the
        // test pass unchecked. As text, 24:00 sorts after 23:59, whereas 00:00 would come before
        // the first train.
        bool seen = false;
        const QJsonObject line2 = lineByName(catalogueCity(3), QStringLiteral("2号线"));
        for (const QJsonValue &s : line2.value(QLatin1String("MetroLineStationList")).toArray())
            if (s[QLatin1String("StationName")].toString() == QStringLiteral("虹桥火车站")) {
                QCOMPARE(s[QLatin1String("LastTime")].toString(), QStringLiteral("24:00"));
                seen = true;
            }
        QVERIFY(seen);
    }

    // Versions follow the content through data/versions.json: recorded once,
    // kept while nothing changes, raised for exactly the changed line and its
    // city, never lowered; a build over a change that was not recorded fails.
    void versionsFollowTheContent() {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString catalogue = out + QStringLiteral("/server/catalogue.json");
        QVERIFY(QDir().mkpath(data));
        const QStringList stations{"甲", "乙", "丙"};
        // Images are left out, since these runs look at versions alone. The helper reports the
        // error output, while record() reports the standard output, where the generator says what
        // it raised.
        const auto build = [&](QString *err = nullptr) {
            return runGenerator({"--data", data, "--out", out, "--no-images"}, err);
        };
        const auto record = [&](QString *said = nullptr) {
            return runGenerator({"--data", data, "--record-versions"}, nullptr, said);
        };
        QVERIFY(writeFixture(data, stations, "05:30", "10,20,30", 2));
        // Ids come first: a station without one stops the build for a reason that has nothing to
        // do with versions, as badDataStopsTheBuild() shows.
        QCOMPARE(runGenerator({"--data", data, "--assign-ids"}), 0);

        QString err, said;
        QCOMPARE(build(&err), 1); // nothing recorded yet
        QVERIFY2(err.contains("--record-versions"), qPrintable(err));
        QCOMPARE(record(), 0);
        QCOMPARE(build(), 0);
        using V = QMap<QString, int>;
        // The first recording starts the city and both lines at 1.
        QCOMPARE(versionsIn(catalogue), (V{{"city", 1}, {"A线", 1}, {"B线", 1}}));
        QCOMPARE(record(&said), 0); // nothing changed, nothing raised
        QVERIFY2(said.contains("versions: 0 set or raised"), qPrintable(said));

        // A timetable change on line A, built without recording it: the build
        // fails, naming the line and the command.
        QVERIFY(writeFixture(data, stations, "05:35", "10,20,30", 2));
        QCOMPARE(build(&err), 1);
        QVERIFY2(err.contains("测试 A线 (recorded version 1)") && !err.contains("B线") &&
                     err.contains("--record-versions"),
                 qPrintable(err));
        QCOMPARE(record(&said), 0);
        QVERIFY2(said.contains("测试 A线: version 1 -> 2"), qPrintable(said));
        QCOMPARE(build(), 0);
        // Line A and the city go up by one, line B stays.
        QCOMPARE(versionsIn(catalogue), (V{{"city", 2}, {"A线", 2}, {"B线", 1}}));

        // Back to the first timetable: still a change for an app holding 2.
        QVERIFY(writeFixture(data, stations, "05:30", "10,20,30", 2));
        QCOMPARE(record(), 0);
        QCOMPARE(build(), 0);
        // A version counts changes and does not identify a content: the first timetable had
        // version 1, but its return is recorded as 3.
        QCOMPARE(versionsIn(catalogue), (V{{"city", 3}, {"A线", 3}, {"B线", 1}}));

        // A colour is content too.
        QVERIFY(writeFixture(data, stations, "05:30", "10,20,31", 2));
        QCOMPARE(record(), 0);
        QCOMPARE(build(), 0);
        QCOMPARE(versionsIn(catalogue), (V{{"city", 4}, {"A线", 4}, {"B线", 2}}));
    }

    // Ids stay when the data change and a removed station's id is not reused.
    void idMapOnlyGrows() {
        QTemporaryDir dir;
        QVERIFY(writeFixture(dir.path(), {"甲", "乙", "丙"}));
        QCOMPARE(runGenerator({"--data", dir.path(), "--assign-ids"}), 0);
        // Reads ids.json afresh on each call, so the same lambda serves before and after the
        // second assignment.
        const auto stationIds = [&] {
            QMap<QString, int> out;
            const QJsonObject c = readJson(dir.path() + QStringLiteral("/ids.json"))
                                      .value(QLatin1String("Cities"))
                                      .toArray()
                                      .first()
                                      .toObject();
            const QJsonObject s = c.value(QLatin1String("stations")).toObject();
            for (auto it = s.begin(); it != s.end(); ++it)
                out.insert(it.key(), it.value().toInt());
            return out;
        };
        const QMap<QString, int> before = stationIds();
        QCOMPARE(before.size(), 3);

        // Takes 乙 out and adds 丁. 丙 also moves from third to second place and with that from
        // latitude 30.02 to 30.01; its id must follow the key, not the place in the line or the
        // position.
        QVERIFY(writeFixture(dir.path(), {"甲", "丙", "丁"}));
        QCOMPARE(runGenerator({"--data", dir.path(), "--assign-ids"}), 0);
        const QMap<QString, int> after = stationIds();
        QCOMPARE(after.value("甲"), before.value("甲"));
        QCOMPARE(after.value("丙"), before.value("丙"));
        // A key missing from the map would read as 0.
        QVERIFY(after.value("丁") > 0);
        // Compared with all the earlier ids, the one of the removed 乙 included.
        QVERIFY(!before.values().contains(after.value("丁")));
        QCOMPARE(after.value("乙"), before.value("乙")); // kept, so never handed out again
    }

    // Each row breaks one rule. The message column holds a text that the error output must
    // contain, mostly the offending value itself, so that a failure for some other reason does not
    // pass.
    void badDataStopsTheBuild_data() {
        QTest::addColumn<QStringList>("stations");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("message");
        QTest::newRow("station without an id") << QStringList{"甲", "戊"} << "05:30"
                                               << "1,2,3"
                                               << "戊";
        QTest::newRow("time not HH:MM") << QStringList{"甲"} << "5:30"
                                        << "1,2,3"
                                        << "5:30";
        QTest::newRow("colour not R,G,B") << QStringList{"甲"} << "05:30"
                                          << "1,2"
                                          << "1,2";
        QTest::newRow("station twice") << QStringList{"甲", "甲"} << "05:30"
                                       << "1,2,3"
                                       << "twice";
        // 24:00 is a valid last train, as the Shanghai test shows, but not a valid first one.
        QTest::newRow("midnight as a first train") << QStringList{"甲"} << "24:00"
                                                   << "1,2,3"
                                                   << "24:00";
    }
    void badDataStopsTheBuild() {
        QFETCH(QStringList, stations);
        QFETCH(QString, time);
        QFETCH(QString, color);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // Ids are assigned from a correct fixture that holds 甲 alone. The rows built on 甲 thus get
        // past the id check and reach the rule they are about, while 戊 remains the one station
        // without an id.
        QVERIFY(writeFixture(dir.path(), {"甲"}));
        QCOMPARE(runGenerator({"--data", dir.path(), "--assign-ids"}), 0);
        // Replaces the data but keeps the ids assigned above.
        QVERIFY(writeFixture(dir.path(), stations, time, color));
        QString err;
        QCOMPARE(
            runGenerator({"--data", dir.path(), "--out", dir.path() + "/out", "--no-images"}, &err),
            1);
        QVERIFY2(err.contains(message), qPrintable(err));
        // A refused build must not leave a database behind that a later step could take for a
        // finished one.
        QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/out/metro_db")));
    }
};

// Creates a QCoreApplication and needs no display; QImage and QImageReader work without a window
// system.
QTEST_GUILESS_MAIN(TestDatagen)
#include "tst_datagen.moc"
