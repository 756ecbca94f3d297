#pragma once

#include "Classes/Model/Metro/MetroCity.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <memory>

class MetroDBHelper;

// What the commands of quorvane-metro share: exit codes, the common options
// (--city, --db, --json, --help), opening a metro database the way the app
// does, and finding a city in it by id, Chinese name or English name.
class MetroTool {
public:
    enum ExitCode {
        ExitOk = 0,
        ExitBadInput = 2, // unknown city or station, bad option, unreadable database
        ExitNoResult = 3, // the question has no answer (e.g. no journey)
    };

    // A command's parser with the common options; name and usage go into
    // messages and the help text ("search", "search --city CITY TEXT ...").
    MetroTool(const QString &command, const QString &usage, const QString &description);
    ~MetroTool();

    QCommandLineParser &parser() { return m_parser; }
    // Adds an option the command's help lists after the common ones.
    void addOption(const QCommandLineOption &option, const QString &helpLine);

    // Parses the command's arguments (those after its name). False when the
    // command should stop at once with *exitCode: ExitOk after printing the
    // help for --help, ExitBadInput after printing what is wrong.
    bool parse(const QStringList &arguments, int *exitCode);
    bool json() const;
    QStringList positionalArguments() const { return m_parser.positionalArguments(); }

    // Opens --db (by default the app's store of installed cities when there
    // is one, else the shipped metro_db) and finds --city in it. On failure
    // prints why and returns false (exit with ExitBadInput).
    bool openCity();
    MetroDBHelper *db() const { return m_db.get(); }
    const MetroCity &city() const { return m_city; }
    QString dbPath() const { return m_dbPath; }
    // The database as messages name it: --db as given, else "the app's
    // store" or "the shipped metro_db" (never a path of the build).
    QString dbName() const { return m_dbName; }

    // Where the app keeps the rider's installed cities.
    static QString appStorePath();

    // "quorvane-metro <command>: message" on standard error; returns code.
    int fail(int code, const QString &message) const;
    static void printText(const QString &text); // UTF-8 on standard output
    static void printJson(const QJsonDocument &document);

    // The English name riders use for a city: its pinyin ("Beijing",
    // "Xi'an" for 西安), or the customary name where that differs (Harbin).
    static QString englishCityName(const QString &cityName);

private:
    bool openDatabase();

    QString m_command;
    QString m_usage;
    QString m_description;
    QStringList m_optionHelp;
    QCommandLineParser m_parser;
    std::unique_ptr<MetroDBHelper> m_db;
    QString m_dbPath;
    QString m_dbName;
    MetroCity m_city;
};
