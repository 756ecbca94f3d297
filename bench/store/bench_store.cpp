// Timings of the metro database.
//
// Every query the screens make, beside plain SQLite running the same
// statements: sqlite_reference, a process of its own linked with the system's
// SQLite (never with SQLCipher, whose symbols clash), reads a decrypted copy
// of the same file, page size kept. Ours and the reference take turns round
// by round (who goes first alternates), so a busy machine slows both alike;
// the ratio of the medians is the figure, the milliseconds only context.
// The same queries then run on a city ten times Beijing's size. Last,
// writing a whole city with separate commits against one transaction.
//
//   bench_store                   the timings
//   bench_store --instructions    instructions per call under callgrind, ours
//                                 and the reference, query by query (for a
//                                 machine too loaded for wall time)
//   bench_store --calls N FILE QUERY ARGS...   N calls of one query (what
//                                 --instructions runs under callgrind)

#include "Classes/DBHelper/MetroDBHelper.h"
#include "SyntheticCity.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "support/AppState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The arguments go straight to printf, so a QString has to pass through qPrintable first. The
// flush shows each line of a long run as soon as it is ready.
void out(const char *format, auto... args) {
    std::printf(format, args...);
    std::fflush(stdout);
}

// Rows one call read, counted as the reference counts them: every row of
// every statement.
int stationRows(const std::optional<QList<MetroStation>> &stations) {
    // A failed query gives -1, which keeps it apart from one that found nothing and gives 0.
    if (!stations)
        return -1;
    // Three stations with 2, 0 and 1 transfer lines count 3 + 3 = 6 rows. A failed transfer read
    // adds none.
    int rows = int(stations->size());
    for (const MetroStation &s : *stations)
        rows += int(s.transferLineArray().value_or(QList<MetroLine>()).size());
    return rows;
}

// One call of a query given as the reference's command words.
int runQuery(MetroDBHelper &db, const QStringList &q) {
    // value() gives an empty string past the end of the list, so a missing argument becomes 0 in
    // num and real instead of an out-of-range access.
    const QString &name = q.value(0);
    auto num = [&](int i) { return q.value(i).toInt(); };
    auto real = [&](int i) { return q.value(i).toFloat(); };
    if (name == QLatin1String("stations"))
        return stationRows(db.queryStationWithLine(num(1)));
    if (name == QLatin1String("search"))
        return stationRows(db.queryStationWithLikeName(q.value(1), num(2)));
    if (name == QLatin1String("nearby"))
        return stationRows(db.queryLocalStationWithLat(real(1), real(2), real(3), num(4)));
    // From here on a failed query counts as 0 rows; only the station queries above report -1.
    if (name == QLatin1String("lines"))
        return int(db.queryLineWithCity(num(1)).value_or(QList<MetroLine>()).size());
    if (name == QLatin1String("city"))
        return db.queryCityData(num(1)) ? 1 : 0;
    if (name == QLatin1String("cities"))
        return int(db.queryAllCity().value_or(QList<MetroCity>()).size());
    if (name == QLatin1String("versions"))
        return int(db.queryLineIdAndVersionStringArray(num(1)).value_or(QStringList()).size());
    if (name == QLatin1String("layer")) {
        int rows = 0;
        // A line without stations still counts as one row: lines with 3, 0 and 5 stations give 9.
        for (const MetroMapLine &l :
             db.queryMapLinesWithCity(num(1)).value_or(QList<MetroMapLine>()))
            rows += std::max<int>(1, int(l.stations.size()));
        return rows;
    }
    // An unknown query name. Under --calls this turns into exit code 1.
    return -1;
}

} // namespace

// Kept out of line and named, so callgrind can count just these calls.
__attribute__((noinline)) int oursCalls(MetroDBHelper &db, const QStringList &q, int n) {
    // Holds the rows of the last call only; with n at 0 no query runs and the result is 0.
    int rows = 0;
    for (int i = 0; i < n; ++i)
        rows = runQuery(db, q);
    return rows;
}

