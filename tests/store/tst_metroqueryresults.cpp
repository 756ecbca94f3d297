// Every query of the metro database, on every city we have, against a plain
// reader: the same statements on a second connection, each prepared, stepped
// and finalized in its own automatic transaction, the colour read the long way
// (split, float, divide by 255). The helper's faster path (one read
// transaction per query, integer colours, the map layer's own statement) must
// give the same rows in the same order, field for field.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroManager/MetroSeviceMananger.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "support/AppState.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>

namespace {

// The statements one by one, as the metro database has always run them.
class PlainReader {
public:
    explicit PlainReader(const QString &path) : m_db(path) {
        m_valid = m_db.openConnection(QvSettings::applicationSecret());
    }
    bool isValid() const { return m_valid; }

    // Three outcomes are kept apart: empty or null text gives an invalid QColor, fewer than three
    // parts give nullopt, and otherwise the first three parts make an opaque colour. Parts after
    // the third are ignored, so "7,8,9,a,b" reads as 7, 8, 9.
    static std::optional<QColor> color(const QString &text) {
        if (text.isEmpty())
            return QColor();
        const QStringList parts = text.split(QLatin1Char(','));
        if (parts.size() < 3)
            return std::nullopt;
        float rgb[3];
        // A part that is no number reads as 0 from toFloat(), and the clamp keeps the rest in
        // range: "300,-4,x" gives 300 / 255 = 1.18, cut to 1, then -0.016, raised to 0, then 0,
        // which is full red.
        for (int i = 0; i < 3; ++i)
            rgb[i] = std::clamp(parts.at(i).trimmed().toFloat() / 255.0f, 0.0f, 1.0f);
        return QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0f);
    }

    // A failed prepare gives nullopt, while a table without rows gives an empty list. The version
    // isn't selected, so it keeps its default in these records.
    std::optional<QList<MetroCity>> allCity() {
        QList<MetroCity> cities;
        if (!m_db.prepareExecute("SELECT id, city_name, area_code,logo,lineMapUrl FROM metro_city"))
            return std::nullopt;
        while (m_db.next())
            cities.append(cityColumns());
        m_db.closeStatement();
        return cities;
    }

    // Returns nullopt both when the prepare fails and when no row has this id. Parameters and
    // columns both count from 1, so the id is bound at 1 and the version, which cityColumns()
    // doesn't read, is column 6.
    std::optional<MetroCity> city(int id) {
        std::optional<MetroCity> city;
        if (m_db.prepareExecute("SELECT id, city_name, area_code,logo,lineMapUrl,version FROM "
                                "metro_city where id = ?")) {
            m_db.setIntValue(id, 1);
            if (m_db.next()) {
                city = cityColumns();
                city->setCityVersion(m_db.intValue(6));
            }
        }
        m_db.closeStatement();
        return city;
    }

    QStringList versions(int cityId) {
        QStringList texts;
        if (m_db.prepareExecute("SELECT id, version FROM  metro_line where city_id = ?")) {
            m_db.setIntValue(cityId, 1);
            while (m_db.next())
                texts.append(QStringLiteral("%1,%2").arg(m_db.intValue(1)).arg(m_db.intValue(2)));
        }
        m_db.closeStatement();
        return texts;
    }

    QSet<int> rings(int cityId) {
        QSet<int> ids;
        if (m_db.prepareExecute("SELECT id FROM metro_line where city_id = ? and iscircular = 1")) {
            m_db.setIntValue(cityId, 1);
            while (m_db.next())
                ids.insert(m_db.intValue(1));
        }
        m_db.closeStatement();
        return ids;
    }

    std::optional<QList<MetroLine>> lines(int cityId) {
        std::optional<QList<MetroLine>> lines;
        if (m_db.prepareExecute(
                "SELECT L.id, L.name, C.id, C.city_name, L.start_station, L.end_station, "
                "L.line_color, L.short_name FROM metro_city C, metro_line L where C.id = "
                "L.city_id and C.id = ? order by L.seq")) {
            m_db.setIntValue(cityId, 1);
            lines = lineRows(true);
        }
        m_db.closeStatement();
        return lines;
    }

