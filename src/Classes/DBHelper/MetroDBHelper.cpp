/*
 * Reads and writes the metro tables (cities, lines, stations and the relations between them)
 * through SQLite on one shared connection. Queries and updates run as a body inside operation(),
 * which holds the object's mutex and ends the statement afterwards; queries of several statements
 * go through readOperation(), which adds a read transaction. The base class keeps one current
 * statement, so a body closes it before it prepares the next. beginTransaction() keeps the mutex
 * locked until commitTransaction() or rollbackTransaction() on the same thread, and operations
 * called in between join that transaction. Queries return nullopt for a failure, so that an empty
 * list can mean "no rows".
 */
#include "Classes/DBHelper/MetroDBHelper.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "platform/core/Log.h"
#include "platform/core/NumberText.h"

#include <QHash>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <type_traits>

// Failures are logged; the per-operation lines are debug output, off unless
// "quorvane.db.debug=true" turns them on.
Q_LOGGING_CATEGORY(lcMetroDb, "quorvane.db", QtInfoMsg)

namespace {

// Serialises the creation and the deletion of the shared helper. Readers that find sharedHelper
// already set don't take it.
std::mutex instanceMutex;
std::atomic<MetroDBHelper *> sharedHelper{nullptr};

const QString kStoreFileName = QStringLiteral("metro_db");

} // namespace

MetroDBHelper::MetroDBHelper() : BSDatabase(BSFileManager::pathForStore(kStoreFileName)) {}

MetroDBHelper::MetroDBHelper(const QString &dbFilePath) : BSDatabase(dbFilePath) {}

MetroDBHelper::~MetroDBHelper() {
    // The statement goes first because SQLite does not fully close a connection that still has an
    // unfinalized statement.
    closeStatement();
    closeDatabase();
}

// Double-checked creation: the first load is the cheap path once the helper exists, the second
// one, under the lock, catches a helper that another thread made while this one waited. Returns
// null when the database can't be opened, so callers have to check.
MetroDBHelper *MetroDBHelper::instance() {
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished object and its open connection.
    if (MetroDBHelper *helper = sharedHelper.load(std::memory_order_acquire))
        return helper;
    std::lock_guard lock(instanceMutex);
    // Relaxed is enough here, as the mutex already orders this load after the store of the thread
    // that held it before.
    if (MetroDBHelper *helper = sharedHelper.load(std::memory_order_relaxed))
        return helper;
    auto *helper = new MetroDBHelper;
    // A helper that fails to open is deleted and not stored, so the next call starts again and can
    // succeed once the file exists.
    if (!helper->openSharedConnection()) {
        delete helper;
        return nullptr;
    }
    sharedHelper.store(helper, std::memory_order_release);
    return helper;
}

// Pointers handed out by instance() earlier dangle after this call, so no other thread may still
// be using one. The next instance() call opens a new connection, and calling this with no helper
// present does nothing, since deleting null is allowed.
void MetroDBHelper::resetInstance() {
    std::lock_guard lock(instanceMutex);
    delete sharedHelper.exchange(nullptr);
}

bool MetroDBHelper::openSharedConnection() {
    // Opening would create an empty file, which the first-run copy of the
    // shipped database would then take for the real one.
    if (!BSFileManager::fileExistsAtPath(dbFilePath()))
        return false;
    // Names the base class on purpose: the openConnection() of this class only logs and returns
    // true, whereas this call takes the key and does the opening.
    return BSDatabase::openConnection(QvSettings::applicationSecret());
}

// Called by operation() before each body, yet opens nothing: the connection has to be open already
// and stays open from one operation to the next.
bool MetroDBHelper::openConnection() {
    qCDebug(lcMetroDb).noquote() << QStringLiteral("加密数据库，连接已经提前打开");
    return true;
}

bool MetroDBHelper::closeConnetion() {
    qCDebug(lcMetroDb).noquote() << QStringLiteral("加密数据库，不用关闭连接");
    return true;
}

// The frame of every operation: lock, open, body, finalize, close. The
// bodies raise nothing of their own; what the library raises (out of memory
// building a result) ends the operation with the failure result and is
// logged with the operation's name, so it is never mistaken for "no rows".
template <typename R, typename F>
R MetroDBHelper::operation(const char *name, R failure, F &&body) {
    // The mutex has to be recursive. A thread inside its own transaction already holds it when it
    // calls an operation, and execute() takes it again under beginTransaction().
    std::lock_guard lock(m_mutex);
    openConnection();
    // Covers the path where the body throws before a result is assigned.
    R result = failure;
    try {
        result = body();
    } catch (const std::exception &e) {
        // The name comes from the callers' __func__, taken outside their lambdas; inside a lambda
        // it would not be the method's name.
        qCWarning(lcMetroDb, "%s failed: %s", name, e.what());
        result = failure;
    }
    // Reached after early returns from the body and after caught exceptions alike, which is why
    // bodies may return with their statement still open. It also runs before the lock is released,
    // so the next operation doesn't meet a leftover statement.
    closeStatement();
    closeConnetion();
    return result;
}

