/*
 * Gives the subcommands of a command-line tool their shared base: option parsing with hand-written
 * help, output, and the way from --city to an opened database and one chosen city. A command adds
 * its options, calls parse, and stops with the exit code it set if that returns false. openCity
 * then opens the database through openDatabase, reads the city list and keeps the match in m_city,
 * while m_db stays open for later queries. Failures are printed where they occur, so callers only
 * need to return a code.
 */
#include "MetroTool.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/Search/StationPinyin.h"
#include "Classes/Search/StationSearchIndex.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "platform/core/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Cities whose customary English name is not their pinyin.
const QHash<QString, QString> kCustomaryNames = {
    {QStringLiteral("哈尔滨"), QStringLiteral("Harbin")},
    {QStringLiteral("呼和浩特"), QStringLiteral("Hohhot")},
    {QStringLiteral("乌鲁木齐"), QStringLiteral("Urumqi")},
    {QStringLiteral("拉萨"), QStringLiteral("Lhasa")},
    {QStringLiteral("喀什"), QStringLiteral("Kashgar")},
    {QStringLiteral("香港"), QStringLiteral("Hong Kong")},
    {QStringLiteral("澳门"), QStringLiteral("Macau")},
};

// Writes UTF-8 whatever the locale, so Chinese names come out the same everywhere. The flush keeps
// stdout and stderr in order when both go to one place.
void writeOut(FILE *stream, const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

MetroTool::MetroTool(const QString &command, const QString &usage, const QString &description)
    : m_command(command), m_usage(usage), m_description(description) {
    // Makes -city mean --city; by default Qt would read it as the short options c, i, t and y.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addOption({QStringLiteral("city"), QString(), QStringLiteral("CITY")},
              QStringLiteral("--city CITY  the city: its id, Chinese or English name "
                             "(1, 北京, Beijing)"));
    addOption({QStringLiteral("db"), QString(), QStringLiteral("FILE")},
              QStringLiteral("--db FILE    a metro_db to read (default: the app's store of "
                             "installed cities\n"
                             "               when there is one, else the shipped metro_db)"));
    addOption(QCommandLineOption(QStringLiteral("json")),
              QStringLiteral("--json       print JSON"));
    addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
              QStringLiteral("--help       this text"));
}

MetroTool::~MetroTool() = default;

// Help lines are shown in the order of these calls, so the shared options above come before those
// a command adds later.
void MetroTool::addOption(const QCommandLineOption &option, const QString &helpLine) {
    m_parser.addOption(option);
    m_optionHelp.append(helpLine);
}

// Returns true if the command should go on, and leaves *exitCode alone then. On false, *exitCode
// holds the result, which is ExitOk after --help.
bool MetroTool::parse(const QStringList &arguments, int *exitCode) {
    // The parser takes the first entry for the program name and skips it, so one is put in front.
    // Unlike process(), parse() does not exit on an error, which leaves the message and code to
    // this class.
    if (!m_parser.parse(QStringList{QStringLiteral("quorvane-metro")} + arguments)) {
        *exitCode = fail(ExitBadInput,
                         m_parser.errorText() +
                             QStringLiteral(" (see quorvane-metro %1 --help)").arg(m_command));
        return false;
    }
    if (m_parser.isSet(QStringLiteral("help"))) {
        printText(QStringLiteral("Usage: quorvane-metro %1\n\n%2\n\nOptions:\n  %3\n")
                      .arg(m_usage, m_description, m_optionHelp.join(QStringLiteral("\n  "))));
        *exitCode = ExitOk;
        return false;
    }
    return true;
}

bool MetroTool::json() const {
    return m_parser.isSet(QStringLiteral("json"));
}

// Hands the code back so that a caller can print and return in one statement.
int MetroTool::fail(int code, const QString &message) const {
    writeOut(stderr, QStringLiteral("quorvane-metro %1: %2\n").arg(m_command, message));
    return code;
}

void MetroTool::printText(const QString &text) {
    writeOut(stdout, text);
}