    // Reads the line's stops in seq order, then looks up transfers in a second pass. That pass has
    // to wait for closeStatement(), because withTransfers() prepares its own statements on the
    // same m_db.
    std::optional<QList<MetroStation>> stations(int lineId) {
        QList<MetroStation> stations;
        if (m_db.prepareExecute(
                "select s.id, s.name, s.name_en, s.lat, "
                "s.lng,ls.first_time,ls.last_time,ls.turn_first_time,ls.turn_last_time from "
                "metro_station s inner join metro_line_station ls on s.id = ls.sid where "
                "ls.lid = ? order by ls.seq")) {
            m_db.setIntValue(lineId, 1);
            while (m_db.next()) {
                MetroStation s = stationColumns();
                s.setFirstTime(m_db.stringValue(6));
                s.setLastTime(m_db.stringValue(7));
                s.setTurnFirstTime(m_db.stringValue(8));
                s.setTurnLastTime(m_db.stringValue(9));
                stations.append(s);
            }
        }
        m_db.closeStatement();
        return withTransfers(stations);
    }

    // A city's whole network: its lines, then every stop of them.
    std::optional<QList<MetroLine>> network(int cityId) {
        // Works in two statements: the first builds the lines, the second hands each stop to its
        // line by id. Transfers aren't looked up here, so these stations keep theirs unset.
        QList<MetroLine> lines;
        if (!m_db.prepareExecute(
                "SELECT L.id, L.name, L.name_en, L.short_name, L.start_station, L.end_station, "
                "L.line_color, L.iscircular, L.seq, L.version, C.city_name FROM metro_city C, "
                "metro_line L WHERE C.id = L.city_id AND C.id = ? ORDER BY L.seq, L.id"))
            return std::nullopt;
        m_db.setIntValue(cityId, 1);
        while (m_db.next()) {
            MetroLine line;
            line.setLineId(m_db.intValue(1));
            line.setLineName(m_db.stringValue(2));
            line.setLineNameEn(m_db.stringValue(3));
            line.setShortLineName(m_db.stringValue(4));
            line.setStartStation(m_db.stringValue(5));
            line.setEndStation(m_db.stringValue(6));
            const std::optional<QColor> lineColor = color(m_db.stringValue(7));
            if (!lineColor)
                return std::nullopt;
            line.setLineColor(*lineColor);
            line.setIscircular(m_db.intValue(8) != 0);
            line.setSeq(m_db.intValue(9));
            line.setLineVersion(m_db.intValue(10));
            line.setCityId(cityId);
            line.setCityName(m_db.stringValue(11));
            // An empty list, not an unset one, so that a line without stops still counts as having
            // a station list and the dereference further down has a value to read.
            line.setStationDataArray(QList<MetroStation>());
            lines.append(line);
        }
        m_db.closeStatement();
        if (!m_db.prepareExecute(
                "SELECT ls.lid, s.id, s.name, s.name_en, s.lat, s.lng, ls.first_time, "
                "ls.last_time, ls.turn_first_time, ls.turn_last_time, ls.seq FROM "
                "metro_line_station ls, metro_line l, metro_station s WHERE ls.lid = l.id AND "
                "ls.sid = s.id AND l.city_id = ? ORDER BY ls.lid, ls.seq"))
            return std::nullopt;
        m_db.setIntValue(cityId, 1);
        while (m_db.next()) {
            // Rows arrive by line id but the lines are kept by seq, so the owner is searched for
            // on each row.
            for (MetroLine &line : lines) {
                if (line.lineId() != m_db.intValue(1))
                    continue;
                MetroStation s;
                s.setSid(m_db.intValue(2));
                s.setStationName(m_db.stringValue(3));
                s.setStationNameEn(m_db.stringValue(4));
                s.setLat(m_db.floatValue(5));
                s.setLng(m_db.floatValue(6));
                s.setFirstTime(m_db.stringValue(7));
                s.setLastTime(m_db.stringValue(8));
                s.setTurnFirstTime(m_db.stringValue(9));
                s.setTurnLastTime(m_db.stringValue(10));
                s.setSeq(m_db.intValue(11));
                QList<MetroStation> stations = *line.stationDataArray();
                stations.append(s);
                line.setStationDataArray(stations);
            }
        }
        m_db.closeStatement();
        return lines;
    }

