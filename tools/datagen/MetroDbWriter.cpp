/*
 * Writes cities into a keyed SQLite file and counts what such a file holds. writeMetroDb fills a
 * temporary database in one transaction and moves it to the target path once it is closed;
 * countMetroDb opens a finished file read-only with the same secret. Both go through openKeyed, so
 * writing and reading use the same cipher settings. Ids and versions are stored as they stand in
 * each City, so they have to be set beforehand.
 */
#include "MetroDbWriter.h"

#include "Classes/DBHelper/MetroSchema.h"
#include "ZuviZerurar/Base/DB/CipherFormat.h"

#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <memory>

namespace datagen {

namespace {

// sqlite3_close refuses to close a connection that still has open statements, so a Stmt must be
// destroyed before the Db it came from.
struct DbCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString lastError(sqlite3 *db) {
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool exec(sqlite3 *db, const char *sql, QString *error) {
    char *msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        *error = QStringLiteral("%1 (in: %2)").arg(QString::fromUtf8(msg), QLatin1String(sql));
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// The format's default, the key, then the cipher settings: given only before
// the key they are ignored and the file silently comes out in the newer
// format (CipherFormat.h).
bool openKeyed(const QString &path, const QString &secret, int flags, Db *out, QString *error) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    // Taken over before rc is checked, because sqlite3_open_v2 usually hands out a handle even
    // when it fails, and that handle still has to be closed.
    Db db(raw);
    if (rc != SQLITE_OK) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, raw ? lastError(raw) : QString());
        return false;
    }
    if (!exec(db.get(), kCipherFormatBeforeKey, error))
        return false;
    const QByteArray key = secret.toUtf8();
    // Success here does not prove the secret right; a wrong one shows up only when the file's
    // content is read.
    if (sqlite3_key(db.get(), key.constData(), key.size()) != SQLITE_OK) {
        *error = QStringLiteral("cannot set the key on %1").arg(path);
        return false;
    }
    for (const char *statement : kCipherFormatStatements) {
        if (!exec(db.get(), statement, error))
            return false;
    }
    *out = std::move(db);
    return true;
}

bool prepare(sqlite3 *db, const char *sql, Stmt *out, QString *error) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        *error = QStringLiteral("%1 (in: %2)").arg(lastError(db), QLatin1String(sql));
        return false;
    }
    out->reset(s);
    return true;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because u is gone on return. An
// empty text is stored as '' and not as NULL, and the count of times in countMetroDb relies on
// that.
void bindText(sqlite3_stmt *s, int pos, const QString &t) {
    const QByteArray u = t.toUtf8();
    sqlite3_bind_text(s, pos, u.constData(), u.size(), SQLITE_TRANSIENT);
}

// For statements that return no rows: any result but SQLITE_DONE is a failure. The reset makes the
// statement ready for the next row's values.
bool run(sqlite3 *db, sqlite3_stmt *s, QString *error) {
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    if (rc != SQLITE_DONE) {
        *error = lastError(db);
        return false;
    }
    return true;
}

