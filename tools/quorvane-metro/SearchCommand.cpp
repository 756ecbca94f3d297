/*
 * Looks up the stations of one city by a typed text and prints the matching rows, numbered as text
 * or as a JSON array. The words left after the options are joined into one query, StationSearch is
 * opened for the city on the tool's database, and its rows are printed in the order it returns
 * them.
 */
#include "SearchCommand.h"

#include "MetroTool.h"

#include "Classes/Model/Metro/MetroLine.h"
#include "Classes/Search/StationPinyin.h"
#include "Classes/Search/StationSearch.h"

#include <QJsonArray>
#include <QJsonObject>

int SearchCommand::run(const QStringList &arguments) {
    MetroTool tool(
        QStringLiteral("search"), QStringLiteral("search --city CITY TEXT [--json] [--db FILE]"),
        QStringLiteral("Finds the city's stations by TEXT as the app's station search does: a "
                       "text with Chinese\ncharacters by the part of the name it holds, Latin "
                       "text by pinyin (xidan, Xi Dan),\ninitials (xd) or English name "
                       "(airport). Prints the rows in the app's order, with\nthe Latin form "
                       "that matched; with --json an array of\n{\"id\", \"name\", \"name_en\", "
                       "\"pinyin\", \"matched\"}. Several words make one TEXT.\nExit status: 0 "
                       "with at least one station, 3 when nothing is found (said on\nstandard "
                       "error), 2 on bad input (unknown city)."));
    int exitCode = MetroTool::ExitOk;
    if (!tool.parse(arguments, &exitCode))
        return exitCode;
    const QStringList words = tool.positionalArguments();
    // Checked before the city is opened, so a missing text is reported without touching the
    // database.
    if (words.isEmpty())
        return tool.fail(MetroTool::ExitBadInput, QStringLiteral("no TEXT to search for"));
    if (!tool.openCity())
        return MetroTool::ExitBadInput;

    StationSearch search(tool.db());
    // The search must be opened for the city before it is asked anything.
    search.openCity(tool.city().cityId(), StationSearch::Readings::WhenNeeded);
    // Unquoted words work as one text: the arguments xi and dan become "xi dan".
    const QString typed = words.join(QLatin1Char(' '));
    const QList<StationSearchResult> rows = search.search(typed);
    // Nothing found is an answer a script needs to tell apart.
    if (rows.isEmpty()) {
        // With --json a script still gets a valid empty array on standard output, while the
        // message and code 3 say that nothing was found.
        if (tool.json())
            MetroTool::printJson(QJsonDocument(QJsonArray()));
        return tool.fail(
            MetroTool::ExitNoResult,
            QStringLiteral("no station matches \"%1\" in %2").arg(typed, tool.city().cityName()));
    }

    if (tool.json()) {
        // A row without a Latin match gets null for "matched", not an empty string, so the key is
        // present in each object.
        QJsonArray array;
        for (const StationSearchResult &r : rows)
            array.append(QJsonObject{
                {QStringLiteral("id"), r.station.sid()},
                {QStringLiteral("name"), r.station.stationName()},
                {QStringLiteral("name_en"), r.station.stationNameEn()},
                {QStringLiteral("pinyin"), StationPinyin::pinyin(r.station.stationName())},
                {QStringLiteral("matched"),
                 r.matched.isEmpty() ? QJsonValue() : QJsonValue(r.matched)}});
        MetroTool::printJson(QJsonDocument(array));
        return MetroTool::ExitOk;
    }
    QString text;
    for (int i = 0; i < rows.size(); ++i) {
        const StationSearchResult &r = rows.at(i);
        text += QStringLiteral("%1. %2").arg(i + 1).arg(r.station.stationName());
        // A station without a transfer list is printed with no line tags.
        for (const MetroLine &l : r.station.transferLineArray().value_or(QList<MetroLine>()))
            text += QStringLiteral(" [%1]").arg(l.shortLineName());
        if (!r.matched.isEmpty())
            text += QStringLiteral("  ") + r.matched;
        text += QLatin1Char('\n');
    }
    MetroTool::printText(text);
    return MetroTool::ExitOk;
}