    // The text is bound but the city id is written into the SQL. A quote in the text is therefore
    // only a character, while % and _ still act as LIKE wildcards. An empty or null text becomes
    // "%%", which isn't null, so stationsOf() still binds it, and it matches any name that isn't
    // NULL.
    std::optional<QList<MetroStation>> search(const QString &text, int cityId) {
        return stationsOf(QStringLiteral("select id, name, name_en, lat, lng from metro_station "
                                         "where name like ? and id in (select ls.sid from "
                                         "metro_line_station ls, metro_line l where ls.lid = "
                                         "l.id and l.city_id = %1)")
                              .arg(cityId),
                          QLatin1Char('%') + text + QLatin1Char('%'));
    }

    std::optional<QList<MetroStation>> nearby(float lat, float lng, float range, int cityId) {
        // A range of 500 becomes 500 / 100000 = 0.005 and is compared with the sum of the latitude
        // and longitude differences, not with a straight-line distance.
        const double degrees = double(range) / 100000.0;
        // A station on two of the city's lines joins twice, and distinct brings it back to one
        // row.
        QString sql = "select distinct s.id, s.name, s.name_en, s.lat, s.lng from metro_station "
                      "s, metro_line_station mls where s.id = mls.sid";
        sql += QString::asprintf(" and mls.lid in (select l.id from metro_line l , metro_city c "
                                 "where l.city_id = c.id and c.id = %d)",
                                 cityId);
        // %f writes six decimals, so the position is rounded the same way here and in the
        // ordering. The comparison is strict: a range of 0 asks for a sum below 0.000000 and finds
        // nothing.
        sql += QString::asprintf(" and abs(lat - %f) + abs(lng - %f) < %f", double(lat),
                                 double(lng), degrees);
        sql += " and lat <> 0 and lng <> 0";
        sql +=
            QString::asprintf(" order by abs(lat - %f) + abs(lng - %f)", double(lat), double(lng));
        return stationsOf(sql, QString());
    }

private:
    // The selects of allCity() and city() must both start with these five columns in this order.
    // The status isn't read from the row but set to 1.
    MetroCity cityColumns() {
        MetroCity city;
        city.setCityId(m_db.intValue(1));
        city.setCityName(m_db.stringValue(2));
        city.setAreaCode(m_db.stringValue(3));
        city.setLogoUrl(m_db.stringValue(4));
        city.setLineMapUrl(m_db.stringValue(5));
        city.setStatus(1);
        return city;
    }

    // Expects id, name, name_en, lat and lng as the first five columns. network() reads its
    // stations itself, because the line id comes first in its select and shifts them by one.
    MetroStation stationColumns() {
        MetroStation s;
        s.setSid(m_db.intValue(1));
        s.setStationName(m_db.stringValue(2));
        s.setStationNameEn(m_db.stringValue(3));
        s.setLat(m_db.floatValue(4));
        s.setLng(m_db.floatValue(5));
        return s;
    }

    // Shared by two column layouts. With the city, columns 3 and 4 are its id and name, so
    // line_color is column 7 and short_name 8; without it they are 5 and 6. The running counter
    // follows the select, so the order of these reads must match it. Closing the statement is left
    // to the caller.
    std::optional<QList<MetroLine>> lineRows(bool withCity) {
        QList<MetroLine> lines;
        while (m_db.next()) {
            MetroLine line;
            int c = 1;
            line.setLineId(m_db.intValue(c++));
            line.setLineName(m_db.stringValue(c++));
            if (withCity) {
                line.setCityId(m_db.intValue(c++));
                line.setCityName(m_db.stringValue(c++));
            }
            line.setStartStation(m_db.stringValue(c++));
            line.setEndStation(m_db.stringValue(c++));
            const std::optional<QColor> lineColor = color(m_db.stringValue(c++));
            // One unreadable colour discards the rows read so far and fails the whole list,
            // whereas an empty colour text passes as an invalid QColor.
            if (!lineColor)
                return std::nullopt;
            line.setLineColor(*lineColor);
            line.setShortLineName(m_db.stringValue(c++));
            lines.append(line);
        }
        return lines;
    }

