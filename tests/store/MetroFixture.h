#pragma once

#include "support/AppState.h"

#include <QString>
#include <memory>

class BSDatabase;

// A small encrypted metro database written row by row, as "metro_db" in the
// documents folder of a fresh app state, keyed with the application secret.
class MetroFixture {
public:
    MetroFixture();
    ~MetroFixture();

    bool isValid() const { return m_valid; }
    QString documentsPath() const { return m_state.documentsPath(); }
    QString dbPath() const;

    // Runs statements on the fixture file through its own connection.
    bool exec(const QString &sql);

    bool city(int id, const QString &name, int version = 1);
    bool line(int id, int cityId, const QString &name, const QString &color, int seq,
              int version = 1);
    bool station(int id, const QString &name, double lat, double lng);
    bool stop(int lineId, int stationId, int seq,
              const QString &firstTime = QStringLiteral("05:00"),
              const QString &lastTime = QStringLiteral("23:00"));

private:
    AppState m_state;
    std::unique_ptr<BSDatabase> m_db;
    bool m_valid = false;
};