namespace {

// The reference process: one command line in, the nanoseconds of each call
// and the rows out.
class Reference {
public:
    // Returns true only once the process has sent a line beginning with "ready". That line is
    // consumed here, so the next one read is the answer to the first query.
    bool start(const QString &program, const QString &file) {
        m_process.start(program, {file});
        if (!m_process.waitForStarted(10000))
            return false;
        const QByteArray ready = readLine();
        // The whole greeting line is kept and printed later as the reference's version.
        m_version = QString::fromUtf8(ready).trimmed();
        return ready.startsWith("ready");
    }
    ~Reference() {
        if (m_process.state() != QProcess::NotRunning) {
            // Closing its input tells the process that no more commands come, so it can end by
            // itself within the 10 s.
            m_process.closeWriteChannel();
            m_process.waitForFinished(10000);
        }
    }
    QString version() const { return m_version; }

    // n calls; the nanoseconds of each go to times. The rows, -1 on failure.
    int run(const QStringList &q, int n, QList<double> &times) {
        QStringList words = q;
        words.insert(1, QString::number(n));
        m_process.write(words.join(u' ').toUtf8() + '\n');
        const QString line = QString::fromUtf8(readLine()).trimmed();
        // An answer such as "52000 51000|31" means two calls of 52 and 51 µs and 31 rows. A
        // timeout gives an empty line without a bar, and so -1.
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            return -1;
        // Nanoseconds become microseconds. They are appended, so one list gathers the samples of
        // all rounds.
        for (const QString &t : line.left(bar).split(u' ', Qt::SkipEmptyParts))
            times << t.toDouble() / 1e3;
        return line.mid(bar + 1).trimmed().toInt();
    }

private:
    QByteArray readLine() {
        // One wake-up may bring only part of a line, hence the loop. Each wait lasts up to 120 s;
        // a timeout or the end of the process gives an empty array.
        while (!m_process.canReadLine())
            if (!m_process.waitForReadyRead(120000))
                return {};
        return m_process.readLine();
    }

    QProcess m_process;
    QString m_version;
};

// Of 11 values, 0.5 picks index 5, the middle one. With 100 samples or fewer, 0.99 picks the
// largest, so the p99 column is then simply the maximum. An empty list gives 0.
double percentile(QList<double> v, double p) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size()))));
}

// The label is a borrowed pointer and must outlive the query. The words are the query's name
// followed by its arguments, as runQuery and the reference both take them.
struct Query {
    const char *label;
    QStringList words;
};

// Medians in microseconds per call.
struct Result {
    double ours = 0;
    double plain = 0;
};

// Ours and the reference take turns, calls microseconds each.
Result compare(MetroDBHelper &db, Reference &reference, const Query &q) {
    QList<double> ours;
    QList<double> plain;
    // Warm both, and size the rounds to the query's cost.
    const int rows = runQuery(db, q.words);
    // Takes the time of the reference's first, cold call and is then dropped; only the row count
    // of that call is used.
    QList<double> warm;
    const int plainRows = reference.run(q.words, 1, warm);
    QElapsedTimer timer;
    timer.start();
    runQuery(db, q.words);
    // Measured on our second call, when the first has already warmed the caches. The floor of 0.01
    // ms keeps the divisions below within int range.
    const double oneMs = std::max(0.01, double(timer.nsecsElapsed()) / 1e6);
    // Aims at about 5 ms per side and round: a 2 ms query runs twice, a 0.2 ms one is capped at
    // 10, and an 8 ms one still runs once.
    const int perRound = std::clamp(int(5.0 / oneMs), 1, 10);
    // Aims at about 1.5 s for both sides together, hence the factor 2. A 50 ms query gets 1500 /
    // 100 = 15 rounds; 200 ms would give 3 and is raised to 11.
    const int rounds = std::clamp(int(1500.0 / (oneMs * perRound * 2)), 11, 31);
    for (int r = 0; r < rounds; ++r) {
        auto runOurs = [&] {
            for (int i = 0; i < perRound; ++i) {
                timer.start();
                runQuery(db, q.words);
                ours << double(timer.nsecsElapsed()) / 1e3;
            }
        };
        if (r % 2 == 0)
            runOurs();
        reference.run(q.words, perRound, plain);
        if (r % 2 == 1)
            runOurs();
    }
    Result result{percentile(ours, 0.5), percentile(plain, 0.5)};
    // "!=" marks a query for which the two sides read different numbers of rows, so their times do
    // not stand for the same work. If the reference gave no times, its median is 0 and the ratio
    // prints as inf.
    out("%-46s %6d %s %4lld  %10.1f %10.1f  %6.2f  %10.1f\n", q.label, rows,
        rows == plainRows ? "  " : "!=", (long long)ours.size(), result.ours, result.plain,
        result.ours / result.plain, percentile(ours, 0.99));
    return result;
}

