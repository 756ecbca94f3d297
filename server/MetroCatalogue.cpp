/*
 * Imports a JSON catalogue of cities, metro lines and stations into the database and serves it
 * back as an in-memory snapshot. An import checks the document, turns it into canonical JSON
 * texts, compares these with the stored ones to settle the version numbers, and writes the result
 * in one transaction that also raises a generation counter. Readers compare that counter with the
 * one in their snapshot and rebuild when the two differ, so a change to the tables that leaves the
 * counter alone would go unnoticed. A mutex guards the held snapshot and the time of its last
 * check.
 */
#include "MetroCatalogue.h"

#include "ServerDatabase.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

namespace {

// ---- reading the catalogue document -------------------------------------

struct Checker {
    // Holds the first failure; later ones don't replace it. The nested loops of readCatalogue()
    // also use it as their stop flag.
    QString error;
    // The place being read, put before the message; the reader must keep it up to date as it moves
    // between levels.
    QString where;

    // Returns false so that a check can end with "return fail(...)" and stop a chain of || tests.
    bool fail(const QString &what) {
        if (error.isEmpty())
            error = where.isEmpty() ? what : QStringLiteral("%1: %2").arg(where, what);
        return false;
    }
    // The range is tested before the cast, since converting a double outside int's range is
    // undefined. 3 passes, 3.5 and "3" don't. The value isn't copied into an output object, which
    // is how "Version" stays out of the compared bodies.
    bool integer(const QJsonObject &o, const char *key, int min, int *out) {
        const QJsonValue v = o.value(QLatin1String(key));
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || std::floor(d) != d || d < min || d > std::numeric_limits<int>::max())
            return fail(QStringLiteral("\"%1\" must be an integer of at least %2")
                            .arg(QLatin1String(key))
                            .arg(min));
        *out = int(d);
        return true;
    }
    // The key must be present, but an empty text passes; name() is the stricter form.
    bool text(const QJsonObject &o, const char *key, QJsonObject *into) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
        into->insert(QLatin1String(key), v);
        return true;
    }
    bool time(const QJsonObject &o, const char *key, QJsonObject *into) {
        const QJsonValue v = o.value(QLatin1String(key));
        // Hours run up to 29, so times past midnight such as 24:30 pass while 30:00 doesn't. Both
        // digits of the hour are required: 6:05 is refused, 06:05 is taken.
        static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-9]):[0-5][0-9]$"));
        if (!v.isString() || !(v.toString().isEmpty() || hhmm.match(v.toString()).hasMatch()))
            return fail(
                QStringLiteral("\"%1\" must be \"HH:MM\" or empty").arg(QLatin1String(key)));
        into->insert(QLatin1String(key), v);
        return true;
    }
    bool number(const QJsonObject &o, const char *key, double min, double max, QJsonObject *into) {
        const QJsonValue v = o.value(QLatin1String(key));
        // Both bounds are allowed values. Writing the range as a negated "inside" test also
        // refuses NaN.
        if (!v.isDouble() || !(v.toDouble() >= min && v.toDouble() <= max))
            return fail(QStringLiteral("\"%1\" must be a number from %2 to %3")
                            .arg(QLatin1String(key))
                            .arg(min)
                            .arg(max));
        into->insert(QLatin1String(key), v);
        return true;
    }
    bool name(const QJsonObject &o, const char *key, QJsonObject *into) {
        if (!text(o, key, into))
            return false;
        // Trimming serves the test alone; the text is stored with its blanks as given.
        if (o.value(QLatin1String(key)).toString().trimmed().isEmpty())
            return fail(QStringLiteral("no name"));
        return true;
    }
    // For integers that belong in the stored body. `out` also hands the value to the caller and is
    // left untouched on failure.
    bool copyInt(const QJsonObject &o, const char *key, int min, QJsonObject *into,
                 int *out = nullptr) {
        int value = 0;
        if (!integer(o, key, min, &value))
            return false;
        into->insert(QLatin1String(key), value);
        if (out)
            *out = value;
        return true;
    }
};

