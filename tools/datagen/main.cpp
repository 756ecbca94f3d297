// quorvane-datagen: builds, from data/, the app's encrypted metro_db, one
// with every served city, the server's catalogue and the city logos and line
// maps.

#include "CatalogueWriter.h"
#include "CityImages.h"
#include "MetroData.h"
#include "MetroDbWriter.h"
#include "VersionRecord.h"

#include "Classes/Common/ServerApi.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace {

// The text goes in as an argument, not as the format, so a percent sign in a name or path prints
// as it is.
void out(const QString &line) {
    std::fprintf(stdout, "%s\n", qPrintable(line));
}

// Returns the exit code, so main can report and stop in one statement.
int fail(const QString &message) {
    std::fprintf(stderr, "quorvane-datagen: %s\n", qPrintable(message));
    return 1;
}

// A short write counts as a failure too. The target is replaced only by commit, so on failure an
// existing file keeps its old content.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// A relation is one stop on one line, so a station served by two lines adds two. Each stop has up
// to four time texts and only non-empty ones count: 20 stops with all four filled give 80 times.
// The numbers come from the lists in memory, which makes them a check on the totals read back from
// the database.
QString cityCounts(const datagen::City &c) {
    int relations = 0, times = 0;
    for (const datagen::Line &l : c.lines)
        for (const datagen::Stop &s : l.stops) {
            ++relations;
            for (const QString *t : {&s.firstTime, &s.lastTime, &s.turnFirstTime, &s.turnLastTime})
                times += t->isEmpty() ? 0 : 1;
        }
    return QStringLiteral("%1 (id %2, version %3): %4 lines, %5 stations, %6 relations, %7 times")
        .arg(c.name)
        .arg(c.id)
        .arg(c.version)
        .arg(c.lines.size())
        .arg(c.usedStations().size())
        .arg(relations)
        .arg(times);
}

} // namespace

