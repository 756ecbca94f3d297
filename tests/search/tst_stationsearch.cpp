// The station search on the generated data of every served city: generated
// pinyin against the pinyin that the data's sources give, the index's rank
// rules, Latin searches on real Beijing and Shanghai data, and the texts
// that go to the name query exactly as typed.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Search/StationPinyin.h"
#include "Classes/Search/StationSearch.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "support/AppState.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QtTest>

#include <memory>

namespace {

// City numbers as the database has them; the search and the name query both take them.
constexpr int kBeijing = 1;
constexpr int kShanghai = 3;

QString allCitiesDb() {
    return AppState::allCitiesDatabase();
}

// Makes a station without a database. What is left out stays an empty string, which the index has
// to cope with by generating the pinyin itself.
MetroStation station(int sid, const QString &name, const QString &nameEn = QString(),
                     const QString &initials = QString()) {
    MetroStation s;
    s.setSid(sid);
    s.setStationName(name);
    s.setStationNameEn(nameEn);
    s.setStationNamePinYin(initials);
    return s;
}

// A station as a row shows it: id, name and its lines in order.
QString describe(const MetroStation &s) {
    // Stations are compared as text, so a difference in id, name, line colour or the order of
    // lines shows up readably. A station without a line list gets empty brackets.
    QStringList lines;
    for (const MetroLine &l : s.transferLineArray().value_or(QList<MetroLine>()))
        lines.append(QStringLiteral("%1 %2 %3")
                         .arg(l.lineId())
                         .arg(l.shortLineName(), l.lineColor().name()));
    return QStringLiteral("%1 %2 [%3]")
        .arg(s.sid())
        .arg(s.stationName(), lines.join(QStringLiteral(", ")));
}
QStringList describe(const QList<MetroStation> &stations) {
    QStringList out;
    for (const MetroStation &s : stations)
        out.append(describe(s));
    return out;
}
// Leaves out the matched text, so that search results can be compared with the plain stations of a
// name query.
QStringList describe(const QList<StationSearchResult> &results) {
    QStringList out;
    for (const StationSearchResult &r : results)
        out.append(describe(r.station));
    return out;
}

} // namespace