// A decrypted copy of the encrypted file, page for page the same layout.
bool decrypt(const QString &encrypted, const QString &plain) {
    BSDatabase db(encrypted);
    if (!db.openConnection(QvSettings::applicationSecret()))
        return false;
    // The path ends up inside an SQL string literal, so each single quote is doubled: a'b becomes
    // a''b.
    QString quoted = plain;
    quoted.replace(u'\'', QStringLiteral("''"));
    // The page size has to be set before the export, because SQLite fixes it when the first page
    // of the new database is written. Detaching at the end closes the finished copy.
    return db.execute(QStringLiteral("ATTACH DATABASE '%1' AS plaintext KEY ''").arg(quoted)) &&
           db.execute(QStringLiteral("PRAGMA plaintext.page_size = 1024")) &&
           db.execute(QStringLiteral("SELECT sqlcipher_export('plaintext')")) &&
           db.execute(QStringLiteral("DETACH DATABASE plaintext"));
}

// The longest line of a city and the position of its first station whose
// name is given (for the nearby query).
struct CityFacts {
    // The fields keep their zeros when no line has stations, or when the named station is not
    // found.
    int longestLine = 0;
    qsizetype longestCount = 0;
    int lines = 0;
    float lat = 0;
    float lng = 0;
};

// Asks for the stations of every line once. The comparison is strict, so of two equally long lines
// the earlier one stays.
CityFacts facts(MetroDBHelper &db, int cityId, const QString &station) {
    CityFacts f;
    const QList<MetroLine> lines = db.queryLineWithCity(cityId).value_or(QList<MetroLine>());
    f.lines = int(lines.size());
    for (const MetroLine &line : lines) {
        const qsizetype n = db.queryStationWithLine(line.lineId())->size();
        if (n > f.longestCount) {
            f.longestCount = n;
            f.longestLine = line.lineId();
        }
    }
    // In the synthetic city the name also matches the numbered copies; the first row returned
    // decides the position.
    const auto found = db.queryStationWithLikeName(station, cityId);
    if (found && !found->isEmpty()) {
        f.lat = found->first().lat();
        f.lng = found->first().lng();
    }
    return f;
}

// The order of the entries is fixed: timings() picks the lines query by its index, 3. Positions
// are written with six decimals, and runQuery reads them back as floats.
QList<Query> queriesOf(int cityId, const CityFacts &f, const char *prefix) {
    auto label = [&](const char *what) {
        // Keeps the label texts alive for the rest of the process, since Query holds only
        // pointers. When the list grows, the array objects move but their character data stay
        // where they are.
        static QList<QByteArray> kept;
        kept << QByteArray(prefix) + what;
        return kept.last().constData();
    };
    const QString city = QString::number(cityId);
    return {
        {label("stations of the longest line + transfers"),
         {"stations", QString::number(f.longestLine)}},
        {label("search \"西\" + transfers"), {"search", QStringLiteral("西"), city}},
        {label("nearby 2500 m around 西单 + transfers"),
         {"nearby", QString::number(double(f.lat), 'f', 6), QString::number(double(f.lng), 'f', 6),
          "2500", city}},
        {label("lines of the city"), {"lines", city}},
        {label("the city"), {"city", city}},
        {label("line ids and versions"), {"versions", city}},
        {label("all cities"), {"cities"}},
        {label("the map layer's one statement"), {"layer", city}},
    };
}