namespace {

// A read transaction around one query of several statements. SQLite then
// takes its shared lock and checks the file once for the whole query instead
// of once per statement, and every statement sees the same state of the file.
// Inside a transaction the caller's thread already holds (a write in
// progress), the query joins it and ends nothing. Ended on every path,
// failures and exceptions included, before the operation lets go of its lock.
class ReadTransaction {
public:
    // Autocommit is on exactly when no transaction is open, so m_began becomes true only for a
    // transaction started here. With no open database, or when BEGIN fails, it stays false and the
    // destructor leaves the connection alone. A plain BEGIN takes no lock by itself; the first
    // read does.
    explicit ReadTransaction(BSDatabase &db) : m_db(db) {
        sqlite3 *handle = db.database();
        m_began = handle && sqlite3_get_autocommit(handle) &&
                  sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ReadTransaction() {
        if (!m_began)
            return;
        m_db.closeStatement(); // a statement still stepping keeps the transaction open
        sqlite3 *handle = m_db.database();
        // A COMMIT can fail and leave the transaction open. Autocommit still being off shows that
        // case, and the rollback then ends it, so that later operations don't run inside a stale
        // read transaction.
        if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK &&
            !sqlite3_get_autocommit(handle))
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // A copy would end the same transaction a second time.
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    BSDatabase &m_db;
    bool m_began = false;
};

} // namespace

template <typename R, typename F>
R MetroDBHelper::readOperation(const char *name, R failure, F &&body) {
    // The transaction object lives inside the lambda that operation() runs, so its destructor
    // comes after the body has built its result and before operation() closes up and unlocks. R is
    // spelled out because it can't be deduced as the optional type from a nullopt failure value.
    return operation<R>(name, failure, [&]() -> R {
        const ReadTransaction transaction(*this);
        return body();
    });
}

// Steps the prepared statement to its end, handing each row to readRow;
// false when a step fails or readRow refuses its row.
template <typename F> bool MetroDBHelper::readRows(F &&readRow) {
    int rc;
    while ((rc = step()) == SQLITE_ROW) {
        // A callback may return bool to stop at a bad row, or void when no row can be refused. The
        // choice is made at compile time, so a void callback is never tested as a condition.
        if constexpr (std::is_same_v<std::invoke_result_t<F>, bool>) {
            if (!readRow())
                return false;
        } else {
            readRow();
        }
    }
    // The loop ends on the first code that isn't a row. Only SQLITE_DONE means that the rows were
    // complete; a busy or corrupt file ends it with another code, and callers then drop the rows
    // read so far.
    return rc == SQLITE_DONE;
}

int MetroDBHelper::execute(const QString &sql) {
    // Taken again when the transaction methods call this with the mutex already held by the same
    // thread; for other threads it waits until a running transaction is over.
    std::lock_guard lock(m_mutex);
    return BSDatabase::execute(sql);
}

// Transactions ---------------------------------------------------------------

bool MetroDBHelper::beginTransaction() {
    // On success the mutex stays locked when this returns, so other threads' operations wait until
    // the transaction ends. Each successful call therefore needs exactly one commit or rollback on
    // this same thread.
    m_mutex.lock();
    // Refuses to nest: a second call on the owning thread gets past the recursive mutex but finds
    // an owner set. The autocommit test also catches a transaction started by other means, such as
    // a BEGIN through execute(). BEGIN IMMEDIATE claims the write lock now, so a competing writer
    // shows up here and not halfway through the updates.
    if (!database() || m_transactionOwner.load() != std::thread::id() ||
        !sqlite3_get_autocommit(database()) || !execute(QStringLiteral("BEGIN IMMEDIATE"))) {
        m_mutex.unlock();
        return false;
    }
    m_transactionOwner.store(std::this_thread::get_id());
    return true;
}

bool MetroDBHelper::commitTransaction() {
    // Read without the mutex, which is why the owner is atomic. A thread can find its own id here
    // only if it stored it itself, so a match also proves that it holds the mutex.
    if (m_transactionOwner.load() != std::this_thread::get_id())
        return false;
    closeStatement();
    const bool committed = execute(QStringLiteral("COMMIT"));
    // A failed COMMIT, for instance on a busy file, can leave the transaction open. It is rolled
    // back so that the connection is usable again; either way the transaction is over when this
    // returns, and false means the changes weren't committed.
    if (!committed && !sqlite3_get_autocommit(database()))
        execute(QStringLiteral("ROLLBACK"));
    // Cleared before the unlock, so the next thread to get the mutex doesn't find an owner and
    // refuse to begin.
    m_transactionOwner.store(std::thread::id());
    m_mutex.unlock();
    return committed;
}

bool MetroDBHelper::rollbackTransaction() {
    if (m_transactionOwner.load() != std::this_thread::get_id())
        return false;
    // A statement still being stepped could get in the way of the rollback, so it is ended first.
    closeStatement();
    // SQLite may already have rolled back on its own after some errors.
    const bool rolledBack =
        sqlite3_get_autocommit(database()) || execute(QStringLiteral("ROLLBACK"));
    m_transactionOwner.store(std::thread::id());
    m_mutex.unlock();
    return rolledBack;
}

// True while a transaction of whichever thread is open, not just the caller's. Unless the caller
// is the owner, the answer may be out of date as soon as it is returned.
bool MetroDBHelper::isInTransaction() const {
    return m_transactionOwner.load() != std::thread::id();
}

// Colours ----------------------------------------------------------------------

namespace {

// The common form "R,G,B[,...]" of plain decimal components, read without
// splitting or converting to float; nullopt for any other text, which then
// takes the long way. Same colour as the long way gives for the same text.
template <typename Char> std::optional<QColor> plainColor(const Char *p, const Char *end) {
    // Example: "300,128,0,9" gives 300, capped to 255, then 128 and 0; the comma after the third
    // number ends the reading and the 9 is ignored. " 1,2,3" has no digit at its start and
    // "1.5,2,3" has no comma after the 1, so both return nullopt.
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        int digits = 0;
        for (; p != end && *p >= '0' && *p <= '9'; ++p, ++digits) {
            // Nine digits give at most 999999999, which fits an int; a tenth could overflow, so
            // such text is left to the long way.
            if (digits == 9)
                return std::nullopt;
            value = value * 10 + (*p - '0');
        }
        // A component needs at least one digit and must end at a comma or at the end of the text;
        // the end is accepted only after the third, so "1,2" is refused at its second number.
        if (digits == 0 || (p != end && *p != ',') || (i < 2 && p == end))
            return std::nullopt;
        if (p != end)
            ++p;
        rgb[i] = std::min(value, 255);
    }
    return QColor(rgb[0], rgb[1], rgb[2]);
}

} // namespace

