#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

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
        QString summary() const;
    };

    // Checks the catalogue document and publishes it in one transaction: a
    // city seen for the first time keeps the catalogue's versions; for a city
    // already held, a line whose content differs gets the higher of its
    // catalogue version and its held version plus one, and the city's version
    // rises the same way when anything in it changed. Lines and cities missing
    // from the document are dropped. Nothing is written when it fails.
    static bool importCatalogue(const QJsonObject &document, ImportReport *report, QString *error);
    static bool importCatalogueFile(const QString &path, ImportReport *report, QString *error);

    // The current data; rebuilt when the database's generation has moved.
    // Null when the database cannot be read.
    std::shared_ptr<const Snapshot> current(QString *error);

private:
    QMutex m_mutex;
    std::shared_ptr<const Snapshot> m_snapshot;
};