    // A failed prepare ends as an empty list here, not as nullopt; nullopt can only come out of
    // withTransfers().
    std::optional<QList<MetroStation>> stationsOf(const QString &sql, const QString &bound) {
        QList<MetroStation> stations;
        if (m_db.prepareExecute(sql)) {
            // Tested with isNull(), not isEmpty(), because null alone means that the SQL has no
            // placeholder.
            if (!bound.isNull())
                m_db.setStringValue(bound, 1);
            while (m_db.next())
                stations.append(stationColumns());
        }
        m_db.closeStatement();
        return withTransfers(stations);
    }

    // Runs one statement per station and fills in the lines that stop there. The search isn't
    // limited to a city or to other lines, so the line a station was found through can be in its
    // own list. If the prepare fails, the station's transfers stay unset.
    std::optional<QList<MetroStation>> withTransfers(QList<MetroStation> stations) {
        for (MetroStation &s : stations) {
            if (m_db.prepareExecute(QStringLiteral("select id,name,start_station,end_station,"
                                                   "line_color,short_name from metro_line where "
                                                   "id in (select lid from metro_line_station "
                                                   "where sid = %1)")
                                        .arg(s.sid()))) {
                const std::optional<QList<MetroLine>> lines = lineRows(false);
                m_db.closeStatement();
                if (!lines)
                    return std::nullopt;
                s.setTransferLineArray(*lines);
            }
            m_db.closeStatement();
        }
        return stations;
    }

    // One connection serves the queries and holds the statement being stepped, so a method has to
    // finish with its rows before another prepares.
    BSDatabase m_db;
    bool m_valid = false;
};

// Every field of a record as one text, so a difference shows in the failure.
QString text(const QString &s) {
    // QString compares null and "" as equal, so a plain comparison would hide the difference;
    // written out, null is <null> and an empty text is a pair of quotes.
    return s.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + s + QLatin1Char('"');
}

// Uses the 16-bit channels, so a rounding difference too small for 8 bits still shows. 167 of 255
// appears as 167 * 257 = 42919.
QString text(const QColor &c) {
    return c.isValid() ? QStringLiteral("rgba(%1,%2,%3,%4)")
                             .arg(c.rgba64().red())
                             .arg(c.rgba64().green())
                             .arg(c.rgba64().blue())
                             .arg(c.rgba64().alpha())
                       : QStringLiteral("<no colour>");
}

// Nine significant digits are enough to tell any two different finite floats apart.
QString text(float f) {
    return QString::number(double(f), 'g', 9);
}

QString text(const MetroCity &c) {
    return QStringList{QString::number(c.cityId()), text(c.cityName()),
                       text(c.areaCode()),          text(c.logoUrl()),
                       text(c.lineMapUrl()),        QString::number(c.cityVersion()),
                       QString::number(c.status())}
        .join(u'|');
}

// Stations appear only as set or not set, so their contents have to be compared separately, as the
// network check does.
QString text(const MetroLine &l) {
    return QStringList{QString::number(l.lineId()),
                       text(l.lineName()),
                       text(l.lineNameEn()),
                       QString::number(l.cityId()),
                       text(l.cityName()),
                       text(l.startStation()),
                       text(l.endStation()),
                       text(l.lineColor()),
                       text(l.lineColorString()),
                       text(l.shortLineName()),
                       QString::number(l.seq()),
                       QString::number(l.lineVersion()),
                       QString::number(l.iscircular()),
                       l.stationDataArray() ? QStringLiteral("stations") : QStringLiteral("-")}
        .join(u'|');
}

