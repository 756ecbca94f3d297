// Installing a city of the server's catalogue from a captured city data
// answer: wall time, statements and commits, inside one transaction (as the
// data service does it) and as separate commits (the same operations in the
// same order, each statement committing on its own).
//
//   bench_install_city [--city NAME] [answer.json | ""] [runs]
//
// Without an answer file the answer is captured from the real server (started
// with the whole generated catalogue) for the named city, or the catalogue's
// largest; without a built server the catalogue's city object itself stands in
// (it is the city data answer without "Status"). Each run starts from a copy
// of the shipped metro_db from which that city was removed.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "support/AppState.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace {

// Filled by the two SQLite callbacks below, which receive its address as their context pointer.
struct Counts {
    int statements = 0;
    int commits = 0;
};

// SQLite calls this as a statement starts to run, with the registered context as second argument.
// The statement and its text aren't needed for counting.
int onStatement(unsigned, void *context, void *, void *) {
    ++static_cast<Counts *>(context)->statements;
    return 0;
}

// The return value must stay 0: for a commit hook, anything else turns the commit into a rollback.
int onCommit(void *context) {
    ++static_cast<Counts *>(context)->commits;
    return 0;
}

// Counts stops, not distinct stations: an interchange on two lines counts twice, so lines of 10
// and 12 stations give 22. Lines without a station list add nothing, and a city without lines
// gives 0.
int relationCount(const MetroCity &city) {
    int count = 0;
    for (const MetroLine &line : city.lineDataArray().value_or(QList<MetroLine>()))
        count += int(line.stationDataArray().value_or(QList<MetroStation>()).size());
    return count;
}

// The named city object of the catalogue (the largest when no name is
// given), as a city data answer.
QByteArray answerFromCatalogue(const QString &path, const QString &name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QVariantList cities =
        BSJSON::objectWithData(file.readAll()).toMap().value("Cities").toList();
    QVariantMap largest;
    // Starting at -1 lets a city with no stops at all still be chosen when there is nothing
    // larger.
    int largestSize = -1;
    for (const QVariant &value : cities) {
        QVariantMap city = value.toMap();
        // The catalogue's objects lack the status of a real answer. It is added before parsing, so
        // the parser sees the form it would get from the server, and it stays in the returned
        // bytes.
        city.insert(QStringLiteral("Status"), 200);
        const std::optional<MetroCity> parsed = MetroSeviceMananger::parserMetroCityData(city);
        // With a name given, other cities are skipped and the size only decides between entries of
        // that same name.
        if (parsed && !name.isEmpty() && parsed->cityName() != name)
            continue;
        // Cities that don't parse are never chosen. The comparison is strict, so of equally large
        // cities the first one in the catalogue stays.
        if (parsed && relationCount(*parsed) > largestSize) {
            largestSize = relationCount(*parsed);
            largest = city;
        }
    }
    // This key belongs to the catalogue and not to a city data answer. Removing it from an empty
    // map does nothing, so the test below still detects that no city was found.
    largest.remove(QStringLiteral("Shipped"));
    return largest.isEmpty() ? QByteArray()
                             : QJsonDocument::fromVariant(largest).toJson(QJsonDocument::Compact);
}

// The server's city data answer, as the city screen asks for it.
QByteArray answerFromServer(const QByteArray &catalogueAnswer) {
    // An empty result here, as on the other failures below, tells main to keep the catalogue's own
    // object.
    if (!QFile::exists(TestServer::executable()))
        return {};
    TestServer::Options options;
    options.catalogueFile = TestServer::generatedCatalogueFile();
    // The server lives until this function returns, and so outlasts the manager and reply declared
    // after it.
    TestServer server(options);
    if (!server.isRunning())
        return {};
    // The catalogue's object serves only to say which city to ask for; the content then comes from
    // the server.
    const int cityId = BSJSON::intValue(
        BSJSON::objectWithData(catalogueAnswer).toMap().value(QStringLiteral("CityId")));
    QVariantMap parameters = apikeyParameter();
    parameters.insert(QStringLiteral("cityId"), cityId);
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("/api/metro/metroCityAdd.jsp")));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply =
        manager.post(request, BSHttpURLConnection::stringParameter(parameters).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // A failed request gives empty bytes, not an error page, so main can fall back to the
    // catalogue. The body has to be read before the reply is released.
    const QByteArray body =
        reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return body;
}

