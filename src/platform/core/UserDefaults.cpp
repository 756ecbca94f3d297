#include "platform/core/UserDefaults.h"

#include "platform/core/NumberText.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

namespace platform {

namespace {

const QString kLanguagesKey = QStringLiteral("AppleLanguages");

QMutex &pathMutex() {
    static QMutex mutex;
    return mutex;
}
QString &pathOverride() {
    static QString path;
    return path;
}

QString defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/preferences.ini");
}

// What the INI file gives back for a value, so a read never depends on
// whether the value has been through the file yet.
QVariant asStored(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toString();
    default:
        return value;
    }
}

} // namespace

// QSettings flushes pending writes by itself from its thread's event loop;
// that flush takes the same lock as every other use of the object.
class LockedSettings : public QSettings {
public:
    LockedSettings(const QString &path, QMutex *mutex)
        : QSettings(path, QSettings::IniFormat), mutex(mutex) {}

protected:
    bool event(QEvent *event) override {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        QMutexLocker lock(mutex);
        return QSettings::event(event);
    }

private:
    QMutex *mutex;
};

struct UserDefaults::Private {
    mutable QMutex mutex;
    QString openPath;
    std::unique_ptr<LockedSettings> settings;

    // Called with mutex held: the settings object of the current path.
    QSettings &store() {
        const QString wanted = UserDefaults::filePath();
        if (!settings || openPath != wanted) {
            if (settings) {
                settings->sync();
                // Off the main thread, the main loop may be about to flush the
                // old object: let that loop delete it.
                QCoreApplication *app = QCoreApplication::instance();
                if (app && QThread::currentThread() != app->thread())
                    settings.release()->deleteLater();
            }
            QDir().mkpath(QFileInfo(wanted).absolutePath());
            settings = std::make_unique<LockedSettings>(wanted, &mutex);
            // Its deferred flush must not depend on a worker thread that ends.
            if (QCoreApplication *app = QCoreApplication::instance())
                settings->moveToThread(app->thread());
            openPath = wanted;
        }
        return *settings;
    }
};

UserDefaults::UserDefaults() : d(std::make_unique<Private>()) {}

UserDefaults::~UserDefaults() {
    QMutexLocker lock(&d->mutex);
    if (d->settings)
        d->settings->sync();
}

UserDefaults &UserDefaults::standardUserDefaults() {
    static UserDefaults defaults;
    return defaults;
}

void UserDefaults::setFilePath(const QString &path) {
    QMutexLocker lock(&pathMutex());
    pathOverride() = path;
}

QString UserDefaults::filePath() {
    {
        QMutexLocker lock(&pathMutex());
        if (!pathOverride().isNull())
            return pathOverride();
    }
    return defaultPath();
}

QVariant UserDefaults::objectForKey(const QString &key) const {
    QVariant value;
    {
        QMutexLocker lock(&d->mutex);
        value = d->store().value(key);
    }
    if (key == kLanguagesKey) {
        QStringList languages = value.toStringList();
        languages.removeAll(QString());
        return languages.isEmpty() ? systemPreferredLanguages() : languages;
    }
    return asStored(value);
}

void UserDefaults::setObject(const QVariant &value, const QString &key) {
    QMutexLocker lock(&d->mutex);
    QSettings &settings = d->store();
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
}

void UserDefaults::removeObjectForKey(const QString &key) {
    QMutexLocker lock(&d->mutex);
    QSettings &settings = d->store();
    settings.remove(key);
}

int UserDefaults::integerForKey(const QString &key) const {
    return integerValue(objectForKey(key)).value_or(0);
}

QString UserDefaults::stringForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::QStringList) {
        // A list of one written to INI reads back as its text; a longer one is not a text.
        const QStringList list = value.toStringList();
        return list.size() == 1 ? list.first() : QString();
    }
    return QString();
}

QStringList UserDefaults::stringArrayForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::QString:
        return {value.toString()};
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return value.toStringList();
    default:
        return {};
    }
}

QByteArray UserDefaults::dataForKey(const QString &key) const {
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
}

bool UserDefaults::synchronize() {
    QMutexLocker lock(&d->mutex);
    QSettings &settings = d->store();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QStringList UserDefaults::systemPreferredLanguages() {
    return preferredLanguagesFrom(QLocale::system().uiLanguages());
}

QStringList UserDefaults::preferredLanguagesFrom(const QStringList &uiLanguages) {
    // Qt lists several spellings of each locale ("zh-CN", "zh-Hans-CN", "zh");
    // a user's list names each once, in its first spelling.
    QStringList tags;
    QSet<QString> seenLocales;
    QSet<QString> seenLanguages;
    for (QString tag : uiLanguages) {
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        tag = tag.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        if (tag.isEmpty() || tag == QLatin1String("C") || tag == QLatin1String("POSIX"))
            continue;
        const QStringList parts = tag.split(QLatin1Char('-'));
        const QString language = parts.first().toLower();
        QString script;
        QString region;
        for (qsizetype i = 1; i < parts.size() && region.isEmpty(); ++i) {
            if (parts[i].size() == 4)
                script = parts[i].toLower();
            else
                region = parts[i].toUpper();
        }
        // "zh-Hans-CN" is "zh-CN" again (Qt adds the likely script); "zh-Hans"
        // and "zh-Hant" are two locales.
        QString locale;
        if (!region.isEmpty()) {
            locale = language + QLatin1Char('-') + region;
            tag = locale;
        } else if (!script.isEmpty())
            locale = language + QLatin1Char('-') + script;
        if (locale.isEmpty() ? seenLanguages.contains(language) : seenLocales.contains(locale))
            continue;
        seenLanguages.insert(language);
        if (!locale.isEmpty())
            seenLocales.insert(locale);
        tags.append(tag);
    }
    if (tags.isEmpty())
        tags.append(QStringLiteral("zh-Hans"));
    return tags;
}

} // namespace platform