// Runs in a fixed order: load the data, set ids, settle versions, then write the databases, the
// catalogue and the images. The first failure prints its message and ends the run with 1. Outputs
// finished before that stay on disk, so a failed run can leave new databases beside an old
// catalogue.
int main(int argc, char **argv) {
    // Only text drawing needs the GUI side; no display is ever used.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is loaded in this constructor, so QT_QPA_PLATFORM has to be set before
    // it.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-datagen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds metro_db, the server catalogue and the city images from data/."));
    parser.addHelpOption();
    const QCommandLineOption dataOpt(QStringLiteral("data"),
                                     QStringLiteral("Folder with cities.json, ids.json and the "
                                                    "city files."),
                                     QStringLiteral("dir"));
    const QCommandLineOption outOpt(QStringLiteral("out"),
                                    QStringLiteral("Output folder (metro_db, server/...)."),
                                    QStringLiteral("dir"));
    const QCommandLineOption assignOpt(
        QStringLiteral("assign-ids"),
        QStringLiteral("Give new cities, lines and stations ids in ids.json, then stop."));
    const QCommandLineOption recordOpt(
        QStringLiteral("record-versions"),
        QStringLiteral("Bring versions.json up to the data (a version rises by one where its "
                       "content changed), then stop."));
    const QCommandLineOption noImagesOpt(QStringLiteral("no-images"),
                                         QStringLiteral("Skip the logos and line maps."));
    const QCommandLineOption subsetOpt(
        QStringLiteral("subset"),
        QStringLiteral("Also write server/catalogue-subset.json with only these cities "
                       "(names separated by commas)."),
        QStringLiteral("names"));
    parser.addOptions({dataOpt, outOpt, assignOpt, recordOpt, noImagesOpt, subsetOpt});
    // Prints the help or a parse error and exits the process by itself, so the code below sees
    // only well-formed options.
    parser.process(app);

    if (!parser.isSet(dataOpt))
        return fail(QStringLiteral("--data is required"));
    const QDir dataDir(parser.value(dataOpt));
    QString error;

    QList<datagen::CityEntry> entries;
    if (!datagen::loadManifest(dataDir.filePath(QStringLiteral("cities.json")), &entries, &error))
        return fail(error);
    // Filled in manifest order, one city per entry. The loop over shipped editions relies on
    // cities[i] belonging to entries[i], so nothing may be skipped or sorted in between.
    QList<datagen::City> cities;
    for (const datagen::CityEntry &e : std::as_const(entries)) {
        datagen::City c;
        if (!datagen::loadCity(dataDir.filePath(e.file), e, &c, &error))
            return fail(error);
        cities.append(c);
    }

    const QString idsPath = dataDir.filePath(QStringLiteral("ids.json"));
    datagen::IdMap ids;
    if (!ids.load(idsPath, &error))
        return fail(error);

    if (parser.isSet(assignOpt)) {
        int added = 0;
        for (const datagen::City &c : std::as_const(cities)) {
            QStringList lineKeys, stationKeys;
            for (const datagen::Line &l : c.lines)
                lineKeys.append(l.key);
            // usedStations() gives indexes into c.stations, which are turned into keys because ids
            // are kept by key.
            for (int si : c.usedStations())
                stationKeys.append(c.stations[si].key);
            const int n = ids.assign(c.name, lineKeys, stationKeys, &error);
            // assign returns the number of ids it added, or a negative number on failure. The file
            // is saved only after the last city, so a failure leaves ids.json untouched.
            if (n < 0)
                return fail(error);
            added += n;
        }
        if (!ids.save(idsPath, &error))
            return fail(error);
        out(QStringLiteral("ids: %1 new entries in %2").arg(added).arg(idsPath));
        // With --record-versions also given, the run goes on with the same ids object, new ids
        // included, so both steps can be done in one call.
        if (!parser.isSet(recordOpt))
            return 0;
    }

    // Holds the older editions that go into metro_db. The cities list keeps today's content and
    // feeds metro_db_all, the catalogue and the images.
    QList<datagen::City> shipped;
    // One set for the whole run, so a station id has to be unique across all cities and not just
    // within its own.
    QSet<int> seenStationIds;
    for (int i = 0; i < cities.size(); ++i) {
        datagen::City &c = cities[i];
        // Ids come first because the content hashes include them and the shipped edition is made
        // from this city.
        if (!datagen::applyIds(ids, &c, &error))
            return fail(error);
        for (const datagen::Station &s : std::as_const(c.stations)) {
            if (seenStationIds.contains(s.id))
                return fail(QStringLiteral("station id %1 used twice").arg(s.id));
            seenStationIds.insert(s.id);
        }
        // Versions for content the record does not hold yet; the record decides.
        if (c.shipped) {
            // The edition the app ships is built from today's city and the state named in the
            // manifest. Comparing the two gives the starting versions, which the record later
            // treats as the lowest allowed.
            datagen::City old;
            if (!datagen::shippedEdition(c, entries[i].shippedState, &old, &error))
                return fail(error);
            datagen::deriveVersions(&c, &old);
            shipped.append(old);
        } else {
            // With no shipped copy there is no older edition to compare with.
            datagen::deriveVersions(&c, nullptr);
        }
    }

    const QString versionsPath = dataDir.filePath(QStringLiteral("versions.json"));
    datagen::VersionRecord versions;
    if (!versions.load(versionsPath, &error))
        return fail(error);
    // Every city is recorded in memory first and the file is saved once, so the changes are
    // printed only when they are really on disk. Nothing is built in this mode, and --out is not
    // needed.
    if (parser.isSet(recordOpt)) {
        QStringList changes;
        for (datagen::City &c : cities)
            changes += versions.record(&c);
        if (!versions.save(versionsPath, &error))
            return fail(error);
        for (const QString &change : std::as_const(changes))
            out(QStringLiteral("  ") + change);
        out(QStringLiteral("versions: %1 set or raised in %2")
                .arg(changes.size())
                .arg(versionsPath));
        return 0;
    }
    // Collected over all cities before failing, so one message covers everything that is out of
    // date. Past this check, every city and line carries its recorded version, which is what the
    // catalogue must publish.
    QStringList stale;
    for (datagen::City &c : cities)
        versions.apply(&c, &stale);
    if (!stale.isEmpty()) {
        // Names at most ten entries: with 13 stale ones the text lists 10 and ends in "and 3
        // more".
        const int shown = std::min<int>(int(stale.size()), 10);
        QString list = stale.mid(0, shown).join(QStringLiteral("; "));
        if (stale.size() > shown)
            list += QStringLiteral("; and %1 more").arg(stale.size() - shown);
        return fail(QStringLiteral("the content of %1 differs from %2 (%3); run quorvane-datagen "
                                   "--data %4 --record-versions and commit %2")
                        .arg(stale.size() == 1 ? QStringLiteral("one entry")
                                               : QStringLiteral("%1 entries").arg(stale.size()),
                             versionsPath, list, dataDir.path()));
    }

    // Asked for only here, since the two modes that work on the data folder alone have returned by
    // now.
    if (!parser.isSet(outOpt))
        return fail(QStringLiteral("--out is required"));
    const QDir outDir(parser.value(outOpt));

    // The server serves its images from the paths the city records carry.
    const QString serverDir = QStringLiteral("server");
    // The id 0 is only there to get a path. Its file name is cut off, so this relies on the folder
    // being the same for every id.
    if (!outDir.mkpath(QFileInfo(serverDir + ServerApi::logoPath(0)).path()) ||
        !outDir.mkpath(QFileInfo(serverDir + ServerApi::lineMapPath(0)).path()))
        return fail(QStringLiteral("cannot create folders in %1").arg(outDir.path()));

    const QString dbPath = outDir.filePath(QStringLiteral("metro_db"));
    const QString secret = QvSettings::applicationSecret();
    if (!datagen::writeMetroDb(dbPath, secret, shipped, &error))
        return fail(error);
    datagen::DbCounts counts;
    // Opens the finished file again with the same secret, so a database that cannot be read stops
    // the run here. The totals printed below come from the file and not from the lists that were
    // written.
    if (!datagen::countMetroDb(dbPath, secret, &counts, &error))
        return fail(QStringLiteral("%1 does not read back: %2").arg(dbPath, error));
    out(QStringLiteral("metro_db: %1 cities, %2 lines, %3 stations, %4 relations, %5 times")
            .arg(counts.cities)
            .arg(counts.lines)
            .arg(counts.stations)
            .arg(counts.relations)
            .arg(counts.times));
    for (const datagen::City &c : std::as_const(shipped))
        out(QStringLiteral("  ") + cityCounts(c));

    // Every served city as the catalogue has it today, for tests, benchmarks
    // and the command-line tool; the app never ships it.
    const QString allPath = outDir.filePath(QStringLiteral("metro_db_all"));
    // Takes the full cities list with today's content, where metro_db got the shipped editions.
    if (!datagen::writeMetroDb(allPath, secret, cities, &error))
        return fail(error);
    if (!datagen::countMetroDb(allPath, secret, &counts, &error))
        return fail(QStringLiteral("%1 does not read back: %2").arg(allPath, error));
    out(QStringLiteral("metro_db_all: %1 cities, %2 lines, %3 stations, %4 relations, %5 times")
            .arg(counts.cities)
            .arg(counts.lines)
            .arg(counts.stations)
            .arg(counts.relations)
            .arg(counts.times));

    // Needs the versions set by apply above, so it cannot move before the stale check.
    const QString cataloguePath = outDir.filePath(QStringLiteral("server/catalogue.json"));
    if (!writeFile(cataloguePath, datagen::catalogueJson(cities), &error))
        return fail(error);
    out(QStringLiteral("catalogue: %1 cities").arg(cities.size()));
    for (const datagen::City &c : std::as_const(cities))
        out(QStringLiteral("  ") + cityCounts(c));
    if (parser.isSet(subsetOpt)) {
        // Names are compared whole and exactly as typed, so there must be no blanks around the
        // commas.
        const QStringList names = parser.value(subsetOpt).split(QLatin1Char(','));
        QList<datagen::City> subset;
        for (const datagen::City &c : std::as_const(cities))
            if (names.contains(c.name))
                subset.append(c);
        // A city is added at most once, so the sizes agree only if each name in the list found a
        // city of its own.
        if (subset.size() != names.size())
            return fail(QStringLiteral("--subset names a city the data lack: %1")
                            .arg(parser.value(subsetOpt)));
        if (!writeFile(outDir.filePath(QStringLiteral("server/catalogue-subset.json")),
                       datagen::catalogueJson(subset), &error))
            return fail(error);
        out(QStringLiteral("catalogue subset: %1").arg(names.join(QLatin1Char(','))));
    }

    if (!parser.isSet(noImagesOpt)) {
        // Checked before the first image, so an unusable font stops the run before any picture is
        // replaced.
        if (!datagen::checkMapFont(&error))
            return fail(error);
        for (const datagen::City &c : std::as_const(cities)) {
            const QImage logo = datagen::drawLogo(c);
            const QImage map = datagen::drawLineMap(c);
            // Joins the server folder with the path the city itself carries, so a file lies where
            // clients will ask for it.
            const QString logoPath = outDir.filePath(serverDir + c.logoPath());
            const QString mapPath = outDir.filePath(serverDir + c.lineMapPath());
            if (!datagen::savePng(logo, logoPath, &error) ||
                !datagen::savePng(map, mapPath, &error))
                return fail(error);
            out(QStringLiteral("images: %1 logo %2x%3, map %4x%5")
                    .arg(c.name)
                    .arg(logo.width())
                    .arg(logo.height())
                    .arg(map.width())
                    .arg(map.height()));
        }
        // Missing glyphs are only warnings: they go to stderr and the run still ends with 0.
        for (const QString &missing : datagen::namesWithoutGlyphs(cities))
            std::fprintf(stderr, "quorvane-datagen: warning: no glyph in the map font for %s\n",
                         qPrintable(missing));
    }
    return 0;
}