// Transfer lines are added in list order, each in brackets. An unset list adds <no transfers> and
// an empty one adds nothing, so the two differ.
QString text(const MetroStation &s) {
    QStringList fields{QString::number(s.sid()),
                       text(s.stationName()),
                       text(s.stationNameEn()),
                       text(s.stationNameEnShort()),
                       text(s.stationNamePinYin()),
                       text(s.lat()),
                       text(s.lng()),
                       text(s.key()),
                       text(s.firstTime()),
                       text(s.lastTime()),
                       text(s.turnFirstTime()),
                       text(s.turnLastTime()),
                       QString::number(s.seq())};
    const std::optional<QList<MetroLine>> transfers = s.transferLineArray();
    if (!transfers)
        fields << QStringLiteral("<no transfers>");
    else
        for (const MetroLine &l : *transfers)
            fields << QLatin1Char('[') + text(l) + QLatin1Char(']');
    return fields.join(u'|');
}

// A failed query becomes the single text <null> and a query without rows an empty list, so one
// can't pass for the other. The matching text() overload is chosen by the record type.
template <typename T> QStringList texts(const std::optional<QList<T>> &records) {
    if (!records)
        return {QStringLiteral("<null>")};
    QStringList out;
    for (const T &r : *records)
        out << text(r);
    return out;
}

// What the maps draw of a city, line by line: name, colour, ring, and each
// station's name and position.
QStringList drawn(const QList<MetroLine> &lines, const QSet<int> &rings,
                  const std::function<QList<MetroStation>(const MetroLine &)> &stationsOf) {
    // Rings and stations are looked up by line rather than read from it, so records from the map
    // statement and from the separate queries can go through the same code.
    QStringList out;
    for (const MetroLine &l : lines) {
        QStringList line{QString::number(l.lineId()), text(l.lineName()), text(l.lineColor()),
                         rings.contains(l.lineId()) ? QStringLiteral("ring") : QString()};
        for (const MetroStation &s : stationsOf(l))
            line << QString::number(s.sid()) + QLatin1Char(' ') + text(s.stationName()) +
                        QLatin1Char('@') + text(s.lat()) + QLatin1Char(',') + text(s.lng());
        out << line.join(u'|');
    }
    return out;
}

// Search texts: every first character of a station name, and the texts that
// have caught out LIKE patterns and bindings before.
QStringList searchTexts(const QList<MetroStation> &stations) {
    QStringList out{QString(),           QStringLiteral("西"), QStringLiteral("'"),
                    QStringLiteral("%"), QStringLiteral("_"),  QStringLiteral("a"),
                    QStringLiteral("A"), QStringLiteral("号"), QStringLiteral("站 ")};
    for (const MetroStation &s : stations) {
        const QString first = s.stationName().left(1);
        // An empty name adds nothing: the first character is skipped here, and the whole name
        // below equals the null text already in the list.
        if (!first.isEmpty() && !out.contains(first))
            out << first;
        if (!out.contains(s.stationName()))
            out << s.stationName();
    }
    return out;
}

} // namespace

// Prepares one database file in initTestCase(), then compares the helper with PlainReader city by
// city. Qt Test runs initTestCase() before the data functions, so the city ids are known when the
// rows are built.
class TestMetroQueryResults : public QObject {
    Q_OBJECT

