/*
 * Runs a real server process for a test and publishes catalogues to it. The constructor calls
 * start(), which fills a temporary folder, chooses SQLite or PostgreSQL, writes server.ini,
 * launches the executable and reads the port from its output. waitUntilAnswering() then holds the
 * test back until an HTTP reply arrives. publish() runs the same executable a second time as an
 * import, against the same configuration and database. m_port is the shared sign of success: it is
 * nonzero only once the address is known, and goes back to 0 on failure or stop().
 */
#include "TestServer.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace {

QString buildDir() {
    const QString fromEnv = qEnvironmentVariable("QV_BUILD_DIR");
    return fromEnv.isEmpty() ? QDir::currentPath() : fromEnv;
}

// Replaces an existing file. A write that takes fewer bytes than given counts as a failure, like a
// file that cannot be opened.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// KEY=value lines, as the cluster fixture writes them.
QMap<QString, QString> readEnvFile(const QString &path) {
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    // Splits at the first '=' only, so A=b=c gives A the value "b=c". Lines without '=' or with
    // nothing before it are skipped, and an unreadable file gives an empty map, which start()
    // notices by the missing port.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

// Creates the database unless it is there already (a restart, a second instance).
bool createDatabase(const QMap<QString, QString> &cluster, const QString &name, QString *error) {
    QStringList bins = QDir(QStringLiteral("/usr/lib/postgresql"))
                           .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Takes the last version folder in name order, so 16 when 15 and 16 are installed, and falls
    // back to the createdb on the PATH when there is none.
    const QString createdb =
        bins.isEmpty() ? QStringLiteral("createdb")
                       : QStringLiteral("/usr/lib/postgresql/%1/bin/createdb").arg(bins.last());
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(createdb,
                  {QStringLiteral("-h"), cluster.value(QStringLiteral("QV_PG_HOST")),
                   QStringLiteral("-p"), cluster.value(QStringLiteral("QV_PG_PORT")),
                   QStringLiteral("-U"), cluster.value(QStringLiteral("QV_PG_USER")), name});
    // Also reached when createdb cannot be started at all, because the wait then returns false as
    // well.
    if (!process.waitForFinished(60000)) {
        *error = QStringLiteral("createdb did not finish");
        return false;
    }
    // createdb exits with an error for an existing database, so only its text tells that case,
    // which is wanted here, from a real failure. The merged channels put that text into this one
    // read.
    const QString output = QString::fromUtf8(process.readAll());
    if (process.exitCode() != 0 && !output.contains(QLatin1String("already exists"))) {
        *error = QStringLiteral("createdb %1: %2").arg(name, output.trimmed());
        return false;
    }
    return true;
}

} // namespace

QString TestServer::executable() {
    return QDir(buildDir()).filePath(QStringLiteral("bin/quorvane-server"));
}

QString TestServer::generatedDataDir() {
    return QDir(buildDir()).filePath(QStringLiteral("share/quorvane/server"));
}

QString TestServer::generatedCatalogueFile() {
    return QDir(generatedDataDir()).filePath(QStringLiteral("catalogue.json"));
}

QString TestServer::generatedSubsetCatalogueFile() {
    return QDir(generatedDataDir()).filePath(QStringLiteral("catalogue-subset.json"));
}

TestServer::TestServer() : TestServer(Options()) {}

// stop() after a failed start ends a process that may already be up and clears the port, but
// leaves m_error alone, so the test can still ask errorString() for the reason.
TestServer::TestServer(const Options &options) {
    if (!start(options))
        stop();
}

// The process has to end before the members go: m_dir is declared first and so destroyed last,
// which removes the folder only after the server has stopped using it.
TestServer::~TestServer() {
    stop();
}

QString TestServer::dataDir() const {
    return m_dir.filePath(QStringLiteral("data"));
}

// With PostgreSQL this path is not handed to the server; start() hashes it into the name of the
// database. Two instances given the same path therefore share their data with either driver.
QString TestServer::databaseFile() const {
    return m_databaseFile.isEmpty() ? m_dir.filePath(QStringLiteral("server.sqlite"))
                                    : m_databaseFile;
}

QString TestServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// The port is checked too, because a process can be running without having announced an address or
// answered a request.
bool TestServer::isRunning() const {
    return m_port != 0 && m_process.state() == QProcess::Running;
}

QString TestServer::errorString() const {
    return m_error;
}