void MetroTool::printJson(const QJsonDocument &document) {
    writeOut(stdout, QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}

// Names outside the table are joined from their syllables: 西安 gives "xi" and "an", the second
// opens with a vowel, and the result is "Xi'an". Without the mark it would read as the single
// syllable "xian".
QString MetroTool::englishCityName(const QString &cityName) {
    const auto customary = kCustomaryNames.constFind(cityName);
    if (customary != kCustomaryNames.cend())
        return *customary;
    QString name;
    for (const QString &s : StationPinyin::syllables(cityName)) {
        // Xi'an: a syllable opening with a vowel is set apart.
        if (!name.isEmpty() && QStringLiteral("aoe").contains(s.front()))
            name += QLatin1Char('\'');
        name += s;
    }
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// GenericDataLocation has no application name in it, so the tool finds the app's folder instead of
// one named after itself.
QString MetroTool::appStorePath() {
    // The app's data folder (it is named "quorvane" and has no organisation).
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("quorvane/metro_db"));
}

// Tries --db first, then the app's store, then the shipped file. A file named with --db is never
// replaced by another: if it is missing, the call fails. m_dbName is the wording used for the
// source in messages.
bool MetroTool::openDatabase() {
    if (m_parser.isSet(QStringLiteral("db"))) {
        m_dbPath = m_parser.value(QStringLiteral("db"));
        m_dbName = m_dbPath;
    } else if (const QString store = appStorePath(); QFileInfo(store).isFile()) {
        m_dbPath = store;
        m_dbName = QStringLiteral("the app's store");
    } else {
        m_dbPath = platform::Bundle::pathForResource(QStringLiteral("metro_db"), QString());
        m_dbName = QStringLiteral("the shipped metro_db");
    }
    // Opening a missing file would create an empty one.
    if (m_dbPath.isEmpty() || !QFileInfo(m_dbPath).isFile()) {
        fail(ExitBadInput, QStringLiteral("no metro database: %1 is missing").arg(m_dbName));
        return false;
    }
    m_db = std::make_unique<MetroDBHelper>(m_dbPath);
    if (!m_db->openConnection(QvSettings::applicationSecret())) {
        fail(ExitBadInput, QStringLiteral("cannot open %1").arg(m_dbName));
        return false;
    }
    return true;
}

bool MetroTool::openCity() {
    if (!m_parser.isSet(QStringLiteral("city"))) {
        fail(ExitBadInput, QStringLiteral("--city is required"));
        return false;
    }
    if (!openDatabase())
        return false;
    // A wrong key or a file of another kind shows at the first read.
    const std::optional<QList<MetroCity>> cities = m_db->queryAllCity();
    // An empty optional means the read failed; a database without cities gives an empty list and
    // ends in the "no city" message below.
    if (!cities) {
        fail(ExitBadInput,
             QStringLiteral("%1 is not a metro database (or has another key)").arg(m_dbName));
        return false;
    }
    // Input that parses as a number is compared with ids only, so "1" never matches a name.
    const QString wanted = m_parser.value(QStringLiteral("city")).trimmed();
    bool isNumber = false;
    const int wantedId = wanted.toInt(&isNumber);
    const QByteArray wantedKey = StationSearchIndex::searchKey(wanted);
    const bool latin = StationSearchIndex::isLatinText(wanted);
    QList<MetroCity> found;
    for (const MetroCity &c : *cities) {
        // Chinese input has to equal the name, with or without 市, so 北京市 finds 北京. Latin input is
        // compared by search key with both the English name and the plain pinyin, so 哈尔滨 is found
        // by either spelling.
        const bool same =
            isNumber
                ? c.cityId() == wantedId
                : c.cityName() == wanted || c.cityName() + QStringLiteral("市") == wanted ||
                      (latin &&
                       (StationSearchIndex::searchKey(englishCityName(c.cityName())) == wantedKey ||
                        StationSearchIndex::searchKey(StationPinyin::pinyin(c.cityName())) ==
                            wantedKey));
        if (same)
            found.append(c);
    }
    // Two cities can share one spelling, so a choice is made only when exactly one fits. Otherwise
    // m_city stays unset and the user gets a list with ids.
    if (found.size() == 1) {
        m_city = found.first();
        return true;
    }
    QStringList listed;
    for (const MetroCity &c : found.isEmpty() ? *cities : found)
        listed.append(QStringLiteral("%1 %2 (%3)")
                          .arg(c.cityId())
                          .arg(c.cityName(), englishCityName(c.cityName())));
    // With no match it lists every city in the database, otherwise just the ones that matched. All
    // texts go in through one arg call, so a percent sign in the typed name stays plain text.
    fail(ExitBadInput,
         QStringLiteral("%1 city \"%2\" in %3; %4:\n  %5")
             .arg(found.isEmpty() ? QStringLiteral("no") : QStringLiteral("more than one"), wanted,
                  m_dbName,
                  found.isEmpty() ? QStringLiteral("its cities are")
                                  : QStringLiteral("give the id of one of"),
                  listed.join(QStringLiteral("\n  "))));
    return false;
}