// Three outcomes that callers keep apart: an invalid QColor for empty text, meaning no colour was
// given; nullopt for text with fewer than three parts, meaning malformed; otherwise the colour.
std::optional<QColor> MetroDBHelper::colorFromString(const QString &text) {
    if (text.isEmpty())
        return QColor();
    if (const auto color = plainColor(text.utf16(), text.utf16() + text.size()))
        return color;
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 3)
        return std::nullopt;
    float rgb[3];
    // Handles what plainColor() passes on, such as spaces, fractions and signs. A component that
    // isn't a number counts as 0, because toFloat() returns 0 for it, and the clamp brings values
    // outside 0 to 255 back to the nearer end.
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(parts.at(i).trimmed().toFloat() / 255.0f, 0.0f, 1.0f);
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0f);
}

std::optional<QColor> MetroDBHelper::colorValue(int column) {
    // SQLite counts result columns from 0 while the column numbers in this class start at 1, hence
    // the - 1. The pointer belongs to SQLite and holds only for the current row, so the text is
    // parsed in place before the next step.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement(), column - 1));
    if (!text)
        return QColor();
    // Asked for after the text, so that the length is that of the UTF-8 form just fetched.
    const int bytes = sqlite3_column_bytes(statement(), column - 1);
    if (const auto color = plainColor(text, text + bytes))
        return color;
    return colorFromString(QString::fromUtf8(text, bytes));
}

// The text of a column of the current row. A column that repeats its text
// row after row is decoded once: while its bytes stay the same, every row
// shares the string last decoded.
const QString &MetroDBHelper::RepeatedText::value(BSDatabase &db, int column) {
    const auto *text = sqlite3_column_text(db.statement(), column - 1);
    const std::string_view now(reinterpret_cast<const char *>(text),
                               text ? size_t(sqlite3_column_bytes(db.statement(), column - 1)) : 0);
    // NULL is never treated as a repeat: it has no bytes to compare and would look the same as an
    // empty text. m_valid also keeps the first row from matching the initial empty state. The
    // reference returned stays the same string object, whose content changes when a later row
    // differs.
    if (!m_valid || !text || now != m_bytes) {
        m_text = db.stringValue(column);
        m_bytes = now;
        m_valid = text != nullptr;
    }
    return m_text;
}

// Queries ------------------------------------------------------------------------

std::optional<QList<MetroCity>> MetroDBHelper::queryAllCity() {
    return operation<std::optional<QList<MetroCity>>>(
        __func__, std::nullopt, [this]() -> std::optional<QList<MetroCity>> {
            if (!prepareExecute("SELECT id, city_name, area_code,logo,lineMapUrl FROM metro_city"))
                return std::nullopt;
            QList<MetroCity> cities;
            if (!readRows([&] { cities.append(readCityColumns()); }))
                return std::nullopt;
            return cities;
        });
}

std::optional<MetroCity> MetroDBHelper::queryCityData(int cityId) {
    return operation<std::optional<MetroCity>>(
        __func__, std::nullopt, [this, cityId]() -> std::optional<MetroCity> {
            if (!prepareExecute("SELECT id, city_name, area_code,logo,lineMapUrl,"
                                "version FROM metro_city where id = ?"))
                return std::nullopt;
            // The value comes first and the placeholder's number second, counted from 1 as for the
            // columns.
            setIntValue(cityId, 1);
            // Returns nullopt both for an id without a row and for a failed step, so the caller
            // can't tell the two apart.
            if (!next())
                return std::nullopt;
            MetroCity city = readCityColumns();
            // Column 6 lies behind the five that readCityColumns() reads. Cities from
            // queryAllCity() don't get their version set, as that statement doesn't select it.
            city.setCityVersion(intValue(6));
            return city;
        });
}

