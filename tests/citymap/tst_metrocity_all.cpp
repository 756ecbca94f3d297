/*
 * Runs the city screen and the timetables against a server whose catalogue holds 29 cities, where
 * long lists scroll and different cities have lines of the same name. One test adds two cities
 * through the screens and compares their timetables with the JSON files in the source tree, which
 * checks the path from download through database to label. The other installs the remaining cities
 * directly through the parser and the database, then looks at the full list. The static helpers
 * start from the home screen, so a test has to return there before calling them.
 */
#include "Classes/UI/Metro/Cell/MetroStationTableViewCell.h"
#include "Classes/UI/Metro/MetroCityViewController.h"
#include "Classes/UI/Metro/MetroLineViewController.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "Classes/UI/Metro/MetroStationViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "support/ScreenFixture.h"
#include "support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

// The city screen and the timetables against a server offering every city of
// the data: 27 offered cities after the two shipped ones, then 29 installed.
namespace {

using Accessory = platform::TableViewCell::AccessoryType;

// A file that cannot be opened or parsed gives an empty object, so lookups in it find nothing
// instead of failing.
QJsonObject cityData(const QString &file) {
    QFile f(QDir(qEnvironmentVariable("QV_SOURCE_DIR")).filePath(QStringLiteral("data/") + file));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// Asks for each row in turn, including those outside the visible part, so a mark on a wrong row
// shows up at its index. It ends on the last row, which is where the list is left.
QList<Accessory> accessories(platform::TableView *table, int section) {
    QList<Accessory> marks;
    for (int row = 0; row < table->numberOfRowsInSection(section); ++row)
        marks.append(UserActions::cellAt(table, {section, row})->accessoryType());
    return marks;
}

} // namespace

class TestMetroCityAll : public QObject {
    Q_OBJECT

    ScreenFixture f;
    std::unique_ptr<TestServer> server;

    // Builds the expected row texts in catalogue order, with the leading space the table shows.
    // Leaving out {1, 2} gives the 27 offered cities; leaving out nothing gives all 29.
    QStringList catalogueRows(const QSet<int> &leaveOut) const {
        QStringList rows;
        for (const QJsonValue &c : server->catalogue().value("Cities").toArray())
            if (!leaveOut.contains(c["CityId"].toInt()))
                rows << QLatin1Char(' ') + c["CityName"].toString();
        return rows;
    }

    // From the home screen: 选择城市, 更多, add the city, back home.
    static bool addFromHome(const QString &name) {
        if (!UserActions::tapRowWithText(QStringLiteral("选择城市")))
            return false;
        auto *screen = qobject_cast<MetroCityViewController *>(UserActions::topScreen());
        // Created before the tap, since the check may already end while the tap is processed;
        // hence the count is looked at before waiting.
        QSignalSpy checked(screen, &MetroCityViewController::otherCitiesChecked);
        if (!screen || !UserActions::tapBarButton(QStringLiteral("更多")) ||
            !(checked.count() > 0 || checked.wait(20000)))
            return false;
        QSignalSpy finished(screen, &MetroCityViewController::cityDownloadFinished);
        if (!UserActions::tapRowWithText(name) ||
            !UserActions::pressAlertButton(QStringLiteral("添加")) ||
            !(finished.count() > 0 || finished.wait(30000)))
            return false;
        // The finished signal also follows a failed download, so the alert's title decides whether
        // the city was installed. Adding leaves the city screen open, which is why the way home
        // needs the back button.
        if (UserActions::alertTitle() != QStringLiteral("数据安装成功 ！") ||
            !UserActions::pressAlertButton(QStringLiteral("确定")) || !UserActions::tapBackButton())
            return false;
        // The home screen must have taken up the new city before the caller reads its rows.
        UserActions::settle();
        return true;
    }

    // From the home screen: 线路站点, then the line; the timetable on screen.
    // The home screen keeps its line list, so wait for the city's own lines.
    static MetroStationViewController *openTimetable(const QString &cityName,
                                                     const QString &lineName) {
        if (!UserActions::tapRowWithText(QStringLiteral("线路站点")))
            return nullptr;
        auto *lines = qobject_cast<MetroLineViewController *>(UserActions::topScreen());
        if (!lines)
            return nullptr;
        // The first line's city decides, not just a list that is no longer empty. 杭州 and 成都 both
        // have a 1号线, so a tap on the list kept from 杭州 would open the wrong timetable for 成都.
        const auto loaded = [&] {
            return !lines->lineArray().isEmpty() &&
                   lines->lineArray().first().cityName() == cityName;
        };
        if (!QTest::qWaitFor(loaded, 10000) || !UserActions::tapRowWithText(lineName))
            return nullptr;
        // The cast gives null if the tap led anywhere else, so callers check one pointer for the
        // whole trip.
        return qobject_cast<MetroStationViewController *>(UserActions::topScreen());
    }