QString TestServer::serverLog() const {
    QFile file(m_dir.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Each step returns false at the first failure with m_error set, directly or through
// createDatabase() and waitUntilAnswering(). Cleaning up is left to the constructor.
bool TestServer::start(const Options &options) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!QFileInfo(executable()).isExecutable()) {
        m_error = QStringLiteral("%1 is not built").arg(executable());
        return false;
    }
    // A data folder of its own: its catalogue, and the generated images and
    // pages by reference (the server only reads them).
    QDir data(dataDir());
    data.mkpath(QStringLiteral("."));
    const QString catalogue =
        options.catalogueFile.isEmpty() ? generatedSubsetCatalogueFile() : options.catalogueFile;
    // A missing file is an error only when the test named it. Without the generated default the
    // server starts with no catalogue.
    if (QFileInfo(catalogue).isFile()) {
        QFile in(catalogue);
        if (!in.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot read %1").arg(catalogue);
            return false;
        }
        // The bytes are copied as they stand, not written again from the parsed form. Content that
        // is not a JSON object still reaches the server unchanged, while catalogue() is then
        // empty.
        const QByteArray bytes = in.readAll();
        m_catalogue = QJsonDocument::fromJson(bytes).object();
        if (!writeFile(data.filePath(QStringLiteral("catalogue.json")), bytes)) {
            m_error = QStringLiteral("cannot write the data folder");
            return false;
        }
    } else if (!options.catalogueFile.isEmpty()) {
        m_error = QStringLiteral("no catalogue %1").arg(catalogue);
        return false;
    }
    for (const char *folder : {"images", "www"}) {
        const QString generated = QDir(generatedDataDir()).filePath(QLatin1String(folder));
        if (QFileInfo(generated).isDir())
            QFile::link(generated, data.filePath(QLatin1String(folder)));
    }

    // Must be set before databaseFile() is called below, both for the PostgreSQL name and for the
    // --database argument.
    m_databaseFile = options.databaseFile;
    // The secret travels in the configuration file, never on a command line.
    // Throttles are off and a published catalogue is seen at once, unless the
    // test says otherwise.
    QMap<QString, QString> entries{
        {QStringLiteral("listen_address"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("application_secret"), QvSettings::applicationSecret()},
        {QStringLiteral("login_max_failures"), QStringLiteral("1000000")},
        {QStringLiteral("address_max_failures"), QStringLiteral("1000000")},
        {QStringLiteral("register_max_per_address"), QStringLiteral("1000000")},
        {QStringLiteral("catalogue_refresh_ms"), QStringLiteral("0")}};
    // The server tests run once on SQLite and once on PostgreSQL (the cluster
    // of the CTest fixture); a database file then names a database of its own.
    const bool postgres = qEnvironmentVariable("QV_TEST_DATABASE") == QLatin1String("postgresql");
    if (postgres) {
        const QMap<QString, QString> cluster = readEnvFile(qEnvironmentVariable("QV_PG_ENV"));
        if (cluster.value(QStringLiteral("QV_PG_PORT")).isEmpty()) {
            m_error = QStringLiteral("no PostgreSQL cluster (QV_PG_ENV)");
            return false;
        }
        // The name follows from the path alone, so a restart with the same path finds its data
        // again, while a fresh server gets a new name from its own temporary folder. "qv_" and 20
        // hex digits make 23 characters, within PostgreSQL's limit of 63 bytes.
        const QString name = QStringLiteral("qv_") +
                             QString::fromLatin1(QCryptographicHash::hash(databaseFile().toUtf8(),
                                                                          QCryptographicHash::Md5)
                                                     .toHex()
                                                     .left(20));
        if (!createDatabase(cluster, name, &m_error))
            return false;
        entries.insert(QStringLiteral("database_driver"), QStringLiteral("postgresql"));
        entries.insert(QStringLiteral("database_host"),
                       cluster.value(QStringLiteral("QV_PG_HOST")));
        entries.insert(QStringLiteral("database_port"),
                       cluster.value(QStringLiteral("QV_PG_PORT")));
        entries.insert(QStringLiteral("database_user"),
                       cluster.value(QStringLiteral("QV_PG_USER")));
        entries.insert(QStringLiteral("database_name"), name);
    }
    // Inserted last so that a test's line replaces a default or a database entry with the same
    // key. Only the first '=' separates: "a = b=c" gives the key "a" and the value "b=c".
    for (const QString &line : options.settings)
        entries.insert(line.section(QLatin1Char('='), 0, 0).trimmed(),
                       line.section(QLatin1Char('='), 1).trimmed());
    QByteArray ini = "[server]\n";
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        ini += (it.key() + QLatin1Char('=') + it.value()).toUtf8() + '\n';
    if (!writeFile(m_dir.filePath(QStringLiteral("server.ini")), ini)) {
        m_error = QStringLiteral("cannot write the configuration");
        return false;
    }

    // Port 0 lets the system pick a free port, so servers of parallel tests do not collide. The
    // real number is read from the output below.
    QStringList arguments{
        QStringLiteral("--config"),   m_dir.filePath(QStringLiteral("server.ini")),
        QStringLiteral("--port"),     QStringLiteral("0"),
        QStringLiteral("--data-dir"), dataDir()};
    // For PostgreSQL the connection is already described in server.ini.
    if (!postgres)
        arguments += QStringList{QStringLiteral("--database"), databaseFile()};
    arguments += options.arguments;
    // Only the error stream goes to the file that serverLog() reads. Standard output stays a pipe,
    // since the address is read from it.
    m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("server.log")));
    // A test that crashes never runs the destructor: the server goes with it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Linux ties that signal to the thread that started the child, so the thread calling start()
    // has to outlive the server.
    m_process.start(executable(), arguments);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(executable(), m_process.errorString());
        return false;
    }
    // The server prints its address once it is bound.
    static const QRegularExpression listening(QStringLiteral("listening on http://[^:]+:(\\d+)"));
    QByteArray out;
    QDeadlineTimer deadline(30000);
    // Watching the state as well ends the wait as soon as the server exits, instead of after the
    // full 30 seconds.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        // Lines may already be buffered from an earlier wait, so they are checked before waiting
        // again. Only complete lines are matched, which keeps a port number from being read half.
        // One wait lasts at most a second.
        if (m_process.canReadLine() ||
            m_process.waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 1000)))) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine());
                const auto match = listening.match(line);
                if (match.hasMatch()) {
                    // Set before waitUntilAnswering(), which connects to this port and sets it
                    // back to 0 when no answer comes.
                    m_port = quint16(match.captured(1).toUInt());
                    return waitUntilAnswering();
                }
            }
        }
    }
    m_error = QStringLiteral("the server did not start: %1").arg(serverLog().right(2000));
    return false;
}