// Wall time: ours beside the reference.
int timings(const QString &file, const QString &plainFile, const QString &referenceProgram) {
    // Ours reads the encrypted file through the app's own helper while the reference reads the
    // plain copy. Both hold the same cities, so every query can be put to either side unchanged.
    MetroDBHelper db(file);
    if (!db.openConnection(QvSettings::applicationSecret()))
        return 1;
    Reference reference;
    if (!reference.start(referenceProgram, plainFile)) {
        out("cannot start the reference %s\n", qPrintable(referenceProgram));
        return 1;
    }
    const CityFacts beijing = facts(db, 1, QStringLiteral("西单"));
    const CityFacts big = facts(db, bench::kSyntheticCityId, QStringLiteral("西单"));
    out("reference: %s\n", qPrintable(reference.version()));
    out("Beijing: %d lines, longest %lld stations; synthetic city: %d lines\n", beijing.lines,
        (long long)beijing.longestCount, big.lines);
    out("%-46s %6s %2s %4s  %10s %10s  %6s  %10s\n", "query (µs per call, medians)", "rows", "",
        "runs", "ours", "plain", "ratio", "ours p99");

    QList<Result> results;
    for (const Query &q : queriesOf(1, beijing, ""))
        results << compare(db, reference, q);
    QList<Result> bigResults;
    for (const Query &q : queriesOf(bench::kSyntheticCityId, big, "10x: "))
        bigResults << compare(db, reference, q);
    // Index 3 is "lines of the city" in queriesOf(); moving that entry would compare another query
    // here.
    const Result &lines = results.at(3);
    const Result &bigLines = bigResults.at(3);
    // Growth is big city over real city for each side: 50 µs rising to 400 µs prints 8.00x.
    out("lines of a city, 10x the lines: ours grows %.2fx, plain %.2fx\n",
        bigLines.ours / lines.ours, bigLines.plain / lines.plain);
    return 0;
}