class TestStationSearch : public QObject {
    Q_OBJECT

private:
    // Opened once and used by the tests in turn. Each StationSearch gets only the bare pointer, so
    // this has to outlive them, which it does as they are local to their tests.
    std::unique_ptr<MetroDBHelper> m_db;

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.info=false"));
        // A missing file is reported with its path here rather than as a failed opening. When this
        // function fails Qt Test runs none of the tests, so they never meet a null m_db.
        QVERIFY2(QFile::exists(allCitiesDb()), qPrintable(allCitiesDb()));
        m_db = std::make_unique<MetroDBHelper>(allCitiesDb());
        QVERIFY(m_db->openConnection(QvSettings::applicationSecret()));
        QVERIFY(m_db->queryAllCity().value_or(QList<MetroCity>()).size() >= 4);
    }

    void pinyinOfNames_data() {
        // Pinyin has one syllable for each Chinese character, with spaces between; the initials
        // are the first letter of each syllable, run together.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pinyin");
        QTest::addColumn<QString>("initials");
        QTest::newRow("plain") << "西直门"
                               << "xi zhi men"
                               << "xzm";
        // Words ICU reads wrongly in place names, alone and inside a name.
        QTest::newRow("长春") << "长春"
                              << "chang chun"
                              << "cc";
        // The initials come from the corrected reading: with 厦 read as sha they would be sm.
        QTest::newRow("厦门") << "厦门"
                              << "xia men"
                              << "xm";
        QTest::newRow("六安") << "六安"
                              << "lu an"
                              << "la";
        QTest::newRow("蚌埠") << "蚌埠"
                              << "beng bu"
                              << "bb";
        // The word is put right inside a longer name too, and the characters after it are read as
        // usual.
        QTest::newRow("番禺") << "番禺广场"
                              << "pan yu guang chang"
                              << "pygc";
        QTest::newRow("棠涌") << "棠涌"
                              << "tang chong"
                              << "tc";
        QTest::newRow("重庆") << "重庆北站"
                              << "chong qing bei zhan"
                              << "cqbz";
        // A digit stands as a syllable of its own and is its own initial: pu dong 1 hao 2 hao hang
        // zhan lou gives p d 1 h 2 h h z l.
        QTest::newRow("digits") << "浦东1号2号航站楼"
                                << "pu dong 1 hao 2 hao hang zhan lou"
                                << "pd1h2hhzl";
        // The letter is lowered and parted from the digit after it. The full-width brackets vanish
        // and leave neither a syllable nor a second space.
        QTest::newRow("latin and signs") << "T2航站楼（东）"
                                         << "t 2 hang zhan lou dong"
                                         << "t2hzld";
        QTest::newRow("middle dot") << "一大会址·新天地"
                                    << "yi da hui zhi xin tian di"
                                    << "ydhzxtd";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void pinyinOfNames() {
        QFETCH(QString, name);
        QFETCH(QString, pinyin);
        QFETCH(QString, initials);
        QCOMPARE(StationPinyin::pinyin(name), pinyin);
        QCOMPARE(StationPinyin::initials(name), initials);
    }

    // Every station whose pinyin comes from a source (data/SOURCES.md: the
    // Amap romanisation of Beijing, Shanghai and Guangzhou; Shenzhen has
    // none): the generated pinyin must be the same, or the difference is
    // listed here with its reason.
    void generatedPinyinAgreesWithTheData() {
        const QString zhao = "the source reads 朝 as zhao; the English name has Chao";
        const QString bao = "the source reads 堡 as bao; the English name has pu";
        const QString yong = "the source reads 涌 as yong; the English name has chong";
        const QString v = "the source writes ü as v; we write u (and a typed v finds it)";
        const QString brackets = "the source romanises only the name before the brackets";
        // Only the names are looked up; the reasons are for whoever reads the list. A new entry
        // needs a name exactly as the data writes it, brackets included.
        const QHash<QString, QString> known = {
            {"朝阳门", zhao},
            {"朝阳公园", zhao},
            {"朝安", zhao},
            {"马家堡", bao},
            {"十里堡", bao},
            {"陕西南路", "Shaanxi's own spelling; the pinyin is shan"},
            {"东方绿舟", v},
            {"上海国际旅游度假区", v},
            {"番禺广场", "the source reads 番 as fan; the English name is Panyu Square"},
            {"机场南（1号航站楼）", brackets},
            {"机场北（2号航站楼）", brackets},
            {"庆盛（南沙北站）", brackets},
            {"低涌", yong},
            {"东涌", yong},
            {"大涌", yong},
            {"沙涌", yong},
            {"区庄", "the source reads the surname 区 as qu; the English name is Ouzhuang"},
            {"清㘵", "the source gives qing tang; 㘵 is bu (the English name is Qingbu)"},
        };
        int compared = 0;
        QStringList unexplained, explained;
        // An interchange stands under several lines in the data. Counting each name once is what
        // lets the last check compare the two sizes.
        QSet<QString> seen;
        for (const QString file : {"beijing.json", "shanghai.json", "guangzhou.json"}) {
            QFile f(QDir(qEnvironmentVariable("QV_SOURCE_DIR")).filePath("data/" + file));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QJsonObject city = QJsonDocument::fromJson(f.readAll()).object();
            for (const QJsonValue &line : city["lines"].toArray())
                for (const QJsonValue &s : line["stations"].toArray()) {
                    const QString name = s["name"].toString();
                    const QString source = s["pinyin_full"].toString();
                    // A name is marked as seen only after this check, so one that lacks pinyin
                    // under the first line can still be compared under a later one.
                    if (source.isEmpty() || seen.contains(name))
                        continue;
                    seen.insert(name);
                    ++compared;
                    const QString generated = StationPinyin::pinyin(name);
                    if (generated == source)
                        continue;
                    // For 朝阳门 this reads "朝阳门: chao yang men (data: zhao yang men)".
                    const QString row =
                        QStringLiteral("%1: %2 (data: %3)").arg(name, generated, source);
                    (known.contains(name) ? explained : unexplained).append(row);
                }
        }
        // The size is a qsizetype, whose width depends on the platform, so it is cast to fit %lld.
        qInfo("%lld of %d sourced names read differently, each explained",
              qlonglong(explained.size()), compared);
        // Guards against an empty pass: if the data's keys changed, the names or pinyin would read
        // as empty, the stations would be skipped and no difference would be found.
        QVERIFY(compared > 900);
        QVERIFY2(unexplained.isEmpty(), qPrintable(unexplained.join('\n')));
        // Every listed name must still differ. When the generator or the data changes so that one
        // agrees, its entry has to be removed.
        QCOMPARE(explained.size(), known.size()); // no stale entry
    }

    // The index lists the city in the name search's order, with the same
    // lines in the same order, for every city.
    void cityIsReadInTheNameSearchOrder() {
        const QList<MetroCity> cities = m_db->queryAllCity().value();
        qsizetype stations = 0;
        for (const MetroCity &c : cities) {
            const auto all = m_db->queryStationWithCity(c.cityId());
            // Tests that the query worked; an empty list would pass here and is caught by the next
            // check.
            QVERIFY(all);
            // Some served cities have only a few dozen stations.
            QVERIFY2(!all->isEmpty(), qPrintable(c.cityName()));
            stations += all->size();
            // A null name makes the name query list the whole city. The index keeps the order it
            // is given for ties, so this equality makes Latin and Chinese searches order their
            // rows alike.
            QCOMPARE(describe(*all),
                     describe(m_db->queryStationWithLikeName(QString(), c.cityId()).value()));
        }
        QVERIFY(stations > 1000);
        // An unknown city is an empty list and not a failed query.
        QVERIFY(m_db->queryStationWithCity(999)->isEmpty());
    }

    // The rank rules on a small index: whole name, start, initials, inside;
    // ties in the order given.
    void ranksThenGivenOrder() {
        // The order is chosen to work against the ranks: 东西单, which only contains "xidan", stands
        // first, and 西单北, which starts with it, comes before 西单. Some stations lack an English
        // name, so they can be found only by generated pinyin.
        const StationSearchIndex index({
            station(1, "东西单", "Dongxidan"),
            station(2, "西单北", ""),
            station(3, "西单", "Xidan", "xd"),
            station(4, "新东", "Xindong"),
            station(5, "西丹", ""),
            station(6, "绿地", ""),
        });
        // Gives each hit as the name and the text that matched. A match holds only a row number,
        // which is looked up in the index's own station list.
        const auto rows = [&](const QString &text) {
            QStringList out;
            for (const StationSearchIndex::Match &m : index.search(text))
                out.append(index.stations().at(m.row).stationName() + ' ' + m.matched);
            return out;
        };
        // 西单 and 西丹 both match whole, one by English name and one by pinyin with its space
        // ignored, and keep their given order. 西单北 only starts with the text, and 东西单 has it
        // inside.
        QCOMPARE(rows("xidan"), QStringList({"西单 Xidan", "西丹 xi dan", "西单北 xi dan bei",
                                             "东西单 Dongxidan"}));
        // Tone marks, capitals, spaces, apostrophes and full-width letters make no difference:
        // this line and the next two must give exactly the rows of the plain text.
        QCOMPARE(rows("Xī Dān"), rows("xidan"));
        QCOMPARE(rows("XI'DAN"), rows("xidan"));
        QCOMPARE(rows("ｘｉｄａｎ"), rows("xidan"));
        // Initials count from their start, so 东西单 with dxd is not found. A whole match such as 西单
        // gets no lead over a longer one such as 西单北: all four rank alike and stay in the given
        // order.
        QCOMPARE(rows("xd"), QStringList({"西单北 xdb", "西单 xd", "新东 xd", "西丹 xd"}));
        QCOMPARE(rows("dongx"), QStringList({"东西单 Dongxidan"}));
        // The start of a name goes before its inside: 东西单 begins with the text, 新东 ends with it.
        QCOMPARE(rows("dong"), QStringList({"东西单 Dongxidan", "新东 Xindong"}));
        // Pinyin keyboards type ü as v.
        QCOMPARE(rows("lvdi"), QStringList({"绿地 lu di"}));
        QCOMPARE(rows("ludi"), rows("lvdi"));
        // Looks up by station id, not by position: id 2 is in row 1. An id that is not in the
        // index gives -1, which must not be used as a row.
        QCOMPARE(index.pinyin(index.rowOfStation(2)), QStringLiteral("xi dan bei"));
        QCOMPARE(index.rowOfStation(42), -1);
        // An empty text finds nothing rather than everything. Chinese text finds nothing here
        // either, since StationSearch hands it to the name query instead.
        QVERIFY(rows("").isEmpty());
        QVERIFY(rows("西单").isEmpty());
        QVERIFY(rows("ø").isEmpty());
    }

    // Real data: what a rider types and the station they expect first.
    void latinTextFindsTheStation_data() {
        QTest::addColumn<int>("city");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("matched");
        // The city number is part of the row's label because the same text, such as "airport", is
        // tried in more than one city.
        const auto row = [](int city, const char *text, const char *first, const char *matched) {
            QTest::addRow("%d %s", city, text)
                << city << QString(text) << QString(first) << QString(matched);
        };
        row(kBeijing, "xidan", "西单", "Xidan");
        row(kBeijing, "Xi Dan", "西单", "Xidan");
        row(kBeijing, "XIDAN", "西单", "Xidan");
        row(kBeijing, "Xī Dān", "西单", "Xidan");
        row(kBeijing, "xd", "西单", "xd");
        row(kBeijing, "xzm", "西直门", "xzm");
        row(kBeijing, "Xizhimen", "西直门", "Xizhimen");
        row(kBeijing, "xi zhi", "西直门", "Xizhimen");
        row(kBeijing, "airport", "大兴机场", "Daxing Airport");
        // The apostrophe is ignored in the station's name as well as in the typed text.
        row(kBeijing, "tiananmen", "天安门西", "Tian'anmen West");
        row(kBeijing, "shichahai", "什刹海", "Shichahai");
        row(kBeijing, "chaoyangmen", "朝阳门", "Chaoyangmen");
        // The English name is People's Square, so this text can match only the pinyin, and that is
        // what the row shows as matched.
        row(kShanghai, "renmin guangchang", "人民广场", "ren min guang chang");
        row(kShanghai, "People's Square", "人民广场", "People's Square");
        row(kShanghai, "xjh", "徐家汇", "xjh");
        row(kShanghai, "xujiahui", "徐家汇", "Xujiahui");
        row(kShanghai, "airport", "浦东1号2号航站楼", "Pudong Airport Terminal 1&2");
        row(kShanghai, "hongqiao airport", "虹桥2号航站楼", "Hongqiao Airport Terminal 2");
        row(kShanghai, "ｘｉｎｚｈｕａｎｇ", "莘庄", "Xinzhuang");
        // The typed v is read as u and found in the middle of the generated pinyin, lu zhou.
        row(kShanghai, "lvzhou", "东方绿舟", "dong fang lu zhou");
        // The beginning of the initials pd1h2hhzl is enough, digits included.
        row(kShanghai, "pd1h", "浦东1号2号航站楼", "pd1h2hhzl");
    }
    void latinTextFindsTheStation() {
        QFETCH(int, city);
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, matched);
        StationSearch search(m_db.get());
        // A search answers for the city opened last, so this has to come first.
        QVERIFY(search.openCity(city));
        const QList<StationSearchResult> results = search.search(text);
        // Must stay ahead of the checks below, as first() may not be called on an empty list.
        QVERIFY2(!results.isEmpty(), qPrintable(text));
        QCOMPARE(results.first().station.stationName(), first);
        QCOMPARE(results.first().matched, matched);
        // Rows carry their lines as the name search gives them.
        const auto byName = m_db->queryStationWithLikeName(first, city).value();
        // The name query can return further stations whose names contain this one, so the row is
        // looked for among them instead of being compared with the first.
        QVERIFY(describe(byName).contains(describe(results.first().station)));
    }

    // Anything that is not Latin text goes to the name query as typed; an
    // empty text reads nothing.
    void otherTextIsTheNameQuery_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("percent") << "%";
        QTest::newRow("underscore") << "_";
        QTest::newRow("apostrophe") << "'";
        QTest::newRow("comment") << "--";
        QTest::newRow("blanks") << "   ";
        // A single Chinese character sends the whole text to the name query, Latin letters
        // included.
        QTest::newRow("mixed") << "xi单";
        QTest::newRow("quote in name") << "西'单";
        // The character 西 two hundred times over.
        QTest::newRow("200 Chinese") << QString(200, QChar(0x897F));
        QTest::newRow("emoji") << "🚇";
    }
    void otherTextIsTheNameQuery() {
        QFETCH(QString, text);
        StationSearch search(m_db.get());
        QVERIFY(search.openCity(kBeijing));
        const QList<StationSearchResult> results = search.search(text);
        // The expected list is whatever the name query itself returns, empty or not, so the test
        // fixes only that the text arrives there unchanged.
        QCOMPARE(describe(results),
                 describe(m_db->queryStationWithLikeName(text, kBeijing).value()));
        // The matched text belongs to Latin searches; a row found by its Chinese name leaves it
        // empty.
        for (const StationSearchResult &r : results)
            QVERIFY(r.matched.isEmpty());
    }

    void latinOddities() {
        StationSearch search(m_db.get());
        QVERIFY(search.openCity(kShanghai));
        QVERIFY(search.search(QString()).isEmpty());
        QVERIFY(search.search(QString(200, 'a')).isEmpty());
        // The whole text has to match. A search that dropped the leading letters would find 徐家汇
        // here.
        QVERIFY(search.search(QString(200, 'x') + "xujiahui").isEmpty());
        // A city that is not there, and reopening on another city.
        QVERIFY(search.openCity(999));
        // Opening a city without stations succeeds, and it must also drop Shanghai's index, or the
        // station would still be found.
        QVERIFY(search.search("xujiahui").isEmpty());
        QVERIFY(search.openCity(kShanghai));
        // With no result, value(0) gives a default one, so the comparison fails in the ordinary
        // way instead of reading past the list.
        QCOMPARE(search.search("xujiahui").value(0).station.stationName(), QString("徐家汇"));
        // No database at all: nothing found, nothing fails.
        AppState empty(AppState::EmptyDocuments);
        // Without a helper openCity() reports failure, yet a search may still follow. Both ways
        // are tried, Latin text for the index and Chinese text for the name query.
        StationSearch closed(nullptr);
        QVERIFY(!closed.openCity(kBeijing));
        QVERIFY(closed.search("xidan").isEmpty());
        QVERIFY(closed.search("西单").isEmpty());
    }
};

// No widgets are used, so a QCoreApplication will do and no display is needed.
QTEST_GUILESS_MAIN(TestStationSearch)
#include "tst_stationsearch.moc"
