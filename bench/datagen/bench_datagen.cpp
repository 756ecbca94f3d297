// The data generator over every city of data/ against the same generator over
// the first four cities (the reference), runs interleaved: wall time with and
// without the images, and the sizes of what it writes.
//
//   bench_datagen [runs]

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include <sys/resource.h>

namespace {

// CPU seconds (user + system) of the children reaped so far.
double childCpuSeconds() {
    rusage u{};
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, and it
    // accumulates. Callers therefore take the difference of two readings, the second after the
    // process has finished.
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

// The list is taken by value, so the caller's order survives the sort. With an even count the
// upper middle value is returned: four values give index 2. An empty list gives 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// `filter` is matched anywhere in the file's path, so "/metro/map/" picks that folder at whatever
// depth it lies. An empty filter counts every file.
qint64 bytesUnder(const QString &dir, const QString &filter = QString()) {
    qint64 total = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (filter.isEmpty() || it.filePath().contains(filter))
            total += it.fileInfo().size();
    }
    return total;
}

// A data folder holding only the first `count` cities of data/.
bool writeFirstCities(const QString &from, const QString &to, int count) {
    QFile in(from + QStringLiteral("/cities.json"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QJsonObject manifest = QJsonDocument::fromJson(in.readAll()).object();
    const QJsonArray cities = manifest.value(QStringLiteral("Cities")).toArray();
    QJsonArray first;
    for (int i = 0; i < count && i < cities.size(); ++i) {
        first.append(cities[i]);
        // The copy neither creates folders nor overwrites files, so `to` must already exist and
        // not yet hold the file.
        const QString file = cities[i][QStringLiteral("file")].toString();
        if (!QFile::copy(from + QLatin1Char('/') + file, to + QLatin1Char('/') + file))
            return false;
    }
    // Only the city list is replaced; the manifest's other keys are kept as they were read.
    manifest.insert(QStringLiteral("Cities"), first);
    // These two are copied whole, so they still cover cities that the shortened manifest leaves
    // out.
    for (const char *file : {"ids.json", "versions.json"})
        if (!QFile::copy(from + QLatin1Char('/') + QLatin1String(file),
                         to + QLatin1Char('/') + QLatin1String(file)))
            return false;
    QFile out(to + QStringLiteral("/cities.json"));
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(manifest).toJson()) > 0;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // Text that isn't a number converts to 0 and is raised to 1, so at least one run takes place
    // and the medians have a value.
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const QString generator =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quorvane-datagen"));
    const QString data = QStringLiteral(QV_SOURCE_DIR "/data");
    // The reference data and the outputs all live in here and are deleted when main returns.
    QTemporaryDir tmp;
    const QString four = tmp.filePath(QStringLiteral("four"));
    QDir().mkpath(four);
    if (!writeFirstCities(data, four, 4)) {
        out << "cannot prepare the reference data\n";
        return 1;
    }

    struct Case {
        QString name;
        QString data;
        bool images;
        QList<double> ms;
        QList<double> cpu;
        QString outDir;
    };
    // Later code relies on this order: cases 0 and 1 are the pair with images, 2 and 3 the pair
    // without, each with its reference second.
    QList<Case> cases{
        {QStringLiteral("every city, images"), data, true, {}, {}, {}},
        {QStringLiteral("first four, images (reference)"), four, true, {}, {}, {}},
        {QStringLiteral("every city, no images"), data, false, {}, {}, {}},
        {QStringLiteral("first four, no images (reference)"), four, false, {}, {}, {}}};
    // Every run goes through all four cases, so a slow spell of the machine is spread over them
    // instead of falling on one.
    for (int run = 0; run < runs; ++run)
        for (int c = 0; c < cases.size(); ++c) {
            Case &k = cases[c];
            k.outDir = tmp.filePath(QStringLiteral("out%1").arg(c));
            // Each run starts without old output, so the sizes printed at the end come from the
            // last run alone. The removal happens before the clock starts.
            QDir(k.outDir).removeRecursively();
            QStringList args{"--data", k.data, "--out", k.outDir};
            if (!k.images)
                args << "--no-images";
            QProcess p;
            const double cpuBefore = childCpuSeconds();
            QElapsedTimer timer;
            timer.start();
            p.start(generator, args);
            // The limit is ten minutes. Waiting also reaps the child, without which its CPU time
            // would be missing from the reading below. One failed run ends the whole benchmark.
            if (!p.waitForFinished(600000) || p.exitCode() != 0) {
                out << k.name << ": the generator failed: " << p.readAllStandardError() << "\n";
                return 1;
            }
            // Wall time is kept in milliseconds and includes starting the process, while CPU time
            // is in seconds. That is why only the wall median is divided by 1000 below.
            k.ms << timer.nsecsElapsed() / 1e6;
            k.cpu << childCpuSeconds() - cpuBefore;
        }
    out << "generator, " << runs << " runs each, interleaved (medians of wall and CPU time):\n";
    for (const Case &k : cases)
        out << "  " << k.name << ": wall " << QString::number(median(k.ms) / 1000, 'f', 2)
            << " s, cpu " << QString::number(median(k.cpu), 'f', 2) << " s\n";
    // CPU time is used for the ratio. A value of 5.00 would mean that all cities cost five times
    // the work of the first four.
    out << "  ratio every/first four (cpu): images "
        << QString::number(median(cases[0].cpu) / median(cases[1].cpu), 'f', 2) << ", no images "
        << QString::number(median(cases[2].cpu) / median(cases[3].cpu), 'f', 2) << "\n";
    // Only the cases with images are listed, since the others were run with --no-images. Their
    // output folders still hold the last run.
    for (int c : {0, 1})
        out << "  " << cases[c].name << ": catalogue "
            << QFileInfo(cases[c].outDir + QStringLiteral("/server/catalogue.json")).size()
            << " bytes, maps " << bytesUnder(cases[c].outDir, QStringLiteral("/metro/map/"))
            << " bytes, logos " << bytesUnder(cases[c].outDir, QStringLiteral("/metro/logo/"))
            << " bytes, metro_db "
            << QFileInfo(cases[c].outDir + QStringLiteral("/metro_db")).size() << " bytes\n";
    return 0;
}