// Instructions per call under callgrind, ours against the reference.
int instructions(const QString &file, const QString &plainFile, const QString &referenceProgram,
                 const QString &self) {
    MetroDBHelper db(file);
    if (!db.openConnection(QvSettings::applicationSecret()))
        return 1;
    const CityFacts beijing = facts(db, 1, QStringLiteral("西单"));
    const CityFacts big = facts(db, bench::kSyntheticCityId, QStringLiteral("西单"));
    QTemporaryDir dir;
    // Runs one command under callgrind and returns the instructions of a single call, or -1 when
    // the run fails or no total is found.
    auto count = [&](const QStringList &command, const QString &function, int calls) -> double {
        const QString outFile = dir.filePath(QStringLiteral("callgrind.out"));
        // Without this, a run that wrote nothing could be read as the result of the query before
        // it.
        QFile::remove(outFile);
        QProcess valgrind;
        valgrind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With --toggle-collect, counting is on only inside the named function, so process start,
        // opening the database and the warming call stay out of the total.
        valgrind.start(QStringLiteral("valgrind"),
                       QStringList{QStringLiteral("--tool=callgrind"), QStringLiteral("-q"),
                                   QStringLiteral("--callgrind-out-file=") + outFile,
                                   QStringLiteral("--toggle-collect=") + function} +
                           command);
        // Waits without a limit, as a program runs many times slower under valgrind.
        if (!valgrind.waitForFinished(-1) || valgrind.exitCode() != 0)
            return -1;
        QFile f(outFile);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        // Takes the first line that starts with either word: "summary: 500000" after 5 calls gives
        // 100000 per call.
        static const QRegularExpression total(QStringLiteral("^(?:totals|summary): (\\d+)"),
                                              QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = total.match(QString::fromUtf8(f.readAll()));
        return m.hasMatch() ? m.captured(1).toDouble() / calls : -1;
    };
    out("%-46s %14s %14s  %6s\n", "query (instructions per call)", "ours", "plain", "ratio");
    for (const Query &q :
         queriesOf(1, beijing, "") + queriesOf(bench::kSyntheticCityId, big, "10x: ")) {
        // The three queries that also read transfer lines for each station get 5 calls, the others
        // 50; count() divides by the same number.
        const int calls = q.words.first() == QLatin1String("search") ||
                                  q.words.first() == QLatin1String("stations") ||
                                  q.words.first() == QLatin1String("nearby")
                              ? 5
                              : 50;
        // Starts this program again in its --calls mode. The pattern fits because oursCalls stands
        // outside the unnamed namespace, so its name begins with the plain word.
        const double ours = count(
            QStringList{self, QStringLiteral("--calls"), QString::number(calls), file} + q.words,
            QStringLiteral("oursCalls*"), calls);
        // The reference takes its arguments in another order, the file first, and its calls are
        // counted inside a function of its own.
        const double plain = count(QStringList{referenceProgram, plainFile,
                                               QStringLiteral("--repeat"), QString::number(calls)} +
                                       q.words,
                                   QStringLiteral("repeatCalls*"), calls);
        out("%-46s %14.0f %14.0f  %6.2f\n", q.label, ours, plain, ours / plain);
    }
    return 0;
}

// A whole city as the data service hands it over.
struct CityData {
    // The relations name their lines and stations by id, so the four parts belong together and are
    // written together.
    MetroCity city;
    QList<MetroLine> lines;
    QList<MetroStation> stations;
    QList<MetroLineStationRelation> relations;
};

CityData readCity(MetroDBHelper &db, int cityId) {
    CityData data;
    data.city = db.queryCityData(cityId).value_or(MetroCity());
    // A station on two lines comes back once for each: it is stored once but gets two relations.
    QSet<int> seen;
    int seq = 0;
    for (const MetroLine &read : db.queryLineWithCity(cityId).value_or(QList<MetroLine>())) {
        MetroLine line = read;
        const QColor c = read.lineColor();
        // The setter takes text, so the colour is written as its three parts; pure red becomes
        // "255,0,0".
        line.setLineColorString(
            QStringLiteral("%1,%2,%3").arg(c.red()).arg(c.green()).arg(c.blue()));
        // Lines are numbered from 1 in the order they were read.
        line.setSeq(++seq);
        line.setLineVersion(1);
        data.lines.append(line);
        // Starts again for every line, so each line's stations are numbered 1, 2, 3 and on.
        int pos = 0;
        for (const MetroStation &s :
             db.queryStationWithLine(line.lineId()).value_or(QList<MetroStation>())) {
            MetroLineStationRelation r;
            r.setLineId(line.lineId());
            r.setStationId(s.sid());
            r.setSeq(++pos);
            r.setFirstTime(s.firstTime());
            r.setLastTime(s.lastTime());
            r.setTurnFirstTime(s.turnFirstTime());
            r.setTurnLastTime(s.turnLastTime());
            data.relations.append(r);
            if (!seen.contains(s.sid())) {
                seen.insert(s.sid());
                data.stations.append(s);
            }
        }
    }
    return data;
}

bool writeCity(MetroDBHelper &db, const CityData &data) {
    // Each call stands to the left of its && ok, so a failure does not skip the later writes and
    // every run does the same amount of work.
    bool ok = db.addCityData(data.city);
    ok = db.addLineData(data.lines) && ok;
    ok = db.addStationData(data.stations) && ok;
    return db.addLineStationRelationData(data.relations) && ok;
}

void clearTables(MetroDBHelper &db) {
    db.beginTransaction();
    // The relations go first, before the stations and lines they point to, and the city last.
    for (const char *table : {"metro_line_station", "metro_station", "metro_line", "metro_city"})
        db.execute(QStringLiteral("delete from %1").arg(QLatin1String(table)));
    db.commitTransaction();
}

double medianMs(int runs, const std::function<void()> &body, const std::function<void()> &before) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        // Runs before the timer starts, so the clearing of the tables is not part of the figure.
        before();
        QElapsedTimer timer;
        timer.start();
        body();
        times << double(timer.nsecsElapsed()) / 1e6;
    }
    return percentile(times, 0.5);
}