struct CatLine {
    QString label; // "line 101 1号线", for messages
    int lineId = 0;
    int version = 0;
    // Also part of the body, so moving a line within its city counts as a change of the line and
    // raises its version.
    int seq = 0;
    QString body; // canonical JSON without "Version"
};
struct CatCity {
    QString label;
    int cityId = 0;
    int version = 0;
    // Kept outside the body: switching it updates the row on import but doesn't raise the city's
    // version.
    bool shipped = false;
    QString body; // canonical JSON of the city keys without "Version"
    QList<CatLine> lines;
};

// QJsonObject keeps its keys sorted, so the same content gives the same text whatever the key
// order in the file. The import relies on this when it compares bodies as strings.
QString canonical(const QJsonObject &o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QString named(const char *kind, int id, const QJsonObject &o, const char *nameKey) {
    const QString name = o.value(QLatin1String(nameKey)).toString().trimmed();
    return name.isEmpty() ? QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(id)
                          : QStringLiteral("%1 %2 %3").arg(QLatin1String(kind)).arg(id).arg(name);
}

// An element of a list that is not an object refuses the whole catalogue: read
// as empty it would end the list early and publish the rest as deleted.
QString notAnObject(const char *kind, qsizetype index) {
    return QStringLiteral("%1 at position %2 of the list: not an object")
        .arg(QLatin1String(kind))
        .arg(index + 1);
}

// Walks cities, lines and stations, copying just the keys it knows; an unknown key is ignored and
// can't cause a version change. On failure `out` may already hold the cities read so far, so the
// caller must drop it.
bool readCatalogue(const QJsonObject &doc, QList<CatCity> *out, QStringList *warnings,
                   QString *error) {
    Checker c;
    QHash<int, int> stationCity; // station id -> the city it belongs to
    // A missing or non-numeric value reads as -1 and is refused like a wrong version.
    if (doc.value(QLatin1String("FormatVersion")).toInt(-1) != 1) {
        *error = QStringLiteral("\"FormatVersion\" must be 1");
        return false;
    }
    const QJsonValue citiesValue = doc.value(QLatin1String("Cities"));
    if (!citiesValue.isArray()) {
        *error = QStringLiteral("\"Cities\" must be an array");
        return false;
    }
    QSet<int> cityIds, lineIds;
    const QJsonArray cityList = citiesValue.toArray();
    for (qsizetype ci = 0; ci < cityList.size(); ++ci) {
        const QJsonValue &cv = cityList.at(ci);
        CatCity city;
        const QJsonObject co = cv.toObject();
        // Cleared so that a message about this element doesn't carry the name of the city before
        // it.
        c.where.clear();
        if (!cv.isObject()) {
            c.fail(notAnObject("city", ci));
            break;
        }
        c.where = QStringLiteral("city");
        QJsonObject keys;
        if (!c.copyInt(co, "CityId", 1, &keys, &city.cityId))
            break;
        // From here on messages can name the city. The text is kept in cityWhere because the lines
        // and stations below overwrite c.where.
        c.where = named("city", city.cityId, co, "CityName");
        const QString cityWhere = c.where;
        if (cityIds.contains(city.cityId)) {
            c.fail(QStringLiteral("listed twice"));
            break;
        }
        cityIds.insert(city.cityId);
        city.label = cityWhere;
        if (!c.name(co, "CityName", &keys) || !c.text(co, "AreaCode", &keys) ||
            !c.text(co, "MetroLogoUrl", &keys) || !c.text(co, "MetroLineMapUrl", &keys) ||
            !c.integer(co, "Version", 1, &city.version))
            break;
        // Optional, unlike the other keys: absent or not a boolean means false.
        city.shipped = co.value(QLatin1String("Shipped")).toBool(false);
        city.body = canonical(keys);
        const QJsonValue linesValue = co.value(QLatin1String("MetroLineList"));
        // A missing list is an error rather than an empty one, because an empty list makes the
        // import delete the city's lines.
        if (!linesValue.isArray()) {
            c.fail(QStringLiteral("\"MetroLineList\" must be an array"));
            break;
        }
        const QJsonArray lineList = linesValue.toArray();
        for (qsizetype li = 0; li < lineList.size(); ++li) {
            const QJsonValue &lv = lineList.at(li);
            const QJsonObject lo = lv.toObject();
            CatLine line;
            QJsonObject body;
            if (!lv.isObject()) {
                c.fail(notAnObject("line", li));
                break;
            }
            if (!c.copyInt(lo, "LineId", 1, &body, &line.lineId))
                break;
            c.where = cityWhere + QStringLiteral(", ") + named("line", line.lineId, lo, "LineName");
            const QString lineWhere = c.where;
            // The set spans all cities, as the line id alone is the key of the table: a second use
            // would overwrite the first line's row.
            if (lineIds.contains(line.lineId)) {
                c.fail(QStringLiteral("line id used twice"));
                break;
            }
            lineIds.insert(line.lineId);
            line.label = named("line", line.lineId, lo, "LineName");
            if (!c.name(lo, "LineName", &body) || !c.text(lo, "LineEnName", &body) ||
                !c.text(lo, "ShortName", &body) || !c.text(lo, "StartStation", &body) ||
                !c.text(lo, "EndStation", &body) || !c.text(lo, "LineColor", &body) ||
                !c.copyInt(lo, "Seq", 0, &body, &line.seq) ||
                !c.integer(lo, "Version", 1, &line.version))
                break;
            // Read before the stations, since the duplicate test below needs to know whether the
            // line is a loop.
            const QJsonValue circular = lo.value(QLatin1String("IsCircular"));
            if (!circular.isBool()) {
                c.fail(QStringLiteral("\"IsCircular\" must be true or false"));
                break;
            }
            body.insert(QLatin1String("IsCircular"), circular);
            const QJsonValue stationsValue = lo.value(QLatin1String("MetroLineStationList"));
            if (!stationsValue.isArray()) {
                c.fail(QStringLiteral("\"MetroLineStationList\" must be an array"));
                break;
            }
            QJsonArray stations;
            QSet<int> onLine;
            const QJsonArray listed = stationsValue.toArray();
            for (qsizetype i = 0; i < listed.size(); ++i) {
                const QJsonValue &sv = listed.at(i);
                const QJsonObject so = sv.toObject();
                QJsonObject s;
                int sid = 0;
                if (!sv.isObject()) {
                    c.fail(notAnObject("station", i));
                    break;
                }
                if (!c.copyInt(so, "StationId", 1, &s, &sid))
                    break;
                c.where =
                    lineWhere + QStringLiteral(", ") + named("station", sid, so, "StationName");
                // On a circular line the list 1, 2, 3, 1 is stored as 1, 2, 3. The list 1, 2, 1, 3
                // is refused, and so is 1, 2, 3, 1 on a line that isn't circular.
                if (onLine.contains(sid)) {
                    // A ring is often written with its first station again at
                    // the end; the loop flag already says it closes.
                    const bool closesLoop =
                        circular.toBool() && i == listed.size() - 1 && !stations.isEmpty() &&
                        stations.first().toObject().value(QLatin1String("StationId")).toInt() ==
                            sid;
                    if (!closesLoop) {
                        c.fail(QStringLiteral("listed twice on the line"));
                        break;
                    }
                    warnings->append(c.where +
                                     QStringLiteral(": closing entry of the loop dropped"));
                    // The remaining keys of the closing entry aren't checked. c.where still names
                    // the station, but this was the last element and it is reset after the loop.
                    continue;
                }
                onLine.insert(sid);
                // A station seen for the first time defaults to the current city and so passes. It
                // may appear on several lines, but they must all be in one city.
                const int owner = stationCity.value(sid, city.cityId);
                if (owner != city.cityId) {
                    c.fail(QStringLiteral("belongs to city %1").arg(owner));
                    break;
                }
                stationCity.insert(sid, city.cityId);
                if (!c.text(so, "Key", &s) || !c.name(so, "StationName", &s) ||
                    !c.text(so, "StationEnName", &s) || !c.text(so, "StationEnShortName", &s) ||
                    !c.text(so, "StationPinyinShortName", &s) || !c.time(so, "FirstTime", &s) ||
                    !c.time(so, "LastTime", &s) || !c.time(so, "TurnFirstTime", &s) ||
                    !c.time(so, "TurnLastTime", &s))
                    break;
                // No position (absent, null, or the generator's 0,0): served at
                // 0,0, which the app shows as unknown, with a word to the operator.
                const QJsonValue lat = so.value(QLatin1String("Lat"));
                const QJsonValue lng = so.value(QLatin1String("Lng"));
                // Both must be missing. With just one of them missing the station goes on to the
                // number checks and is refused there.
                const bool absent =
                    (lat.isUndefined() || lat.isNull()) && (lng.isUndefined() || lng.isNull());
                // The default of 1 stands in for a value that isn't a number, so a text isn't
                // mistaken for 0. Latitude 0 with longitude 103.8 is kept as a real position.
                if (absent || (lat.toDouble(1) == 0 && lng.toDouble(1) == 0)) {
                    // Absent, null and 0,0 all end up as the same two zeros, so switching between
                    // these spellings doesn't change the line's body.
                    s.insert(QLatin1String("Lat"), 0);
                    s.insert(QLatin1String("Lng"), 0);
                    warnings->append(c.where + QStringLiteral(": no position"));
                } else if (!c.number(so, "Lat", -90, 90, &s) ||
                           !c.number(so, "Lng", -180, 180, &s)) {
                    break;
                }
                if (!c.copyInt(so, "Seq", 0, &s))
                    break;
                stations.append(s);
                // Back to the line, so that an error in the next station's id isn't reported under
                // this station's name.
                c.where = lineWhere;
            }
            // A break leaves just one loop. Without this test a line with a bad station would be
            // added with the stations read before it.
            if (!c.error.isEmpty())
                break;
            body.insert(QLatin1String("MetroLineStationList"), stations);
            line.body = canonical(body);
            city.lines.append(line);
            c.where = cityWhere;
        }
        // The same for the city: it is added once all its lines have passed.
        if (!c.error.isEmpty())
            break;
        out->append(city);
    }
    if (!c.error.isEmpty()) {
        *error = c.error;
        return false;
    }
    return true;
}

// ---- the database side ---------------------------------------------------

struct HeldLine {
    // The city the line belonged to before this import; a difference from the catalogue means the
    // line has moved.
    int cityId = 0;
    int version = 0;
    QString body;
};
struct HeldCity {
    int version = 0;
    QString body;
};

// The counterpart of Checker::fail() for SQL errors, returning false so that it can be passed
// straight to the rollback helper.
bool fail(const QSqlQuery &q, QString *error) {
    *error = q.lastError().text();
    return false;
}

} // namespace

