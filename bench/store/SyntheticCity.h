#pragma once

// A city ten times Beijing's size for the benchmarks: copies of every line,
// station and stop of a real city under new ids, each copy moved one degree
// north and its names marked with the copy's number, so a name search finds
// every copy and the nearby search about as many stations as in the real
// city. Written into an existing metro_db in one transaction.

#include "Classes/DBHelper/MetroDBHelper.h"

#include <QString>

namespace bench {

inline constexpr int kSyntheticCityId = 90;

inline bool addSyntheticCity(MetroDBHelper &db, int sourceCityId, int copies,
                             int cityId = kSyntheticCityId) {
    if (!db.beginTransaction())
        return false;
    auto run = [&](const QString &sql) { return db.execute(sql) == 1; };
    const QString src = QString::number(sourceCityId);
    const QString city = QString::number(cityId);
    bool ok = run(QStringLiteral("insert into metro_city select %1, city_name || '×%2', "
                                 "area_code, logo, lineMapUrl, version from metro_city where "
                                 "id = %3")
                      .arg(city)
                      .arg(copies)
                      .arg(src));
    for (int k = 0; k < copies && ok; ++k) {
        // Ids far above the generator's (line cityId×1000+n, station
        // cityId×100000+n), still 32-bit.
        const QString lineOffset = QString::number(90000000 + k * 100000);
        const QString stationOffset = QString::number(900000000 + k * 1000000);
        const QString suffix = k == 0 ? QString() : QStringLiteral("·%1").arg(k + 1);
        const QString lines =
            QStringLiteral("select id from metro_line where city_id = %1").arg(src);
        ok = run(QStringLiteral("insert into metro_line select id + %1, name || '%2', name_en, "
                                "iscircular, seq + %3, %4, start_station, end_station, "
                                "line_color, short_name, version from metro_line where "
                                "city_id = %5")
                     .arg(lineOffset, suffix)
                     .arg(k * 1000)
                     .arg(city, src)) &&
             run(QStringLiteral("insert into metro_station select id + %1, name || '%2', "
                                "name_en, name_en_short, name_py_short, case when lat = 0 then "
                                "0 else lat + %3 end, lng, key from metro_station where id in "
                                "(select sid from metro_line_station where lid in (%4))")
                     .arg(stationOffset, suffix)
                     .arg(k)
                     .arg(lines)) &&
             run(QStringLiteral("insert into metro_line_station select lid + %1, sid + %2, seq, "
                                "first_time, last_time, turn_first_time, turn_last_time from "
                                "metro_line_station where lid in (%3)")
                     .arg(lineOffset, stationOffset, lines));
    }
    if (!ok) {
        db.rollbackTransaction();
        return false;
    }
    return db.commitTransaction();
}

} // namespace bench