std::optional<QStringList> MetroDBHelper::queryLineIdAndVersionStringArray(int cityId) {
    return operation<std::optional<QStringList>>(
        __func__, std::nullopt, [this, cityId]() -> std::optional<QStringList> {
            if (!prepareExecute("SELECT id, version FROM  metro_line where city_id = ?"))
                return std::nullopt;
            setIntValue(cityId, 1);
            // The numbers first, then the texts in a list of the right size.
            QVarLengthArray<std::pair<int, int>, 64> rows;
            // Up to 64 lines are held inside the object without a heap allocation; a larger city
            // moves the rows to the heap.
            if (!readRows([&] { rows.append({intValue(1), intValue(2)}); }))
                return std::nullopt;
            QStringList texts;
            texts.reserve(rows.size());
            for (const auto &[id, version] : rows) {
                // "id,version" in decimal, built in place: one string per row.
                char text[2 * 11 + 1]; // an int takes at most 11
                // The longest int, -2147483648, has 11 characters, so two of them and the comma
                // always fit into the 23 and to_chars() can't run out of room. Id 12 with version
                // 3 becomes "12,3".
                char *end = std::to_chars(text, text + 11, id).ptr;
                *end++ = ',';
                end = std::to_chars(end, std::end(text), version).ptr;
                texts.append(QString::fromLatin1(text, end - text));
            }
            return texts;
        });
}

std::optional<QSet<int>> MetroDBHelper::queryCircularLineIds(int cityId) {
    return operation<std::optional<QSet<int>>>(
        __func__, std::nullopt, [this, cityId]() -> std::optional<QSet<int>> {
            if (!prepareExecute("SELECT id FROM metro_line where city_id = ? and iscircular = 1"))
                return std::nullopt;
            setIntValue(cityId, 1);
            QSet<int> ids;
            if (!readRows([&] { ids.insert(intValue(1)); }))
                return std::nullopt;
            return ids;
        });
}

// Reads the rows of a prepared line statement. withCity: the line list's
// columns (id, name, city id, city name, start, end, colour, short name);
// otherwise the transfer lines' (id, name, start, end, colour, short name).
std::optional<QList<MetroLine>> MetroDBHelper::readLines(bool withCity) {
    QList<MetroLine> lines;
    RepeatedText cityName; // the same on every row of a city's lines
    const bool complete = readRows([&] {
        MetroLine line;
        // One running number serves both column layouts: the colour is column 7 with the city and
        // column 5 without. The order of these reads must therefore match the order in the SELECT.
        int column = 1;
        line.setLineId(intValue(column++));
        line.setLineName(stringValue(column++));
        if (withCity) {
            line.setCityId(intValue(column++));
            line.setCityName(cityName.value(*this, column++));
        }
        line.setStartStation(stringValue(column++));
        line.setEndStation(stringValue(column++));
        const std::optional<QColor> color = colorValue(column++);
        // One malformed colour fails the whole query, not just its line. An empty or NULL colour
        // passes as an invalid QColor.
        if (!color)
            return false;
        line.setLineColor(*color);
        line.setShortLineName(stringValue(column++));
        lines.append(std::move(line));
        return true;
    });
    if (!complete)
        return std::nullopt;
    return lines;
}

std::optional<QList<MetroLine>> MetroDBHelper::queryLineWithCity(int cityId) {
    return operation<std::optional<QList<MetroLine>>>(
        __func__, std::nullopt, [this, cityId]() -> std::optional<QList<MetroLine>> {
            if (!prepareExecute(
                    "SELECT L.id, L.name, C.id, C.city_name, L.start_station, L.end_station, "
                    "L.line_color, L.short_name FROM metro_city C, metro_line L where C.id = "
                    "L.city_id and C.id = ? order by L.seq"))
                return std::nullopt;
            setIntValue(cityId, 1);
            return readLines(true);
        });
}

std::optional<QList<MetroMapLine>> MetroDBHelper::queryMapLinesWithCity(int cityId) {
    return operation<std::optional<QList<MetroMapLine>>>(
        __func__, std::nullopt, [this, cityId]() -> std::optional<QList<MetroMapLine>> {
            // Left joins keep a line without stations, as the line list has
            // it; a stop whose station row is missing is left out, as the
            // line's station list leaves it out.
            if (!prepareExecute(
                    "SELECT L.id, L.name, L.line_color, L.iscircular, L.version, S.id, S.name, "
                    "S.lat, S.lng FROM metro_city C JOIN metro_line L ON L.city_id = C.id LEFT "
                    "JOIN metro_line_station LS ON LS.lid = L.id LEFT JOIN metro_station S ON "
                    "S.id = LS.sid WHERE C.id = ? ORDER BY L.seq, L.id, LS.seq"))
                return std::nullopt;
            setIntValue(cityId, 1);
            QList<MetroMapLine> lines;
            const bool complete = readRows([&] {
                const int lineId = intValue(1);
                if (lines.isEmpty() || lines.last().lineId != lineId) {
                    // Parsed once per line and before the entry is added, so a bad colour leaves
                    // no half-filled line behind.
                    const std::optional<QColor> color = colorValue(3);
                    if (!color)
                        return false;
                    MetroMapLine &line = lines.emplace_back();
                    line.lineId = lineId;
                    line.name = stringValue(2);
                    line.color = *color;
                    line.ring = intValue(4) == 1;
                    line.lineVersion = intValue(5);
                }
                // Index 5 counted from 0 is S.id, the same column that intValue(6) reads below.
                // The left join leaves it NULL when the line has no stops or the station row is
                // missing.
                if (sqlite3_column_type(statement(), 5) != SQLITE_NULL)
                    lines.last().stations.append(
                        {intValue(6), stringValue(7), floatValue(8), floatValue(9)});
                return true;
            });
            if (!complete)
                return std::nullopt;
            return lines;
        });
}

