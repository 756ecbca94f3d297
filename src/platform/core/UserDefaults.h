#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace platform {

// The user's preferences: one INI file in the app's data folder
// (AppDataLocation/preferences.ini) unless a test points it elsewhere.
// Thread-safe. Writes reach the file from the main thread's event loop soon
// after, at exit, or at once through synchronize (callers that must not lose
// a value call it, as on a phone).
//
// Values keep their type where the INI file can hold it: texts, byte arrays
// (keyed archives), maps and variant lists. Numbers and flags read back as
// their decimal text, in this process as in the next one; integerForKey and
// stringForKey read either form.
class UserDefaults {
public:
    static UserDefaults &standardUserDefaults();

    // Test seam: an explicit INI file (a null path restores the default).
    static void setFilePath(const QString &path);
    static QString filePath();

    // The stored value, or an invalid QVariant when the key is absent.
    // "AppleLanguages" answers the system's preferred languages when nothing
    // is stored under it.
    QVariant objectForKey(const QString &key) const;
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);

    // Integer value of a stored number or of a text holding one; 0 otherwise.
    int integerForKey(const QString &key) const;
    // A stored text, or a number as text; null when absent or of another kind.
    QString stringForKey(const QString &key) const;
    // A stored list of texts (a single text counts as a list of one).
    QStringList stringArrayForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;

    // Writes pending changes and reads what other processes wrote; false when
    // the file cannot be written.
    bool synchronize();

    // The system's preferred languages as BCP-47 tags, most preferred first;
    // "zh-Hans" when the system names none (e.g. the C locale).
    static QStringList systemPreferredLanguages();
    // The same rule over an explicit list as QLocale::uiLanguages() gives it.
    static QStringList preferredLanguagesFrom(const QStringList &uiLanguages);

    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;
    ~UserDefaults();

private:
    UserDefaults();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
