// The catalogue as the city screen asks for it ("更多": the client holds the
// shipped 北京 and 广州), from the real server serving every city of the data,
// against the same server serving the first four cities (the reference),
// requests interleaved one by one. Also the server's start (it imports the
// catalogue) and the largest city data answers.
//
//   bench_catalogue [requests]
//
// Needs the built server and the generated catalogues.

#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

// `ms` spans from just before the request is posted until the reply has finished.
struct Answer {
    double ms = 0;
    QByteArray body;
};

// One POST over a kept-alive connection, as the app's synchronous request
// does; compression off, so the size is what travels without it.
Answer post(QNetworkAccessManager &manager, const QString &url, const QByteArray &body) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept-Encoding", "identity");
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = manager.post(request, body);
    // The reply finishes through the event loop, which runs only from exec() on, so connecting
    // after the post misses nothing.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Values in a braced list are evaluated left to right, so the time is taken before the body is
    // read.
    Answer a{timer.nsecsElapsed() / 1e6, reply->readAll()};
    reply->deleteLater();
    return a;
}

// Sorts its own copy. For 200 times it returns index 100, the upper of the two middle values; an
// empty list gives 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

// The city ids are appended by hand because a parameter map holds one value per key, while here
// cityId repeats: {1, 2} adds "&cityId=1&cityId=2".
QString catalogueBody(const QList<int> &held) {
    QString body = BSHttpURLConnection::stringParameter(apikeyParameter());
    for (int id : held)
        body += QStringLiteral("&cityId=%1").arg(id);
    return body;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString buildDir = QDir(QCoreApplication::applicationDirPath()).filePath("..");
    // Set before the TestServer functions are called; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QV_BUILD_DIR"))
        qputenv("QV_BUILD_DIR", QDir(buildDir).absolutePath().toUtf8());
    const int requests = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 200;

    // Each side owns its server, which keeps running until main ends. The unique_ptr makes the
    // struct uncopyable, so the loops go over references.
    struct Side {
        QString name;
        QString catalogue;
        std::unique_ptr<TestServer> server;
        double startMs = 0;
        QList<double> times;
        qsizetype bytes = 0;
        int offered = 0;
    };
    Side sides[2] = {
        {QStringLiteral("every city"), TestServer::generatedCatalogueFile(), {}, 0, {}, 0, 0},
        {QStringLiteral("first four (reference)"),
         TestServer::generatedSubsetCatalogueFile(),
         {},
         0,
         {},
         0,
         0}};
    for (Side &side : sides) {
        TestServer::Options options;
        options.catalogueFile = side.catalogue;
        QElapsedTimer timer;
        // The start time covers the constructor alone; whether the server really runs is checked
        // after the clock is read.
        timer.start();
        side.server = std::make_unique<TestServer>(options);
        side.startMs = timer.nsecsElapsed() / 1e6;
        if (!side.server->isRunning()) {
            out << "server did not start: " << side.server->errorString() << "\n";
            return 1;
        }
    }

    // One manager serves both sides, so its connections are reused between requests. It is
    // declared after `sides` and therefore destroyed before the servers are.
    QNetworkAccessManager manager;
    const QByteArray body = catalogueBody({1, 2}).toUtf8();
    // Five extra rounds come first and are dropped below: 200 requests mean 205 rounds, of which
    // rounds 0 to 4 aren't recorded.
    for (int i = 0; i < requests + 5; ++i)
        for (Side &side : sides) {
            const Answer a =
                post(manager,
                     side.server->baseUrl() + QStringLiteral("/api/metro/metroCityList.jsp"), body);
            if (i < 5)
                continue; // warm-up
            side.times << a.ms;
            // Size and city count are overwritten by each answer, so the last one is reported.
            // Parsing happens outside the timed span.
            side.bytes = a.body.size();
            side.offered = int(QJsonDocument::fromJson(a.body)
                                   .object()
                                   .value(QStringLiteral("MetroCityList"))
                                   .toArray()
                                   .size());
        }
    out << "catalogue answer (client holds 北京, 广州), " << requests << " requests each, "
        << "interleaved:\n";
    for (const Side &side : sides)
        out << "  " << side.name << ": " << side.offered << " cities offered, " << side.bytes
            << " bytes, median " << QString::number(median(side.times), 'f', 3)
            << " ms; server start " << QString::number(side.startMs, 'f', 0) << " ms\n";
    // Side 0 is the full catalogue and side 1 the reference, so a ratio above 1 means the full one
    // is slower.
    out << "  ratio every/first four: "
        << QString::number(median(sides[0].times) / median(sides[1].times), 'f', 2) << "\n";

    // City data answers: the three largest by size.
    QList<std::pair<qsizetype, QString>> sizes;
    // This asks for one city after another, so each answer's size can be matched to its name. The
    // times of these requests aren't used.
    for (const QJsonValue &c : sides[0].server->catalogue().value("Cities").toArray()) {
        QVariantMap parameters = apikeyParameter();
        parameters.insert(QStringLiteral("cityId"), c["CityId"].toInt());
        const Answer a = post(
            manager, sides[0].server->baseUrl() + QStringLiteral("/api/metro/metroCityAdd.jsp"),
            BSHttpURLConnection::stringParameter(parameters).toUtf8());
        // The size comes first in the pair because pairs compare by their first member; the name
        // only decides between equal sizes.
        sizes.append({a.body.size(), c["CityName"].toString()});
    }
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    qsizetype total = 0;
    for (const auto &[size, name] : sizes)
        total += size;
    out << "city data answers: " << sizes.size() << " cities, " << total
        << " bytes in all; largest:";
    // The bound also covers a catalogue with fewer than three cities.
    for (int i = 0; i < std::min<int>(3, int(sizes.size())); ++i)
        out << " " << sizes[i].second << " " << sizes[i].first;
    out << "\n";
    return 0;
}
