// Peak memory while a server pours 100 MB into one answer, above the idle
// memory of the same process: for a metro data download (the update and
// the install use the same connection), an image download and a small JSON
// request (login, registration, catalogue), each with the length announced
// and chunked without one. The reference, measured in the same run and
// interleaved, is the same answer read by a plain QNetworkAccessManager
// request that keeps what arrives, as the app did before its answers had a
// size limit.
//
//   scripts/bench bench_answer_memory      (or build/bin/bench_answer_memory [runs])
//
// Each case runs in a fresh child process (this program with --case), so
// one case's heap never shows in the next; the child reads its idle RSS
// after one small request of the same kind, then resets the peak
// (/proc/self/clear_refs) and reads VmHWM after the 100 MB answer.

#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSImageDownloader.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "platform/core/Bundle.h"
#include "support/FakeServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kHuge = qint64(100) << 20;

qint64 statusKb(const char *field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

struct Finish : BSHttpURLConnectionDelegate {
    int status = -1;
    qint64 bytes = 0;
    void connectionDidFinishReceiveData(int s, const QByteArray &data, const QString &) override {
        status = s;
        bytes = data.size();
    }
};

struct Delivery : BSImageDownloaderDelegate {
    int calls = 0;
    void imageDidLoadWithIndex(const QImage &, int) override { ++calls; }
};

// One request of the flow; what came of it, in words.
QString runFlow(const QString &flow, const QString &url) {
    if (flow == QLatin1String("metro data")) {
        Finish finish;
        BSHttpURLConnection connection(&finish);
        connection.startPostRequest(url, QStringLiteral("civ=1,1"));
        if (!QTest::qWaitFor([&] { return finish.status >= 0; }, 120000))
            return QStringLiteral("no end within 120 s");
        return QStringLiteral("status %1, %2 bytes").arg(finish.status).arg(finish.bytes);
    }
    if (flow == QLatin1String("image")) {
        Delivery delivery;
        BSImageDownloader downloader;
        downloader.setDelegate(&delivery);
        downloader.setImageURLString(url);
        downloader.startDownload();
        if (!QTest::qWaitFor([&] { return delivery.calls > 0; }, 120000))
            return QStringLiteral("no delivery within 120 s");
        return QStringLiteral("delivered");
    }
    if (flow == QLatin1String("small json")) {
        const QVariant answer = BSHttpURLConnection::requestData(url, QStringLiteral("a=1"), 2);
        return answer.isValid() ? QStringLiteral("answer") : QStringLiteral("null");
    }
    // The reference: a plain request that keeps every byte.
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
    QByteArray body;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { body += reply->readAll(); });
    const bool ended = QTest::qWaitFor([&] { return reply->isFinished(); }, 120000);
    body += reply->readAll();
    const QString result = ended ? QStringLiteral("%1 bytes kept").arg(body.size())
                                 : QStringLiteral("no end within 120 s");
    delete reply;
    return result;
}

int childCase(const QString &flow, const QString &smallUrl, const QString &hugeUrl) {
    runFlow(flow, smallUrl); // loads what the flow needs once
    QTest::qWait(200);
    const qint64 idle = statusKb("VmRSS:");
    if (!resetPeak())
        std::fprintf(stderr, "cannot reset the peak\n");
    QElapsedTimer clock;
    clock.start();
    const QString outcome = runFlow(flow, hugeUrl);
    const qint64 ms = clock.elapsed();
    const qint64 peak = statusKb("VmHWM:");
    const QJsonObject result{{QStringLiteral("idleKb"), idle},
                             {QStringLiteral("peakKb"), peak},
                             {QStringLiteral("ms"), ms},
                             {QStringLiteral("outcome"), outcome}};
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir documents;
    platform::setDocumentsDirectory(documents.path());
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args.at(1) == QLatin1String("--case"))
        return childCase(args.at(2), args.at(3), args.at(4));

    const int runs = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;
    // The fault server sits beside this program in the build's bin/.
    if (qEnvironmentVariableIsEmpty("QV_BUILD_DIR"))
        qputenv("QV_BUILD_DIR",
                QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/.."))
                    .canonicalFilePath()
                    .toLocal8Bit());
    FakeServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "fake server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    server.answer(QStringLiteral("/small"), FakeServer::plain(R"({"Status":200,"Uid":1})"));
    server.answer(QStringLiteral("/announced"), FakeServer::padding(kHuge, true));
    server.answer(QStringLiteral("/chunked"), FakeServer::padding(kHuge, false));

    const QStringList flows{QStringLiteral("metro data"), QStringLiteral("image"),
                            QStringLiteral("small json"), QStringLiteral("reference")};
    const QStringList forms{QStringLiteral("announced"), QStringLiteral("chunked")};
    QMap<QString, QList<double>> extraMb, seconds;
    QMap<QString, QString> outcomes, idleMb;
    for (int run = 0; run < runs; ++run) {
        for (const QString &form : forms) {
            for (const QString &flow : flows) {
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--case"), flow, server.url(QStringLiteral("/small")),
                             server.url(QLatin1Char('/') + form)});
                child.waitForFinished(300000);
                const QJsonObject r =
                    QJsonDocument::fromJson(child.readAllStandardOutput()).object();
                const QString key = flow + QStringLiteral(", ") + form;
                const double idle = r.value(QLatin1String("idleKb")).toDouble() / 1024.0;
                extraMb[key] << r.value(QLatin1String("peakKb")).toDouble() / 1024.0 - idle;
                seconds[key] << r.value(QLatin1String("ms")).toDouble() / 1000.0;
                outcomes[key] = r.value(QLatin1String("outcome")).toString();
                idleMb[key] = QString::number(idle, 'f', 1);
            }
        }
    }
    std::printf("100 MB answer, %d run(s) per case, medians; peak RSS above idle RSS\n", runs);
    std::printf("%-24s %10s %12s %8s  %s\n", "case", "idle MB", "peak-idle MB", "s", "outcome");
    for (const QString &form : forms)
        for (const QString &flow : flows) {
            const QString key = flow + QStringLiteral(", ") + form;
            std::printf("%-24s %10s %12.1f %8.2f  %s\n", qPrintable(key), qPrintable(idleMb[key]),
                        median(extraMb[key]), median(seconds[key]), qPrintable(outcomes[key]));
        }
    return 0;
}
