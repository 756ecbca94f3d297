/*
 * Fetches a version answer, reduces it to a decision and, if asked to, shows an alert whose first
 * button opens a web page. The request blocks, so versionUpdate moves it to a worker thread, while
 * versionUpdate2 runs it on the caller's. Either way the answer is applied in a block on the main
 * thread, which sets the URL and the alert that the click handler later uses.
 */
#include "Classes/UI/Mananger/VersionManager.h"

#include "Classes/Common/ServerApi.h"
#include "ZuviZerurar/Base/Common/ApikeyParameter.h"
#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Device/BSDeviceTool.h"
#include "ZuviZerurar/Base/Net/BSHttpURLConnection.h"
#include "ZuviZerurar/Base/Net/BSJSON.h"
#include "platform/core/Threads.h"
#include "platform/ui/OpenURL.h"

#include <QUrl>

#include <functional>

VersionManager::VersionManager(QObject *parent) : QObject(parent) {}

VersionManager::~VersionManager() {
    if (m_alert) {
        // The delegate is cleared first, so that dismissing the alert cannot call back into an
        // object that is being destroyed.
        m_alert->setDelegate(nullptr);
        m_alert->dismissWithClickedButtonIndex(-1, false);
        delete m_alert;
    }
}

QString VersionManager::optionalTitle() {
    return QStringLiteral("穗岚客软件已经升级 !");
}

QString VersionManager::requiredTitle() {
    return QStringLiteral("穗岚客软件已经升级，您需要更新才能使用 ！");
}

namespace {

// Sends the version message (blocking) and hands the answer to the manager on
// the main thread, if it still exists.
void runCheck(QPointer<VersionManager> manager, std::function<void(const QVariant &)> apply) {
    const QString url = QvSettings::serverBaseUrl() + QLatin1String(ServerApi::kVersionCheck);
    const QVariant answer =
        BSHttpURLConnection::requestData(url, apikeyParameter(), BSHttpURLConnection::MethodGet);
    // The manager is tested inside the block, not before posting it, because it may be destroyed
    // while the request runs or the block waits.
    platform::performOnMainThread([manager, apply, answer] {
        if (manager)
            apply(answer);
    });
}

} // namespace

void VersionManager::versionUpdate() {
    // Nothing is posted on this path, so checkFinished() does not follow.
    if (!BSDeviceTool::hasInternet())
        return;
    QPointer<VersionManager> self(this);
    // Dereferences self without a test of its own; runCheck tests the same pointer just before it
    // calls this.
    auto apply = [self](const QVariant &answer) { self->apply(answer); };
    platform::detachNewThread([self, apply] { runCheck(self, apply); });
}

void VersionManager::versionUpdate2() {
    QPointer<VersionManager> self(this);
    runCheck(self, [self](const QVariant &answer) { self->apply(answer); });
}

// Depends only on its arguments and touches no member. Each early return hands back the default
// decision: no URL to keep and no alert.
VersionManager::Decision VersionManager::decide(const QVariant &answer, const QString &ownVersion) {
    Decision decision;
    if (answer.typeId() != QMetaType::QVariantMap)
        return decision;
    const QVariantMap map = answer.toMap();
    if (!map.contains(QStringLiteral("Status")) ||
        BSJSON::intValue(map.value(QStringLiteral("Status"))) != 200)
        return decision;
    const QString latest = BSJSON::stringValue(map.value(QStringLiteral("LatestVersion")));
    const QString appUrl = BSJSON::stringValue(map.value(QStringLiteral("AppUrl")));
    // Both are needed to say anything: a version to compare and a page to open.
    if (latest.isNull() || appUrl.isNull())
        return decision;
    // Text inequality, not a numeric comparison: any other text is "newer".
    if (latest == ownVersion)
        return decision;
    // The URL is kept whatever "UpdateStatus" says: with the value 0 the decision has keepsUrl
    // true but no alert.
    decision.keepsUrl = true;
    decision.appUrl = appUrl;
    switch (BSJSON::intValue(map.value(QStringLiteral("UpdateStatus")))) {
    case 1:
        decision.alert = Decision::Alert::Optional;
        break;
    case 2:
        decision.alert = Decision::Alert::Required;
        break;
    default:
        break;
    }
    return decision;
}

void VersionManager::apply(const QVariant &answer) {
    const Decision decision = decide(answer, BSCommon::softVersionNumber());
    // An answer without a newer version leaves the earlier URL alone, since an alert still on
    // screen may need it.
    if (decision.keepsUrl)
        m_appStoreURL = decision.appUrl;
    if (decision.alert != Decision::Alert::None) {
        if (m_alert) {
            // A newer answer replaces an alert still on screen.
            m_alert->setDelegate(nullptr);
            m_alert->dismissWithClickedButtonIndex(-1, false);
            delete m_alert;
        }
        const bool optional = decision.alert == Decision::Alert::Optional;
        // "更新" must stay at index 0 in both lists, because the click handler acts on that index
        // alone.
        m_alert = new platform::AlertView(
            optional ? optionalTitle() : requiredTitle(), QString(), this, QString(),
            optional ? QStringList{QStringLiteral("更新"), QStringLiteral("取消")}
                     : QStringList{QStringLiteral("更新")});
        m_alert->show();
    }
    // Emitted for rejected answers too, so a listener learns of the end of the check, not of its
    // success.
    emit checkFinished();
}

void VersionManager::alertViewClickedButtonAtIndex(platform::AlertView *alertView,
                                                   int buttonIndex) {
    // Any other button leaves the URL and the alert pointer as they are; the next alert or the
    // destructor disposes of the old one.
    if (alertView != m_alert || buttonIndex != 0)
        return;
    // Only web pages are handed to the system, never other schemes.
    const QUrl url(m_appStoreURL, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        platform::openURL(url);
    // Cleared whether or not the page was opened, so one answer's URL serves a single click.
    m_appStoreURL.clear();
    // The alert is passing this click and may still be on the call stack, so its deletion waits
    // for the event loop. Clearing m_alert makes a repeated click fail the test at the top.
    m_alert->deleteLater();
    m_alert = nullptr;
}