// Reads the city from the shipped file and writes it into a scratch copy, so the source stays
// unchanged. Returns 1 if any write in any run failed.
int writes(const QString &shipped, const QString &scratchPath, int writeRuns) {
    MetroDBHelper source(shipped);
    source.openConnection(QvSettings::applicationSecret());
    const CityData beijing = readCity(source, 1);
    out("writing Beijing: 1 city, %lld lines, %lld stations, %lld relations\n",
        (long long)beijing.lines.size(), (long long)beijing.stations.size(),
        (long long)beijing.relations.size());
    // Starting from a copy gives the scratch file its tables; the rows that came along are cleared
    // before the first timed run.
    QFile::copy(shipped, scratchPath);
    MetroDBHelper scratch(scratchPath);
    scratch.openConnection(QvSettings::applicationSecret());
    bool ok = true;
    // Here writeCity runs without a surrounding transaction. The lambda gathers failures of all
    // runs in ok.
    const double separate = medianMs(
        writeRuns, [&] { ok = writeCity(scratch, beijing) && ok; }, [&] { clearTables(scratch); });
    out("%-46s %5d runs  median %9.3f ms\n", "whole city, separate commits", writeRuns, separate);
    const double together = medianMs(
        30,
        [&] {
            // Wraps all four writes, so the whole city costs one commit. The commit is inside the
            // time, since that is where the data reach the file.
            scratch.beginTransaction();
            ok = writeCity(scratch, beijing) && ok;
            ok = scratch.commitTransaction() && ok;
        },
        [&] { clearTables(scratch); });
    out("%-46s %5d runs  median %9.3f ms\n", "whole city, one transaction", 30, together);
    // 300 ms against 10 ms prints 30x.
    out("transaction speed-up: %.0fx%s\n", separate / together, ok ? "" : " (writes failed!)");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.file.info=false"));
    const QStringList args = app.arguments();

    // Handled before any state is set up: the child needs only the file it is given. Five
    // arguments are the least that include a query name.
    if (args.value(1) == QLatin1String("--calls") && args.size() > 4) {
        MetroDBHelper db(args.at(3));
        if (!db.openConnection(QvSettings::applicationSecret()))
            return 1;
        const QStringList q = args.mid(4);
        runQuery(db, q); // warm, outside the count
        // A negative row count becomes exit code 1, which the parent's count() takes as a failed
        // run.
        return oursCalls(db, q, args.at(2).toInt()) < 0 ? 1 : 0;
    }

    AppState state;
    if (!BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false)) {
        out("no shipped metro_db beside %s (build the data first)\n",
            qPrintable(QCoreApplication::applicationDirPath()));
        return 1;
    }
    const QString shipped = BSFileManager::pathForStore(QStringLiteral("metro_db"));
    // The shipped cities and the synthetic one, encrypted, and its plain copy.
    const QString file = state.filePath(QStringLiteral("bench_db"));
    const QString plainFile = state.filePath(QStringLiteral("bench_db.plain"));
    // The synthetic city goes into a copy, so that writes() later reads a shipped file without it.
    QFile::copy(shipped, file);
    {
        // The block closes this connection before decrypt() opens the same file.
        MetroDBHelper db(file);
        if (!db.openConnection(QvSettings::applicationSecret()) ||
            !bench::addSyntheticCity(db, 1, 10)) {
            out("cannot write the synthetic city\n");
            return 1;
        }
    }
    // Comes after the synthetic city is written, so the plain copy holds it too and the reference
    // can answer the 10x queries.
    if (!decrypt(file, plainFile)) {
        out("cannot decrypt a copy for the reference\n");
        return 1;
    }
    const QString reference = QCoreApplication::applicationDirPath() + "/sqlite_reference";
    if (!QFile::exists(reference)) {
        out("no %s: install libsqlite3-dev (scripts/setup --bench) and rebuild\n",
            qPrintable(reference));
        return 1;
    }
    if (args.contains(QStringLiteral("--instructions")))
        return instructions(file, plainFile, reference, QCoreApplication::applicationFilePath());
    // The write timings run only when the query timings returned 0. The last argument, 5, sets the
    // runs with separate commits; the single transaction has its own fixed 30.
    if (const int rc = timings(file, plainFile, reference))
        return rc;
    return writes(shipped, state.filePath(QStringLiteral("scratch_db")), 5);
}
