#pragma once

// The tables and indexes of metro_db, in the order they are created. The
// generator builds the shipped file from them, the database helper creates
// them in an empty file, and tests build their small databases with them, so
// a column or an index changes here and nowhere else.
//
// Column names and meanings are what the app reads; the keys and indexes make
// its queries by city, line and station fast.
namespace MetroSchema {

inline constexpr const char *kStatements[] = {
    "CREATE TABLE metro_city (id INTEGER PRIMARY KEY, city_name TEXT, area_code TEXT, "
    "logo TEXT, lineMapUrl TEXT, version INTEGER)",
    "CREATE TABLE metro_line (id INTEGER PRIMARY KEY, name TEXT, name_en TEXT, "
    "iscircular INTEGER, seq INTEGER, city_id INTEGER, start_station TEXT, end_station TEXT, "
    "line_color TEXT, short_name TEXT, version INTEGER)",
    "CREATE TABLE metro_station (id INTEGER PRIMARY KEY, name TEXT, name_en TEXT, "
    "name_en_short TEXT, name_py_short TEXT, lat REAL, lng REAL, key TEXT)",
    "CREATE TABLE metro_line_station (lid INTEGER, sid INTEGER, seq INTEGER, first_time TEXT, "
    "last_time TEXT, turn_first_time TEXT, turn_last_time TEXT, UNIQUE (lid, sid))",
    "CREATE INDEX idx_metro_line_city ON metro_line (city_id, seq)",
    "CREATE INDEX idx_metro_line_station_lid ON metro_line_station (lid, seq)",
    "CREATE INDEX idx_metro_line_station_sid ON metro_line_station (sid)",
};

} // namespace MetroSchema
