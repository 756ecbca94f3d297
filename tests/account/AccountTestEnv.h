#pragma once

#include "support/AppState.h"

#include <QVariant>

// A fresh app state (preferences file, documents folder) with a reachable
// network and the process-wide user cleared; undone by the destructor.
class AccountTestEnv {
public:
    AccountTestEnv();
    ~AccountTestEnv();
    AccountTestEnv(const AccountTestEnv &) = delete;
    AccountTestEnv &operator=(const AccountTestEnv &) = delete;

    // The preferences as another process would read them (from the file).
    static QVariant storedValue(const QString &key);

private:
    AppState m_state;
};