// ---------------------------------------------------------------------------

QString MetroCatalogue::ImportReport::summary() const {
    // Reads, for example, "cities +1 ~2 -0, lines +3 ~4 -5" for added, changed and removed.
    return QStringLiteral("cities +%1 ~%2 -%3, lines +%4 ~%5 -%6")
        .arg(citiesAdded)
        .arg(citiesChanged)
        .arg(citiesRemoved)
        .arg(linesAdded)
        .arg(linesChanged)
        .arg(linesRemoved);
}

// The pointer leads into the snapshot's own list, so the caller must hold the snapshot for as long
// as it uses the city. An unknown id gives nullptr.
const MetroCatalogue::City *MetroCatalogue::Snapshot::city(int cityId) const {
    const auto it = cityIndex.constFind(cityId);
    return it == cityIndex.constEnd() ? nullptr : &cities.at(*it);
}

bool MetroCatalogue::importCatalogueFile(const QString &path, ImportReport *report,
                                         QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    return importCatalogue(doc.object(), report, error);
}

// Replaces the published catalogue as a whole or not at all. The document is checked completely
// before the database is touched, and after that any failure rolls the transaction back.
bool MetroCatalogue::importCatalogue(const QJsonObject &document, ImportReport *report,
                                     QString *error) {
    QList<CatCity> cities;
    QStringList warnings;
    if (!readCatalogue(document, &cities, &warnings, error))
        return false;
    if (!ServerDatabase::ensureSchema(error))
        return false;
    QSqlDatabase db = ServerDatabase::connection(error);
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    // Passes its argument through. In "rollback(fail(q, error))" the error text is read first,
    // before the rollback runs.
    auto rollback = [&db](bool ok) {
        if (!ok)
            db.rollback();
        return ok;
    };
    // Take the write lock at once, so two imports never interleave their reads.
    {
        QSqlQuery q(db);
        // This counter is also what current() watches: a committed import makes it reread the
        // tables, even if no row differs, and a rolled back one leaves it as it was.
        if (!q.exec(QStringLiteral("UPDATE meta SET value = value + 1 WHERE key = 'generation'")))
            return rollback(fail(q, error));
        // A city's version depends on its lines, so its row follows them
        // (PostgreSQL's key is declared deferred; SQLite files made before
        // that need telling).
        if (!ServerDatabase::isPostgres() &&
            !q.exec(QStringLiteral("PRAGMA defer_foreign_keys = ON")))
            return rollback(fail(q, error));
    }

    // The rows as they stood before this import. They aren't updated while rows are written, so
    // the comparisons below see the old state throughout.
    std::map<int, HeldCity> heldCities;
    std::map<int, HeldLine> heldLines;
    {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT city_id, version, body FROM city")))
            return rollback(fail(q, error));
        while (q.next())
            heldCities[q.value(0).toInt()] = {q.value(1).toInt(), q.value(2).toString()};
        if (!q.exec(QStringLiteral("SELECT line_id, city_id, version, body FROM line")))
            return rollback(fail(q, error));
        while (q.next())
            heldLines[q.value(0).toInt()] = {q.value(1).toInt(), q.value(2).toInt(),
                                             q.value(3).toString()};
    }

    ImportReport r;
    QSet<int> keptCities, keptLines;
    QSqlQuery upsertCity(db), upsertLine(db);
    // The values bound in the loop below go by position and must follow the order of the columns
    // here.
    upsertCity.prepare(QStringLiteral(
        "INSERT INTO city (city_id, seq, version, shipped, body) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(city_id) DO UPDATE SET seq = excluded.seq, version = excluded.version, "
        "shipped = excluded.shipped, body = excluded.body"));
    upsertLine.prepare(QStringLiteral(
        "INSERT INTO line (line_id, city_id, seq, version, body) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT(line_id) DO UPDATE SET city_id = excluded.city_id, seq = excluded.seq, "
        "version = excluded.version, body = excluded.body"));

    // The position in the document becomes the city's place in the served list.
    for (int seq = 0; seq < cities.size(); ++seq) {
        const CatCity &city = cities.at(seq);
        keptCities.insert(city.cityId);
        const auto held = heldCities.find(city.cityId);
        const bool known = held != heldCities.end();
        // Tracked for known cities only; a new one takes its catalogue version. It collects
        // differences in the city's own keys and in its lines.
        bool changed = known && held->second.body != city.body;
        QSet<int> catalogueLineIds;
        for (const CatLine &line : city.lines) {
            keptLines.insert(line.lineId);
            catalogueLineIds.insert(line.lineId);
            // Looked up by id alone, so a line that moved here from another city is found and
            // treated as changed, not as added.
            const auto hl = heldLines.find(line.lineId);
            int version = line.version;
            if (hl == heldLines.end()) {
                changed = changed || known;
                ++r.linesAdded;
            } else if (hl->second.cityId != city.cityId || hl->second.body != line.body) {
                // Changed data under an older version is a stale catalogue:
                // publishing it would roll riders back.
                if (line.version < hl->second.version) {
                    *error = QStringLiteral("%1, %2: version %3 is lower than the published %4")
                                 .arg(city.label, line.label)
                                 .arg(line.version)
                                 .arg(hl->second.version);
                    return rollback(false);
                }
                // Changed content must get a higher version than the published one. With 5
                // published, a catalogue version of 5 becomes 6, 9 stays 9, and 4 has been refused
                // above.
                version = std::max(line.version, hl->second.version + 1);
                if (known)
                    changed = true;
                ++r.linesChanged;
            } else {
                // The catalogue's own number is ignored here, whether higher or lower.
                version = hl->second.version; // unchanged content keeps its version
            }
            upsertLine.addBindValue(line.lineId);
            upsertLine.addBindValue(city.cityId);
            upsertLine.addBindValue(line.seq);
            upsertLine.addBindValue(version);
            upsertLine.addBindValue(line.body);
            if (!upsertLine.exec())
                return rollback(fail(upsertLine, error));
        }
        if (known) {
            // Finds lines that this city has lost, either dropped from the catalogue or moved to
            // another city. The loop above sees just the lines still listed and would miss them.
            for (const auto &[lineId, hl] : heldLines)
                if (hl.cityId == city.cityId && !catalogueLineIds.contains(lineId))
                    changed = true;
        }
        // Must come after the lines, since they can set `changed`. A lower version is tolerated
        // when nothing has changed.
        if (known && changed && city.version < held->second.version) {
            *error = QStringLiteral("%1: version %2 is lower than the published %3")
                         .arg(city.label)
                         .arg(city.version)
                         .arg(held->second.version);
            return rollback(false);
        }
        // With 12 published, a changed city listed as 12 gets 13 and one listed as 20 gets 20; an
        // unchanged city stays at 12.
        const int version = !known    ? city.version
                            : changed ? std::max(city.version, held->second.version + 1)
                                      : held->second.version;
        // A new position or "Shipped" flag alone is written to the row but isn't counted as a
        // change.
        if (!known)
            ++r.citiesAdded;
        else if (changed)
            ++r.citiesChanged;
        upsertCity.addBindValue(city.cityId);
        upsertCity.addBindValue(seq);
        upsertCity.addBindValue(version);
        upsertCity.addBindValue(city.shipped ? 1 : 0);
        upsertCity.addBindValue(city.body);
        if (!upsertCity.exec())
            return rollback(fail(upsertCity, error));
    }

    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM line WHERE line_id = ?"));
    // What the catalogue doesn't list is deleted, so a document must be complete and can't serve
    // as a partial update. A line that moved to another city is in keptLines and stays.
    for (const auto &[lineId, hl] : heldLines) {
        if (keptLines.contains(lineId))
            continue;
        remove.addBindValue(lineId);
        if (!remove.exec())
            return rollback(fail(remove, error));
        ++r.linesRemoved;
    }
    remove.prepare(QStringLiteral("DELETE FROM city WHERE city_id = ?"));
    // Comes after the lines, so the dropped cities' own lines are already deleted or moved.
    for (const auto &[cityId, hc] : heldCities) {
        if (keptCities.contains(cityId))
            continue;
        remove.addBindValue(cityId);
        if (!remove.exec())
            return rollback(fail(remove, error));
        ++r.citiesRemoved;
    }
    // Deferred foreign keys are checked at this point, so the commit can fail although every
    // statement succeeded.
    if (!db.commit()) {
        *error = db.lastError().text();
        db.rollback();
        return false;
    }
    // Handed over after the commit, so on failure the caller's report stays untouched.
    r.warnings = warnings;
    if (report)
        *report = r;
    return true;
}

