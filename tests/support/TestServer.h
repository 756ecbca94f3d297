#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The real quorvane-server (build/bin) as a separate process for a test, on a
// free port of 127.0.0.1, with a fresh database and data folder of its own,
// signing with the app's secret. Stopped by the destructor.
//
//     TestServer server;                       // the generated catalogue's first four cities
//     QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
//     QvSettings::setServerBaseUrlOverride(server.baseUrl());
//     QJsonObject catalogue = server.catalogue();
//     ... change a line of catalogue ...
//     QVERIFY(server.publish(catalogue));      // clients now see the change
//
// Publishing imports a whole catalogue (format of share/quorvane/server/
// catalogue.json): a line whose content differs from what the server holds
// gets a higher version, new lines are added and lines (or cities) missing
// from it are removed, exactly as the import command does in production.
class TestServer {
public:
    struct Options {
        // Catalogue the server starts with; empty: the generated catalogue of
        // the first four cities (generatedSubsetCatalogueFile()), or none when
        // that does not exist. generatedCatalogueFile() serves every city.
        QString catalogueFile;
        // Further server flags, e.g. {"--update-status", "1"}. Failed logins,
        // refused requests and registrations are not throttled unless a test
        // passes --login-max-failures or sets the limits in `settings`.
        QStringList arguments;
        // Further lines of the configuration file's [server] group, e.g.
        // "register_max_per_address=2"; they override the test defaults.
        QStringList settings;
        // The database to use instead of a fresh one (another instance's, or
        // the same after a restart).
        QString databaseFile;
    };

    TestServer();
    explicit TestServer(const Options &options);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    bool isRunning() const;
    QString errorString() const; // why the start failed
    QString baseUrl() const;     // "http://127.0.0.1:<port>", without a trailing slash
    quint16 port() const { return m_port; }
    QString dataDir() const; // the server's data folder (catalogue.json, images, www)
    QString databaseFile() const;

    // The catalogue last published (at start or by publish()); empty when none.
    QJsonObject catalogue() const { return m_catalogue; }
    // Publishes a catalogue through the server's import command; false (and
    // `error` set) when the import refused it, leaving the old data in place.
    bool publish(const QJsonObject &catalogue, QString *error = nullptr);

    QString serverLog() const; // the server's log so far (one line per request)
    void stop();

    static QString executable();
    static QString generatedDataDir();       // build/share/quorvane/server
    static QString generatedCatalogueFile(); // its catalogue.json, every city (may not exist)
    static QString
    generatedSubsetCatalogueFile(); // its catalogue-subset.json: 北京, 广州, 上海, 深圳

private:
    bool start(const Options &options);
    bool waitUntilAnswering();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
    QJsonObject m_catalogue;
    int m_publishCount = 0;
    QString m_databaseFile;
};
