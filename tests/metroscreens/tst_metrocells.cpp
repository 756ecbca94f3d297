/*
 * Binds single station rows with hand-made records and checks the texts, icons, colours and
 * transfer badges they show. The builders at the top make lines and stations, a cell is bound with
 * them, and badges() flattens its four badge labels into a list that a test can compare in one
 * step. The full row is bound with the line being shown and a position flag, the simple row with a
 * row index. No database, server or window takes part.
 */
#include "Classes/UI/Metro/Cell/MetroStationSimpleTableViewCell.h"
#include "Classes/UI/Metro/Cell/MetroStationTableViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/UserActions.h"

#include <QTest>

// The station rows bound with records as the database hands them out.
namespace {

// Builds the full name from the short one: "4" becomes "4号线".
MetroLine line(int id, const QString &shortName, const QColor &colour) {
    MetroLine l;
    l.setLineId(id);
    l.setLineName(shortName + QStringLiteral("号线"));
    l.setShortLineName(shortName);
    l.setLineColor(colour);
    return l;
}

// The four times all differ, so a label filled from the wrong field shows up in a comparison. For
// the lines, nullopt stands for "not read", which is distinct from an empty list.
MetroStation station(const QString &name, const std::optional<QList<MetroLine>> &lines) {
    MetroStation s;
    s.setStationName(name);
    s.setFirstTime(QStringLiteral("05:10"));
    s.setLastTime(QStringLiteral("23:05"));
    s.setTurnFirstTime(QStringLiteral("5:42"));
    s.setTurnLastTime(QStringLiteral("次日00:12"));
    s.setTransferLineArray(lines);
    return s;
}

const MetroLine kLine1 = line(1, QStringLiteral("1"), QColor(167, 60, 52));
const MetroLine kLine2 = line(2, QStringLiteral("2"), QColor(0, 75, 135));
const MetroLine kLine4 = line(4, QStringLiteral("4"), QColor(0, 137, 143));
const MetroLine kLine9 = line(9, QStringLiteral("9"), QColor(144, 193, 35));
const MetroLine kLine13 = line(13, QStringLiteral("13"), QColor(244, 218, 64));
const MetroLine kLine16 = line(16, QStringLiteral("16"), QColor(110, 180, 101));

// Badge texts in order, "-" for a hidden badge.
QStringList badges(const QList<platform::Label *> &labels) {
    QStringList out;
    // The cells here are not shown in a window, so isVisible() would be false for every label.
    // isVisibleTo() the parent tells whether the label itself was hidden.
    for (platform::Label *l : labels)
        out << (l->isVisibleTo(l->parentWidget()) ? l->text() : QStringLiteral("-"));
    return out;
}

// The order of the labels matters, because the expected lists name the badges from the first to
// the fourth.
QStringList badges(MetroStationTableViewCell &cell) {
    return badges({cell.tmpLabel1, cell.tmpLabel2, cell.tmpLabel3, cell.tmpLabel4});
}

QStringList badges(MetroStationSimpleTableViewCell &cell) {
    return badges({cell.tmpLabel1, cell.tmpLabel2, cell.tmpLabel3, cell.tmpLabel4});
}

QImage icon(const QString &name) {
    // A missing resource gives a null image and no error.
    return QImage(QStringLiteral(":/images/") + name);
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The tests build their own cells, so they do not depend on the order they
// run in.
class TestMetroCells : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }

