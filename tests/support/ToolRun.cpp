/*
 * Runs a built program to its end or kills it at the timeout, keeping exitCode at -1 unless it
 * exited normally in time, with the output received so far.
 */
#include "ToolRun.h"

#include "AppState.h"

#include <QDir>
#include <QProcess>

ToolRun runTool(const QString &name, const QStringList &arguments, int timeoutMs) {
    QProcess p;
    p.start(QDir(AppState::buildDirectory()).filePath(QStringLiteral("bin/") + name), arguments);
    ToolRun r;
    const bool ended = p.waitForFinished(timeoutMs);
    if (!ended)
        p.kill();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    if (ended && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    return r;
}
