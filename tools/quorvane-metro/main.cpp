// quorvane-metro: the metro data of the app from the command line, for riders
// who script and for checking the app's answers from outside.

#include "MetroTool.h"
#include "PlanCommand.h"
#include "SearchCommand.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/DB/EngineVersion.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <functional>

namespace {

// The synopsis is what the help prints; run receives the arguments after the command's name and
// returns the exit code of the process.
struct Command {
    QString name;
    QString synopsis;
    std::function<int(const QStringList &)> run;
};

// Both the help and the dispatch in main read this list, so a new entry here is enough to make a
// command known to both. The help shows the entries in this order.
QList<Command> commands() {
    return {
        {QStringLiteral("search"),
         QStringLiteral("search --city CITY TEXT [--json] [--db FILE]\n"
                        "      stations by Chinese text, pinyin, initials or English name"),
         &SearchCommand::run},
        {QStringLiteral("plan"),
         QStringLiteral("plan --city CITY --from STATION --to STATION [--at HH:MM | --arrive-by "
                        "HH:MM]\n       [--json] [--db FILE]\n"
                        "      journeys from one station to another, with changes and the last "
                        "train"),
         &PlanCommand::run},
    };
}

// Each synopsis carries its own line breaks and indentation; only its first line is indented here.
QString usage() {
    QString text = QStringLiteral("Usage: quorvane-metro COMMAND [options]\n\nCommands:\n");
    for (const Command &c : commands())
        text += QStringLiteral("  %1\n").arg(c.synopsis);
    text += QStringLiteral(
        "  --version\n      the program's version and its database engine's\n"
        "\nCITY is a city id or its Chinese or English name. The metro data come from the "
        "app's\nstore of the rider's installed cities when there is one, else from the shipped "
        "metro_db,\nunless --db names another (e.g. share/quorvane/metro_db_all with every "
        "served city).\nTimes are China's (Beijing time), whatever the machine's zone. "
        "quorvane-metro COMMAND --help\nexplains a command.\n"
        "Exit status: 0 done, 2 bad input, 3 no answer.\n");
    return text;
}

// One line per part that has a version of its own.
QStringList versionLines() {
    return {QStringLiteral("quorvane-metro %1").arg(QvSettings::softwareVersion()),
            QStringLiteral("database engine: %1").arg(databaseEngineVersion())};
}

} // namespace

// The application object has to exist before its arguments are read.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-metro"));
    // The database writes a diagnostic line around every read.
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.*.info=false"));

    // The first argument is the program itself, so it is dropped.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // Without a command the usage goes to standard error with code 2, whereas a help that was
    // asked for goes to standard output with code 0.
    if (arguments.isEmpty()) {
        std::fputs(qPrintable(usage()), stderr);
        return MetroTool::ExitBadInput;
    }
    // Taking the name out leaves just what the command's own parser expects.
    const QString name = arguments.takeFirst();
    // Only the first word is tested, so "plan --help" passes by and reaches the plan command,
    // which prints its own help.
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        MetroTool::printText(usage());
        return MetroTool::ExitOk;
    }
    if (name == QLatin1String("--version")) {
        MetroTool::printText(versionLines().join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return MetroTool::ExitOk;
    }
    // Names must match exactly, including case: "Plan" falls through to the message below.
    for (const Command &c : commands())
        if (c.name == name)
            return c.run(arguments);
    // The buffer behind qPrintable lasts only until the end of the statement, so it is handed
    // straight to fputs and not kept in a variable.
    std::fputs(qPrintable(QStringLiteral("quorvane-metro: unknown command \"%1\"\n\n").arg(name) +
                          usage()),
               stderr);
    return MetroTool::ExitBadInput;
}