    // The flag is the place of the station on its line: 0 first, 1 between, 2 last. A direction
    // that ends at the station shows "终 点" and the stop icon. So flag 0 keeps "下 行" for down and
    // marks up as the end, and flag 2 does the reverse.
    void directionsFollowThePosition_data() {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("down");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("downIcon");
        QTest::addColumn<QString>("upIcon");
        QTest::newRow("first station") << 0 << "下 行"
                                       << "终 点"
                                       << "metro_down_icon.png"
                                       << "metro_stop_icon.png";
        QTest::newRow("intermediate") << 1 << "下 行"
                                      << "上 行"
                                      << "metro_down_icon.png"
                                      << "metro_up_icon.png";
        QTest::newRow("last station") << 2 << "终 点"
                                      << "上 行"
                                      << "metro_stop_icon.png"
                                      << "metro_up_icon.png";
    }
    void directionsFollowThePosition() {
        QFETCH(int, flag);
        QFETCH(QString, down);
        QFETCH(QString, up);
        QFETCH(QString, downIcon);
        QFETCH(QString, upIcon);
        MetroStationTableViewCell cell;
        cell.bindStationData(station(QStringLiteral("西单"), QList<MetroLine>{kLine1}), kLine1,
                             flag);
        QCOMPARE(cell.downLabel->text(), down);
        QCOMPARE(cell.upLabel->text(), up);
        // Two null images compare equal, so without this check a missing icon file could let the
        // next comparison pass with nothing shown.
        QVERIFY(!icon(downIcon).isNull());
        QCOMPARE(cell.downImageView->image(), icon(downIcon));
        QCOMPARE(cell.upImageView->image(), icon(upIcon));
        // The stored times stand as they are, the terminus direction included.
        QCOMPARE(cell.downFirstTrainLabel->text(), QString("05:10"));
        QCOMPARE(cell.downLastTrainLabel->text(), QString("23:05"));
        QCOMPARE(cell.upFirstTrainLabel->text(), QString("5:42"));
        QCOMPARE(cell.upLastTrainLabel->text(), QString("次日00:12"));
        QCOMPARE(cell.stationLabel->text(), QString("西单"));
        QCOMPARE(cell.stationLabel->textColor(), QColor(80, 80, 80));
        QCOMPARE(cell.currentLineLabel->text(), QString("1"));
        QCOMPARE(cell.currentLineLabel->backgroundColor(), QColor(167, 60, 52));
    }

    // Flag 7 is none of the known positions. The second bind still replaces the name, A by B, but
    // the direction labels stay as the bind with flag 2 left them, which is why down still reads
    // "终 点".
    void anUnknownFlagKeepsTheDirections() {
        MetroStationTableViewCell cell;
        cell.bindStationData(station(QStringLiteral("A"), std::nullopt), kLine1, 2);
        cell.bindStationData(station(QStringLiteral("B"), std::nullopt), kLine1, 7);
        QCOMPARE(cell.downLabel->text(), QString("终 点"));
        QCOMPARE(cell.stationLabel->text(), QString("B"));
    }

    // The shown line is 4 in every row, and its place in the list must not leave a gap among the
    // badges. In "six others" seven lines less the shown one leave 6; three get a badge and the
    // fourth badge reads "+3".
    void transferBadgesSkipTheShownLine_data() {
        QTest::addColumn<QList<MetroLine>>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("shown line only")
            << QList<MetroLine>{kLine4} << QStringList{"-", "-", "-", "-"};
        QTest::newRow("shown line first")
            << QList<MetroLine>{kLine4, kLine2, kLine13} << QStringList{"2", "13", "-", "-"};
        QTest::newRow("shown line in the middle")
            << QList<MetroLine>{kLine2, kLine4, kLine13} << QStringList{"2", "13", "-", "-"};
        QTest::newRow("shown line last")
            << QList<MetroLine>{kLine2, kLine13, kLine4} << QStringList{"2", "13", "-", "-"};
        // Exactly four others fill the four badges with names; the count appears from five on.
        QTest::newRow("four others") << QList<MetroLine>{kLine4, kLine1, kLine2, kLine9, kLine13}
                                     << QStringList{"1", "2", "9", "13"};
        // More than fit: three lines and a count of the rest.
        QTest::newRow("six others")
            << QList<MetroLine>{kLine1,
                                kLine2,
                                kLine4,
                                kLine9,
                                kLine13,
                                kLine16,
                                line(17, QStringLiteral("17"), QColor(0, 160, 150))}
            << QStringList{"1", "2", "9", "+3"};
    }
    void transferBadgesSkipTheShownLine() {
        QFETCH(QList<MetroLine>, lines);
        QFETCH(QStringList, expected);
        MetroStationTableViewCell cell;
        cell.bindStationData(station(QStringLiteral("宣武门"), lines), kLine4, 1);
        QCOMPARE(badges(cell), expected);
    }

