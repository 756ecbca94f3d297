// The data generator's output as golden text: the whole output for a small
// input (tests/golden/input/datagen), and a summary of what it made of the
// real data in data/ (so a change of the data shows city by city, line by
// line).

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/BSDatabase.h"
#include "support/AppState.h"
#include "support/Golden.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every row of the table in the order given, one line each, columns as SQL
// literals (so NULL, '' and 0 stay apart).
QByteArray tableDump(BSDatabase &db, const QString &table, const QString &order) {
    QStringList columns;
    if (db.prepareExecute(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        while (db.next())
            columns.append(db.stringValue(2));
    db.closeStatement();
    // quote() turns NULL into the text NULL. Without it a single NULL would make the whole ||
    // chain NULL and lose the row's other values.
    QStringList quoted;
    for (const QString &c : columns)
        quoted.append(QStringLiteral("quote(%1)").arg(c));
    QByteArray out =
        "# " + table.toUtf8() + ": " + columns.join(QLatin1String(" | ")).toUtf8() + '\n';
    // Joining in SQL gives one field per row, such as 1 | NULL | '' for an id, a NULL and an empty
    // string. SQLite promises no row order without ORDER BY, so the caller's order must tell the
    // rows apart or the golden text could vary.
    if (db.prepareExecute(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                              .arg(quoted.join(QLatin1String(" || ' | ' || ")), table, order)))
        while (db.next())
            out += db.stringValue(1).toUtf8() + '\n';
    db.closeStatement();
    return out;
}

// Dumps four tables through one connection; tableDump closes its statement before the next table
// begins. A database that does not open gives an error text in place of the dump, which then
// differs from the golden text and names the path.
QByteArray metroDbDump(const QString &path) {
    BSDatabase db(path);
    if (!db.openConnection(QvSettings::applicationSecret()))
        return "cannot open " + path.toUtf8();
    QByteArray out;
    out += tableDump(db, QStringLiteral("metro_city"), QStringLiteral("id"));
    out += tableDump(db, QStringLiteral("metro_line"), QStringLiteral("id"));
    out += tableDump(db, QStringLiteral("metro_station"), QStringLiteral("id"));
    out += tableDump(db, QStringLiteral("metro_line_station"), QStringLiteral("lid, seq"));
    db.closeConnetion();
    return out;
}

// An unreadable file, broken JSON and a root that is not an object all give an empty object, so
// callers check isEmpty() before comparing.
QJsonObject readJson(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

QString generator() {
    return QDir(AppState::buildDirectory()).filePath(QStringLiteral("bin/quorvane-datagen"));
}

} // namespace

// The first test runs the generator itself on the small input; the second only reads what already
// lies in the share directory, so that output has to be built beforehand.
class TestGoldenDatagen : public QObject {
    Q_OBJECT

private slots:
    // Input files in, every byte of the catalogue and every row of metro_db out.
    void smallInputGivesExactlyThisOutput() {
        // Deleted with its contents when the method returns, also when a QVERIFY leaves it early.
        QTemporaryDir out;
        QVERIFY(out.isValid());
        QProcess generate;
        generate.start(generator(),
                       {QStringLiteral("--data"),
                        QDir(qEnvironmentVariable("QV_SOURCE_DIR"))
                            .filePath(QStringLiteral("tests/golden/input/datagen")),
                        QStringLiteral("--out"), out.path(), QStringLiteral("--no-images")});
        // False after two minutes, and also when the program could not be started, so the exit
        // code is read only from a process that has ended.
        QVERIFY(generate.waitForFinished(120000));
        QVERIFY2(generate.exitCode() == 0, generate.readAllStandardError().constData());

        const QJsonObject catalogue =
            readJson(out.filePath(QStringLiteral("server/catalogue.json")));
        QVERIFY(!catalogue.isEmpty());
        // Compared after parsing and writing again, so spacing and key order in the generator's
        // file do not count, only its values.
        QV_COMPARE_GOLDEN("datagen/small_catalogue.json", Golden::json(QJsonDocument(catalogue)));
        QV_COMPARE_GOLDEN("datagen/small_metro_db.txt",
                          metroDbDump(out.filePath(QStringLiteral("metro_db"))));
    }

    // The build's own output from data/: per city its version and lines
    // (id, name, version, stations, ends), and what the app ships.
    void realDataSummary() {
        const QString share = AppState::shareDirectory();
        const QJsonObject catalogue =
            readJson(QDir(share).filePath(QStringLiteral("server/catalogue.json")));
        QVERIFY(!catalogue.isEmpty());
        QByteArray text = "# server catalogue: city id name version shipped; then its lines\n";
        for (const QJsonValue &c : catalogue.value(QLatin1String("Cities")).toArray()) {
            const QJsonObject city = c.toObject();
            text += QStringLiteral("city %1 %2 v%3%4\n")
                        .arg(city.value(QLatin1String("CityId")).toInt())
                        .arg(city.value(QLatin1String("CityName")).toString())
                        .arg(city.value(QLatin1String("Version")).toInt())
                        .arg(city.value(QLatin1String("Shipped")).toBool() ? " shipped" : "")
                        .toUtf8();
            for (const QJsonValue &l : city.value(QLatin1String("MetroLineList")).toArray()) {
                const QJsonObject line = l.toObject();
                const QJsonArray stations =
                    line.value(QLatin1String("MetroLineStationList")).toArray();
                // The last three strings go into a single arg() call, so a %7 inside a station
                // name is not taken for the ring mark's place.
                text += QStringLiteral("  line %1 %2 v%3 %4 stations %5 -> %6%7\n")
                            .arg(line.value(QLatin1String("LineId")).toInt())
                            .arg(line.value(QLatin1String("LineName")).toString())
                            .arg(line.value(QLatin1String("Version")).toInt())
                            .arg(stations.size())
                            .arg(stations.first()[QLatin1String("StationName")].toString(),
                                 stations.last()[QLatin1String("StationName")].toString(),
                                 line.value(QLatin1String("IsCircular")).toBool() ? " (ring)" : "")
                            .toUtf8();
            }
        }

        BSDatabase db(QDir(share).filePath(QStringLiteral("metro_db")));
        QVERIFY(db.openConnection(QvSettings::applicationSecret()));
        text += "# shipped metro_db: city id name version lines stations relations\n";
        // Subqueries keep a city without lines in the list, with zeros. DISTINCT counts an
        // interchange once as a station, while each of its rows is a relation: lines of 4 and 3
        // stations sharing one give 6 stations and 7 relations.
        QVERIFY(db.prepareExecute(QStringLiteral(
            "SELECT c.id, c.city_name, c.version, "
            "(SELECT count(*) FROM metro_line l WHERE l.city_id = c.id), "
            "(SELECT count(DISTINCT ls.sid) FROM metro_line_station ls JOIN metro_line l "
            "ON l.id = ls.lid WHERE l.city_id = c.id), "
            "(SELECT count(*) FROM metro_line_station ls JOIN metro_line l ON l.id = ls.lid "
            "WHERE l.city_id = c.id) FROM metro_city c ORDER BY c.id")));
        while (db.next())
            text += QStringLiteral("city %1 %2 v%3 %4 lines %5 stations %6 relations\n")
                        .arg(db.intValue(1))
                        .arg(db.stringValue(2))
                        .arg(db.intValue(3))
                        .arg(db.intValue(4))
                        .arg(db.intValue(5))
                        .arg(db.intValue(6))
                        .toUtf8();
        db.closeStatement();
        db.closeConnetion();
        QV_COMPARE_GOLDEN("datagen/real_data_summary.txt", text);
    }
};

// The guiless main needs no display; its QCoreApplication is enough for QProcess.
QTEST_GUILESS_MAIN(TestGoldenDatagen)
#include "tst_golden_datagen.moc"
