#pragma once

#include "MetroData.h"

#include <QString>

namespace datagen {

struct DbCounts {
    int cities = 0;
    int lines = 0;
    int stations = 0;
    int relations = 0;
    int times = 0; // train time texts that are not empty
};

// Writes the app's encrypted metro database (the 1.x file format: the key as
// a passphrase, no HMAC, 4000 PBKDF2 iterations, 1024-byte pages) in one
// transaction. The file is built beside the target and renamed over it, so a
// failed run leaves the old file.
bool writeMetroDb(const QString &path, const QString &secret, const QList<City> &cities,
                  QString *error);

// Opens the file as the app does and counts what it holds.
bool countMetroDb(const QString &path, const QString &secret, DbCounts *counts, QString *error);

} // namespace datagen