std::optional<QList<MetroLine>> MetroDBHelper::queryLineDataWithCity(int cityId) {
    return readOperation<std::optional<QList<MetroLine>>>(
        __func__, std::nullopt, [this, cityId]() -> std::optional<QList<MetroLine>> {
            if (!prepareExecute(
                    "SELECT L.id, L.name, L.name_en, L.short_name, L.start_station, "
                    "L.end_station, L.line_color, L.iscircular, L.seq, L.version, C.city_name "
                    "FROM metro_city C, metro_line L WHERE C.id = L.city_id AND C.id = ? "
                    "ORDER BY L.seq, L.id"))
                return std::nullopt;
            setIntValue(cityId, 1);
            QList<MetroLine> lines;
            // Maps a line's id to its index in lines. The second statement is sorted by line id
            // and the list by seq, so its rows need this lookup to find their line.
            QHash<int, qsizetype> lineAt;
            const bool linesRead = readRows([&] {
                MetroLine line;
                line.setLineId(intValue(1));
                line.setLineName(stringValue(2));
                line.setLineNameEn(stringValue(3));
                line.setShortLineName(stringValue(4));
                line.setStartStation(stringValue(5));
                line.setEndStation(stringValue(6));
                const std::optional<QColor> color = colorValue(7);
                if (!color)
                    return false;
                line.setLineColor(*color);
                line.setIscircular(intValue(8) != 0);
                line.setSeq(intValue(9));
                line.setLineVersion(intValue(10));
                line.setCityId(cityId);
                line.setCityName(stringValue(11));
                line.setStationDataArray(QList<MetroStation>());
                lineAt.insert(line.lineId(), lines.size());
                lines.append(std::move(line));
                return true;
            });
            if (!linesRead)
                return std::nullopt;
            // Ends the line statement before the station statement takes its place as the current
            // one.
            closeStatement();

            if (!prepareExecute(
                    "SELECT ls.lid, s.id, s.name, s.name_en, s.lat, s.lng, ls.first_time, "
                    "ls.last_time, ls.turn_first_time, ls.turn_last_time, ls.seq FROM "
                    "metro_line_station ls, metro_line l, metro_station s WHERE ls.lid = l.id "
                    "AND ls.sid = s.id AND l.city_id = ? ORDER BY ls.lid, ls.seq"))
                return std::nullopt;
            setIntValue(cityId, 1);
            // Runs parallel to lines: stations[i] collects the stops of lines[i]. Sorting by
            // ls.seq within a line makes plain appending enough to get the stops in travel order.
            QList<QList<MetroStation>> stations(lines.size());
            const bool stationsRead = readRows([&] {
                // The lambda returns nothing, so a row whose line isn't in the list is skipped and
                // the reading goes on.
                const auto at = lineAt.constFind(intValue(1));
                if (at == lineAt.constEnd())
                    return;
                MetroStation station;
                station.setSid(intValue(2));
                station.setStationName(stringValue(3));
                station.setStationNameEn(stringValue(4));
                station.setLat(floatValue(5));
                station.setLng(floatValue(6));
                station.setFirstTime(stringValue(7));
                station.setLastTime(stringValue(8));
                station.setTurnFirstTime(stringValue(9));
                station.setTurnLastTime(stringValue(10));
                station.setSeq(intValue(11));
                stations[*at].append(std::move(station));
            });
            if (!stationsRead)
                return std::nullopt;
            // Each line gets its list here, an empty one if it has no stops, so lines without
            // stations stay in the result.
            for (qsizetype i = 0; i < lines.size(); ++i)
                lines[i].setStationDataArray(std::move(stations[i]));
            return lines;
        });
}

// Gives every station the lines that stop there, one statement per station.
// False when a line colour is malformed.
bool MetroDBHelper::attachTransferLines(QList<MetroStation> &stations) {
    // Callers must have closed their own statement, because this loop uses the helper's single
    // current one. The subselect asks for the station's id alone, so the line the station was
    // queried by is among its transfer lines too. The id is an int, so writing it into the SQL
    // text can't change the statement's form.
    for (MetroStation &station : stations) {
        const QString sql = QStringLiteral("select id,name,start_station,end_station,line_color,"
                                           "short_name from metro_line where id in (select lid "
                                           "from metro_line_station where sid = %1)")
                                .arg(station.sid());
        if (prepareExecute(sql)) {
            std::optional<QList<MetroLine>> lines = readLines(false);
            if (!lines)
                return false;
            station.setTransferLineArray(std::move(lines));
        }
        closeStatement();
    }
    return true;
}

// Row helpers -------------------------------------------------------------------

template <typename T, typename F>
void MetroDBHelper::forEachStatement(const QList<T> &items, const QString &sql, F &&run) {
    // Prepares the statement anew for each item and closes it again, so no bound value carries
    // over from one item to the next. run has to bind the values and step the statement itself,
    // and an empty list does nothing.
    for (const T &item : items) {
        if (prepareExecute(sql))
            run(item);
        closeStatement();
    }
}

// For statements with exactly one placeholder, the id. It takes no lock of its own and has to be
// called from within an operation.
void MetroDBHelper::deleteWithId(const QString &sql, int id) {
    if (prepareExecute(sql)) {
        setIntValue(id, 1);
        delete_();
    }
    closeStatement();
}

// Expects id, city_name, area_code, logo and lineMapUrl as the first five columns, in this order.
// A SELECT that uses it may add columns only behind them.
MetroCity MetroDBHelper::readCityColumns() {
    MetroCity city;
    city.setCityId(intValue(1));
    city.setCityName(stringValue(2));
    city.setAreaCode(stringValue(3));
    city.setLogoUrl(stringValue(4));
    city.setLineMapUrl(stringValue(5));
    // Not read from the table: a city that comes from the database gets status 1.
    city.setStatus(1);
    return city;
}

