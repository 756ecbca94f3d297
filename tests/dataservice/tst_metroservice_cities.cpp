#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "MetroRequests.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "support/AppState.h"
#include "support/TestServer.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <memory>

// Every city of data/ through the real server into one app store, and a change
// to one line of the data reaching an app that holds the city, through the
// generator, a freshly deployed server and the app's normal update.
namespace {

MetroDBHelper *db() {
    return MetroDBHelper::instance();
}

QString dataDir() {
    return QDir(qEnvironmentVariable("QV_SOURCE_DIR")).filePath(QStringLiteral("data"));
}

QJsonObject readJson(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

bool writeJson(const QString &path, const QJsonObject &o) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(QJsonDocument(o).toJson()) > 0;
}

// What a city file holds, counted the way the app stores it.
struct Counts {
    int lines = 0;
    int stations = 0;  // distinct station keys
    int relations = 0; // stops of lines at stations
    int times = 0;     // train times given (four per stop at most)
    bool operator==(const Counts &) const = default;
};

QString describe(const Counts &c) {
    return QStringLiteral("%1 lines, %2 stations, %3 stops, %4 times")
        .arg(c.lines)
        .arg(c.stations)
        .arg(c.relations)
        .arg(c.times);
}

Counts countsInData(const QJsonObject &city) {
    Counts c;
    QSet<QString> keys;
    for (const QJsonValue &l : city.value("lines").toArray()) {
        ++c.lines;
        for (const QJsonValue &s : l["stations"].toArray()) {
            ++c.relations;
            keys.insert(s["key"].toString());
            for (const char *field :
                 {"first_time", "last_time", "turn_first_time", "turn_last_time"})
                c.times += s[QLatin1String(field)].toString().isEmpty() ? 0 : 1;
        }
    }
    c.stations = int(keys.size());
    return c;
}

// The same, read back through the queries the screens use.
Counts countsInStore(int cityId) {
    Counts c;
    QSet<int> sids;
    const QList<MetroLine> lines = db()->queryLineWithCity(cityId).value_or(QList<MetroLine>());
    c.lines = int(lines.size());
    for (const MetroLine &line : lines)
        for (const MetroStation &s :
             db()->queryStationWithLine(line.lineId()).value_or(QList<MetroStation>())) {
            ++c.relations;
            sids.insert(s.sid());
            for (const QString &t :
                 {s.firstTime(), s.lastTime(), s.turnFirstTime(), s.turnLastTime()})
                c.times += t.isEmpty() ? 0 : 1;
        }
    c.stations = int(sids.size());
    return c;
}

int cityIdByName(const QJsonObject &catalogue, const QString &name) {
    for (const QJsonValue &c : catalogue.value("Cities").toArray())
        if (c["CityName"].toString() == name)
            return c["CityId"].toInt();
    return 0;
}

int runGenerator(const QStringList &args, QString *stderrText = nullptr) {
    const ToolRun run = runTool(QStringLiteral("quorvane-datagen"), args);
    if (stderrText)
        *stderrText = run.err;
    return run.exitCode;
}

} // namespace

class TestMetroServiceCities : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServer> m_server; // serves every city of the data
    std::unique_ptr<AppState> m_state;

    // The store as the app ships it: the older Beijing and Guangzhou.
    void freshStore() {
        m_state.reset();
        m_state = std::make_unique<AppState>(AppState::ShippedDatabase);
        QVERIFY(m_state->isValid());
        QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
        QVERIFY(db());
    }

    QList<int> heldCityIds() {
        QList<int> ids;
        for (const MetroCity &city : db()->queryAllCity().value_or(QList<MetroCity>()))
            ids << city.cityId();
        return ids;
    }

