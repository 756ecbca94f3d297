#pragma once

#include <QString>

// The encrypted-database engine this program carries, as a rider's report
// should name it: "SQLCipher <version> (SQLite <version>)".
QString databaseEngineVersion();
