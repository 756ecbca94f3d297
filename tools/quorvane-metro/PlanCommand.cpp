/*
 * Answers one journey question from the command line: two stations and a time go in, and the
 * planned journeys come out as text or JSON with an exit code. The run goes through options, time,
 * city, line network and station lookup to JourneyPlanner, and stops at the first of these that
 * fails. One network object serves both the station lookup and the planner, so the ids the lookup
 * returns are ids the planner's network holds. serviceTime turns a typed time into seconds of the
 * service day, and describe lays out the finished plan when JSON is not asked for.
 */
#include "PlanCommand.h"

#include "MetroTool.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Journey/JourneyPlanner.h"
#include "Classes/Journey/JourneyTime.h"
#include "Classes/Search/StationSearch.h"

#include <QDateTime>
#include <QJsonArray>

#include <memory>
#include <optional>

namespace {

// The journeys as the planner screen lists them.
QString describe(const JourneyPlan &plan) {
    // An estimated plan still shows its minutes, changes and walks; only the clock times
    // (departure, arrival, latest departure) are left out, here and in each leg below.
    const bool withTimes = !plan.estimated;
    QString text;
    for (int i = 0; i < plan.journeys.size(); ++i) {
        const Journey &j = plan.journeys.at(i);
        text += QStringLiteral("方案%1 · %2\n").arg(i + 1).arg(j.bestText());
        QStringList summary;
        summary << (withTimes
                        ? QStringLiteral("%1分钟  %2–%3")
                              .arg(j.totalMinutes())
                              .arg(JourneyTime::format(j.depart), JourneyTime::format(j.arrive))
                        : QStringLiteral("约%1分钟").arg(j.totalMinutes()));
        summary << (j.transfers() ? QStringLiteral("换乘%1次").arg(j.transfers())
                                  : QStringLiteral("不用换乘"));
        if (j.walkSeconds > 0)
            summary << QStringLiteral("步行%1分钟").arg(j.walkMinutes());
        // A negative latestDeparture means there is none to show.
        if (withTimes && j.latestDeparture >= 0)
            summary
                << QStringLiteral("最晚出发 %1").arg(JourneyTime::formatFloor(j.latestDeparture));
        text += QStringLiteral("  ") + summary.join(QStringLiteral(" · ")) + QLatin1Char('\n');
        if (!j.startWalk.isEmpty())
            text += QStringLiteral("  ") + j.startWalkText() + QLatin1Char('\n');
        for (int l = 0; l < j.legs.size(); ++l) {
            const JourneyLeg &leg = j.legs.at(l);
            // changeSeconds and walkedOutside belong to the leg after the change, so the first leg
            // prints no change line: three legs give two, above the second and the third. When the
            // rider walks outside, the previous leg's end and this leg's start are different
            // stations and both are named.
            if (l > 0) {
                const int minutes = JourneyTime::minutes(leg.changeSeconds);
                text += leg.walkedOutside
                            ? QStringLiteral("  在 %1 出站换乘，步行至 %2 · 约%3分钟\n")
                                  .arg(j.legs.at(l - 1).to, leg.from)
                                  .arg(minutes)
                            : QStringLiteral("  在 %1 换乘 · 步行约%2分钟\n")
                                  .arg(leg.from)
                                  .arg(minutes);
            }
            // Each arg call fills the lowest markers still open: the call with four strings takes
            // %1 to %4, then the stops take %5 and the minutes %6. Keep the calls in the order of
            // the numbers.
            text += QStringLiteral("  [%1] %2 → %3 · 开往 %4 · %5站 · %6分钟")
                        .arg(leg.line, leg.from, leg.to, leg.towards)
                        .arg(leg.stops)
                        .arg(leg.rideMinutes());
            if (withTimes)
                text += QStringLiteral(" · %1–%2")
                            .arg(JourneyTime::format(leg.depart), JourneyTime::format(leg.arrive));
            text += QLatin1Char('\n');
        }
        if (!j.endWalk.isEmpty())
            text += QStringLiteral("  ") + j.endWalkText() + QLatin1Char('\n');
    }
    // The note speaks for the whole plan, so it is printed once after the last journey, and also
    // when the plan holds no journeys.
    if (const QString note = plan.estimateNote(); !note.isEmpty())
        text += note + QLatin1Char('\n');
    return text;
}

// A time of the service day as riders and timetables write it: "08:00",
// "00:30" (the night after today's last trains) or, as the data write such
// times, "24:30" for the same.
int serviceTime(const QString &text) {
    // Returns seconds of the service day; the caller takes a negative result as not a time.
    const QString t = text.trimmed();
    const qsizetype colon = t.indexOf(QLatin1Char(':'));
    bool ok = false;
    const int hour = t.left(colon).toInt(&ok);
    // Only a two-digit hour from 24 to 27 is rewritten: "24:30" has its colon at 2 and becomes
    // "00:30", "27:10" becomes "03:10". Text without a colon gives -1 here and goes to the plain
    // parse below, as does "28:00".
    if (colon == 2 && ok && hour >= 24 && hour < 28) {
        const int seconds = JourneyTime::parse(
            QStringLiteral("%1%2").arg(hour - 24, 2, 10, QLatin1Char('0')).arg(t.mid(colon)));
        // The rewritten time counts only when parse puts it past the end of the calendar day, at
        // 86400 seconds or more; 00:30 is then 88200. Without this check an hour typed as 24 or
        // later could turn into an early time of the same day.
        return seconds >= 24 * 3600 ? seconds : JourneyTime::kNone;
    }
    return JourneyTime::parse(t);
}

} // namespace

