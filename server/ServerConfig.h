#pragma once

#include <QString>
#include <QStringList>

// Everything the server can be told: the configuration file first, then the
// command-line flags over it.
struct ServerConfig {
    enum class Command { Serve, Import };
    enum class Datum { Wgs84, Gcj02 };

    Command command = Command::Serve;
    QString configFile;    // the file read (empty: none)
    QString listenAddress; // 127.0.0.1 by default
    int port = -1;         // 0 picks a free port; -1: the app's default
    QString dataDir;       // catalogue.json, images/, www/
    QString databaseFile;  // the server's own SQLite file
    // Or PostgreSQL, shared by several instances: driver "postgresql" and the
    // database_host (a host or the folder of its socket), _port, _name, _user,
    // _password of the [server] group.
    bool postgres = false;
    QString databaseHost;
    int databasePort = 5432;
    QString databaseName;
    QString databaseUser;
    QString databasePassword;
    QString applicationSecret;
    QString catalogueFile; // for import: the catalogue to publish

    // Version check answer.
    int updateStatus = 0;
    QString latestVersion;
    QString appUrl;

    // Datum of the station coordinates; the position correction converts into it.
    Datum datum = Datum::Wgs84;

    // Signed requests: the application id the app is built with, and how far
    // a request's time stamp (the phone's local time, no zone) may lie from the
    // server's UTC clock: every time zone plus clock drift.
    int applicationId = 1;
    int timestampWindowSeconds = 15 * 3600;

    // Failed logins allowed per account from one client address within the
    // window; past it that pair is locked until the window ends.
    int loginMaxFailures = 5;
    int loginWindowSeconds = 15 * 60;
    // Failed logins and refused requests allowed per client address within
    // the login window, over all accounts.
    int addressMaxFailures = 50;
    // Across all addresses an account's failures past loginMaxFailures delay
    // each further password check: 250 ms, doubling, up to this.
    int loginDelayMaxMs = 6000;
    // Registrations allowed per client address within their window.
    int registerMaxPerAddress = 10;
    int registerWindowSeconds = 3600;
    // Password hashes running at once (each takes 64 MiB).
    int hashConcurrency = 4;
    // Peers whose X-Real-IP header names the client (the nginx in front).
    QStringList trustedProxies;

    // I/O threads (0: one per core); connections served at once, past which a
    // new one gets a 503, and as many from one client address (an IPv6
    // address counts by its /64; trusted proxies are not capped); sign-ins
    // and registrations waiting for a worker (0: as many as the hash rate
    // measured at start works off within a few seconds).
    int threads = 0;
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 1000;
    // A request's head must arrive within this; a kept-alive connection may
    // wait this long for its next request.
    int headerTimeoutSeconds = 10;
    int keepAliveTimeoutSeconds = 30;
    int accountQueueMax = 0;
    // How often the served catalogue looks for a newly published one.
    int catalogueRefreshMs = 1000;
    qint64 maxBodyBytes = 64 * 1024;
    int maxParameters = 256;

    // Parses the arguments (argv[0] included). Returns false with a message on
    // bad input; `helpShown` is set when only help or version was asked for.
    bool parse(const QStringList &arguments, QString *error, bool *helpShown);

    // Folders and files a built tree uses when nothing else is configured.
    static QString defaultConfigFile();
    static QString defaultDataDir();
    static QString defaultDatabaseFile();
};
