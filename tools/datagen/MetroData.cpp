/*
 * Turns the manifest, the city JSON files and the id map into City values with ids and versions
 * set. A caller loads the manifest, then a city with its entry, then calls applyIds, which has to
 * come before shippedEdition and deriveVersions: the older edition is a copy of the city, and
 * versions are matched by line id. Stops refer to stations by their index in City::stations, so
 * that list must keep its order once loaded. Loading is strict: the first problem puts a message
 * in error and ends the call with false, or with -1 from IdMap::assign.
 */
#include "MetroData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

namespace datagen {

namespace {

// Characters our fonts cannot draw, stored as the form other sources use.
QString withFallbackGlyphs(QString text) {
    static const QList<std::pair<QString, QString>> fallbacks = {
        {QString::fromUcs4(U"\U000274BD"), QStringLiteral("礌")}, // 𧒽岗
    };
    for (const auto &[from, to] : fallbacks)
        text.replace(from, to);
    return text;
}

// A missing key and a value that is not a string, such as a number, both give an empty string.
// Keys used for lookups are read without this helper, since the glyph fallback would change them.
QString text(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? withFallbackGlyphs(v.toString()) : QString(QLatin1String(""));
}

bool readJson(const QString &path, QJsonObject *out, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A parse failure gives a null document, so this one test covers broken JSON as well as valid
    // JSON whose root is an array. out is written only on success.
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, pe.errorString());
        return false;
    }
    *out = doc.object();
    return true;
}

