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
    QString applicationSecret;
    QString catalogueFile; // for import: the catalogue to publish

    // Version check answer.
    int updateStatus = 0;
    QString latestVersion;
    QString appUrl;

    // Datum of the station coordinates; the position correction converts into it.
    Datum datum = Datum::Wgs84;

    // Failed logins allowed per e-mail and per client address within the window.
    int loginMaxFailures = 5;
    int loginWindowSeconds = 15 * 60;

    int threads = 16;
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