    void badgesCarryTheLineColours() {
        MetroStationTableViewCell cell;
        // A default QColor is invalid, which stands for a line without a colour. Its badge must
        // still get a valid background, or the name would have nothing behind it.
        MetroLine noColour = line(20, QStringLiteral("S1"), QColor());
        cell.bindStationData(
            station(QStringLiteral("X"), QList<MetroLine>{kLine4, kLine2, kLine13, noColour}),
            kLine4, 1);
        QCOMPARE(cell.tmpLabel1->backgroundColor(), QColor(0, 75, 135));
        QCOMPARE(cell.tmpLabel1->textColor(), QColor(Qt::white));
        // Yellow takes dark text so the name reads.
        QCOMPARE(cell.tmpLabel2->backgroundColor(), QColor(244, 218, 64));
        // Lightness runs from 0 to 255, so this asks for the darker half and does not tie the test
        // to one exact text colour.
        QVERIFY(cell.tmpLabel2->textColor().lightness() < 128);
        QVERIFY(cell.tmpLabel3->backgroundColor().isValid());
        QCOMPARE(cell.tmpLabel3->text(), QString("S1"));
    }

    void aReusedRowDropsTheBadgesOfItsLastStation() {
        MetroStationTableViewCell cell;
        cell.bindStationData(
            station(QStringLiteral("西直门"), QList<MetroLine>{kLine2, kLine4, kLine13}), kLine2,
            1);
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into more macro arguments.
        QCOMPARE(badges(cell), (QStringList{"4", "13", "-", "-"}));
        // The same cell is bound again with a station that has just the shown line. Badges 4 and
        // 13 from the bind before must be hidden, as nothing else clears them between two binds.
        cell.bindStationData(station(QStringLiteral("车公庄"), QList<MetroLine>{kLine2}), kLine2,
                             1);
        QCOMPARE(badges(cell), (QStringList{"-", "-", "-", "-"}));
        cell.bindStationData(station(QStringLiteral("无数据"), std::nullopt), kLine2, 1);
        QCOMPARE(badges(cell), (QStringList{"-", "-", "-", "-"}));

        // The simple row goes from three badges to one, so the second and third must be hidden
        // again while the first changes its text.
        MetroStationSimpleTableViewCell simple;
        simple.bindStationData(
            station(QStringLiteral("西直门"), QList<MetroLine>{kLine2, kLine4, kLine13}), 0);
        simple.bindStationData(station(QStringLiteral("西单"), QList<MetroLine>{kLine1}), 1);
        QCOMPARE(badges(simple), (QStringList{"1", "-", "-", "-"}));
    }

    // The row index counts from 0 and the printed number from 1, so row 4 reads "5. X". This row
    // has no shown line to leave out: two lines give two badges.
    void simpleRowNumbersAndShowsEveryLine_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<std::optional<QList<MetroLine>>>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("row 4, two lines") << 4 << std::optional(QList<MetroLine>{kLine1, kLine4})
                                          << "5. X" << QStringList{"1", "4", "-", "-"};
        QTest::newRow("one line") << 0 << std::optional(QList<MetroLine>{kLine9}) << "1. X"
                                  << QStringList{"9", "-", "-", "-"};
        QTest::newRow("no lines read") << 11 << std::optional<QList<MetroLine>>() << "12. X"
                                       << QStringList{"-", "-", "-", "-"};
        // Five lines are one more than the badges hold, so three names are followed by "+2".
        QTest::newRow("five lines")
            << 0 << std::optional(QList<MetroLine>{kLine1, kLine2, kLine4, kLine9, kLine13})
            << "1. X" << QStringList{"1", "2", "4", "+2"};
    }
    void simpleRowNumbersAndShowsEveryLine() {
        QFETCH(int, row);
        QFETCH(std::optional<QList<MetroLine>>, lines);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        MetroStationSimpleTableViewCell cell;
        cell.bindStationData(station(QStringLiteral("X"), lines), row);
        QCOMPARE(cell.stationLabel->text(), text);
        QCOMPARE(cell.stationLabel->textColor(), QColor(80, 80, 80));
        QCOMPARE(badges(cell), expected);
    }
};

// The class with Q_OBJECT sits in this source file, so the code moc generates for it has to be
// included after the class.
QTEST_MAIN(TestMetroCells)
#include "tst_metrocells.moc"
