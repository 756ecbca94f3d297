/*
 * Fingerprints the content of cities and lines and keeps a JSON record that ties each fingerprint
 * to a version number. After load, a caller either runs apply, which only reads the record and
 * hands out its versions or reports what no longer matches, or runs record, which raises versions,
 * and then save. Both compare hashes made from one flat byte text, and both treat the version a
 * city or line already carries as a lower bound, so ids and starting versions must be in place
 * before either runs.
 */
#include "VersionRecord.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <charconv>

namespace datagen {

namespace {

// A fixed text form: fields end with 0x1F, records with 0x1E. Numbers are
// written in their shortest exact form, so the text does not depend on how
// any JSON writer formats them.
class ContentText {
public:
    // The closing 0x1F keeps the field borders in the hash: "ab" then "c" gives other bytes than
    // "a" then "bc", and an empty text still leaves its mark.
    ContentText &operator<<(const QString &s) {
        m_bytes += s.toUtf8();
        m_bytes += '\x1f';
        return *this;
    }
    ContentText &operator<<(int v) {
        m_bytes += QByteArray::number(v);
        m_bytes += '\x1f';
        return *this;
    }
    ContentText &operator<<(bool v) { return *this << int(v); }
    // to_chars gives the fewest digits that read back as the same double, whatever the locale, so
    // 30.25 becomes "30.25". The longest such form has 24 characters, so 32 bytes suffice. No zero
    // is appended, hence the length taken from r.ptr.
    ContentText &operator<<(double v) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_bytes.append(buf, int(r.ptr - buf));
        m_bytes += '\x1f';
        return *this;
    }
    void endRecord() { m_bytes += '\x1e'; }
    // The digest has 64 hex digits, of which the first 16 are kept. The collected bytes stay as
    // they are.
    QString hash() const {
        return QString::fromLatin1(
            QCryptographicHash::hash(m_bytes, QCryptographicHash::Sha256).toHex().left(16));
    }

private:
    QByteArray m_bytes;
};

// Leaves the escaping to Qt by way of a one-element array: 北京 becomes ["北京"], and cutting the
// first and last character leaves the quoted text.
QString quoted(const QString &s) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

} // namespace

// Adding, dropping or moving a field here changes the hash of every line, and with it that of
// every city that has lines, so all of them turn stale at once. Ids are hashed too and must be set
// first.
QString lineContentHash(const City &city, const Line &line) {
    ContentText t;
    t << line.id << line.key << line.name << line.nameEn << line.shortName << line.color
      << line.circular << line.seq << line.startStation << line.endStation;
    t.endRecord();
    for (const Stop &stop : line.stops) {
        // stop.station is an index into city.stations, not an id, so a line can only be hashed
        // together with its own city.
        const Station &s = city.stations[stop.station];
        t << s.id << s.key << s.name << s.nameEn << s.nameEnShort << s.pinyinShort << s.lat << s.lng
          << stop.firstTime << stop.lastTime << stop.turnFirstTime << stop.turnLastTime;
        t.endRecord();
    }
    return t.hash();
}

// No version goes in, neither the city's nor its lines', so setting versions never alters a hash.
// Lines are taken in list order, so moving one changes the result.
QString cityContentHash(const City &city) {
    ContentText t;
    t << city.id << city.name << city.areaCode << city.logoPath() << city.lineMapPath();
    t.endRecord();
    for (const Line &l : city.lines) {
        t << l.id << lineContentHash(city, l);
        t.endRecord();
    }
    return t.hash();
}

// Replaces whatever the record held. After a false return it may hold the cities read before the
// bad entry, so it must not be used or saved then.
bool VersionRecord::load(const QString &path, QString *error) {
    m_order.clear();
    m_cities.clear();
    QFile f(path);
    if (!f.exists())
        return true; // a first run starts an empty record
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (!doc.isObject()) {
        *error = QStringLiteral("%1: not a JSON object (%2)").arg(path, pe.errorString());
        return false;
    }
    // toInt gives 0 for a missing or non-integer value, which is refused here. So a loaded entry
    // has version 1 or more, and 0 is free to mean "not recorded" in record().
    const auto entry = [](const QJsonObject &o, Entry *e) {
        e->version = o.value(QLatin1String("version")).toInt();
        e->hash = o.value(QLatin1String("hash")).toString();
        return e->version >= 1 && !e->hash.isEmpty();
    };
    for (const QJsonValue &cv : doc.object().value(QLatin1String("Cities")).toArray()) {
        const QJsonObject c = cv.toObject();
        const QString name = c.value(QLatin1String("name")).toString();
        CityRecord r;
        // A repeated name would overwrite the first record but stand twice in m_order, and save
        // would then write the city twice.
        if (name.isEmpty() || m_cities.contains(name) || !entry(c, &r.city)) {
            *error = QStringLiteral("%1: bad or repeated city entry \"%2\"").arg(path, name);
            return false;
        }
        for (const QJsonValue &lv : c.value(QLatin1String("lines")).toArray()) {
            const QJsonObject l = lv.toObject();
            const QString key = l.value(QLatin1String("key")).toString();
            Entry e;
            if (key.isEmpty() || r.lines.contains(key) || !entry(l, &e)) {
                *error = QStringLiteral("%1: bad or repeated line entry \"%2\" of %3")
                             .arg(path, key, name);
                return false;
            }
            r.lineOrder.append(key);
            r.lines.insert(key, e);
        }
        m_order.append(name);
        m_cities.insert(name, r);
    }
    return true;
}

