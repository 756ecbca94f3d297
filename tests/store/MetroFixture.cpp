/*
 * Builds the fixture's database file and fills it through one connection that stays open for the
 * object's life. The constructor opens it with the application secret and creates the schema. Each
 * row helper then formats one insert and hands it to exec, which reports false when there is no
 * connection or the statement fails.
 */
#include "MetroFixture.h"

#include "Classes/DBHelper/MetroSchema.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/BSDatabase.h"

#include <QDir>

namespace {

// Turns text into an SQL literal: null becomes NULL, empty becomes '', and O'Hare becomes
// 'O''Hare'.
QString quoted(const QString &text) {
    if (text.isNull())
        return QStringLiteral("NULL");
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

MetroFixture::MetroFixture() {
    // Returning here leaves m_db null and m_valid false, so later exec calls just return false.
    if (!m_state.isValid())
        return;
    // One connection for all the fixture's rows; no syncs, it is thrown away.
    m_db = std::make_unique<BSDatabase>(dbPath());
    m_valid = m_db->openConnection(QvSettings::applicationSecret()) &&
              m_db->execute(QStringLiteral("PRAGMA synchronous = OFF")) == 1;
    // After the first failure the && skips exec for the remaining statements.
    for (const char *sql : MetroSchema::kStatements)
        m_valid = m_valid && exec(QString::fromUtf8(sql));
}

// Defined here because the header only forward-declares BSDatabase, and unique_ptr needs the full
// type to delete it.
MetroFixture::~MetroFixture() = default;

QString MetroFixture::dbPath() const {
    return QDir(documentsPath()).filePath(QStringLiteral("metro_db"));
}

bool MetroFixture::exec(const QString &sql) {
    return m_db && m_db->execute(sql) == 1;
}

// One arg call takes all the strings in a single pass, so a name that contains %3 is not
// substituted again.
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

// Coordinates are written with six decimals, so finer digits are rounded away.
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