// Each attempt uses a new socket, until a reply arrives, 20 seconds pass or the process ends.
bool TestServer::waitUntilAnswering() {
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
        if (socket.waitForConnected(2000)) {
            // A page, not a message: an unsigned message would count against
            // the address in the throttles a test may have set.
            socket.write("HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
            QByteArray reply;
            // "Connection: close" makes the server end the connection, and that ends this loop
            // without waiting out the two seconds.
            while (socket.waitForReadyRead(2000))
                reply += socket.readAll();
            reply += socket.readAll();
            // The status code does not matter: a 404 from a server without pages also proves that
            // it answers.
            if (reply.startsWith("HTTP/1.1"))
                return true;
        }
        if (m_process.state() != QProcess::Running)
            break;
    }
    m_error = QStringLiteral("the server does not answer: %1").arg(serverLog().right(2000));
    m_port = 0;
    return false;
}

// Needs the server.ini written by start(). The counter gives every call a file of its own,
// published-1.json, then published-2.json, so earlier ones stay in the folder.
bool TestServer::publish(const QJsonObject &catalogue, QString *error) {
    const QString file = m_dir.filePath(QStringLiteral("published-%1.json").arg(++m_publishCount));
    QString message;
    if (!writeFile(file, QJsonDocument(catalogue).toJson(QJsonDocument::Compact))) {
        message = QStringLiteral("cannot write %1").arg(file);
    } else {
        QProcess import;
        import.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("import"), QStringLiteral("--config"),
                              m_dir.filePath(QStringLiteral("server.ini")),
                              QStringLiteral("--catalogue"), file};
        // The same choice as in start(), so that the import opens the database the server uses.
        if (qEnvironmentVariable("QV_TEST_DATABASE") != QLatin1String("postgresql"))
            arguments += QStringList{QStringLiteral("--database"), databaseFile()};
        import.start(executable(), arguments);
        const bool finished = import.waitForFinished(60000);
        // An import that cannot start, times out, crashes or exits with a nonzero code is refused.
        // Its merged output becomes the message, with a fixed text when it printed nothing,
        // because an empty message means success below.
        if (!finished || import.exitStatus() != QProcess::NormalExit || import.exitCode() != 0) {
            if (!finished)
                import.kill();
            message = QString::fromUtf8(import.readAll()).trimmed();
            if (message.isEmpty())
                message = QStringLiteral("import failed");
        }
    }
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return false;
    }
    // Updated only after a successful import, so catalogue() keeps describing the last one that
    // went in.
    m_catalogue = catalogue;
    return true;
}

// Asks the server to end and kills it only after ten seconds. A second call is harmless, as
// happens when a failed constructor or a test has stopped it before the destructor. The folder
// stays until destruction, so another instance can still open databaseFile().
void TestServer::stop() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    m_port = 0;
}
