#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QTest>

// Golden files: the exact output a test expects, kept as text under
// tests/golden/expected/ so a change of output shows in review as a change of
// that file.
//
//     QV_COMPARE_GOLDEN("server/city_list.json", Golden::json(answer));
//
// A difference fails the test with the lines that differ ("-" expected,
// "+" actual) and a little context. After an intended change of output,
// write every golden file anew and review the diff before committing:
//
//     QV_UPDATE_GOLDEN=1 scripts/test -L golden
namespace Golden {

// True when QV_UPDATE_GOLDEN=1: compare() writes instead of comparing.
bool updating();
// The golden file of the name, in the source tree.
QString path(const QString &name);
// Empty when actual is what the golden file holds (or was just written in
// update mode); otherwise a report with the differing lines.
QString compare(const QString &name, const QByteArray &actual);
// JSON as golden text: indented, object keys sorted, one value per line.
QByteArray json(const QJsonDocument &document);
// A line diff of two texts (at most maxLines of output).
QString diff(const QByteArray &expected, const QByteArray &actual, int maxLines = 80);

} // namespace Golden

#define QV_COMPARE_GOLDEN(name, actual)                                                            \
    do {                                                                                           \
        const QString goldenReport = Golden::compare(name, actual);                                \
        QVERIFY2(goldenReport.isEmpty(), qPrintable(goldenReport));                                \
    } while (false)
