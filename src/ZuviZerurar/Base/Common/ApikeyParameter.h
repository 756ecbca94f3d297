#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

// The signed parameters every request to the maker's server starts from:
// "appId", "userId" (numbers), "timestamp" (local time, yyyyMMddHHmmss),
// "appVersion", "lat", "lng" (six decimals) and "apikey", the signature over
// the six in that order. Each call makes a fresh map with its own time stamp;
// callers add their own keys. Safe on any thread.
QVariantMap apikeyParameter();

// The same for a given moment and secret (tests; the server signs with its own copy).
QVariantMap apikeyParameter(const QDateTime &when, const QString &secret);