// The same operations in the same order as the data service, without a
// transaction around them.
bool installWithSeparateCommits(MetroDBHelper *db, const MetroCity &city) {
    const QList<MetroLine> lines = city.lineDataArray().value_or(QList<MetroLine>());
    // Stations and relations are gathered over all lines first, so that each kind is written by a
    // single call below.
    QList<MetroStation> stations;
    QList<MetroLineStationRelation> relations;
    for (const MetroLine &line : lines) {
        const QList<MetroStation> own = line.stationDataArray().value_or(QList<MetroStation>());
        stations += own;
        // The relations are built line by line because each one needs the id of the line its
        // stations belong to.
        relations += MetroSeviceMananger::metroLineStationRelationArray(own, line.lineId());
    }
    bool result = true;
    // A city without a positive version gets no city row, though its lines and stations are still
    // written. The steps below likewise skip empty lists.
    if (city.cityVersion() > 0)
        result = db->addCityData(city);
    if (!lines.isEmpty())
        result = db->addLineData(lines);
    if (!stations.isEmpty())
        result = db->addStationData(stations);
    if (!relations.isEmpty())
        result = db->addLineStationRelationData(relations);
    return result;
}

// Undoes an install, so that the city can be added again. The chain stops at the first statement
// that fails.
bool removeCity(MetroDBHelper *db, const MetroCity &city) {
    QStringList lineIds;
    for (const MetroLine &line : city.lineDataArray().value_or(QList<MetroLine>()))
        lineIds << QString::number(line.lineId());
    const QString lines = lineIds.join(QLatin1Char(','));
    // Stations must go first: they are found through metro_line_station, and once those rows are
    // deleted nothing would tell which stations belonged to the city.
    return db->execute(QStringLiteral("delete from metro_station where id in (select sid from "
                                      "metro_line_station where lid in (%1))")
                           .arg(lines)) &&
           db->execute(
               QStringLiteral("delete from metro_line_station where lid in (%1)").arg(lines)) &&
           db->execute(QStringLiteral("delete from metro_line where id in (%1)").arg(lines)) &&
           db->execute(QStringLiteral("delete from metro_city where id = %1").arg(city.cityId()));
}