// Creates the tables before preparing the inserts, since a statement cannot be prepared against a
// table that does not exist. The transaction around it belongs to the caller.
bool writeAll(sqlite3 *db, const QList<City> &cities, QString *error) {
    for (const char *sql : MetroSchema::kStatements)
        if (!exec(db, sql, error))
            return false;
    Stmt city, line, station, relation;
    if (!prepare(db,
                 "INSERT INTO metro_city (id, city_name, area_code, logo, lineMapUrl, version) "
                 "VALUES (?,?,?,?,?,?)",
                 &city, error) ||
        !prepare(db,
                 "INSERT INTO metro_line (id, name, name_en, iscircular, seq, city_id, "
                 "start_station, end_station, line_color, short_name, version) "
                 "VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                 &line, error) ||
        !prepare(db,
                 "INSERT INTO metro_station (id, name, name_en, name_en_short, name_py_short, lat, "
                 "lng, key) VALUES (?,?,?,?,?,?,?,?)",
                 &station, error) ||
        !prepare(db,
                 "INSERT INTO metro_line_station (lid, sid, seq, first_time, last_time, "
                 "turn_first_time, turn_last_time) VALUES (?,?,?,?,?,?,?)",
                 &relation, error))
        return false;

    for (const City &c : cities) {
        sqlite3_bind_int(city.get(), 1, c.id);
        bindText(city.get(), 2, c.name);
        bindText(city.get(), 3, c.areaCode);
        bindText(city.get(), 4, c.logoPath());
        bindText(city.get(), 5, c.lineMapPath());
        sqlite3_bind_int(city.get(), 6, c.version);
        if (!run(db, city.get(), error))
            return false;
        // Writes only stations with a stop in this edition; an omitted or shortened line can leave
        // others in the list.
        for (int si : c.usedStations()) {
            const Station &s = c.stations[si];
            sqlite3_bind_int(station.get(), 1, s.id);
            bindText(station.get(), 2, s.name);
            bindText(station.get(), 3, s.nameEn);
            bindText(station.get(), 4, s.nameEnShort);
            bindText(station.get(), 5, s.pinyinShort);
            sqlite3_bind_double(station.get(), 6, s.lat);
            sqlite3_bind_double(station.get(), 7, s.lng);
            bindText(station.get(), 8, s.key);
            if (!run(db, station.get(), error))
                return false;
        }
        for (const Line &l : c.lines) {
            sqlite3_bind_int(line.get(), 1, l.id);
            bindText(line.get(), 2, l.name);
            bindText(line.get(), 3, l.nameEn);
            sqlite3_bind_int(line.get(), 4, l.circular ? 1 : 0);
            sqlite3_bind_int(line.get(), 5, l.seq);
            sqlite3_bind_int(line.get(), 6, c.id);
            bindText(line.get(), 7, l.startStation);
            bindText(line.get(), 8, l.endStation);
            bindText(line.get(), 9, l.color);
            bindText(line.get(), 10, l.shortName);
            sqlite3_bind_int(line.get(), 11, l.version);
            if (!run(db, line.get(), error))
                return false;
            for (int i = 0; i < l.stops.size(); ++i) {
                const Stop &st = l.stops[i];
                sqlite3_bind_int(relation.get(), 1, l.id);
                // The stop holds an index into the city's stations, while the table stores the
                // station's id. seq counts from 1 in stop order.
                sqlite3_bind_int(relation.get(), 2, c.stations[st.station].id);
                sqlite3_bind_int(relation.get(), 3, i + 1);
                bindText(relation.get(), 4, st.firstTime);
                bindText(relation.get(), 5, st.lastTime);
                bindText(relation.get(), 6, st.turnFirstTime);
                bindText(relation.get(), 7, st.turnLastTime);
                if (!run(db, relation.get(), error))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

bool writeMetroDb(const QString &path, const QString &secret, const QList<City> &cities,
                  QString *error) {
    const QString temp = path + QStringLiteral(".tmp");
    // A leftover temporary file would be opened as it is instead of giving an empty database.
    QFile::remove(temp);
    {
        // The inner scope closes the database before the file is renamed.
        Db db;
        if (!openKeyed(temp, secret, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &db, error))
            return false;
        if (!exec(db.get(), "BEGIN", error))
            return false;
        if (!writeAll(db.get(), cities, error)) {
            // exec writes to error only if the rollback itself fails, so otherwise writeAll's
            // message survives. The handle is closed before the removal because Windows does not
            // normally delete an open file.
            exec(db.get(), "ROLLBACK", error);
            db.reset();
            QFile::remove(temp);
            return false;
        }
        if (!exec(db.get(), "COMMIT", error))
            return false;
    }
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        *error = QStringLiteral("cannot move %1 to %2").arg(temp, path);
        return false;
    }
    return true;
}

// Opened without the create flag, so a missing file is an error and not a new empty database.
// Counts are filled in order up to the first failure; the rest keep their values.
bool countMetroDb(const QString &path, const QString &secret, DbCounts *counts, QString *error) {
    Db db;
    if (!openKeyed(path, secret, SQLITE_OPEN_READONLY, &db, error))
        return false;
    const auto one = [&](const char *sql, int *out) {
        Stmt s;
        if (!prepare(db.get(), sql, &s, error))
            return false;
        if (sqlite3_step(s.get()) != SQLITE_ROW) {
            *error = lastError(db.get());
            return false;
        }
        *out = sqlite3_column_int(s.get(), 0);
        return true;
    };
    // A comparison yields 1 or 0 in SQLite, so a stop with a first time of "06:10", a last time of
    // "23:05" and no turn times adds 2. A NULL in one of the four columns would drop the whole row
    // from the sum. Over an empty table the sum is NULL, which reads as 0.
    return one("SELECT count(*) FROM metro_city", &counts->cities) &&
           one("SELECT count(*) FROM metro_line", &counts->lines) &&
           one("SELECT count(*) FROM metro_station", &counts->stations) &&
           one("SELECT count(*) FROM metro_line_station", &counts->relations) &&
           one("SELECT sum((first_time <> '') + (last_time <> '') + (turn_first_time <> '') + "
               "(turn_last_time <> '')) FROM metro_line_station",
               &counts->times);
}

} // namespace datagen