private slots:
    void initTestCase() {
        TestServer::Options options;
        options.catalogueFile = TestServer::generatedCatalogueFile();
        m_server = std::make_unique<TestServer>(options);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
        freshStore();
    }

    void cleanupTestCase() { m_state.reset(); }

    // One store takes every city, one after the other, as a user adding them
    // all would: the shipped ones through the update, the others through the
    // city data. What the app then reads equals what the data hold.
    void installEveryCity_data() {
        QTest::addColumn<QString>("file");
        const QJsonArray cities =
            readJson(dataDir() + QStringLiteral("/cities.json")).value("Cities").toArray();
        QCOMPARE(cities.size(), 29);
        for (const QJsonValue &c : cities)
            QTest::newRow(qPrintable(c["file"].toString())) << c["file"].toString();
    }
    void installEveryCity() {
        QFETCH(QString, file);
        const QJsonObject data = readJson(dataDir() + QLatin1Char('/') + file);
        const QString name = data.value("city")["name"].toString();
        const int cityId = cityIdByName(m_server->catalogue(), name);
        QVERIFY2(cityId > 0, qPrintable(name));

        if (heldCityIds().contains(cityId)) {
            MetroSeviceMananger service;
            if (service.parserUpdateMetroData(MetroRequests::update(cityId)))
                QVERIFY(service.updateMetroData());
        } else {
            const std::optional<MetroCity> city =
                MetroSeviceMananger::parserMetroCityData(MetroRequests::cityData(cityId));
            QVERIFY(city.has_value());
            QCOMPARE(city->cityName(), name);
            QVERIFY(MetroSeviceMananger::addCityData(city));
        }
        QVERIFY(heldCityIds().contains(cityId));
        const Counts want = countsInData(data);
        const Counts got = countsInStore(cityId);
        QVERIFY2(
            got == want,
            qPrintable(QStringLiteral("store: %1; data: %2").arg(describe(got), describe(want))));
        // Up to date now.
        MetroSeviceMananger again;
        QVERIFY(!again.parserUpdateMetroData(MetroRequests::update(cityId)));
    }

    void holdingEveryCityNothingIsOffered() {
        QCOMPARE(heldCityIds().size(), 29);
        QVERIFY(!MetroSeviceMananger::metroNewCityArray(heldCityIds()).has_value());
    }

    // A timetable correction on one line of 杭州: the build refuses it until
    // the versions are recorded; then a freshly deployed server offers an app
    // holding the earlier 杭州 exactly that line, and the update installs it.
    void changedLineReachesAnAppHoldingTheCity() {
        freshStore();
        const int hangzhou = cityIdByName(m_server->catalogue(), QStringLiteral("杭州"));
        std::optional<MetroCity> installed =
            MetroSeviceMananger::parserMetroCityData(MetroRequests::cityData(hangzhou));
        QVERIFY(installed.has_value());
        QVERIFY(MetroSeviceMananger::addCityData(installed));
        const int cityVersion = db()->queryCityData(hangzhou)->cityVersion();
        const QStringList versionsBefore =
            db()->queryLineIdAndVersionStringArray(hangzhou).value_or(QStringList());

        // The data folder as a developer has it, with 杭州 only (quicker to build).
        QTemporaryDir work;
        const QString data = work.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(data));
        for (const char *file : {"ids.json", "versions.json", "hangzhou.json"})
            QVERIFY(QFile::copy(dataDir() + QLatin1Char('/') + QLatin1String(file),
                                data + QLatin1Char('/') + QLatin1String(file)));
        QJsonObject manifest = readJson(dataDir() + QStringLiteral("/cities.json"));
        QJsonArray only;
        for (const QJsonValue &c : manifest.value("Cities").toArray())
            if (c["file"].toString() == QStringLiteral("hangzhou.json"))
                only.append(c);
        manifest.insert("Cities", only);
        QVERIFY(writeJson(data + QStringLiteral("/cities.json"), manifest));

        // 1号线: the last train towards the end at its third station, a minute later.
        QJsonObject city = readJson(data + QStringLiteral("/hangzhou.json"));
        QJsonArray lines = city.value("lines").toArray();
        int changed = -1;
        for (int i = 0; i < lines.size(); ++i)
            if (lines.at(i)["key"].toString() == QStringLiteral("1"))
                changed = i;
        QVERIFY(changed >= 0);
        QJsonObject line = lines[changed].toObject();
        QJsonArray stops = line.value("stations").toArray();
        QJsonObject stop = stops[2].toObject();
        const QString station = stop.value("name").toString();
        const QTime was = QTime::fromString(stop.value("last_time").toString(), "HH:mm");
        QVERIFY2(was.isValid(), qPrintable(station));
        const QString later = was.addSecs(60).toString("HH:mm");
        stop.insert("last_time", later);
        stops[2] = stop;
        line.insert("stations", stops);
        lines[changed] = line;
        city.insert("lines", lines);
        QVERIFY(writeJson(data + QStringLiteral("/hangzhou.json"), city));

        const QString out = work.filePath(QStringLiteral("out"));
        const QStringList build{"--data", data, "--out", out, "--no-images"};
        QString err;
        QCOMPARE(runGenerator(build, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("杭州 1号线")) && err.contains("--record-versions"),
                 qPrintable(err));
        QCOMPARE(runGenerator({"--data", data, "--record-versions"}), 0);
        QCOMPARE(runGenerator(build, &err), 0);

        // A new deployment: a fresh server that never saw the earlier data.
        TestServer::Options options;
        options.catalogueFile = out + QStringLiteral("/server/catalogue.json");
        TestServer deployed(options);
        QVERIFY2(deployed.isRunning(), qPrintable(deployed.errorString()));
        QvSettings::setServerBaseUrlOverride(deployed.baseUrl());

        MetroSeviceMananger service;
        QVERIFY(service.parserUpdateMetroData(MetroRequests::update(hangzhou)));
        QVERIFY(service.newMetroLineArray.isEmpty());
        QVERIFY(!service.deleteLineIdArray || service.deleteLineIdArray->isEmpty());
        QCOMPARE(service.updateMetroLineArray.size(), 1);
        const MetroLine offered = service.updateMetroLineArray.first();
        QCOMPARE(offered.lineName(), QStringLiteral("1号线"));
        QCOMPARE(service._metroCity.cityVersion(), cityVersion + 1);
        QVERIFY(service.updateMetroData());

        const QList<MetroStation> now =
            db()->queryStationWithLine(offered.lineId()).value_or(QList<MetroStation>());
        QVERIFY(now.size() > 2);
        QCOMPARE(now[2].stationName(), station);
        QCOMPARE(now[2].lastTime(), later);
        QCOMPARE(db()->queryCityData(hangzhou)->cityVersion(), cityVersion + 1);
        // Only that line's version moved, by one.
        QStringList expected;
        for (const QString &pair : versionsBefore) {
            const QStringList idVersion = pair.split(QLatin1Char(','));
            expected
                << (idVersion[0].toInt() == offered.lineId()
                        ? QStringLiteral("%1,%2").arg(idVersion[0]).arg(idVersion[1].toInt() + 1)
                        : pair);
        }
        QStringList after =
            db()->queryLineIdAndVersionStringArray(hangzhou).value_or(QStringList());
        expected.sort();
        after.sort();
        QCOMPARE(after, expected);

        MetroSeviceMananger again;
        QVERIFY(!again.parserUpdateMetroData(MetroRequests::update(hangzhou)));
        QvSettings::setServerBaseUrlOverride(m_server->baseUrl());
    }
};

QTEST_GUILESS_MAIN(TestMetroServiceCities)
#include "tst_metroservice_cities.moc"
