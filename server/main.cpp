/*
 * Starts the program: reads the configuration, hands the database part to ServerDatabase, then
 * either imports one catalogue and exits or serves until stopped. The settings are stored before
 * either command runs, because connections are opened from them on first use. Serving prepares the
 * schema and the catalogue on the main thread before the HTTP server exists. The exit code is 0
 * for success or help, 2 for bad arguments or a missing application secret, and 1 for other
 * failures.
 */
#include "HttpServer.h"
#include "MetroCatalogue.h"
#include "ServerConfig.h"
#include "ServerDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sodium.h>
#include <sys/resource.h>
#include <thread>

namespace {

// Flushes each line so that it shows at once even when the stream is a pipe or a file, which stdio
// would buffer.
void say(FILE *to, const QString &text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    fflush(to);
}

void warn(const MetroCatalogue::ImportReport &report) {
    for (const QString &warning : report.warnings)
        say(stderr, QStringLiteral("warning: %1").arg(warning));
}

// Every connection is a descriptor: take the hard limit, not the default 1024.
void raiseDescriptorLimit() {
    rlimit limit{};
    // A process may raise its soft limit up to the hard one without privileges. If a call fails,
    // the server goes on with the limit it has.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Warnings are printed but do not change the exit code; only a failed import returns 1.
int runImport(const ServerConfig &config) {
    MetroCatalogue::ImportReport report;
    QString error;
    if (!MetroCatalogue::importCatalogueFile(config.catalogueFile, &report, &error)) {
        say(stderr, QStringLiteral("import failed: %1").arg(error));
        return 1;
    }
    warn(report);
    say(stdout, QStringLiteral("imported %1: %2").arg(config.catalogueFile, report.summary()));
    return 0;
}

int runServer(const ServerConfig &config) {
    const QString catalogue = QDir(config.dataDir).filePath(QStringLiteral("catalogue.json"));
    QString error;
    if (!ServerDatabase::ensureSchema(&error)) {
        say(stderr, QStringLiteral("cannot open the database %1: %2")
                        .arg(ServerDatabase::settings().describe(), error));
        return 1;
    }
    // The file is imported again at every start. One that is present but fails to import stops the
    // start, while a missing one leaves the stored catalogue in use.
    if (QFileInfo(catalogue).isFile()) {
        MetroCatalogue::ImportReport report;
        if (!MetroCatalogue::importCatalogueFile(catalogue, &report, &error)) {
            say(stderr, QStringLiteral("import failed: %1").arg(error));
            return 1;
        }
        warn(report);
        say(stderr, QStringLiteral("catalogue %1: %2").arg(catalogue, report.summary()));
    } else {
        say(stderr,
            QStringLiteral("no catalogue at %1; serving the database as it is").arg(catalogue));
    }
    // Ends the connection used for the schema and the import, so it is not held open while the
    // main thread sits in run().
    ServerDatabase::closeThreadConnection();

    // SIGINT and SIGTERM are taken by one thread, which stops the server; every
    // thread started later inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before any thread is started: a thread with SIGTERM unblocked could receive it,
    // and its default action would end the process without server.stop().
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    raiseDescriptorLimit();
    HttpServer server(config);
    say(stderr, server.accountQueueSummary());
    // Gives the port really bound, which differs from the configured one when that is 0. Returning
    // on failure is simple here because no signal thread needs joining yet.
    const int port = server.bind(&error);
    if (port < 0) {
        say(stderr, error);
        return 1;
    }
    // Holds a reference to `server`, so it has to be joined before this function returns.
    std::thread signalWaiter([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // Also reached through the wake-up signal sent after run() has returned, so stop() must
        // tolerate a server that has already ended.
        if (received != 0)
            server.stop();
    });
    say(stdout, QStringLiteral("quorvane-server listening on http://%1:%2")
                    .arg(config.listenAddress)
                    .arg(port));
    const bool ok = server.run();
    // Wake the signal thread if the server ended by itself.
    pthread_kill(signalWaiter.native_handle(), SIGTERM);
    signalWaiter.join();
    say(stderr, QStringLiteral("quorvane-server stopped"));
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    // Qt Sql's SQLite driver is a plugin and needs the application object.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-server"));
    // A negative result is the failure; 1 only means the library was initialised before.
    if (sodium_init() < 0) {
        say(stderr, QStringLiteral("libsodium failed to start"));
        return 1;
    }
    ServerConfig config;
    QString error;
    bool helpShown = false;
    if (!config.parse(QCoreApplication::arguments(), &error, &helpShown)) {
        say(stderr, QStringLiteral("quorvane-server: %1 (see --help)").arg(error));
        return 2;
    }
    if (helpShown)
        return 0;
    ServerDatabase::Settings database;
    database.file = config.databaseFile;
    if (config.postgres) {
        database.driver = ServerDatabase::Settings::Driver::Postgres;
        database.host = config.databaseHost;
        database.port = config.databasePort;
        database.name = config.databaseName;
        database.user = config.databaseUser;
        database.password = config.databasePassword;
    }
    ServerDatabase::setSettings(database);
    // Branches off before the secret is checked, so an import works without one.
    if (config.command == ServerConfig::Command::Import)
        return runImport(config);
    if (config.applicationSecret.isEmpty()) {
        say(stderr, QStringLiteral("quorvane-server: no application secret configured"));
        return 2;
    }
    return runServer(config);
}