// Works on a copy and returns the upper middle value for an even count, so 12 times give index 6.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Switches the database category's log output off before any database work, so that writing
    // log lines doesn't add to the measured times.
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db=false"));
    QTextStream out(stdout);

    const QString buildDir = QDir(QCoreApplication::applicationDirPath()).filePath("..");
    const QString shipped = QDir(buildDir).filePath("share/quorvane/metro_db");
    // The server fixture finds the built server through this.
    if (qEnvironmentVariableIsEmpty("QV_BUILD_DIR"))
        qputenv("QV_BUILD_DIR", QDir(buildDir).absolutePath().toUtf8());
    QStringList args = app.arguments();
    QString cityName;
    // Once the option and its name are removed, the answer file is at index 1 and the runs at
    // index 2, with or without --city. For example [program, --city, NAME, "", 5] becomes
    // [program, "", 5].
    if (args.size() > 2 && args.at(1) == QLatin1String("--city")) {
        cityName = args.at(2);
        args.remove(1, 2);
    }
    QByteArray answerBytes;
    // An empty first argument counts as no file, which lets a caller set the runs and still have
    // the answer captured.
    if (args.size() > 1 && !args.at(1).isEmpty()) {
        QFile file(args.at(1));
        if (file.open(QIODevice::ReadOnly))
            answerBytes = file.readAll();
    } else {
        // Needed even when the server is available, because the request takes its city id from
        // this object.
        answerBytes = answerFromCatalogue(
            QDir(buildDir).filePath("share/quorvane/server/catalogue.json"), cityName);
        const QByteArray captured = answerFromServer(answerBytes);
        out << (captured.isEmpty() ? "answer from the catalogue\n"
                                   : "answer captured from the server\n");
        if (!captured.isEmpty())
            answerBytes = captured;
    }
    // Text that isn't a number becomes 0 and is raised to one run.
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 3;

    QElapsedTimer parseTimer;
    // Parsing happens once and is timed apart, JSON decoding included, so the install times below
    // don't contain it.
    parseTimer.start();
    const std::optional<MetroCity> city =
        MetroSeviceMananger::parserMetroCityData(BSJSON::objectWithData(answerBytes));
    const double parseMs = parseTimer.nsecsElapsed() / 1e6;
    if (!city || !QFile::exists(shipped)) {
        out << "need a city data answer and " << shipped << "\n";
        return 1;
    }

    AppState state;
    const QString store = QDir(state.documentsPath()).filePath("metro_db");
    const QString pristine = state.filePath("pristine_db");
    // The shipped file is put in place before the helper is first used, so the deletes work on its
    // data.
    QFile::copy(shipped, store);
    if (!removeCity(MetroDBHelper::instance(), *city)) {
        out << "cannot prepare the store\n";
        return 1;
    }
    // The helper is dropped before its file is copied, and again after every run before the file
    // is replaced, so that the next instance() starts afresh on the new file.
    MetroDBHelper::resetInstance();
    QFile::copy(store, pristine);

    const QList<MetroLine> lines = city->lineDataArray().value();
    out << "city " << city->cityId() << " " << city->cityName() << ": " << lines.size()
        << " lines, " << relationCount(*city) << " stops, answer " << answerBytes.size()
        << " bytes, parsed in " << QString::number(parseMs, 'f', 2) << " ms\n";

    // Both modes start from the same pristine file. With the default of 3 runs, the transaction is
    // measured 12 times and the separate commits 3 times.
    for (const bool transaction : {true, false}) {
        QList<double> times;
        Counts counts;
        bool ok = true;
        const int modeRuns = transaction ? runs * 4 : runs;
        for (int run = 0; run < modeRuns; ++run) {
            // QFile::copy doesn't overwrite, so the store left by the previous run has to be
            // removed first.
            QFile::remove(store);
            QFile::copy(pristine, store);
            MetroDBHelper *db = MetroDBHelper::instance();
            // Reset for each run, so the printed statements and commits are those of one install,
            // the last, and not a sum.
            counts = Counts();
            // The hooks belong to this one connection and are set before the clock starts. Both
            // point at the local `counts`, so they are taken off again before it goes out of
            // scope.
            sqlite3_trace_v2(db->database(), SQLITE_TRACE_STMT, onStatement, &counts);
            sqlite3_commit_hook(db->database(), onCommit, &counts);
            QElapsedTimer timer;
            timer.start();
            // The install stands to the left of `&& ok`, so it still runs after an earlier
            // failure, while a single false keeps `ok` false for the whole mode.
            ok = (transaction ? MetroSeviceMananger::addCityData(city)
                              : installWithSeparateCommits(db, *city)) &&
                 ok;
            times << timer.nsecsElapsed() / 1e6;
            sqlite3_trace_v2(db->database(), 0, nullptr, nullptr);
            sqlite3_commit_hook(db->database(), nullptr, nullptr);
            MetroDBHelper::resetInstance();
        }
        out << (transaction ? "one transaction:  " : "separate commits: ") << "median "
            << QString::number(median(times), 'f', 2) << " ms over " << modeRuns << " runs, "
            << counts.statements << " statements, " << counts.commits << " commits"
            << (ok ? "" : " (an install reported false)") << "\n";
    }
    return 0;
}