// Checks that need no data come first, so a wrong option or time is reported before a database is
// opened. Results go to standard output and reasons to standard error, which keeps the JSON
// readable by a script even when the exit code is not 0.
int PlanCommand::run(const QStringList &arguments) {
    MetroTool tool(
        QStringLiteral("plan"),
        QStringLiteral("plan --city CITY --from STATION --to STATION [--at HH:MM | --arrive-by "
                       "HH:MM]\n       [--json] [--db FILE]"),
        QStringLiteral(
            "Plans journeys from one station to another as the app's planner does: up to three,\n"
            "each best in something (earliest arrival, fewest changes, least walking), computed\n"
            "with the first and last trains of every station. STATION is a station's name (or\n"
            "pinyin, initials, English name) or id; --at is the departure today (default: now,\n"
            "China's time; 00:30 or 24:30 is the night after today's last trains); --arrive-by\n"
            "gives the latest departures that arrive by then instead. A journey may start or\n"
            "end with a walk to a station of the same name nearby. Prints the journeys as the\n"
            "screen lists them; with --json an array of {\"total_minutes\", \"transfers\",\n"
            "\"walk_minutes\", \"depart\", \"arrive\", \"latest_departure\", \"start_walk\",\n"
            "\"legs\": [{\"line_id\", \"line\", \"from_id\", \"from\", \"to_id\", \"to\",\n"
            "\"towards\", \"stops\", \"ride_minutes\", \"depart\", \"arrive\"}], \"end_walk\"},\n"
            "a walk {\"from_id\", \"from\", \"to_id\", \"to\", \"minutes\"} or null, times null\n"
            "where the city has none.\n"
            "Exit status: 0 with at least one journey; 3 when none can be made at that time (the\n"
            "reason on standard error; after the last train the next morning's first journeys\n"
            "are still printed); 2 on bad input (unknown city or station, a name that matches\n"
            "several stations: they are listed)."));
    // The options have to be added before parse runs, since the parser rejects those it does not
    // know.
    tool.addOption({QStringLiteral("from"), QString(), QStringLiteral("STATION")},
                   QStringLiteral("--from STATION  where the journey starts"));
    tool.addOption({QStringLiteral("to"), QString(), QStringLiteral("STATION")},
                   QStringLiteral("--to STATION    where it ends"));
    tool.addOption({QStringLiteral("at"), QString(), QStringLiteral("HH:MM")},
                   QStringLiteral("--at HH:MM      departure time today (default: now)"));
    tool.addOption({QStringLiteral("arrive-by"), QString(), QStringLiteral("HH:MM")},
                   QStringLiteral("--arrive-by HH:MM  arrive by this time today"));
    int exitCode = MetroTool::ExitOk;
    if (!tool.parse(arguments, &exitCode))
        return exitCode;
    // QCommandLineParser has no notion of a required option, so both are checked by hand, after
    // parse has dealt with --help.
    for (const char *required : {"from", "to"})
        if (!tool.parser().isSet(QString::fromLatin1(required)))
            return tool.fail(MetroTool::ExitBadInput,
                             QStringLiteral("--%1 is required").arg(QLatin1String(required)));
    if (!tool.positionalArguments().isEmpty())
        return tool.fail(
            MetroTool::ExitBadInput,
            QStringLiteral("unexpected \"%1\"").arg(tool.positionalArguments().first()));
    const bool arriveBy = tool.parser().isSet(QStringLiteral("arrive-by"));
    if (arriveBy && tool.parser().isSet(QStringLiteral("at")))
        return tool.fail(MetroTool::ExitBadInput,
                         QStringLiteral("--at and --arrive-by cannot be given together"));
    // Now on China's clock, whatever the machine's zone.
    int time = JourneyTime::fromInstant(QDateTime::currentDateTimeUtc());
    // At most one of the two is set, as giving both was refused above, so the loop replaces the
    // default at most once. With neither, the current time stays and is used as a departure.
    for (const char *option : {"at", "arrive-by"}) {
        const QString name = QString::fromLatin1(option);
        if (!tool.parser().isSet(name))
            continue;
        time = serviceTime(tool.parser().value(name));
        if (time < 0)
            return tool.fail(MetroTool::ExitBadInput,
                             QStringLiteral("--%1 \"%2\" is not a time HH:MM")
                                 .arg(name, tool.parser().value(name)));
    }
    if (!tool.openCity())
        return MetroTool::ExitBadInput;

    const int cityId = tool.city().cityId();
    // A query without a value becomes an empty list, so it ends in the same "has no lines" answer
    // as a city that really has none.
    auto network = std::make_shared<JourneyNetwork>(
        tool.db()->queryLineDataWithCity(cityId).value_or(QList<MetroLine>()));
    if (network->isEmpty())
        return tool.fail(
            MetroTool::ExitNoResult,
            QStringLiteral("%1 has no lines in %2").arg(tool.city().cityName(), tool.dbName()));

    // A station by id, by its exact name, or by what the station search
    // finds (opened only then: reading pinyin is the slow part).
    std::optional<StationSearch> search;
    // Sets *sid and returns true only when exactly one station fits; otherwise it has already
    // printed the reason, and the caller just returns the exit code.
    auto station = [&](const QString &option, int *sid) {
        const QString wanted = tool.parser().value(option).trimmed();
        bool isNumber = false;
        const int id = wanted.toInt(&isNumber);
        // Text that reads as a whole number is taken as an id and never tried as a name, so an
        // unknown id fails here instead of going on to the search.
        if (isNumber) {
            if (network->stationIndex(id) >= 0) {
                *sid = id;
                return true;
            }
            tool.fail(MetroTool::ExitBadInput,
                      QStringLiteral("%1 has no station %2").arg(tool.city().cityName()).arg(id));
            return false;
        }
        QList<int> found;
        for (int index : network->stationsNamed(wanted))
            found.append(network->station(index).sid);
        // An exact name wins: the search runs only when no station bears the name, so longer names
        // that merely contain the text do not make it ambiguous.
        if (found.isEmpty()) {
            // The search lives outside the lambda, so when both --from and --to need it, it is
            // opened once and used again.
            if (!search) {
                search.emplace(tool.db());
                search->openCity(cityId, StationSearch::Readings::WhenNeeded);
            }
            // The search may return stations that no line of the network holds, which the planner
            // could not use. Duplicates are dropped too, because the size of the list decides
            // between one match and several.
            for (const StationSearchResult &r : search->search(wanted))
                if (network->stationIndex(r.station.sid()) >= 0 && !found.contains(r.station.sid()))
                    found.append(r.station.sid());
        }
        if (found.size() == 1) {
            *sid = found.first();
            return true;
        }
        if (found.isEmpty()) {
            tool.fail(
                MetroTool::ExitBadInput,
                QStringLiteral("no station \"%1\" in %2").arg(wanted, tool.city().cityName()));
            return false;
        }
        QStringList listed;
        for (int s : found) {
            QStringList lines;
            // Line.stations holds indexes into the network, not station ids, so each one is looked
            // up before it is compared. The line names help the rider tell apart stations that
            // share a name.
            for (int l = 0; l < network->lineCount(); ++l) {
                const JourneyNetwork::Line &line = network->line(l);
                for (int at : line.stations)
                    if (network->station(at).sid == s)
                        lines << line.name;
            }
            listed << QStringLiteral("%1 %2 (%3)")
                          .arg(s)
                          .arg(network->station(network->stationIndex(s)).name,
                               lines.join(QStringLiteral(", ")));
        }
        tool.fail(MetroTool::ExitBadInput,
                  QStringLiteral("\"%1\" matches %2 stations; give the id of one of:\n  %3")
                      .arg(wanted)
                      .arg(found.size())
                      .arg(listed.join(QStringLiteral("\n  "))));
        return false;
    };
    int from = 0, to = 0;
    // A --from that fails ends the test before --to is looked at, so one run reports one station
    // problem.
    if (!station(QStringLiteral("from"), &from) || !station(QStringLiteral("to"), &to))
        return MetroTool::ExitBadInput;

    JourneyPlanner planner(network);
    // The same number means the departure for plan and the latest arrival for planArriveBy.
    const JourneyPlan plan =
        arriveBy ? planner.planArriveBy(from, to, time) : planner.plan(from, to, time);
    // Equal stations are bad input, so this returns before printing; otherwise a script would get
    // a JSON result for a question that was never valid.
    if (plan.status == JourneyPlan::Status::SameStation)
        return tool.fail(MetroTool::ExitBadInput, plan.message());

    // The plan is printed before its status is judged. Without journeys, --json still writes an
    // empty array, and the reason follows on standard error.
    if (tool.json()) {
        QJsonArray array;
        for (const Journey &j : plan.journeys)
            array.append(j.toJson(!plan.estimated));
        MetroTool::printJson(QJsonDocument(array));
    } else {
        MetroTool::printText(describe(plan));
    }
    switch (plan.status) {
    case JourneyPlan::Status::Ok:
        return MetroTool::ExitOk;
    // The journeys are printed, yet the exit code is 3, because nothing leaves at the time asked
    // for. A script that reads only the code will not take tomorrow's trains for today's.
    case JourneyPlan::Status::NextMorning:
        return tool.fail(MetroTool::ExitNoResult,
                         QStringLiteral("%1 at %2; the journeys above leave the next morning")
                             .arg(plan.message(), JourneyTime::format(time)));
    default:
        return tool.fail(MetroTool::ExitNoResult, plan.message());
    }
}