    std::unique_ptr<AppState> m_state;
    QString m_path;
    QList<int> m_cityIds;

private slots:
    void initTestCase() {
        QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.info=false"));
        m_state = std::make_unique<AppState>(AppState::ShippedDatabase);
        QVERIFY(m_state->isValid());
        m_path = m_state->documentsPath() + QStringLiteral("/metro_db");
        // Every served city: the generator's all-cities file where it writes
        // one, else the shipped file with the catalogue's other cities
        // installed the way the city screen installs them.
        const QString all = AppState::shareDirectory() + QStringLiteral("/metro_db_all");
        if (QFile::exists(all)) {
            // The old file is removed first because QFile::copy() doesn't overwrite. The copy also
            // takes over the source's permissions, so write access is set explicitly.
            QFile::remove(m_path);
            QVERIFY(QFile::copy(all, m_path));
            QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        } else {
            installCatalogueCities();
        }
        // The shared instance is needed here only to list the cities and is reset afterwards; each
        // row of the test opens its own helper on the same path.
        MetroDBHelper *db = MetroDBHelper::instance();
        QVERIFY(db);
        for (const MetroCity &c : db->queryAllCity().value_or(QList<MetroCity>()))
            m_cityIds << c.cityId();
        // A failed query counts as no cities through value_or(), so it stops here instead of
        // leaving only the unknown-city row to run.
        QVERIFY2(m_cityIds.size() >= 4, "expected every served city in the file");
        MetroDBHelper::resetInstance();
    }
    void cleanupTestCase() { m_state.reset(); }

    void everyQueryOnEveryCity_data() {
        QTest::addColumn<int>("cityId");
        for (int id : m_cityIds)
            QTest::newRow(qPrintable(QString::number(id))) << id;
        QTest::newRow("no such city") << 987654;
    }
    void everyQueryOnEveryCity() {
        QFETCH(int, cityId);
        PlainReader plain(m_path);
        QVERIFY(plain.isValid());
        MetroDBHelper db(m_path);
        QVERIFY(db.openConnection(QvSettings::applicationSecret()));

        QCOMPARE(texts(db.queryAllCity()), texts(plain.allCity()));
        const std::optional<MetroCity> city = db.queryCityData(cityId);
        // A record's text contains separators and so is never empty, which lets an empty text
        // stand for no city.
        QCOMPARE(city ? text(*city) : QString(),
                 plain.city(cityId) ? text(*plain.city(cityId)) : QString());
        QCOMPARE(db.queryLineIdAndVersionStringArray(cityId), plain.versions(cityId));
        QCOMPARE(db.queryCircularLineIds(cityId), plain.rings(cityId));
        const std::optional<QList<MetroLine>> lines = db.queryLineWithCity(cityId);
        QCOMPARE(texts(lines), texts(plain.lines(cityId)));

        QList<MetroStation> cityStations;
        for (const MetroLine &line : lines.value_or(QList<MetroLine>())) {
            const auto stations = db.queryStationWithLine(line.lineId());
            QCOMPARE(texts(stations), texts(plain.stations(line.lineId())));
            cityStations += stations.value_or(QList<MetroStation>());
        }
        QCOMPARE(texts(db.queryStationWithLine(-1)), texts(plain.stations(-1)));

        for (const QString &t : searchTexts(cityStations))
            QCOMPARE(texts(db.queryStationWithLikeName(t, cityId)), texts(plain.search(t, cityId)));

        // Around every fifth station, with the ranges the nearby screen offers
        // and none at all.
        for (int i = 0; i < cityStations.size(); i += 5) {
            const MetroStation &s = cityStations.at(i);
            for (float range : {0.f, 500.f, 1000.f, 2500.f, 10000.f})
                QCOMPARE(texts(db.queryLocalStationWithLat(s.lat(), s.lng(), range, cityId)),
                         texts(plain.nearby(s.lat(), s.lng(), range, cityId)));
        }

        // The planner's whole network, line by line with its stops.
        const auto network = db.queryLineDataWithCity(cityId);
        const auto plainNetwork = plain.network(cityId);
        // Must come before the loop: QCOMPARE leaves the function on a mismatch, so from here on
        // both networks are set or unset together and equally long, and at(i) is valid for both.
        // The texts say only that stations are set, so the loop compares the stops themselves.
        QCOMPARE(texts(network), texts(plainNetwork));
        for (qsizetype i = 0; network && i < network->size(); ++i)
            QCOMPARE(texts(network->at(i).stationDataArray()),
                     texts(plainNetwork->at(i).stationDataArray()));

        // The maps' layer: its one statement draws what the line, ring and
        // station queries gave.
        const QSet<int> rings = plain.rings(cityId);
        // The map records are turned back into MetroLine and MetroStation, filling just the fields
        // drawn() reads. Ring flags and stops go into containers keyed by line id, where they are
        // looked up again.
        QList<MetroLine> mapLines;
        QSet<int> mapRings;
        QHash<int, QList<MetroStation>> mapStations;
        for (const MetroMapLine &l :
             db.queryMapLinesWithCity(cityId).value_or(QList<MetroMapLine>())) {
            MetroLine line;
            line.setLineId(l.lineId);
            line.setLineName(l.name);
            line.setLineColor(l.color);
            mapLines << line;
            if (l.ring)
                mapRings.insert(l.lineId);
            for (const MetroMapLine::Station &s : l.stations) {
                MetroStation station;
                station.setSid(s.sid);
                station.setStationName(s.name);
                station.setLat(s.lat);
                station.setLng(s.lng);
                mapStations[l.lineId] << station;
            }
        }
        QCOMPARE(
            drawn(mapLines, mapRings, [&](const MetroLine &l) { return mapStations[l.lineId()]; }),
            drawn(plain.lines(cityId).value_or(QList<MetroLine>()), rings, [&](const MetroLine &l) {
                return plain.stations(l.lineId()).value_or(QList<MetroStation>());
            }));
    }

