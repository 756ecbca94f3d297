// The plain-SQLite reference of the store benchmark: the metro database's
// statements, word for word, run on a decrypted copy of the file with the
// SQLite that the system ships. Each statement is prepared, stepped (its
// columns read) and finalized on its own, in autocommit, one at a time.
//
// It runs in a process of its own and never beside SQLCipher: the two
// libraries share unversioned symbols.
//
//   sqlite_reference FILE            reads commands from standard input
//   sqlite_reference FILE --repeat N QUERY ARGS...   runs one query N times
//
// A command is one line: QUERY CALLS ARGS...; the answer is one line with the
// nanoseconds of every call, then "|" and the rows the last call read.
// Queries: stations LINE, search TEXT CITY, nearby LAT LNG RANGE CITY,
// lines CITY, city CITY, cities, versions CITY, layer CITY.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

sqlite3 *db = nullptr;
long sink = 0; // keeps the column reads from being optimised away

struct Statement {
    sqlite3_stmt *stmt = nullptr;
    // The statement with its "?" bound to id, when given.
    explicit Statement(const std::string &sql, std::optional<int> id = std::nullopt) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        } else if (id) {
            sqlite3_bind_int(stmt, 1, *id);
        }
    }
    ~Statement() { sqlite3_finalize(stmt); }
    bool next() { return stmt && sqlite3_step(stmt) == SQLITE_ROW; }
    void readInt(int column) { sink += sqlite3_column_int(stmt, column - 1); }
    void readDouble(int column) { sink += long(sqlite3_column_double(stmt, column - 1)); }
    void readText(int column) {
        if (sqlite3_column_text(stmt, column - 1))
            sink += sqlite3_column_bytes(stmt, column - 1);
    }
    void readTexts(int from, int to) {
        for (int c = from; c <= to; ++c)
            readText(c);
    }
};

// The transfer lines of every station read, one statement each.
int transferLines(const std::vector<int> &sids) {
    int rows = 0;
    for (int sid : sids) {
        Statement s("select id,name,start_station,end_station,line_color,short_name from "
                    "metro_line where id in (select lid from metro_line_station where sid = " +
                    std::to_string(sid) + ")");
        while (s.next()) {
            s.readInt(1);
            s.readTexts(2, 6);
            ++rows;
        }
    }
    return rows;
}

// Columns 1-5 of the name and nearby searches, then the transfer lines.
int stationsWithTransfers(Statement &s) {
    std::vector<int> sids;
    while (s.next()) {
        sids.push_back(sqlite3_column_int(s.stmt, 0));
        s.readTexts(2, 3);
        s.readDouble(4);
        s.readDouble(5);
    }
    sqlite3_finalize(s.stmt);
    s.stmt = nullptr;
    return int(sids.size()) + transferLines(sids);
}

int stations(int lineId) {
    Statement s("select s.id, s.name, s.name_en, s.lat, "
                "s.lng,ls.first_time,ls.last_time,ls.turn_first_time,ls.turn_last_time from "
                "metro_station s inner join metro_line_station ls on s.id = ls.sid where "
                "ls.lid = ? order by ls.seq",
                lineId);
    std::vector<int> sids;
    while (s.next()) {
        sids.push_back(sqlite3_column_int(s.stmt, 0));
        s.readTexts(2, 3);
        s.readDouble(4);
        s.readDouble(5);
        s.readTexts(6, 9);
    }
    sqlite3_finalize(s.stmt);
    s.stmt = nullptr;
    return int(sids.size()) + transferLines(sids);
}

