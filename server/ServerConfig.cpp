/*
 * Builds the server's settings from the command line and an optional INI file. parse reads the
 * flags first, because they name the command and the configuration file, but applies them last:
 * built-in defaults are set, the file's values replace them, and the flags replace those. Numbers
 * from both sources go through the same range check, and the first bad one ends the parse with a
 * message naming the setting. A few values are settled only after the flags, since they depend on
 * the final result.
 */
#include "ServerConfig.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <climits>

namespace {

// Needs the QCoreApplication object to exist already. The default paths start from here, so they
// do not move with the working directory.
QString executableDir() {
    return QCoreApplication::applicationDirPath();
}

// Both bounds are inclusive. Text that is no decimal number, does not fit an int or lies outside
// the bounds gives false and leaves *out as it was.
bool toInt(const QString &text, int min, int max, int *out) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool parseDatum(const QString &text, ServerConfig::Datum *out) {
    // Case and hyphens do not matter: "wgs-84" and "WGS84" both compare as "WGS84".
    const QString t = text.trimmed().toUpper().remove(QLatin1Char('-'));
    if (t == QLatin1String("WGS84")) {
        *out = ServerConfig::Datum::Wgs84;
        return true;
    }
    if (t == QLatin1String("GCJ02")) {
        *out = ServerConfig::Datum::Gcj02;
        return true;
    }
    return false;
}

// A list setting: QSettings gives a list for "a, b" and a text for "a".
QStringList splitList(const QVariant &value) {
    // Blank parts are dropped, so "a, , b" gives "a" and "b", and a blank value gives an empty
    // list.
    QStringList out;
    const QStringList parts = value.typeId() == QMetaType::QStringList
                                  ? value.toStringList()
                                  : value.toString().split(QLatin1Char(','));
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            out.append(part.trimmed());
    return out;
}

} // namespace

QString ServerConfig::defaultConfigFile() {
    return QDir(executableDir()).filePath(QStringLiteral("../etc/quorvane-server.ini"));
}

QString ServerConfig::defaultDataDir() {
    return QDir::cleanPath(
        QDir(executableDir()).filePath(QStringLiteral("../share/quorvane/server")));
}

QString ServerConfig::defaultDatabaseFile() {
    return QDir::cleanPath(
        QDir(executableDir()).filePath(QStringLiteral("../var/quorvane-server/server.sqlite")));
}

