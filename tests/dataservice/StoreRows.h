#pragma once

#include "Classes/DBHelper/MetroDBHelper.h"

#include <QStringList>

// Reads the shared metro database directly, for comparing whole states.
namespace StoreRows {

// Every row of the four metro tables as text, in a fixed order.
inline QStringList dump() {
    static const char *const queries[] = {
        "select id, city_name, area_code, logo, lineMapUrl, version from metro_city order by id",
        "select id, name, name_en, iscircular, seq, city_id, start_station, end_station, "
        "line_color, short_name, version from metro_line order by id",
        "select id, name, name_en, name_en_short, name_py_short, lat, lng, key from metro_station "
        "order by id",
        "select lid, sid, seq, first_time, last_time, turn_first_time, turn_last_time from "
        "metro_line_station order by lid, seq, sid",
    };
    static const int columns[] = {6, 11, 8, 7};
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db)
        return {QStringLiteral("no database")};
    QStringList rows;
    for (int t = 0; t < 4; ++t) {
        if (!db->prepareExecute(QString::fromUtf8(queries[t])))
            return {QStringLiteral("cannot read table %1").arg(t)};
        while (db->next()) {
            QStringList row;
            for (int c = 1; c <= columns[t]; ++c) {
                const QString value = db->stringValue(c);
                row << (value.isNull() ? QStringLiteral("NULL") : value);
            }
            rows << QString::number(t) + QLatin1Char(':') + row.join(QLatin1Char('|'));
        }
        db->closeStatement();
    }
    return rows;
}

// The first column of the first row of a query giving one integer; -1 when it fails.
inline int count(const QString &sql) {
    MetroDBHelper *db = MetroDBHelper::instance();
    int result = -1;
    if (db && db->prepareExecute(sql) && db->next())
        result = db->intValue(1);
    if (db)
        db->closeStatement();
    return result;
}

} // namespace StoreRows
