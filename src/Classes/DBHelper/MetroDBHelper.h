#pragma once

#include "Classes/Model/Metro/MetroCity.h"
#include "Classes/Model/Metro/MetroExit.h"
#include "Classes/Model/Metro/MetroLineStationRelation.h"
#include "ZuviZerurar/Base/DB/BSDatabase.h"

#include <QLoggingCategory>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

Q_DECLARE_LOGGING_CATEGORY(lcMetroDb)

// What the maps draw of a line: no more than the line list and the line's
// stations give, read in one statement (MetroDBHelper::queryMapLinesWithCity).
struct MetroMapLine {
    struct Station {
        int sid = 0;
        QString name;
        float lat = 0;
        float lng = 0;
    };
    int lineId = 0;
    int lineVersion = 0;
    QString name;
    QColor color;            // invalid when the stored colour is null or empty
    bool ring = false;       // the last station joins the first
    QList<Station> stations; // in line order
};
Q_DECLARE_TYPEINFO(MetroMapLine::Station, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(MetroMapLine, Q_RELOCATABLE_TYPE);

// The metro database ("metro_db" in the store), encrypted with the
// application secret. One shared instance keeps its connection open for the
// life of the process.
//
// Every operation holds a recursive mutex from its open to its close, so
// callers on different threads never share the statement slot. A query of
// several statements (the station queries, a city's whole network, the
// search index's stations) runs them inside one read transaction, begun and
// ended under that mutex. A transaction holds the same mutex from begin to
// commit or rollback: other threads wait and never read a half-written city.
// Failures are results: null (nullopt) or an empty list for queries, false
// for updates.
class MetroDBHelper : public BSDatabase {
public:
    // Works on "metro_db" in the store, or on the given file.
    MetroDBHelper();
    explicit MetroDBHelper(const QString &dbFilePath);
    ~MetroDBHelper() override;

    // The shared helper, or null while the store holds no database file or
    // it cannot be opened (a later call tries again). Safe to call from any
    // thread; the first callers all get the same object.
    static MetroDBHelper *instance();
    // Test seam: closes and forgets the shared helper; the next instance()
    // opens the store file anew. Only while no other thread uses it.
    static void resetInstance();

    using BSDatabase::openConnection;
    // The connection is opened once by instance(): these only log.
    bool openConnection() override;
    bool closeConnetion() override;

    // SQL of the caller's own, run under the helper's lock like every
    // operation (the connection has no lock of its own). 1 when it ran.
    int execute(const QString &sql);

    // Transactions. Commit or roll back on the thread that began. A nested
    // begin fails; a failed commit rolls back and gives false.
    bool beginTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    bool isInTransaction() const;

    // Queries.
    std::optional<QList<MetroCity>> queryAllCity();
    std::optional<MetroCity> queryCityData(int cityId);
    std::optional<QStringList> queryLineIdAndVersionStringArray(int cityId);
    // Ids of the city's ring lines (the last station joins the first).
    std::optional<QSet<int>> queryCircularLineIds(int cityId);
    std::optional<QList<MetroLine>> queryLineWithCity(int cityId);
    // What the maps draw of a city, in one statement: its lines in the line
    // list's order, each with its id, name, colour, ring flag and version, and
    // its stations in order (id, name, position).
    std::optional<QList<MetroMapLine>> queryMapLinesWithCity(int cityId);
    // The city's whole network in two statements: its lines by seq, each with
    // its names, colour, ring flag and version, and its stations in line
    // order (positions and the four train times, no transfer lines) in
    // stationDataArray. Null on failure.
    std::optional<QList<MetroLine>> queryLineDataWithCity(int cityId);
    // The station queries give an empty list when their statement cannot be
    // prepared and null when they fail midway (a malformed line colour).
    std::optional<QList<MetroStation>> queryStationWithLine(int lineId);
    std::optional<QList<MetroStation>> queryStationWithLikeName(const QString &name, int cityId);
    std::optional<QList<MetroStation>> queryLocalStationWithLat(float lat, float lng, float range,
                                                                int cityId);
    // Every station of the city, in the order the name search lists them,
    // with its Latin names (English, short English, pinyin initials) and
    // transfer lines: what the station search indexes. Three statements,
    // whatever the number of stations; null on failure.
    std::optional<QList<MetroStation>> queryStationWithCity(int cityId);

    // Updates. Each statement commits on its own unless a transaction is open.
    bool addCityData(const MetroCity &city);
    bool updateCityData(const MetroCity &city);
    bool addLineData(const QList<MetroLine> &lines);
    bool updateLineData(const QList<MetroLine> &lines);
    bool deleteLineData(const QList<int> &lineIds);
    // Ids as parsed from JSON: numbers or decimal texts; anything else stops
    // the operation with false.
    bool deleteLineData(const QVariantList &lineIds);
    bool deleteStationData(const QList<int> &lineIds);
    bool deleteStationData(const QVariantList &lineIds);
    bool addStationData(const QList<MetroStation> &stations);
    bool addLineStationRelationData(const QList<MetroLineStationRelation> &relations);
    bool addLineStationRelationData2(const MetroLineStationRelation &relation);
    // Exits carry no data: stores nothing.
    bool addExitData(const QList<MetroExit> &exits);

    // "R,G,B" (0-255 each; further components ignored) to a colour; an
    // invalid colour for null or ""; nullopt for fewer than three components.
    static std::optional<QColor> colorFromString(const QString &text);

private:
    // colorFromString of a column of the current row, read from its bytes.
    std::optional<QColor> colorValue(int column);
    class RepeatedText {
    public:
        const QString &value(BSDatabase &db, int column);

    private:
        std::string m_bytes;
        QString m_text;
        bool m_valid = false;
    };
    template <typename R, typename F> R operation(const char *name, R failure, F &&body);
    // An operation of several statements inside one read transaction.
    template <typename R, typename F> R readOperation(const char *name, R failure, F &&body);
    template <typename F> bool readRows(F &&readRow);
    bool openSharedConnection();
    std::optional<QList<MetroLine>> readLines(bool withCity);
    bool attachTransferLines(QList<MetroStation> &stations);
    std::optional<QList<MetroStation>> queryStations(const QString &sql,
                                                     const QString &boundText = QString());
    static QList<int> idsFromVariants(const QVariantList &ids, bool *complete);
    // Prepares sql once per item and lets run bind and execute it.
    template <typename T, typename F>
    void forEachStatement(const QList<T> &items, const QString &sql, F &&run);
    // Runs a delete statement whose one parameter is id.
    void deleteWithId(const QString &sql, int id);
    // Columns 1-5 of a city row: id, name, area code, logo, line map.
    MetroCity readCityColumns();
    // Columns 1-5 of a station row: id, name, name_en, lat, lng.
    MetroStation readStationColumns();
    // The row's own fields, bound from index first on (the id goes apart).
    void bindCityFields(const MetroCity &city, int first);
    void bindLineFields(const MetroLine &line, int first);
    void bindRelation(const MetroLineStationRelation &relation);

    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_transactionOwner{};
};
