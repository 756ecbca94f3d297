/*
 * Checks a test's output against a text file in the source tree, or rewrites that file in update
 * mode. compare() is the way in: it finds the file through path(), compares byte for byte, and on
 * a mismatch has diff() build a line report from a longest common subsequence. An empty result
 * means success, so callers test the returned text for emptiness.
 */
#include "support/Golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace Golden {

bool updating() {
    return qEnvironmentVariable("QV_UPDATE_GOLDEN") == QLatin1String("1");
}

QString path(const QString &name) {
    // The name may include a subfolder, which compare() creates when updating.
    return QDir(qEnvironmentVariable("QV_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/golden/expected/") + name);
}

QByteArray json(const QJsonDocument &document) {
    // Qt keeps object keys sorted, so the text does not depend on insertion order.
    return document.toJson(QJsonDocument::Indented);
}

// Time and memory grow with the product of the line counts: 2,000 lines against 2,000 needs a
// table of about 16 MB.
QString diff(const QByteArray &expected, const QByteArray &actual, int maxLines) {
    // Text ending in a newline gives a last empty element, so a missing final newline shows up as
    // a changed row.
    const QList<QByteArray> a = expected.split('\n');
    const QList<QByteArray> b = actual.split('\n');
    const qsizetype n = a.size(), m = b.size();
    // Longest common subsequence, from the end, then walk it from the start.
    std::vector<std::vector<int>> lcs(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    // Each cell holds the common length of the lines from i and from j onward. The extra last row
    // and column stay 0, so no bounds check is needed.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            lcs[size_t(i)][size_t(j)] = a[i] == b[j] ? lcs[size_t(i + 1)][size_t(j + 1)] + 1
                                                     : std::max(lcs[size_t(i + 1)][size_t(j)],
                                                                lcs[size_t(i)][size_t(j + 1)]);
    struct Row {
        char kind; // ' ', '-', '+'
        QByteArray text;
        qsizetype line; // 1-based line of the expected (or actual, for '+') text
    };
    QList<Row> rows;
    qsizetype i = 0, j = 0;
    // Ties take the actual line first: expected x, y against actual x, z gives " x", "+z", "-y".
    // Testing i == n first keeps the i + 1 lookup inside the table.
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            rows.append({' ', a[i], i + 1});
            ++i;
            ++j;
        } else if (j < m &&
                   (i == n || lcs[size_t(i)][size_t(j + 1)] >= lcs[size_t(i + 1)][size_t(j)])) {
            rows.append({'+', b[j], j + 1});
            ++j;
        } else {
            rows.append({'-', a[i], i + 1});
            ++i;
        }
    }
    // The changed rows with two rows of context around them.
    QString out;
    int written = 0;
    qsizetype lastShown = -1;
    for (qsizetype r = 0; r < rows.size() && written < maxLines; ++r) {
        bool near = false;
        // The window is clamped to the list; a lone change at row 10 shows rows 8 to 12.
        for (qsizetype k = std::max<qsizetype>(0, r - 2); k <= std::min(rows.size() - 1, r + 2);
             ++k)
            near = near || rows[k].kind != ' ';
        if (!near)
            continue;
        // lastShown starts at -1, so no gap mark precedes the first shown row.
        if (lastShown >= 0 && r > lastShown + 1)
            out += QStringLiteral("  ...\n");
        // The text is inserted last, because a later arg() would replace any %1 found in it.
        out += QStringLiteral("%1 %2: %3\n")
                   .arg(QLatin1Char(rows[r].kind))
                   .arg(rows[r].line, 4)
                   .arg(QString::fromUtf8(rows[r].text));
        lastShown = r;
        ++written;
    }
    if (written >= maxLines)
        out += QStringLiteral("  ... (more differences)\n");
    return out;
}

QString compare(const QString &name, const QByteArray &actual) {
    const QString file = path(name);
    if (updating()) {
        QDir().mkpath(QFileInfo(file).path());
        // QSaveFile replaces the target only on commit, so a failed write leaves the old golden
        // file as it was.
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(actual) != actual.size() || !out.commit())
            return QStringLiteral("cannot write the golden file %1").arg(file);
        return QString();
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("no golden file %1; write it with QV_UPDATE_GOLDEN=1 "
                              "scripts/test -L golden")
            .arg(file);
    const QByteArray expected = in.readAll();
    if (expected == actual)
        return QString();
    // Both arguments go in with one call, so percent signs in the diff are not taken for
    // placeholders.
    return QStringLiteral("output differs from %1 (- golden, + actual; after an intended "
                          "change: QV_UPDATE_GOLDEN=1 scripts/test -L golden):\n%2")
        .arg(file, diff(expected, actual));
}

} // namespace Golden