bool VersionRecord::save(const QString &path, QString *error) const {
    // Written by hand, one entry a line, so a data change shows as a small diff.
    const auto entry = [](const Entry &e) {
        return QStringLiteral("\"version\": %1, \"hash\": \"%2\"").arg(e.version).arg(e.hash);
    };
    QStringList cityBlocks;
    for (const QString &name : m_order) {
        // On a const map, operator[] returns a copy; binding it to a reference keeps that copy
        // alive for this pass.
        const CityRecord &r = m_cities[name];
        QStringList lines;
        for (const QString &key : r.lineOrder)
            lines.append(QStringLiteral("        {\"key\": %1, %2}")
                             .arg(quoted(key), entry(r.lines.value(key))));
        // One arg call with all three values fills the places in a single pass, so a percent sign
        // inside a name is not taken for a placeholder.
        cityBlocks.append(QStringLiteral("    {\n      \"name\": %1, %2,\n      \"lines\": [\n%3\n"
                                         "      ]\n    }")
                              .arg(quoted(name), entry(r.city), lines.join(QStringLiteral(",\n"))));
    }
    const QString doc =
        QStringLiteral(
            "{\n  \"Comment\": \"Versions the catalogue last published, with a hash of the content "
            "each was published with, by city name and line key. A version rises by one exactly "
            "when its content changes and never goes down. After changing city data, run "
            "quorvane-datagen --data data --record-versions and commit this file.\",\n"
            "  \"Cities\": [\n%1\n  ]\n}\n")
            .arg(cityBlocks.join(QStringLiteral(",\n")));
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write keeps the old record.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(doc.toUtf8()) < 0 || !f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

void VersionRecord::apply(City *city, QStringList *stale) const {
    // An unknown city gives a default record, whose entries have version 0 and an empty hash. No
    // content hash is empty, so the city and all its lines end up in stale.
    const CityRecord r = m_cities.value(city->name);
    // Versions below the first version (deriveVersions) would keep a newer
    // line from an app holding the shipped copy, so they count as stale too.
    const auto take = [&](const Entry &e, const QString &hash, int *version, const QString &what) {
        // With equal hashes, a recorded 3 replaces a carried 2, while a recorded 1 against a
        // carried 2 is stale. Stale items keep the version they carried.
        if (e.hash != hash || e.version < *version)
            stale->append(QStringLiteral("%1 (recorded version %2)").arg(what).arg(e.version));
        else
            *version = e.version;
    };
    for (Line &l : city->lines)
        take(r.lines.value(l.key), lineContentHash(*city, l), &l.version,
             QStringLiteral("%1 %2").arg(city->name, l.name));
    take(r.city, cityContentHash(*city), &city->version, city->name);
}

QStringList VersionRecord::record(City *city) {
    QStringList changes;
    // Must come before the operator[] below, which creates the entry and would make the city look
    // known.
    if (!m_cities.contains(city->name))
        m_order.append(city->name);
    CityRecord &r = m_cities[city->name];
    const auto update = [&](Entry *e, const QString &hash, int *version, const QString &what) {
        const int first = *version;
        const bool known = e->version > 0;
        // Say the record holds 3. Changed content carrying 2 gets max(4, 2) = 4, and carrying 6 it
        // gets 6; unchanged content carrying 2 stays at 3, and carrying 5 it rises to 5.
        const int v = !known            ? first
                      : e->hash != hash ? std::max(e->version + 1, first)
                                        : std::max(e->version, first);
        if (!known)
            changes.append(QStringLiteral("%1: version %2 (first recorded)").arg(what).arg(v));
        else if (v != e->version)
            changes.append(QStringLiteral("%1: version %2 -> %3").arg(what).arg(e->version).arg(v));
        *e = Entry{v, hash};
        *version = v;
    };
    for (Line &l : city->lines) {
        // The same order matters here: r.lines[l.key] in the call below inserts the key, after
        // which it would never reach lineOrder, and save writes only the keys listed there.
        if (!r.lines.contains(l.key))
            r.lineOrder.append(l.key);
        update(&r.lines[l.key], lineContentHash(*city, l), &l.version,
               QStringLiteral("%1 %2").arg(city->name, l.name));
    }
    update(&r.city, cityContentHash(*city), &city->version, city->name);
    return changes;
}

} // namespace datagen