    // Every row of the timetable shows the station and the four times of the
    // data's line, an absent time as an empty label.
    static void verifyTimetable(MetroStationViewController *screen, const QJsonObject &line,
                                int *timesShown) {
        const QJsonArray stops = line.value("stations").toArray();
        platform::TableView *table = screen->stationTableView();
        // The number of rows is compared first, so each row index below is valid in both the table
        // and the data.
        QCOMPARE(table->numberOfRowsInSection(0), int(stops.size()));
        for (int row = 0; row < stops.size(); ++row) {
            auto *cell =
                qobject_cast<MetroStationTableViewCell *>(UserActions::cellAt(table, {0, row}));
            QVERIFY(cell);
            const QJsonObject s = stops[row].toObject();
            const QString where = s.value("name").toString();
            QVERIFY2(cell->stationLabel->text() == where, qPrintable(where));
            // Pairs each label with its field in the data: the down direction uses the plain
            // names, the up direction the ones starting with turn_.
            const std::pair<platform::Label *, const char *> shown[] = {
                {cell->downFirstTrainLabel, "first_time"},
                {cell->downLastTrainLabel, "last_time"},
                {cell->upFirstTrainLabel, "turn_first_time"},
                {cell->upLastTrainLabel, "turn_last_time"}};
            for (const auto &[label, field] : shown) {
                // A missing field reads as an empty string, so it demands an empty label. Only
                // times that are present and shown correctly are counted, and they are added to
                // the caller's number, which has to start at 0.
                const QString want = s.value(QLatin1String(field)).toString();
                QVERIFY2(label->text() == want,
                         qPrintable(where + QLatin1Char(' ') + QLatin1String(field) + ": " +
                                    label->text() + " != " + want));
                *timesShown += want.isEmpty() ? 0 : 1;
            }
        }
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        TestServer::Options options;
        // Replaces the default catalogue with the generated one that holds every city.
        options.catalogueFile = TestServer::generatedCatalogueFile();
        server = std::make_unique<TestServer>(options);
        QVERIFY2(server->isRunning(), qPrintable(server->errorString()));
        // The tests below count on this number: 27 on offer beside the two shipped cities, and 29
        // rows once all are installed. A change in the data is reported here first.
        QCOMPARE(server->catalogue().value("Cities").toArray().size(), 29);
    }
    void cleanupTestCase() { server.reset(); }
    void init() {
        f.setUp();
        QvSettings::setServerBaseUrlOverride(server->baseUrl());
    }
    void cleanup() {
        f.tearDown();
        QvSettings::setServerBaseUrlOverride(QString());
    }

    // The 27 offered cities in the catalogue's order, none with a check
    // mark however far the list is scrolled; then 杭州 added and its real
    // times on its timetable, and 成都 added with its timetable's times empty.
    void offeredCitiesThenTimetablesOfTwoNewCities() {
        auto *home = new MetroViewController;
        f.show(new platform::NavigationController(home));
        UserActions::settle();
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("选择城市")));
        auto *screen = qobject_cast<MetroCityViewController *>(UserActions::topScreen());
        QVERIFY(screen);
        QSignalSpy checked(screen, &MetroCityViewController::otherCitiesChecked);
        QVERIFY(UserActions::tapBarButton(QStringLiteral("更多")));
        QVERIFY(checked.count() > 0 || checked.wait(20000));
        QCOMPARE(UserActions::rowTexts(0), (QStringList{" 北京", " 广州"}));
        QCOMPARE(UserActions::rowTexts(1), catalogueRows({1, 2}));
        UserActions::saveScreenshot("city_every_city_offered");
        // 27 rows without a mark: the current city is in section 0, so no row on offer may carry
        // one.
        QCOMPARE(accessories(screen->cityTableView(), 1), QList<Accessory>(27, Accessory::None));
        // Called for its side effect: asking for row 26, the last of the 27, brings it into view
        // for the picture.
        UserActions::cellAt(screen->cityTableView(), {1, 26});
        UserActions::saveScreenshot("city_every_city_offered_scrolled");
        // Read after the scrolling, to show that the mark is still on 北京 and only there.
        QCOMPARE(accessories(screen->cityTableView(), 0),
                 (QList<Accessory>{Accessory::Checkmark, Accessory::None}));
        // Leaves without choosing anything, because addFromHome() begins on the home screen.
        QVERIFY(UserActions::tapBackButton());
        UserActions::settle();

