// The search screen on every served city's data: Chinese text keeps the name
// query's rows and order (every two-character slice of every Beijing
// station name), Latin text lists stations with the matched form under the
// name.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"
#include "Classes/UI/Metro/MetroStationSearchViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "support/ScreenFixture.h"

#include <QLoggingCategory>
#include <QtTest>

namespace {

// Reduces stations to their sids in list order, so one QCOMPARE of two results checks both which
// rows came back and their sequence.
QList<int> ids(const QList<MetroStation> &stations) {
    QList<int> out;
    for (const MetroStation &s : stations)
        out.append(s.sid());
    return out;
}

} // namespace

// Each case gets a newly set up fixture with the database of all cities, opens one screen through
// open() and types into its search bar. The Chinese case compares the screen's arrays with a
// direct database query; the Latin cases read the row texts the table shows.
class TestStationSearchScreen : public QObject {
    Q_OBJECT

private:
    ScreenFixture m_fixture;

    // The search screen of a city, pushed as the home screen pushes it.
    MetroStationSearchViewController *open(int cityId) {
        auto *search = new MetroStationSearchViewController;
        // The city is set before the push, so the screen already has it when it is first shown.
        search->setMetroCity(MetroDBHelper::instance()->queryCityData(cityId).value());
        m_fixture.showPushed(search);
        return search;
    }

private slots:
    void initTestCase() {
        ScreenFixture::setUpOnce();
        // Mutes info messages only; warnings still reach the test log.
        QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.info=false"));
    }
    void init() { m_fixture.setUp(AppState::AllCitiesDatabase); }
    void cleanup() { m_fixture.tearDown(); }

    void chineseTextKeepsTheNameQuery() {
        MetroStationSearchViewController *search = open(1);
        MetroDBHelper *db = MetroDBHelper::instance();
        QSet<QString> slices;
        const QList<MetroStation> all = db->queryStationWithLikeName(QString(), 1).value();
        // A name of n characters gives n - 1 slices: 西直门 gives 西直 and 直门, a one-character name
        // none. The set drops slices that several names share.
        for (const MetroStation &s : all)
            for (int i = 0; i + 2 <= s.stationName().size(); ++i)
                slices.insert(s.stationName().mid(i, 2));
        // With an empty or short station list the loop below would pass while testing almost
        // nothing.
        QVERIFY(slices.size() > 500);
        int rows = 0;
        for (const QString &slice : std::as_const(slices)) {
            // The results are read straight after this call with no event loop in between, so the
            // search has to finish inside setText.
            search->stationSearchBar()->setText(slice);
            const QList<MetroStation> shown = search->stationArray().value();
            QCOMPARE(ids(shown), ids(db->queryStationWithLikeName(slice, 1).value()));
            // One empty entry per row: the arrays stay parallel, and a Chinese search has no
            // matched form to show.
            QCOMPARE(search->matchedArray(), QStringList(shown.size(), QString()));
            rows += int(shown.size());
        }
        // Each slice was cut from a real name and must find at least that station.
        QVERIFY(rows >= slices.size());
    }

    void latinTextShowsTheMatchedForm() {
        MetroStationSearchViewController *search = open(1);
        platform::SearchBar *bar = UserActions::findSearchBar();
        QVERIFY(UserActions::typeInto(bar, "xizhimen"));
        QStringList rows = UserActions::rowTexts();
        QCOMPARE(rows.value(0), QString("1. 西直门 | 2 | 4 | 13 | Xizhimen"));
        QVERIFY(UserActions::typeInto(bar, "xd"));
        rows = UserActions::rowTexts();
        QVERIFY2(rows.size() >= 2, qPrintable(rows.join(", ")));
        UserActions::saveScreenshot("search_latin");

        // The same cells then show a Chinese search without a Latin line.
        QVERIFY(UserActions::typeInto(bar, "西"));
        for (int row = 0; row < search->stationArray()->size(); ++row) {
            auto *cell = qobject_cast<MetroStationSimpleTableViewCell *>(
                UserActions::cellAt(search->stationTableView(), {0, row}));
            QVERIFY(cell);
            // isVisibleTo asks whether the label would show if the cell did, so the answer doesn't
            // depend on the cell being on screen.
            QVERIFY(!cell->matchedLabel->isVisibleTo(cell));
        }
        QVERIFY(UserActions::typeInto(bar, ""));
        QCOMPARE(UserActions::rowTexts().size(), 0);
    }

    void shanghaiByEnglishName() {
        open(3);
        QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), "People's Square"));
        // Seven characters are "1. " plus the four of the name, which leaves out the line numbers
        // and the matched form.
        QCOMPARE(UserActions::rowTexts().value(0).left(7), QString("1. 人民广场"));
    }
};

QTEST_MAIN(TestStationSearchScreen)
#include "tst_stationsearchscreen.moc"