// Expects id, name, name_en, lat and lng as columns 1 to 5; callers read their own extra columns
// from 6 on.
MetroStation MetroDBHelper::readStationColumns() {
    MetroStation station;
    station.setSid(intValue(1));
    station.setStationName(stringValue(2));
    station.setStationNameEn(stringValue(3));
    station.setLat(floatValue(4));
    station.setLng(floatValue(5));
    return station;
}

// Fills five placeholders in a row from first. The insert has the id at 1 and passes 2; the update
// starts at 1 and binds the id at 6, behind them. A new field here shifts that last number and
// needs a change in both statements.
void MetroDBHelper::bindCityFields(const MetroCity &city, int first) {
    setStringValue(city.cityName(), first);
    setStringValue(city.areaCode(), first + 1);
    setStringValue(city.logoUrl(), first + 2);
    setStringValue(city.lineMapUrl(), first + 3);
    setIntValue(city.cityVersion(), first + 4);
}

// Fills ten placeholders in a row: 2 to 11 in the insert, after the id, and 1 to 10 in the update,
// whose id then is number 11. The order must match the column order in both statements.
void MetroDBHelper::bindLineFields(const MetroLine &line, int first) {
    setStringValue(line.lineName(), first);
    setStringValue(line.lineNameEn(), first + 1);
    setIntValue(line.iscircular() ? 1 : 0, first + 2);
    setIntValue(line.seq(), first + 3);
    setIntValue(line.cityId(), first + 4);
    setStringValue(line.startStation(), first + 5);
    setStringValue(line.endStation(), first + 6);
    setStringValue(line.lineColorString(), first + 7);
    setStringValue(line.shortLineName(), first + 8);
    setIntValue(line.lineVersion(), first + 9);
}

// The order is that of the columns in kInsertRelation; the two have to be changed together.
void MetroDBHelper::bindRelation(const MetroLineStationRelation &relation) {
    setIntValue(relation.lineId(), 1);
    setIntValue(relation.stationId(), 2);
    setIntValue(relation.seq(), 3);
    setStringValue(relation.firstTime(), 4);
    setStringValue(relation.lastTime(), 5);
    setStringValue(relation.turnFirstTime(), 6);
    setStringValue(relation.turnLastTime(), 7);
}

std::optional<QList<MetroStation>> MetroDBHelper::queryStationWithLine(int lineId) {
    // A read transaction, because the station list is followed by one more statement for each
    // station, and a write by another connection in between could otherwise mix two states of the
    // file.
    return readOperation<std::optional<QList<MetroStation>>>(
        __func__, std::nullopt, [this, lineId]() -> std::optional<QList<MetroStation>> {
            QList<MetroStation> stations;
            if (prepareExecute(
                    "select s.id, s.name, s.name_en, s.lat, "
                    "s.lng,ls.first_time,ls.last_time,ls.turn_first_time,ls.turn_last_time from "
                    "metro_station s inner join metro_line_station ls on s.id = ls.sid where "
                    "ls.lid = ? order by ls.seq")) {
                setIntValue(lineId, 1);
                if (!readRows([&] {
                        MetroStation station = readStationColumns();
                        station.setFirstTime(stringValue(6));
                        station.setLastTime(stringValue(7));
                        station.setTurnFirstTime(stringValue(8));
                        station.setTurnLastTime(stringValue(9));
                        stations.append(std::move(station));
                    }))
                    return std::nullopt;
            }
            // The row statement is finished with here; attachTransferLines() prepares its own.
            closeStatement();
            if (!attachTransferLines(stations))
                return std::nullopt;
            return stations;
        });
}

// The name and nearby searches: columns id, name, name_en, lat, lng.
std::optional<QList<MetroStation>> MetroDBHelper::queryStations(const QString &sql,
                                                                const QString &boundText) {
    return readOperation<std::optional<QList<MetroStation>>>(
        __func__, std::nullopt, [&]() -> std::optional<QList<MetroStation>> {
            QList<MetroStation> stations;
            if (prepareExecute(sql)) {
                // A null text means that the statement has no placeholder to bind. An empty but
                // non-null text is still bound.
                if (!boundText.isNull())
                    setStringValue(boundText, 1);
                if (!readRows([&] { stations.append(readStationColumns()); }))
                    return std::nullopt;
            }
            closeStatement();
            if (!attachTransferLines(stations))
                return std::nullopt;
            return stations;
        });
}

std::optional<QList<MetroStation>> MetroDBHelper::queryStationWithLikeName(const QString &name,
                                                                           int cityId) {
    // The typed text is bound, never part of the statement; "%" and "_" in it
    // are LIKE wildcards.
    const QString sql =
        QStringLiteral("select id, name, name_en, lat, lng from metro_station where name like ? "
                       "and id in (select ls.sid from metro_line_station ls, metro_line l where "
                       "ls.lid = l.id and l.city_id = %1)")
            .arg(cityId);
    // The wildcards on both sides find the text anywhere in the name. An empty name gives "%%",
    // which matches each name that isn't NULL.
    return queryStations(sql, QLatin1Char('%') + name + QLatin1Char('%'));
}