// Returns false with *error set when something is refused; the settings read up to then stay
// changed, so the object should not be used. Asking for help returns true, so the caller must look
// at *helpShown before acting on the settings. Some fields, such as postgres, get no default here
// and keep what the object already holds, so parse expects a fresh object.
bool ServerConfig::parse(const QStringList &arguments, QString *error, bool *helpShown) {
    *helpShown = false;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The maker's server of the metro guide.\n"
        "  quorvane-server [serve] [options]   answer requests\n"
        "  quorvane-server import --catalogue FILE [options]   publish a catalogue"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("serve (default) or import"));
    const QCommandLineOption configOpt(
        QStringLiteral("config"), QStringLiteral("Configuration file."), QStringLiteral("file"));
    const QCommandLineOption addressOpt(
        QStringLiteral("address"), QStringLiteral("Listen address."), QStringLiteral("address"));
    const QCommandLineOption portOpt(
        QStringLiteral("port"), QStringLiteral("Listen port (0: a free port, printed on start)."),
        QStringLiteral("port"));
    const QCommandLineOption dataOpt(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder with catalogue.json, images and www."),
                                     QStringLiteral("dir"));
    const QCommandLineOption dbOpt(QStringLiteral("database"),
                                   QStringLiteral("Server database file."), QStringLiteral("file"));
    const QCommandLineOption secretOpt(
        QStringLiteral("secret"), QStringLiteral("Application secret (prefer the config file)."),
        QStringLiteral("hex"));
    const QCommandLineOption catalogueOpt(QStringLiteral("catalogue"),
                                          QStringLiteral("Catalogue to import."),
                                          QStringLiteral("file"));
    const QCommandLineOption updateStatusOpt(
        QStringLiteral("update-status"),
        QStringLiteral("Version check: 0 none, 1 optional, 2 required."), QStringLiteral("n"));
    const QCommandLineOption latestOpt(QStringLiteral("latest-version"),
                                       QStringLiteral("Version check: latest version text."),
                                       QStringLiteral("text"));
    const QCommandLineOption appUrlOpt(QStringLiteral("app-url"),
                                       QStringLiteral("Version check: download page."),
                                       QStringLiteral("url"));
    const QCommandLineOption datumOpt(
        QStringLiteral("datum"), QStringLiteral("Datum of the station data: WGS-84 or GCJ-02."),
        QStringLiteral("datum"));
    const QCommandLineOption failuresOpt(QStringLiteral("login-max-failures"),
                                         QStringLiteral("Failed logins allowed per window."),
                                         QStringLiteral("n"));
    const QCommandLineOption windowOpt(QStringLiteral("login-window"),
                                       QStringLiteral("Login throttle window in seconds."),
                                       QStringLiteral("seconds"));
    const QCommandLineOption threadsOpt(QStringLiteral("threads"),
                                        QStringLiteral("I/O threads (0: one per core)."),
                                        QStringLiteral("n"));
    const QCommandLineOption bodyOpt(QStringLiteral("max-body"),
                                     QStringLiteral("Largest request body in bytes."),
                                     QStringLiteral("bytes"));
    // An option left out of this list would be unknown to the parser, and parse would refuse a
    // command line that uses it.
    for (const auto &o :
         {configOpt, addressOpt, portOpt, dataOpt, dbOpt, secretOpt, catalogueOpt, updateStatusOpt,
          latestOpt, appUrlOpt, datumOpt, failuresOpt, windowOpt, threadsOpt, bodyOpt})
        parser.addOption(o);

    // Unlike QCommandLineParser::process, parse does not end the program on an error, so the
    // message can go back through *error. It expects the program name as the first argument.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Help is handled before the command and the configuration file are looked at, so a mistake in
    // either does not keep it from being shown.
    if (parser.isSet(QStringLiteral("help"))) {
        *helpShown = true;
        fputs(qPrintable(parser.helpText()), stdout);
        return true;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        *error = QStringLiteral("one command at most");
        return false;
    }
    // This local hides the member of the same name, which is why the member is written as
    // this->command down to the end of the function.
    const QString command = positional.value(0, QStringLiteral("serve"));
    if (command == QLatin1String("serve"))
        this->command = Command::Serve;
    else if (command == QLatin1String("import"))
        this->command = Command::Import;
    else {
        *error = QStringLiteral("unknown command: %1").arg(command);
        return false;
    }

    // Defaults, then the file, then the flags.
    const QUrl appServer(QvSettings::serverBaseUrl());
    listenAddress = QStringLiteral("127.0.0.1");
    // The port written in the app's own server address, or 8642 when that address names none.
    port = appServer.port(8642);
    dataDir = defaultDataDir();
    databaseFile = defaultDatabaseFile();
    latestVersion = QvSettings::softwareVersion();
    applicationId = QvSettings::applicationId();

    configFile = parser.isSet(configOpt) ? parser.value(configOpt) : defaultConfigFile();
    // A file named with --config must exist, while a missing default file is no error and the
    // built-in defaults simply stand.
    if (parser.isSet(configOpt) && !QFileInfo(configFile).isFile()) {
        *error = QStringLiteral("configuration file not found: %1").arg(configFile);
        return false;
    }
    // Sets the message and gives false, so that a caller can report and leave in one statement.
    auto bad = [error](const QString &what) {
        *error = QStringLiteral("bad value for %1").arg(what);
        return false;
    };
    if (QFileInfo(configFile).isFile()) {
        QSettings ini(configFile, QSettings::IniFormat);
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot read %1").arg(configFile);
            return false;
        }
        ini.beginGroup(QStringLiteral("server"));
        // Relative paths in the file count from the file's own folder: "data" in
        // /srv/app/etc/server.ini means /srv/app/etc/data. QDir::filePath leaves an absolute path
        // as it is. Paths given as flags are kept as typed.
        const QString base = QFileInfo(configFile).absolutePath();
        auto text = [&ini](const char *key) {
            return ini.value(QLatin1String(key)).toString().trimmed();
        };
        auto path = [&](const char *key, QString *out) {
            const QString v = text(key);
            if (!v.isEmpty())
                *out = QDir(base).filePath(v);
        };
        // Here and for the numbers below, a blank entry counts as absent and leaves the default
        // standing, whereas a number that is present but wrong is an error.
        if (!text("listen_address").isEmpty())
            listenAddress = text("listen_address");
        if (!text("port").isEmpty() && !toInt(text("port"), 0, 65535, &port))
            return bad(QStringLiteral("port"));
        path("data_dir", &dataDir);
        path("database", &databaseFile);
        // The lower-cased name decides: "PostgreSQL" and "QPSQL" both switch postgres on, "sqlite"
        // or no entry leaves it alone, and any other name is refused.
        const QString driver = text("database_driver").toLower();
        if (driver == QLatin1String("postgresql") || driver == QLatin1String("qpsql"))
            postgres = true;
        else if (!driver.isEmpty() && driver != QLatin1String("sqlite"))
            return bad(QStringLiteral("database_driver"));
        databaseHost = text("database_host");
        if (!text("database_port").isEmpty() &&
            !toInt(text("database_port"), 1, 65535, &databasePort))
            return bad(QStringLiteral("database_port"));
        databaseName = text("database_name");
        databaseUser = text("database_user");
        // Not trimmed, unlike the other texts, so blanks at either end of a quoted password are
        // part of it.
        databasePassword = ini.value(QStringLiteral("database_password")).toString();
        if (!text("application_secret").isEmpty())
            applicationSecret = text("application_secret");
        if (!text("update_status").isEmpty() &&
            !toInt(text("update_status"), 0, 1000, &updateStatus))
            return bad(QStringLiteral("update_status"));
        // Tested with contains, not for blank text, so an empty entry does replace the default;
        // app_url below works the same way.
        if (ini.contains(QStringLiteral("latest_version")))
            latestVersion = text("latest_version");
        if (ini.contains(QStringLiteral("app_url")))
            appUrl = text("app_url");
        if (!text("datum").isEmpty() && !parseDatum(text("datum"), &datum))
            return bad(QStringLiteral("datum"));
        if (!text("login_max_failures").isEmpty() &&
            !toInt(text("login_max_failures"), 1, 1000000, &loginMaxFailures))
            return bad(QStringLiteral("login_max_failures"));
        if (!text("login_window_seconds").isEmpty() &&
            !toInt(text("login_window_seconds"), 1, 86400 * 30, &loginWindowSeconds))
            return bad(QStringLiteral("login_window_seconds"));
        // One row per plain integer setting: its key, its inclusive bounds and the member to fill.
        // The out pointers lead straight into this object, so a member listed here must be an int.
        struct IntKey {
            const char *key;
            int min, max;
            int *out;
        };
        const IntKey intKeys[] = {
            {"application_id", 0, INT_MAX, &applicationId},
            {"timestamp_window_seconds", 60, 7 * 86400, &timestampWindowSeconds},
            {"address_max_failures", 1, 100000000, &addressMaxFailures},
            {"login_delay_max_ms", 0, 60000, &loginDelayMaxMs},
            {"register_max_per_address", 1, 100000000, &registerMaxPerAddress},
            {"register_window_seconds", 1, 86400 * 30, &registerWindowSeconds},
            {"hash_concurrency", 1, 256, &hashConcurrency},
            {"max_connections", 16, 1000000, &maxConnections},
            {"max_connections_per_address", 1, 1000000, &maxConnectionsPerAddress},
            {"header_timeout_seconds", 1, 3600, &headerTimeoutSeconds},
            {"keep_alive_timeout_seconds", 1, 86400, &keepAliveTimeoutSeconds},
            {"account_queue_max", 0, 100000, &accountQueueMax},
            {"catalogue_refresh_ms", 0, 3600000, &catalogueRefreshMs},
        };
        // Rows are applied in order and the first bad one stops the loop. With max_connections at
        // 8, below its minimum of 16, the rows before it are already stored and the message names
        // that key.
        for (const IntKey &k : intKeys)
            if (!text(k.key).isEmpty() && !toInt(text(k.key), k.min, k.max, k.out))
                return bad(QLatin1String(k.key));
        // An entry that is present but blank empties the list; without the entry the list is not
        // touched.
        if (ini.contains(QStringLiteral("trusted_proxies")))
            trustedProxies = splitList(ini.value(QStringLiteral("trusted_proxies")));
        if (!text("threads").isEmpty() && !toInt(text("threads"), 0, 1024, &threads))
            return bad(QStringLiteral("threads"));
        // toInt writes to an int, so the size goes through a local before it reaches maxBodyBytes.
        // The upper bound, 64 MiB or 67108864, fits.
        int body = 0;
        if (!text("max_body_bytes").isEmpty()) {
            if (!toInt(text("max_body_bytes"), 1024, 64 * 1024 * 1024, &body))
                return bad(QStringLiteral("max_body_bytes"));
            maxBodyBytes = body;
        }
        if (!text("max_parameters").isEmpty() &&
            !toInt(text("max_parameters"), 8, 100000, &maxParameters))
            return bad(QStringLiteral("max_parameters"));
    } else {
        // After a successful parse of the settings, a non-empty configFile therefore means that a
        // file was read.
        configFile.clear();
    }

    // From here on the flags override the file, which is why this part must stay below it.
    if (parser.isSet(addressOpt))
        listenAddress = parser.value(addressOpt);
    if (parser.isSet(portOpt) && !toInt(parser.value(portOpt), 0, 65535, &port))
        return bad(QStringLiteral("--port"));
    if (parser.isSet(dataOpt))
        dataDir = parser.value(dataOpt);
    if (parser.isSet(dbOpt)) {
        databaseFile = parser.value(dbOpt);
        postgres = false; // a file named on the command line is what is meant
    }
    // Checked only after --database has had its chance to switch postgres off, so a file that asks
    // for PostgreSQL without a name still works when a database file is given as a flag.
    if (postgres && databaseName.isEmpty()) {
        *error = QStringLiteral("database_name is needed for PostgreSQL");
        return false;
    }
    // Trimmed, so a blank --secret discards the file's value and leads to the fallback below.
    if (parser.isSet(secretOpt))
        applicationSecret = parser.value(secretOpt).trimmed();
    if (parser.isSet(catalogueOpt))
        catalogueFile = parser.value(catalogueOpt);
    if (parser.isSet(updateStatusOpt) &&
        !toInt(parser.value(updateStatusOpt), 0, 1000, &updateStatus))
        return bad(QStringLiteral("--update-status"));
    if (parser.isSet(latestOpt))
        latestVersion = parser.value(latestOpt);
    if (parser.isSet(appUrlOpt))
        appUrl = parser.value(appUrlOpt);
    if (parser.isSet(datumOpt) && !parseDatum(parser.value(datumOpt), &datum))
        return bad(QStringLiteral("--datum"));
    if (parser.isSet(failuresOpt) &&
        !toInt(parser.value(failuresOpt), 1, 1000000, &loginMaxFailures))
        return bad(QStringLiteral("--login-max-failures"));
    if (parser.isSet(windowOpt) &&
        !toInt(parser.value(windowOpt), 1, 86400 * 30, &loginWindowSeconds))
        return bad(QStringLiteral("--login-window"));
    if (parser.isSet(threadsOpt) && !toInt(parser.value(threadsOpt), 0, 1024, &threads))
        return bad(QStringLiteral("--threads"));
    if (parser.isSet(bodyOpt)) {
        int body = 0;
        if (!toInt(parser.value(bodyOpt), 1024, 64 * 1024 * 1024, &body))
            return bad(QStringLiteral("--max-body"));
        maxBodyBytes = body;
    }

    // The same setting as the app's when nothing else names one.
    if (applicationSecret.isEmpty())
        applicationSecret = QvSettings::applicationSecret();
    // Must come after the flags, because dataDir is final only now: import with --data-dir
    // /srv/data and no --catalogue reads /srv/data/catalogue.json. For serve, catalogueFile stays
    // as it is.
    if (this->command == Command::Import && catalogueFile.isEmpty())
        catalogueFile = QDir(dataDir).filePath(QStringLiteral("catalogue.json"));
    return true;
}
