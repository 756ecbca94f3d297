#pragma once

#include "platform/ui/AlertView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

// Asks the maker's server whether a newer version of the app exists and, when
// one does, offers its download page in an alert. Kept alive for the rest of
// the run: it is the alert's delegate.
class VersionManager : public QObject, public platform::AlertViewDelegate {
    Q_OBJECT
public:
    // What an answer of the version message asks for.
    struct Decision {
        enum class Alert { None, Optional, Required };
        bool keepsUrl = false; // the answer names a newer version and its page
        Alert alert = Alert::None;
        QString appUrl;
    };

    explicit VersionManager(QObject *parent = nullptr);
    ~VersionManager() override;

    // Without a network does nothing; otherwise runs versionUpdate2 on a new
    // worker thread and returns at once.
    void versionUpdate();
    // The check itself (blocking): sends the request and hands the answer to
    // the main thread, which shows the alert. checkFinished() follows.
    void versionUpdate2();

    // The rule: "Status" 200, a "LatestVersion" text unequal to ownVersion and
    // an "AppUrl"; "UpdateStatus" 1 optional, 2 required, else no alert.
    static Decision decide(const QVariant &answer, const QString &ownVersion);

    QString appStoreURL() const { return m_appStoreURL; }
    platform::AlertView *alertView() const { return m_alert; }

    void alertViewClickedButtonAtIndex(platform::AlertView *alertView, int buttonIndex) override;

    static QString optionalTitle();
    static QString requiredTitle();

signals:
    // A check has ended (with or without an alert); on the main thread.
    void checkFinished();

private:
    void apply(const QVariant &answer);

    QString m_appStoreURL;
    QPointer<platform::AlertView> m_alert;
};