std::optional<QList<MetroStation>> MetroDBHelper::queryStationWithCity(int cityId) {
    // The name search's own statement with the pattern that matches every
    // name, so the rows come in the same order.
    const QString cityStations =
        QStringLiteral("select ls.sid from metro_line_station ls, metro_line l where ls.lid = "
                       "l.id and l.city_id = %1")
            .arg(cityId);
    return readOperation<std::optional<QList<MetroStation>>>(
        __func__, std::nullopt, [&]() -> std::optional<QList<MetroStation>> {
            if (!prepareExecute(QStringLiteral("select id, name, name_en, lat, lng, "
                                               "name_en_short, name_py_short from metro_station "
                                               "where name like ? and id in (%1)")
                                    .arg(cityStations)))
                return std::nullopt;
            setStringValue(QStringLiteral("%%"), 1);
            QList<MetroStation> stations;
            if (!readRows([&] {
                    MetroStation station = readStationColumns();
                    station.setStationNameEnShort(stringValue(6));
                    station.setStationNamePinYin(stringValue(7));
                    stations.append(station);
                }))
                return std::nullopt;
            closeStatement();

            // The lines stopping at any of them, then which stops where, in
            // the order the per-station transfer query gives.
            if (!prepareExecute(QStringLiteral("select id,name,start_station,end_station,"
                                               "line_color,short_name from metro_line where id in "
                                               "(select lid from metro_line_station where sid in "
                                               "(%1))")
                                    .arg(cityStations)))
                return std::nullopt;
            // The outer select isn't limited to the city: if a station also belongs to a line of
            // another city, that line is read as well, just as the per-station query would return
            // it.
            const std::optional<QList<MetroLine>> lines = readLines(false);
            if (!lines)
                return std::nullopt;
            closeStatement();
            // Lets the relation rows, which carry only ids, be turned into full lines without
            // another statement.
            QHash<int, MetroLine> lineById;
            for (const MetroLine &line : *lines)
                lineById.insert(line.lineId(), line);
            if (!prepareExecute(QStringLiteral("select sid, lid from metro_line_station where sid "
                                               "in (%1) order by sid, lid")
                                    .arg(cityStations)))
                return std::nullopt;
            QHash<int, QList<MetroLine>> linesAt;
            if (!readRows([&] {
                    const auto line = lineById.constFind(intValue(2));
                    // A relation whose line row is missing is left out, since the per-station
                    // query wouldn't find that line either.
                    if (line != lineById.cend())
                        linesAt[intValue(1)].append(*line);
                }))
                return std::nullopt;
            for (MetroStation &station : stations)
                station.setTransferLineArray(linesAt.value(station.sid()));
            return stations;
        });
}

std::optional<QList<MetroStation>>
MetroDBHelper::queryLocalStationWithLat(float lat, float lng, float range, int cityId) {
    // Turns the range into degrees: 1000 becomes 0.01. Since %f prints six decimals, a range under
    // 0.05 is written as 0.000000, and the strict "<" then matches no station.
    const double degrees = double(range) / 100000.0;
    // asprintf writes "." whatever the locale.
    QString sql = QStringLiteral("select distinct s.id, s.name, s.name_en, s.lat, s.lng from "
                                 "metro_station s, metro_line_station mls where s.id = mls.sid");
    sql += QString::asprintf(" and mls.lid in (select l.id from metro_line l , metro_city c where "
                             "l.city_id = c.id and c.id = %d)",
                             cityId);
    // The distance is the sum of both differences in degrees, so the area is a diamond and not a
    // circle. Around 30.0, 104.0 with a range of 1000, a station at 30.004, 104.005 is kept (0.009
    // < 0.01), and one at 30.006, 104.005 is not (0.011).
    sql += QString::asprintf(" and abs(lat - %f) + abs(lng - %f) < %f", double(lat), double(lng),
                             degrees);
    // Drops stations with a zero latitude or longitude, which would otherwise be found near the
    // zero lines.
    sql += QStringLiteral(" and lat <> 0 and lng <> 0");
    // Nearest first, by the same sum that the filter uses.
    sql += QString::asprintf(" order by abs(lat - %f) + abs(lng - %f)", double(lat), double(lng));
    return queryStations(sql);
}

// Updates ------------------------------------------------------------------------

bool MetroDBHelper::addCityData(const MetroCity &city) {
    return operation(__func__, false, [&] {
        if (!prepareExecute("insert into metro_city(id, city_name, area_code, "
                            "logo,lineMapUrl, version) values(?,?,?,?,?,?)"))
            return true;
        setIntValue(city.cityId(), 1);
        bindCityFields(city, 2);
        return insert();
    });
}

bool MetroDBHelper::updateCityData(const MetroCity &city) {
    return operation(__func__, false, [&] {
        if (!prepareExecute("update metro_city set city_name = ?, area_code = ? , "
                            "logo = ?,lineMapUrl = ?, version = ? where id = ?"))
            return true;
        bindCityFields(city, 1);
        setIntValue(city.cityId(), 6);
        return update();
    });
}

bool MetroDBHelper::addLineData(const QList<MetroLine> &lines) {
    return operation(__func__, false, [&] {
        forEachStatement(lines,
                         QStringLiteral("insert into metro_line (id, name, name_en "
                                        ",iscircular,seq,city_id,start_station,end_station,line_"
                                        "color,short_name,version) values(?,?,?,?,?,?,?,?,?,?,?)"),
                         [this](const MetroLine &line) {
                             // The id is bound here and not in bindLineFields(), since the insert
                             // has it first and the update last.
                             setIntValue(line.lineId(), 1);
                             bindLineFields(line, 2);
                             insert();
                         });
        return true;
    });
}