int search(const std::string &text, int cityId) {
    Statement s("select id, name, name_en, lat, lng from metro_station where name like ? and id "
                "in (select ls.sid from metro_line_station ls, metro_line l where ls.lid = l.id "
                "and l.city_id = " +
                std::to_string(cityId) + ")");
    const std::string pattern = "%" + text + "%";
    if (s.stmt)
        sqlite3_bind_text(s.stmt, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    return stationsWithTransfers(s);
}

int nearby(float lat, float lng, float range, int cityId) {
    const double degrees = double(range) / 100000.0;
    char piece[256];
    std::string sql = "select distinct s.id, s.name, s.name_en, s.lat, s.lng from metro_station "
                      "s, metro_line_station mls where s.id = mls.sid";
    std::snprintf(piece, sizeof piece,
                  " and mls.lid in (select l.id from metro_line l , metro_city c where "
                  "l.city_id = c.id and c.id = %d)",
                  cityId);
    sql += piece;
    std::snprintf(piece, sizeof piece, " and abs(lat - %f) + abs(lng - %f) < %f", double(lat),
                  double(lng), degrees);
    sql += piece;
    sql += " and lat <> 0 and lng <> 0";
    std::snprintf(piece, sizeof piece, " order by abs(lat - %f) + abs(lng - %f)", double(lat),
                  double(lng));
    sql += piece;
    Statement s(sql);
    return stationsWithTransfers(s);
}

int lines(int cityId) {
    Statement s("SELECT L.id, L.name, C.id, C.city_name, L.start_station, L.end_station, "
                "L.line_color, L.short_name FROM metro_city C, metro_line L where C.id = "
                "L.city_id and C.id = ? order by L.seq",
                cityId);
    int rows = 0;
    while (s.next()) {
        s.readInt(1);
        s.readText(2);
        s.readInt(3);
        s.readTexts(4, 8);
        ++rows;
    }
    return rows;
}

int city(int cityId) {
    Statement s("SELECT id, city_name, area_code,logo,lineMapUrl,version FROM metro_city where "
                "id = ?",
                cityId);
    if (!s.next())
        return 0;
    s.readInt(1);
    s.readTexts(2, 5);
    s.readInt(6);
    return 1;
}

int cities() {
    Statement s("SELECT id, city_name, area_code,logo,lineMapUrl FROM metro_city");
    int rows = 0;
    while (s.next()) {
        s.readInt(1);
        s.readTexts(2, 5);
        ++rows;
    }
    return rows;
}

int versions(int cityId) {
    Statement s("SELECT id, version FROM  metro_line where city_id = ?", cityId);
    int rows = 0;
    while (s.next()) {
        s.readInt(1);
        s.readInt(2);
        ++rows;
    }
    return rows;
}

// The map layer's one statement, word for word the app's. Its line columns
// are read once per line, as the app reads them, and its station columns on
// every row that has a station.
int layer(int cityId) {
    Statement s("SELECT L.id, L.name, L.line_color, L.iscircular, L.version, S.id, S.name, "
                "S.lat, S.lng FROM metro_city C JOIN metro_line L ON L.city_id = C.id LEFT "
                "JOIN metro_line_station LS ON LS.lid = L.id LEFT JOIN metro_station S ON "
                "S.id = LS.sid WHERE C.id = ? ORDER BY L.seq, L.id, LS.seq",
                cityId);
    int rows = 0;
    std::optional<int> line;
    while (s.next()) {
        const int lineId = sqlite3_column_int(s.stmt, 0);
        if (line != lineId) {
            line = lineId;
            sink += lineId;
            s.readTexts(2, 3);
            s.readInt(4);
            s.readInt(5);
        }
        if (sqlite3_column_type(s.stmt, 5) != SQLITE_NULL) {
            s.readInt(6);
            s.readText(7);
            s.readDouble(8);
            s.readDouble(9);
        }
        ++rows;
    }
    return rows;
}

// One call of the query named by the first word; -1 for an unknown query.
int run(const std::vector<std::string> &args) {
    auto num = [&](size_t i) { return i < args.size() ? std::atoi(args[i].c_str()) : 0; };
    auto real = [&](size_t i) { return i < args.size() ? float(std::atof(args[i].c_str())) : 0.f; };
    const std::string &q = args.at(0);
    if (q == "stations")
        return stations(num(1));
    if (q == "search")
        return search(args.size() > 1 ? args[1] : std::string(), num(2));
    if (q == "nearby")
        return nearby(real(1), real(2), real(3), num(4));
    if (q == "lines")
        return lines(num(1));
    if (q == "city")
        return city(num(1));
    if (q == "cities")
        return cities();
    if (q == "versions")
        return versions(num(1));
    if (q == "layer")
        return layer(num(1));
    return -1;
}

long long nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

} // namespace

// Kept out of line and named, so callgrind can count just these calls.
__attribute__((noinline)) int repeatCalls(const std::vector<std::string> &args, int n) {
    int rows = 0;
    for (int i = 0; i < n; ++i)
        rows = run(args);
    return rows;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--repeat N QUERY ARGS...]\n", argv[0]);
        return 2;
    }
    // The connection settings of the app's own: no per-call connection lock
    // (one thread uses it) and no allocation statistics.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    if (argc > 4 && std::string(argv[2]) == "--repeat") {
        const int n = std::atoi(argv[3]);
        std::vector<std::string> args(argv + 4, argv + argc);
        run(args); // warm, outside the count
        const int rows = repeatCalls(args, n);
        std::printf("%d rows\n", rows);
        return rows < 0 ? 1 : 0;
    }
    std::printf("ready sqlite %s\n", sqlite3_libversion());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        std::vector<std::string> w = words(line);
        if (w.size() < 2)
            break;
        const int calls = std::atoi(w[1].c_str());
        w.erase(w.begin() + 1);
        std::string answer;
        int rows = 0;
        for (int i = 0; i < calls; ++i) {
            const long long start = nowNs();
            rows = run(w);
            answer += std::to_string(nowNs() - start) + ' ';
        }
        std::printf("%s| %d\n", answer.c_str(), rows);
        std::fflush(stdout);
    }
    sqlite3_close(db);
    return sink == 42 ? 3 : 0;
}