    // Colour texts: the integer read agrees with the long way on every text,
    // odd ones included.
    void colourTexts_data() {
        QTest::addColumn<QString>("text");
        // "1,2" has two parts and must give no colour, while "1,2," has a third, empty part that
        // reads as 0. "99999999999" is cut to full strength and "1e2" reads as 100. "1.5" falls
        // between two 8-bit steps, at about 385 of 65535, so the fraction has to survive.
        for (const char *t : {"0,0,0", "255,255,255", "167,60,52", "0,0,255,99", "7,8,9,a,b",
                              " 12, 34 ,56", "1.5,2,3", "300,-4,x", "1,2", "1,2,", ",,", "007,08,9",
                              "99999999999,1,1", "+5,6,7", "1e2,0,0", "１,2,3"})
            QTest::newRow(t) << QString::fromUtf8(t);
        // Named by hand because both rows would otherwise have an empty name. Either one must give
        // an invalid colour, not nullopt.
        QTest::newRow("empty") << QStringLiteral("");
        QTest::newRow("null") << QString();
    }
    void colourTexts() {
        QFETCH(QString, text);
        const std::optional<QColor> expected = PlainReader::color(text);
        const std::optional<QColor> actual = MetroDBHelper::colorFromString(text);
        // Compared first, so that once expected is known to be set, actual can be read as well.
        QCOMPARE(actual.has_value(), expected.has_value());
        // The fetched variable text hides the functions of that name, hence the leading ::.
        if (expected)
            QCOMPARE(::text(*actual), ::text(*expected));
    }

private:
    void installCatalogueCities() {
        QFile file(AppState::shareDirectory() + QStringLiteral("/server/catalogue.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Broken JSON or a missing Cities key falls through this chain as an empty list, which the
        // next check catches.
        const QVariantList cities = QJsonDocument::fromJson(file.readAll())
                                        .toVariant()
                                        .toMap()
                                        .value(QStringLiteral("Cities"))
                                        .toList();
        QVERIFY(!cities.isEmpty());
        QVERIFY(MetroDBHelper::instance());
        for (const QVariant &c : cities) {
            QVariantMap answer = c.toMap();
            if (answer.value(QStringLiteral("Shipped")).toBool())
                continue;
            // The catalogue entry is passed to the parser in the form of an answer, so a Status of
            // 200 is added to it first.
            answer.insert(QStringLiteral("Status"), 200);
            QVERIFY(
                MetroSeviceMananger::addCityData(MetroSeviceMananger::parserMetroCityData(answer)));
        }
    }
};

QTEST_GUILESS_MAIN(TestMetroQueryResults)
#include "tst_metroqueryresults.moc"
