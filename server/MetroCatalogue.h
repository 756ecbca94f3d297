#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

// The metro data the server offers: imported from the generator's catalogue
// into the database, and read back as an in-memory snapshot that is rebuilt
// whenever an import (possibly by another process) has published a change.
class MetroCatalogue {
public:
    struct Line {
        int lineId = 0;
        int version = 0;
        QJsonObject object; // the answer's line object, "Version" included
    };
    struct City {
        int cityId = 0;
        int version = 0;
        QJsonObject keys;  // the six city keys, "Version" included
        QList<Line> lines; // in the city's order
        QHash<int, int> lineIndex;
        QByteArray cityDataAnswer; // the complete city data answer, ready to send
    };
    struct Snapshot {
        qint64 generation = -1;
        QList<City> cities; // in the catalogue's order
        QHash<int, int> cityIndex;
        const City *city(int cityId) const;
    };
    struct ImportReport {
        int citiesAdded = 0, citiesChanged = 0, citiesRemoved = 0;
        int linesAdded = 0, linesChanged = 0, linesRemoved = 0;
        QStringList warnings; // accepted, but worth an operator's look
        QString summary() const;
    };

    // Checks the whole catalogue document, then publishes it in one
    // transaction: a city seen for the first time keeps the catalogue's
    // versions; for a city already held, a line whose content differs gets the
    // higher of its catalogue version and its held version plus one, and the
    // city's version rises the same way when anything in it changed. Lines and
    // cities missing from the document are dropped. Refused, naming the city,
    // line and station: a station twice on a line (a loop whose list ends with
    // its first station again loses that closing entry instead), a line or
    // station without a name, a station shared with another city, a changed
    // line or city whose version is lower than the one published. A station
    // without a position is served at 0,0 with a warning. Nothing is written
    // when it fails.
    static bool importCatalogue(const QJsonObject &document, ImportReport *report, QString *error);
    static bool importCatalogueFile(const QString &path, ImportReport *report, QString *error);

    // Looks for a newly published catalogue at most every `refreshMs` (0: on
    // every call).
    explicit MetroCatalogue(int refreshMs = 0) : m_refreshMs(refreshMs) {}

    // The current data; rebuilt when the database's generation has moved.
    // Null when the database cannot be read.
    std::shared_ptr<const Snapshot> current(QString *error);

private:
    const int m_refreshMs;
    qint64 m_checkedAt = 0; // steady clock, ms
    QMutex m_mutex;
    std::shared_ptr<const Snapshot> m_snapshot;
};
