// The server's metro answers as golden JSON: the catalogue a client is
// offered, a city's data, and the line update answers (lines new, changed
// and gone; up to date), for a small catalogue built here.

#include "server/CatalogueBuilder.h"
#include "server/ServerClient.h"
#include "support/Golden.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Two cities: 甲城 with three lines (one changed to version 2, one new since
// the client's copy), 乙城 with one.
QJsonObject catalogue() {
    return catalogueOf(
        {catCity(1, "甲城", 2,
                 {catLine(101, "1号线", 1, 1, 1001, 3), catLine(102, "2号线", 2, 2, 1101, 4),
                  catLine(103, "3号线", 3, 1, 1201, 2)}),
         catCity(2, "乙城", 1, {catLine(201, "1号线", 1, 1, 2001, 2)})});
}

} // namespace

class TestGoldenServer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestServer> m_server;

    QByteArray answer(const QString &path, const Params &extra) {
        const HttpAnswer a = post(*m_server, path, signedParams() + extra);
        if (a.httpStatus != 200)
            return "HTTP " + QByteArray::number(a.httpStatus) + '\n' + a.body;
        return Golden::json(QJsonDocument(a.json));
    }

private slots:
    void initTestCase() {
        const QString file = m_dir.filePath(QStringLiteral("catalogue.json"));
        QVERIFY(writeCatalogue(file, catalogue()));
        TestServer::Options options;
        options.catalogueFile = file;
        m_server = std::make_unique<TestServer>(options);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    }

    void answers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Params>("params");
        QTest::addColumn<QString>("golden");
        QTest::newRow("catalogue, 甲城 held")
            << "/api/metro/metroCityList.jsp" << Params{{"cityId", "1"}}
            << "server/city_list_holding_1.json";
        QTest::newRow("city data of 乙城") << "/api/metro/metroCityAdd.jsp"
                                           << Params{{"cityId", "2"}} << "server/city_data_2.json";
        QTest::newRow("update: changed, new and gone lines")
            << "/api/metro/metroUpdate.jsp"
            << Params{{"civ", "1,1"}, {"liv", "101,1"}, {"liv", "102,1"}, {"liv", "199,1"}}
            << "server/update_changed_new_gone.json";
        QTest::newRow("update: up to date")
            << "/api/metro/metroUpdate.jsp"
            << Params{{"civ", "1,2"}, {"liv", "101,1"}, {"liv", "102,2"}, {"liv", "103,1"}}
            << "server/update_up_to_date.json";
        QTest::newRow("update: unknown city")
            << "/api/metro/metroUpdate.jsp" << Params{{"civ", "9,1"}, {"liv", "901,1"}}
            << "server/update_unknown_city.json";
    }
    void answers() {
        QFETCH(QString, path);
        QFETCH(Params, params);
        QFETCH(QString, golden);
        QV_COMPARE_GOLDEN(golden, answer(path, params));
    }
};

QTEST_GUILESS_MAIN(TestGoldenServer)
#include "tst_golden_server.moc"