bool MetroDBHelper::updateLineData(const QList<MetroLine> &lines) {
    return operation(__func__, false, [&] {
        forEachStatement(
            lines,
            QStringLiteral("update metro_line set name = ?, name_en = ?,iscircular = ?,seq = "
                           "?,city_id = ?, start_station = ?,end_station = ?,line_color = "
                           "?,short_name = ?,version = ? where id = ?"),
            [this](const MetroLine &line) {
                bindLineFields(line, 1);
                setIntValue(line.lineId(), 11);
                update();
            });
        return true;
    });
}

// The ids up to the first element that holds no integer; complete tells
// whether every element did.
QList<int> MetroDBHelper::idsFromVariants(const QVariantList &ids, bool *complete) {
    QList<int> result;
    result.reserve(ids.size());
    *complete = false;
    // If the second of three elements holds no integer, the result is just the first id and
    // complete stays false; the third isn't looked at. An empty list gives an empty result with
    // complete true.
    for (const QVariant &id : ids) {
        const std::optional<int> value = platform::integerValue(id);
        if (!value)
            return result;
        result.append(*value);
    }
    *complete = true;
    return result;
}

bool MetroDBHelper::deleteLineData(const QList<int> &lineIds) {
    return operation(__func__, false, [&] {
        for (int id : lineIds)
            deleteWithId(QStringLiteral("delete from metro_line where id = ?"), id);
        return true;
    });
}

bool MetroDBHelper::deleteLineData(const QVariantList &lineIds) {
    // Ids before a bad element are still deleted, as with any failure midway.
    bool complete;
    const QList<int> ids = idsFromVariants(lineIds, &complete);
    // The deletion stands on the left of && so that it runs even when the list was cut short; the
    // result is then false all the same.
    return deleteLineData(ids) && complete;
}

bool MetroDBHelper::deleteStationData(const QList<int> &lineIds) {
    return operation(__func__, false, [&] {
        for (int id : lineIds) {
            // Stations of this line that no other line uses go first, while the
            // line's own relations still count.
            deleteWithId(QStringLiteral(" delete from metro_station where id in ( select sid from "
                                        "metro_line_station where sid in  ( SELECT sid FROM "
                                        "metro_line_station where lid = ?  ) group by sid  having "
                                        "count(sid) = 1  )"),
                         id);
            deleteWithId(QStringLiteral("delete from metro_line_station where lid = ?"), id);
        }
        return true;
    });
}

bool MetroDBHelper::deleteStationData(const QVariantList &lineIds) {
    bool complete;
    const QList<int> ids = idsFromVariants(lineIds, &complete);
    // As with the lines, the ids before a bad element are worked through first and the result
    // still reports the bad one.
    return deleteStationData(ids) && complete;
}

bool MetroDBHelper::addStationData(const QList<MetroStation> &stations) {
    return operation(__func__, false, [&] {
        for (const MetroStation &station : stations) {
            // A station already in the table is left as it is, not updated. That lets lines share
            // stations, and a station that comes twice in the list is inserted once, as the check
            // runs again for each item.
            bool exists = false;
            if (prepareExecute("select id from metro_station where id = ?")) {
                setIntValue(station.sid(), 1);
                exists = next();
            }
            // Closes the lookup before the insert is prepared, and before continue moves on to the
            // next station.
            closeStatement();
            if (exists)
                continue;
            if (prepareExecute(
                    "insert into metro_station (id, name, name_en, "
                    "name_en_short,name_py_short,lat,lng,key) values(?,?,?,?,?,?,?,?)")) {
                setIntValue(station.sid(), 1);
                setStringValue(station.stationName(), 2);
                setStringValue(station.stationNameEn(), 3);
                setStringValue(station.stationNameEnShort(), 4);
                setStringValue(station.stationNamePinYin(), 5);
                setFloatValue(station.lat(), 6);
                setFloatValue(station.lng(), 7);
                setStringValue(station.key(), 8);
                insert();
            }
            closeStatement();
        }
        return true;
    });
}

namespace {
// Shared by the list and the single insert, so that bindRelation() has one column order to match.
const QString kInsertRelation =
    QStringLiteral("insert into "
                   "metro_line_station(lid,sid,seq,first_time,last_time,turn_first_time,turn_last_"
                   "time) values(?,?,?,?,?,?,?)");
}

bool MetroDBHelper::addLineStationRelationData(const QList<MetroLineStationRelation> &relations) {
    return operation(__func__, false, [&] {
        bool result = true;
        forEachStatement(relations, kInsertRelation, [&](const MetroLineStationRelation &relation) {
            bindRelation(relation);
            result = insert();
        });
        return result;
    });
}

bool MetroDBHelper::addLineStationRelationData2(const MetroLineStationRelation &relation) {
    return operation(__func__, false, [&] {
        if (!prepareExecute(kInsertRelation))
            return true;
        // Same binding as in the list version; the statement is left for operation() to close.
        bindRelation(relation);
        return insert();
    });
}

bool MetroDBHelper::addExitData(const QList<MetroExit> &exits) {
    Q_UNUSED(exits);
    return operation(__func__, false, [] { return true; });
}
