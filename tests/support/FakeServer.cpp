/*
 * Starts a helper process and drives it over its standard input and output, one JSON object per
 * line in each direction. The static builders only fill in an Answer; answer() sends it as a
 * command, and the counting methods ask for fresh statistics on each call. The first line the
 * process prints names its two ports and must be read before a command is sent. Calls block the
 * test, and a reply belongs to a command purely by its order.
 */
#include "support/FakeServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <csignal>
#include <sys/prctl.h>

namespace {
// Applies to each wait separately: a constructor that waits for the start and then for the port
// line can take up to twice this.
constexpr int kReplyWaitMs = 10000;
} // namespace

FakeServer::Answer FakeServer::plain(const QByteArray &body, int status) {
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

FakeServer::Answer FakeServer::chunked(const QByteArray &body) {
    // Built on plain() to keep its status and content type; chunkSize stays 0, so the server's
    // default split applies unless the caller changes the returned Answer.
    Answer a = plain(body);
    a.mode = QStringLiteral("chunked");
    return a;
}

FakeServer::Answer FakeServer::drip(const QByteArray &body, int intervalMs) {
    Answer a = plain(body);
    a.mode = QStringLiteral("drip");
    a.intervalMs = intervalMs;
    return a;
}

FakeServer::Answer FakeServer::shortBody(const QByteArray &body) {
    Answer a = plain(body);
    a.mode = QStringLiteral("short");
    return a;
}

FakeServer::Answer FakeServer::cutChunk(const QByteArray &body) {
    Answer a = plain(body);
    a.mode = QStringLiteral("cutChunk");
    return a;
}

FakeServer::Answer FakeServer::unterminated(const QByteArray &body) {
    Answer a = plain(body);
    a.mode = QStringLiteral("unterminated");
    return a;
}

FakeServer::Answer FakeServer::padding(qint64 size, bool announce, const QByteArray &body) {
    Answer a;
    a.body = body;
    a.mode = QStringLiteral("padding");
    a.size = size;
    a.announce = announce;
    return a;
}

FakeServer::Answer FakeServer::redirect(int status) {
    Answer a = plain("<html>moved</html>", status);
    a.mode = QStringLiteral("redirect");
    a.contentType = "text/html";
    return a;
}

QString FakeServer::executable() {
    const QString build = qEnvironmentVariable("QV_BUILD_DIR");
    // Without QV_BUILD_DIR the program is looked up under the current directory.
    return QDir(build.isEmpty() ? QDir::currentPath() : build)
        .filePath(QStringLiteral("bin/quorvane-fakeserver"));
}

FakeServer::FakeServer() {
    // On this early return m_port stays 0, so isRunning() is false and command() sends nothing.
    if (!QFileInfo(executable()).isExecutable()) {
        m_error = QStringLiteral("%1 is not built").arg(executable());
        return;
    }
    // Standard output carries the protocol, so only the error channel is passed on to the test's
    // own; merged channels would mix log lines with replies.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes never runs the destructor: the server goes with it.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The child is forked here. Linux ties the death signal set above to the forking thread, so
    // create the object on a thread that outlives it.
    m_process.start(executable(), {});
    if (!m_process.waitForStarted(kReplyWaitMs)) {
        m_error = m_process.errorString();
        return;
    }
    const QDeadlineTimer deadline(kReplyWaitMs);
    // A read may bring just part of a line, hence the loop. The 1 ms floor covers a deadline that
    // passes between the check and the wait.
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    // After a timeout the text does not parse, the object is empty and both ports come out as 0,
    // which is reported as an error below.
    const QJsonObject ports = QJsonDocument::fromJson(m_process.readLine()).object();
    m_port = quint16(ports.value(QLatin1String("port")).toInt());
    m_elsewhere = quint16(ports.value(QLatin1String("elsewhere")).toInt());
    if (m_port == 0)
        m_error = QStringLiteral("the fake server named no port");
}

FakeServer::~FakeServer() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the end of its input ends it
    // The second wait collects the killed process, so QProcess is not destroyed while its child
    // still runs.
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool FakeServer::isRunning() const {
    // The process can be alive before it has named its port, so both conditions are needed.
    return m_port != 0 && m_process.state() == QProcess::Running;
}

QString FakeServer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

// Returns an empty object when the server is not running, stays silent or sends something
// unreadable. Callers turn that into false, 0 or -1.
QJsonObject FakeServer::command(const QJsonObject &command) {
    if (!isRunning())
        return {};
    // Compact JSON contains no line breaks, so the newline marks the end of the command; indented
    // output would split it.
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    const QDeadlineTimer deadline(kReplyWaitMs);
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    return QJsonDocument::fromJson(m_process.readLine()).object();
}

bool FakeServer::answer(const QString &path, const Answer &a) {
    // The body travels as Base64 because a JSON string cannot hold arbitrary bytes. size and cutAt
    // go as doubles, exact up to 2^53.
    return command({{QStringLiteral("cmd"), QStringLiteral("answer")},
                    {QStringLiteral("path"), path},
                    {QStringLiteral("mode"), a.mode},
                    {QStringLiteral("status"), a.status},
                    {QStringLiteral("body"), QString::fromLatin1(a.body.toBase64())},
                    {QStringLiteral("contentType"), QString::fromUtf8(a.contentType)},
                    {QStringLiteral("intervalMs"), a.intervalMs},
                    {QStringLiteral("size"), double(a.size)},
                    {QStringLiteral("cutAt"), double(a.cutAt)},
                    {QStringLiteral("chunkSize"), a.chunkSize},
                    {QStringLiteral("announce"), a.announce},
                    {QStringLiteral("location"), QString::fromUtf8(a.location)}})
        .value(QLatin1String("ok"))
        .toBool();
}

bool FakeServer::clear() {
    return command({{QStringLiteral("cmd"), QStringLiteral("clear")}})
        .value(QLatin1String("ok"))
        .toBool();
}

int FakeServer::requestCount(const QString &path) {
    int count = 0;
    const QJsonArray requests = command({{QStringLiteral("cmd"), QStringLiteral("stats")}})
                                    .value(QLatin1String("requests"))
                                    .toArray();
    // Each exact match adds 1: with requests for /a, /b and /a, asking for /a gives 2. A failed
    // command yields an empty array and so 0.
    for (const QJsonValue &request : requests)
        count += request.toObject().value(QLatin1String("path")).toString() == path;
    return count;
}

int FakeServer::elsewhereConnections() {
    // -1 separates a failed query from a true zero, so a test expecting no connections does not
    // pass on a dead server.
    return command({{QStringLiteral("cmd"), QStringLiteral("stats")}})
        .value(QLatin1String("elsewhereConnections"))
        .toInt(-1);
}

qint64 FakeServer::elsewhereBytes() {
    // Read as a double so that counts beyond the range of int survive; -1 again means the query
    // failed.
    return qint64(command({{QStringLiteral("cmd"), QStringLiteral("stats")}})
                      .value(QLatin1String("elsewhereBytes"))
                      .toDouble(-1));
}
