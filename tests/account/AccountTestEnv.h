#pragma once

#include <QTemporaryDir>

// A fresh preferences file and documents folder, a reachable network and the
// process-wide user cleared; undone by the destructor.
class AccountTestEnv {
public:
    AccountTestEnv();
    ~AccountTestEnv();
    AccountTestEnv(const AccountTestEnv &) = delete;
    AccountTestEnv &operator=(const AccountTestEnv &) = delete;

    // The preferences as another process would read them (from the file).
    static QVariant storedValue(const QString &key);

private:
    QTemporaryDir m_dir;
};
