#pragma once

#include <QString>
#include <QStringList>

// One run of a command-line program of the build (bin/NAME), as a script runs
// it: the exit code, -1 when it crashed or did not end in time, and what it
// wrote to each stream.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QString &name, const QStringList &arguments, int timeoutMs = 120000);