        QVERIFY(addFromHome(QStringLiteral("杭州")));
        QCOMPARE(UserActions::rowTexts(0), QStringList{"选择城市: 杭州"});
        const QJsonObject hangzhou = cityData(QStringLiteral("hangzhou.json"));
        // Stays empty if the file has no such line; the count of times further down then fails, as
        // 0 is not greater than 0.
        QJsonObject line1;
        for (const QJsonValue &l : hangzhou.value("lines").toArray())
            if (l["name"].toString() == QStringLiteral("1号线"))
                line1 = l.toObject();
        MetroStationViewController *timetable =
            openTimetable(QStringLiteral("杭州"), QStringLiteral("1号线"));
        QVERIFY(timetable);
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("1号线(杭州)"));
        int times = 0;
        verifyTimetable(timetable, line1, &times);
        // A station has up to four times, two in each direction, so one direction alone gives at
        // most two per station. With 30 stations that is 60 of 120, and only a total above 60
        // proves that both directions are filled.
        QVERIFY(times >
                2 * line1.value("stations").toArray().size()); // real times, mostly both ways
        // Checking the rows left the table at its end, so the first row is fetched again to
        // picture the top.
        UserActions::cellAt(timetable->stationTableView(), {0, 0});
        UserActions::saveScreenshot("timetable_hangzhou_line1");
        // Two steps back: from the timetable to the line list, and from there to the home screen.
        QVERIFY(UserActions::tapBackButton());
        QVERIFY(UserActions::tapBackButton());
        UserActions::settle();

        QVERIFY(addFromHome(QStringLiteral("成都")));
        QCOMPARE(UserActions::rowTexts(0), QStringList{"选择城市: 成都"});
        timetable = openTimetable(QStringLiteral("成都"), QStringLiteral("1号线"));
        QVERIFY(timetable);
        QCOMPARE(UserActions::navigationTitle(), QStringLiteral("1号线(成都)"));
        // The number still holds the times of 杭州 and has to be cleared, because the check only
        // adds to it.
        times = 0;
        for (const QJsonValue &l :
             cityData(QStringLiteral("chengdu.json")).value("lines").toArray())
            if (l["name"].toString() == QStringLiteral("1号线"))
                verifyTimetable(timetable, l.toObject(), &times);
        QCOMPARE(times, 0); // no timetable in the data: nothing shown, nothing made up
        UserActions::cellAt(timetable->stationTableView(), {0, 0});
        UserActions::saveScreenshot("timetable_chengdu_line1");
    }

    // With all 29 installed and the last one current, the list scrolls to it
    // and its row alone carries the check mark; nothing is left to offer.
    void everyCityInstalled() {
        // Collects the ids in catalogue order, so the last one belongs to the last row of the full
        // list.
        QList<int> held;
        for (const QJsonValue &c : server->catalogue().value("Cities").toArray()) {
            const int id = c["CityId"].toInt();
            held << id;
            if (id <= 2)
                continue; // shipped
            // Fetches the city from the address the peer tests also use for city data, and passes
            // the answer through the parser to the database without opening a screen. The request
            // must have returned before the parser gets its data, so the cities are installed one
            // after another.
            QVariantMap parameters = apikeyParameter();
            parameters.insert(QStringLiteral("cityId"), id);
            const std::optional<MetroCity> city =
                MetroSeviceMananger::parserMetroCityData(BSHttpURLConnection::requestData(
                    QvSettings::serverBaseUrl() + QStringLiteral("/api/metro/metroCityAdd.jsp"),
                    BSHttpURLConnection::stringParameter(parameters), 2,
                    BSNetworkSession::Answer::MetroData));
            // An answer the parser rejects has no value, and the test stops there instead of going
            // on with a city missing.
            QVERIFY(city.has_value());
            QVERIFY(MetroSeviceMananger::addCityData(city));
        }
        const int last = held.last();
        // Stored before the home screen is created, so the screens open with this city as the
        // current one.
        ScreenFixture::storeCityId(last);

        auto *home = new MetroViewController;
        f.show(new platform::NavigationController(home));
        UserActions::settle();
        QVERIFY(UserActions::tapRowWithText(QStringLiteral("选择城市")));
        auto *screen = qobject_cast<MetroCityViewController *>(UserActions::topScreen());
        QVERIFY(screen);
        // The installed list must follow the catalogue's order, with the shipped cities at the top
        // and nothing left out.
        QCOMPARE(UserActions::rowTexts(0), catalogueRows({}));
        // 28 rows without a mark and one at index 28; the comparison fails on a missing mark as
        // well as on an extra one.
        QList<Accessory> marks(29, Accessory::None);
        marks.last() = Accessory::Checkmark;
        QCOMPARE(accessories(screen->cityTableView(), 0), marks);
        UserActions::saveScreenshot("city_every_city_installed_scrolled");
        // Brings the first row back into view, since reading the marks ended on the last one.
        UserActions::cellAt(screen->cityTableView(), {0, 0});
        UserActions::saveScreenshot("city_every_city_installed");

        QSignalSpy checked(screen, &MetroCityViewController::otherCitiesChecked);
        QVERIFY(UserActions::tapBarButton(QStringLiteral("更多")));
        QVERIFY(checked.count() > 0 || checked.wait(20000));
        // The server still answers with its full catalogue, but each city in it is installed, so
        // the result is the same message as for an empty list and no second section appears.
        QCOMPARE(UserActions::alertMessage(), QStringLiteral("暂无新的城市数据"));
        QCOMPARE(screen->cityTableView()->numberOfSections(), 1);
    }
};

QTEST_MAIN(TestMetroCityAll)
#include "tst_metrocity_all.moc"
