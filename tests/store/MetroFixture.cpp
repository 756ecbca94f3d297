#include "MetroFixture.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/BSDatabase.h"
#include "platform/core/Bundle.h"

namespace {

const char *const kSchema[] = {
    "CREATE TABLE metro_city (id INTEGER PRIMARY KEY, city_name TEXT, area_code TEXT, logo TEXT, "
    "lineMapUrl TEXT, version INTEGER)",
    "CREATE TABLE metro_line (id INTEGER PRIMARY KEY, name TEXT, name_en TEXT, iscircular "
    "INTEGER, seq INTEGER, city_id INTEGER, start_station TEXT, end_station TEXT, line_color TEXT, "
    "short_name TEXT, version INTEGER)",
    "CREATE TABLE metro_station (id INTEGER PRIMARY KEY, name TEXT, name_en TEXT, name_en_short "
    "TEXT, name_py_short TEXT, lat REAL, lng REAL, key TEXT)",
    "CREATE TABLE metro_line_station (lid INTEGER, sid INTEGER, seq INTEGER, first_time TEXT, "
    "last_time TEXT, turn_first_time TEXT, turn_last_time TEXT, UNIQUE (lid, sid))",
    "CREATE INDEX metro_line_city ON metro_line(city_id)",
    "CREATE INDEX metro_line_station_lid ON metro_line_station(lid)",
    "CREATE INDEX metro_line_station_sid ON metro_line_station(sid)",
};

QString quoted(const QString &text) {
    if (text.isNull())
        return QStringLiteral("NULL");
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

MetroFixture::MetroFixture() {
    if (!m_dir.isValid())
        return;
    platform::setDocumentsDirectory(m_dir.path());
    // One connection for all the fixture's rows; no syncs, it is thrown away.
    m_db = std::make_unique<BSDatabase>(dbPath());
    m_valid = m_db->openConnection(QvSettings::applicationSecret()) &&
              m_db->execute(QStringLiteral("PRAGMA synchronous = OFF")) == 1;
    for (const char *sql : kSchema)
        m_valid = m_valid && exec(QString::fromUtf8(sql));
}

MetroFixture::~MetroFixture() {
    platform::setDocumentsDirectory(QString());
}

QString MetroFixture::dbPath() const {
    return m_dir.filePath(QStringLiteral("metro_db"));
}

bool MetroFixture::exec(const QString &sql) {
    return m_db && m_db->execute(sql) == 1;
}

bool MetroFixture::city(int id, const QString &name, int version) {
    return exec(QStringLiteral("insert into metro_city values(%1, %2, '010', '/images/metro/logo/"
                               "%1.png', '/images/metro/map/%1.png', %3)")
                    .arg(QString::number(id), quoted(name), QString::number(version)));
}

bool MetroFixture::line(int id, int cityId, const QString &name, const QString &color, int seq,
                        int version) {
    return exec(QStringLiteral("insert into metro_line values(%1, %2, 'Line', 0, %3, %4, 'A', 'B', "
                               "%5, %2, %6)")
                    .arg(QString::number(id), quoted(name), QString::number(seq),
                         QString::number(cityId), quoted(color), QString::number(version)));
}

bool MetroFixture::station(int id, const QString &name, double lat, double lng) {
    return exec(QStringLiteral("insert into metro_station values(%1, %2, 'Station', 'S', 's', "
                               "%3, %4, 'k%1')")
                    .arg(QString::number(id), quoted(name), QString::number(lat, 'f', 6),
                         QString::number(lng, 'f', 6)));
}

bool MetroFixture::stop(int lineId, int stationId, int seq, const QString &firstTime,
                        const QString &lastTime) {
    return exec(QStringLiteral("insert into metro_line_station values(%1, %2, %3, %4, %5, "
                               "'06:00', '22:30')")
                    .arg(QString::number(lineId), QString::number(stationId), QString::number(seq),
                         quoted(firstTime), quoted(lastTime)));
}