// Works in steps of rising cost: the held snapshot if it was checked recently, then one query for
// the generation, then a full reread. Returns nullptr with `error` set if the database can't be
// read.
std::shared_ptr<const MetroCatalogue::Snapshot> MetroCatalogue::current(QString *error) {
    if (m_refreshMs > 0) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QMutexLocker lock(&m_mutex);
        // With an interval of 1000 ms, a call 400 ms after the last check gets the held snapshot
        // without a query. An interval of 0 or less asks the database on each call.
        if (m_snapshot && now - m_checkedAt < m_refreshMs)
            return m_snapshot;
        // Stamped before the query, so other threads go on using the held snapshot meanwhile
        // instead of asking too. The lock ends with this block and isn't held during the query.
        m_checkedAt = now;
    }
    QSqlDatabase db = ServerDatabase::connection(error);
    if (!db.isOpen())
        return nullptr;
    qint64 generation = -1;
    {
        // Runs for every request: kept prepared.
        QSqlQuery *q = ServerDatabase::preparedQuery(
            QStringLiteral("SELECT value FROM meta WHERE key = 'generation'"));
        if (!q || !q->exec() || !q->next()) {
            *error = q ? q->lastError().text() : QStringLiteral("cannot read the database");
            return nullptr;
        }
        generation = q->value(0).toLongLong();
        q->finish(); // no read transaction left open between requests
    }
    // Held until the rebuild is done, so one thread at a time rereads the tables. A thread that
    // waited here finds the new snapshot and returns it if the generations match.
    QMutexLocker lock(&m_mutex);
    if (m_snapshot && m_snapshot->generation == generation)
        return m_snapshot;

    // Read everything inside one read transaction, so the generation and the
    // rows belong together even while an import commits.
    auto snapshot = std::make_shared<Snapshot>();
    if (!db.transaction()) {
        *error = db.lastError().text();
        return nullptr;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // One view of the data for all three reads (SQLite's read transaction is one).
    if (ServerDatabase::isPostgres() &&
        !q.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"))) {
        *error = q.lastError().text();
        db.rollback();
        return nullptr;
    }
    // Read again because an import may have committed since the query above. The value stored must
    // belong to the rows read next, or later comparisons would go wrong.
    bool ok = q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'generation'")) && q.next();
    if (ok) {
        snapshot->generation = q.value(0).toLongLong();
        ok =
            q.exec(QStringLiteral("SELECT city_id, version, body FROM city ORDER BY seq, city_id"));
    }
    while (ok && q.next()) {
        City city;
        city.cityId = q.value(0).toInt();
        city.version = q.value(1).toInt();
        city.keys = QJsonDocument::fromJson(q.value(2).toString().toUtf8()).object();
        // The stored body lacks "Version", so it is put back from the column.
        city.keys.insert(QStringLiteral("Version"), city.version);
        // The size before the append is the index the city will get. An index stays right when the
        // list grows, which a pointer would not.
        snapshot->cityIndex.insert(city.cityId, snapshot->cities.size());
        snapshot->cities.append(city);
    }
    // Lines with the same seq are ordered by id, so the order is the same on each rebuild.
    ok = ok &&
         q.exec(QStringLiteral(
             "SELECT line_id, city_id, version, body FROM line ORDER BY city_id, seq, line_id"));
    while (ok && q.next()) {
        // A line whose city wasn't read is passed over.
        const auto it = snapshot->cityIndex.constFind(q.value(1).toInt());
        if (it == snapshot->cityIndex.constEnd())
            continue;
        City &city = snapshot->cities[*it];
        Line line;
        line.lineId = q.value(0).toInt();
        line.version = q.value(2).toInt();
        line.object = QJsonDocument::fromJson(q.value(3).toString().toUtf8()).object();
        line.object.insert(QStringLiteral("Version"), line.version);
        city.lineIndex.insert(line.lineId, city.lines.size());
        city.lines.append(line);
    }
    // m_snapshot hasn't been touched yet, so the previous one remains held after a failed read.
    if (!ok) {
        *error = q.lastError().text();
        db.rollback();
        return nullptr;
    }
    db.commit();

    // The full answer for each city is serialised once per snapshot, not per request. The keys are
    // copied first, so "Status" and the line list don't end up in city.keys.
    for (City &city : snapshot->cities) {
        QJsonObject answer = city.keys;
        answer.insert(QStringLiteral("Status"), 200);
        QJsonArray lines;
        for (const Line &line : city.lines)
            lines.append(line.object);
        answer.insert(QStringLiteral("MetroLineList"), lines);
        city.cityDataAnswer = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    }
    // Replaces the pointer and not the content: callers still holding the old snapshot can finish
    // with it, and it is freed when the last of them lets go.
    m_snapshot = snapshot;
    return m_snapshot;
}