// Empty is valid because the data may leave a time out. "06:05" passes; "6:05" and "24:00" do not.
bool validTime(const QString &t) {
    static const QRegularExpression rx(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    return t.isEmpty() || rx.match(t).hasMatch();
}

// A last train exactly at midnight is "24:00" in the timetables: it ends the
// service day ("00:00" would read as its start) and is kept as written.
bool validLastTime(const QString &t) {
    return validTime(t) || t == QLatin1String("24:00");
}

bool validColor(const QString &c) {
    const QStringList parts = c.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

// Checks only the number of parts. The range is validColor's job, so that has to run first on data
// from a file.
QColor parseColor(const QString &c) {
    const QStringList parts = c.split(QLatin1Char(','));
    if (parts.size() != 3)
        return {};
    return QColor(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

} // namespace

QColor Line::qcolor() const {
    return parseColor(color);
}

// Leaves out id and version, so that deriveVersions can compare two editions by content alone.
// Stops are compared with their station indexes, which only makes sense between copies that share
// one station list, as shippedEdition makes them.
bool Line::sameContent(const Line &o) const {
    return key == o.key && name == o.name && nameEn == o.nameEn && shortName == o.shortName &&
           color == o.color && circular == o.circular && seq == o.seq &&
           startStation == o.startStation && endStation == o.endStation && stops == o.stops;
}

// Keeps each station at its first stop: stops 0,1,2 on one line and 1,3 on the next give 0,1,2,3.
// Stations that only an omitted or shortened line used are left out here, although they are still
// in stations.
QList<int> City::usedStations() const {
    QList<int> used;
    QSet<int> seen;
    for (const Line &l : lines)
        for (const Stop &s : l.stops)
            if (!seen.contains(s.station)) {
                seen.insert(s.station);
                used.append(s.station);
            }
    return used;
}

// The line indexes at a station come out ascending, and a station without stops has no entry. They
// point into lines as it is ordered now, so sorting or removing lines makes the map stale.
QMap<int, QList<int>> City::linesAtStation() const {
    QMap<int, QList<int>> at;
    for (int li = 0; li < lines.size(); ++li)
        for (const Stop &s : lines[li].stops)
            at[s.station].append(li);
    return at;
}

// ---- id map ----

bool IdMap::load(const QString &path, QString *error) {
    // Starts from empty, so a second load replaces the map. A failure further down leaves the
    // cities read so far in it, so a map whose load failed must not be saved.
    m_order.clear();
    m_cities.clear();
    if (!QFile::exists(path))
        return true; // a first run starts an empty map
    QJsonObject root;
    if (!readJson(path, &root, error))
        return false;
    const QJsonArray cities = root.value(QLatin1String("Cities")).toArray();
    QSet<int> cityIds;
    for (const QJsonValue &cv : cities) {
        const QJsonObject c = cv.toObject();
        const QString name = c.value(QLatin1String("name")).toString();
        CityIds ids;
        ids.id = c.value(QLatin1String("id")).toInt();
        ids.nextLine = c.value(QLatin1String("nextLine")).toInt();
        ids.nextStation = c.value(QLatin1String("nextStation")).toInt();
        // toInt gives 0 for a missing or non-numeric value, so these tests also catch absent
        // fields. City ids must be unique because they fix the line and station ranges.
        if (name.isEmpty() || ids.id <= 0 || cityIds.contains(ids.id) || m_cities.contains(name) ||
            ids.nextLine < 1 || ids.nextStation < 1) {
            *error = QStringLiteral("%1: bad or repeated city entry \"%2\"").arg(path, name);
            return false;
        }
        cityIds.insert(ids.id);
        const QJsonObject lines = c.value(QLatin1String("lines")).toObject();
        for (auto it = lines.begin(); it != lines.end(); ++it)
            ids.lines.insert(it.key(), it.value().toInt());
        const QJsonObject stations = c.value(QLatin1String("stations")).toObject();
        for (auto it = stations.begin(); it != stations.end(); ++it)
            ids.stations.insert(it.key(), it.value().toInt());
        // Every id must lie in the city's range and below the counter.
        for (int v : std::as_const(ids.lines))
            if (v <= ids.id * kLineRange || v >= ids.id * kLineRange + ids.nextLine) {
                *error =
                    QStringLiteral("%1: line id %2 outside %3's range").arg(path).arg(v).arg(name);
                return false;
            }
        // Same test with the wider station range: city 3 with nextStation 5 accepts 300001 to
        // 300004. assign would later hand out an id at or above the counter a second time.
        for (int v : std::as_const(ids.stations))
            if (v <= ids.id * kStationRange || v >= ids.id * kStationRange + ids.nextStation) {
                *error = QStringLiteral("%1: station id %2 outside %3's range")
                             .arg(path)
                             .arg(v)
                             .arg(name);
                return false;
            }
        m_order.append(name);
        m_cities.insert(name, ids);
    }
    return true;
}

bool IdMap::save(const QString &path, QString *error) const {
    // Written by hand so entries stay in id order and diffs stay small.
    auto quoted = [](const QString &s) {
        // Leaves the JSON escaping to Qt: the string goes into a one-element array, and the
        // array's two brackets are then cut off.
        return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    };
    // QMap iterates in key order, so the pairs are turned round and sorted by id. Newly assigned
    // keys therefore land at the end of their block.
    auto idBlock = [&](const QMap<QString, int> &m) {
        QList<std::pair<int, QString>> byId;
        for (auto it = m.begin(); it != m.end(); ++it)
            byId.append({it.value(), it.key()});
        std::sort(byId.begin(), byId.end());
        QStringList rows;
        for (const auto &[id, key] : byId)
            rows.append(QStringLiteral("        %1: %2").arg(quoted(key)).arg(id));
        return rows.isEmpty()
                   ? QStringLiteral("{}")
                   : QStringLiteral("{\n%1\n      }").arg(rows.join(QStringLiteral(",\n")));
    };
    QStringList cityBlocks;
    for (const QString &name : m_order) {
        const CityIds &c = m_cities[name];
        cityBlocks.append(QStringLiteral("    {\n      \"name\": %1,\n      \"id\": %2,\n"
                                         "      \"nextLine\": %3,\n      \"nextStation\": %4,\n"
                                         "      \"lines\": %5,\n      \"stations\": %6\n    }")
                              .arg(quoted(name))
                              .arg(c.id)
                              .arg(c.nextLine)
                              .arg(c.nextStation)
                              .arg(idBlock(c.lines), idBlock(c.stations)));
    }
    const QString doc =
        QStringLiteral(
            "{\n  \"Comment\": \"Ids of cities, lines and stations, keyed by city name and the "
            "data's own keys. Only grows: ids stay when the data change and are never "
            "reused. Add new keys with quorvane-datagen --assign-ids.\",\n"
            "  \"Cities\": [\n%1\n  ]\n}\n")
            .arg(cityBlocks.join(QStringLiteral(",\n")));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves the old id map in place.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(doc.toUtf8()) < 0 || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

// Known keys keep their ids and a key repeated in a list is skipped the second time, so a second
// call with the same data returns 0. A new city counts as one addition. On -1, whatever was added
// before the failure stays in the map.
int IdMap::assign(const QString &cityName, const QStringList &lineKeys,
                  const QStringList &stationKeys, QString *error) {
    int added = 0;
    if (!m_cities.contains(cityName)) {
        // One above the highest id in use, starting at 1 because 0 means no id. With cities 1, 2
        // and 5 the next is 6; gaps are not filled.
        int next = 1;
        for (const CityIds &c : std::as_const(m_cities))
            next = std::max(next, c.id + 1);
        CityIds c;
        c.id = next;
        m_cities.insert(cityName, c);
        m_order.append(cityName);
        ++added;
    }
    CityIds &c = m_cities[cityName];
    for (const QString &k : lineKeys)
        if (!c.lines.contains(k)) {
            // The last usable n is 999, so city 3 ends at 3999 and cannot run into city 4, whose
            // lines start at 4001. Below the limit, nextLine 12 gives 3012 and moves on to 13.
            if (c.nextLine >= kLineRange) {
                *error = QStringLiteral("%1: no line ids left").arg(cityName);
                return -1;
            }
            c.lines.insert(k, c.id * kLineRange + c.nextLine++);
            ++added;
        }
    for (const QString &k : stationKeys)
        if (!c.stations.contains(k)) {
            if (c.nextStation >= kStationRange) {
                *error = QStringLiteral("%1: no station ids left").arg(cityName);
                return -1;
            }
            c.stations.insert(k, c.id * kStationRange + c.nextStation++);
            ++added;
        }
    return added;
}

// value() gives a default CityIds for an unknown city, so the result is 0, which applyIds treats
// as missing. The line and station lookups below work the same way, and none of them adds an
// entry.
int IdMap::cityId(const QString &cityName) const {
    return m_cities.value(cityName).id;
}

int IdMap::lineId(const QString &cityName, const QString &key) const {
    return m_cities.value(cityName).lines.value(key);
}

int IdMap::stationId(const QString &cityName, const QString &key) const {
    return m_cities.value(cityName).stations.value(key);
}

// ---- manifest and city files ----

bool loadManifest(const QString &path, QList<CityEntry> *entries, QString *error) {
    QJsonObject root;
    if (!readJson(path, &root, error))
        return false;
    // Cleared only once the file has been read, so an unreadable manifest leaves the caller's list
    // as it was.
    entries->clear();
    for (const QJsonValue &v : root.value(QLatin1String("Cities")).toArray()) {
        const QJsonObject o = v.toObject();
        CityEntry e;
        e.file = o.value(QLatin1String("file")).toString();
        e.shipped = o.value(QLatin1String("shipped")).toBool();
        const QString logo = o.value(QLatin1String("logoColor")).toString();
        e.logoColor = validColor(logo) ? parseColor(logo) : QColor(90, 90, 90);
        e.mapCredit = o.value(QLatin1String("mapCredit")).toString();
        const QJsonObject st = o.value(QLatin1String("shippedState")).toObject();
        for (const QJsonValue &k : st.value(QLatin1String("omitLines")).toArray())
            e.shippedState.omitLines.append(k.toString());
        // A count that is not a whole number becomes 0 here and is refused later by
        // shippedEdition.
        const QJsonObject sh = st.value(QLatin1String("shortenLines")).toObject();
        for (auto it = sh.begin(); it != sh.end(); ++it)
            e.shippedState.shortenLines.insert(it.key(), it.value().toInt());
        // The presence of the object turns title case on, even when it is empty; its keep list is
        // optional.
        const QJsonValue titleCase = o.value(QLatin1String("englishTitleCase"));
        e.englishTitleCase = titleCase.isObject();
        for (const QJsonValue &k : titleCase.toObject().value(QLatin1String("keep")).toArray())
            e.englishKeepCapitals.insert(k.toString());
        if (e.file.isEmpty() || e.file.contains(QLatin1Char('/'))) {
            *error = QStringLiteral("%1: a city entry without a plain file name").arg(path);
            return false;
        }
        entries->append(e);
    }
    if (entries->isEmpty()) {
        *error = QStringLiteral("%1: no cities").arg(path);
        return false;
    }
    return true;
}

bool loadCity(const QString &path, const CityEntry &entry, City *city, QString *error) {
    QJsonObject root;
    if (!readJson(path, &root, error))
        return false;
    const QJsonObject c = root.value(QLatin1String("city")).toObject();
    *city = City();
    // Read without the glyph fallback because the id map is keyed by the name exactly as the data
    // spell it.
    city->name = c.value(QLatin1String("name")).toString();
    city->nameEn = text(c, "name_en");
    city->areaCode = text(c, "area_code");
    city->shipped = entry.shipped;
    city->logoColor = entry.logoColor;
    city->mapCredit = entry.mapCredit;
    if (city->name.isEmpty()) {
        *error = QStringLiteral("%1: city without a name").arg(path);
        return false;
    }
    // A missing datum fails too, since it reads as an empty string. Coordinates in another datum
    // would be displaced on the map with no other sign of it.
    const QString datum = root.value(QLatin1String("datum")).toString();
    if (datum != QLatin1String("WGS84")) {
        *error = QStringLiteral("%1: coordinates in \"%2\", expected WGS84").arg(path, datum);
        return false;
    }

    // Lasts for the whole file, so an interchange listed on several lines becomes one Station that
    // their stops share by index.
    QMap<QString, int> stationIndex;
    QSet<QString> lineKeys;
    for (const QJsonValue &lv : root.value(QLatin1String("lines")).toArray()) {
        const QJsonObject lo = lv.toObject();
        Line line;
        line.key = lo.value(QLatin1String("key")).toString();
        line.name = text(lo, "name");
        line.nameEn = text(lo, "name_en");
        line.shortName = text(lo, "short_name");
        line.color = lo.value(QLatin1String("color")).toString();
        line.circular = lo.value(QLatin1String("loop")).toBool();
        line.seq = lo.value(QLatin1String("seq")).toInt();
        const QString where = QStringLiteral("%1: line \"%2\"").arg(path, line.key);
        if (line.key.isEmpty() || lineKeys.contains(line.key)) {
            *error = where + QStringLiteral(": missing or repeated key");
            return false;
        }
        lineKeys.insert(line.key);
        if (!validColor(line.color)) {
            *error = where + QStringLiteral(": colour \"%1\" is not R,G,B").arg(line.color);
            return false;
        }
        QSet<int> onLine;
        for (const QJsonValue &sv : lo.value(QLatin1String("stations")).toArray()) {
            const QJsonObject so = sv.toObject();
            const QString key = so.value(QLatin1String("key")).toString();
            if (key.isEmpty()) {
                *error = where + QStringLiteral(": a station without a key");
                return false;
            }
            Station st;
            st.key = key;
            st.name = text(so, "name");
            st.nameEn = text(so, "name_en");
            if (entry.englishTitleCase)
                st.nameEn = titleCaseCapitals(st.nameEn, entry.englishKeepCapitals);
            st.pinyinShort = text(so, "pinyin");
            // Both must be numbers; otherwise the pair stays 0,0 and hasPosition() is false. One
            // coordinate alone is dropped without an error.
            const QJsonValue lat = so.value(QLatin1String("lat"));
            const QJsonValue lng = so.value(QLatin1String("lng"));
            if (lat.isDouble() && lng.isDouble()) {
                st.lat = lat.toDouble();
                st.lng = lng.toDouble();
                if (st.lat < -90 || st.lat > 90 || st.lng < -180 || st.lng > 180) {
                    *error = where + QStringLiteral(": station %1 has no valid position").arg(key);
                    return false;
                }
            }
            int idx = stationIndex.value(key, -1);
            if (idx < 0) {
                idx = city->stations.size();
                stationIndex.insert(key, idx);
                city->stations.append(st);
            } else {
                // Name and position must agree exactly between lines. The English name and pinyin
                // are not compared; those of the first entry are kept.
                const Station &known = city->stations[idx];
                if (known.name != st.name || known.lat != st.lat || known.lng != st.lng) {
                    *error = where + QStringLiteral(": station %1 differs from its entry on an "
                                                    "earlier line")
                                         .arg(key);
                    return false;
                }
            }
            // A station may appear once per line, so a loop must not repeat its first station at
            // the end; the loop flag alone says that it closes.
            if (onLine.contains(idx)) {
                *error = where + QStringLiteral(": station %1 listed twice").arg(key);
                return false;
            }
            onLine.insert(idx);
            Stop stop;
            stop.station = idx;
            stop.firstTime = text(so, "first_time");
            stop.lastTime = text(so, "last_time");
            stop.turnFirstTime = text(so, "turn_first_time");
            stop.turnLastTime = text(so, "turn_last_time");
            // The flag marks last-train times, the only ones where "24:00" is accepted.
            const std::pair<const QString *, bool> times[] = {{&stop.firstTime, false},
                                                              {&stop.lastTime, true},
                                                              {&stop.turnFirstTime, false},
                                                              {&stop.turnLastTime, true}};
            for (const auto &[t, last] : times)
                if (!(last ? validLastTime(*t) : validTime(*t))) {
                    *error = where +
                             QStringLiteral(": station %1 has time \"%2\", not HH:MM").arg(key, *t);
                    return false;
                }
            line.stops.append(stop);
        }
        if (line.stops.isEmpty()) {
            *error = where + QStringLiteral(": no stations");
            return false;
        }
        line.startStation = city->stations[line.stops.first().station].name;
        line.endStation = city->stations[line.stops.last().station].name;
        city->lines.append(line);
    }
    if (city->lines.isEmpty()) {
        *error = QStringLiteral("%1: no lines").arg(path);
        return false;
    }
    // Stable, so lines with equal seq keep their file order; a missing seq reads as 0 and sorts
    // with the zeros. Stops hold station indexes, not line indexes, so moving lines breaks no
    // reference.
    std::stable_sort(city->lines.begin(), city->lines.end(),
                     [](const Line &a, const Line &b) { return a.seq < b.seq; });
    return true;
}

// Meant to run once on a freshly loaded city: its last step rewrites station keys, so a second run
// could look up a key the map does not hold. On failure some ids may already be set.
bool applyIds(const IdMap &ids, City *city, QString *error) {
    const auto missing = [&](const QString &what) {
        *error = QStringLiteral("%1 has no id in the id map; run quorvane-datagen --assign-ids "
                                "and commit data/ids.json")
                     .arg(what);
        return false;
    };
    city->id = ids.cityId(city->name);
    if (city->id <= 0)
        return missing(QStringLiteral("city %1").arg(city->name));
    for (Line &l : city->lines) {
        l.id = ids.lineId(city->name, l.key);
        if (l.id <= 0)
            return missing(QStringLiteral("%1 line %2").arg(city->name, l.key));
    }
    for (Station &s : city->stations) {
        // The map is keyed by the data's own key, before any glyph fallback.
        s.id = ids.stationId(city->name, s.key);
        if (s.id <= 0)
            return missing(QStringLiteral("%1 station %2").arg(city->name, s.key));
    }
    // Output texts use the drawable form of the key.
    for (Station &s : city->stations)
        s.key = withFallbackGlyphs(s.key);
    return true;
}

// Works on a full copy and removes only lines and stops. The station list stays whole, so stop
// indexes remain valid and can be compared with the current city. Lines are named by the data's
// own keys, which applyIds does not change.
bool shippedEdition(const City &current, const ShippedState &state, City *shipped, QString *error) {
    *shipped = current;
    shipped->version = 1;
    for (const QString &k : state.omitLines)
        if (std::none_of(current.lines.begin(), current.lines.end(),
                         [&](const Line &l) { return l.key == k; })) {
            *error = QStringLiteral("%1: shipped state omits unknown line %2").arg(current.name, k);
            return false;
        }
    shipped->lines.removeIf([&](const Line &l) { return state.omitLines.contains(l.key); });
    // Runs after the omissions, so a line that is both omitted and shortened is not found and
    // fails.
    for (auto it = state.shortenLines.begin(); it != state.shortenLines.end(); ++it) {
        auto line = std::find_if(shipped->lines.begin(), shipped->lines.end(),
                                 [&](const Line &l) { return l.key == it.key(); });
        // At least two stops must remain: of 10 stops, 8 may be dropped but 9 may not. The end()
        // test comes first because line is dereferenced after it.
        if (line == shipped->lines.end() || it.value() < 1 ||
            it.value() >= line->stops.size() - 1) {
            *error = QStringLiteral("%1: cannot shorten line %2 by %3")
                         .arg(current.name, it.key())
                         .arg(it.value());
            return false;
        }
        line->stops.resize(line->stops.size() - it.value());
        // The new terminus has no train onwards in the down direction.
        line->stops.last().firstTime.clear();
        line->stops.last().lastTime.clear();
        line->endStation = shipped->stations[line->stops.last().station].name;
    }
    for (Line &l : shipped->lines)
        l.version = 1;
    return true;
}

// With everything shipped at version 1, an unchanged line stays at 1, a line with one more stop
// gets 2 and a new line gets 1, while the city gets 2. The city goes up by one however many lines
// changed.
void deriveVersions(City *current, const City *shipped) {
    current->version = 1;
    bool changed = false;
    for (Line &l : current->lines) {
        l.version = 1;
        if (!shipped)
            continue;
        // Needs ids in both editions: if they were all still 0, every line would match the first
        // shipped one.
        auto old = std::find_if(shipped->lines.begin(), shipped->lines.end(),
                                [&](const Line &o) { return o.id == l.id; });
        if (old == shipped->lines.end()) {
            changed = true; // a line the shipped copy lacks arrives as new
        } else if (!old->sameContent(l)) {
            l.version = old->version + 1;
            changed = true;
        } else {
            l.version = old->version;
        }
    }
    if (shipped) {
        // Catches lines found only in the shipped edition, which the loop above does not visit. If
        // as many were added as removed, the added ones have already set changed.
        if (shipped->lines.size() != current->lines.size())
            changed = true;
        current->version = shipped->version + (changed ? 1 : 0);
    }
}

QString titleCaseCapitals(const QString &text, const QSet<QString> &keep) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z0-9]+"));
    // Matches are found in text and replaced in out. Changing the case of ASCII letters keeps a
    // word's length, so positions taken from text stay right in out.
    QString out = text;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString w = m.captured();
        int letters = 0;
        bool lower = false;
        for (QChar c : w) {
            letters += c.isLetter() ? 1 : 0;
            lower = lower || c.isLower();
        }
        // keep is compared with the whole word as written, so its entries must be in capitals too.
        // Digits do not count as letters: "T1" has one letter and is skipped, while "3RD" has two
        // and becomes "3rd".
        if (lower || letters < 2 || keep.contains(w))
            continue;
        // After an apostrophe inside a word ("XI'AN") the word goes on in lower case.
        const int at = int(m.capturedStart());
        const bool continues =
            at >= 2 && (text[at - 1] == QLatin1Char('\'') || text[at - 1] == QChar(0x2019)) &&
            text[at - 2].isLetter();
        QString cased = w.toLower();
        if (!continues && cased[0].isLetter())
            cased[0] = cased[0].toUpper();
        out.replace(at, w.size(), cased);
    }
    return out;
}

} // namespace datagen
