/*
 * Gives a test a throwaway app state: paths, preferences, database and network status are set up
 * before it and undone after it. setUpOnce() runs once per test program, then setUp() and
 * tearDown() bracket each test, and the show helpers put a screen in the one window that
 * tearDown() deletes. The documents path and preferences file are global settings, so whatever the
 * app code reads or stores lands in the current temporary folder. The city id helpers and
 * lineCount() look at that same state from outside the screens.
 */
#pragma once

#include "Classes/DBHelper/MetroDBHelper.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "platform/core/Bundle.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/Window.h"
#include "support/UserActions.h"

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// A fresh app state per test: a documents folder holding the shipped
// database (北京 and 广州), fresh preferences, no window.
class CityMapFixture {
public:
    static void setUpOnce() {
        UserActions::prepare();
        platform::Bundle::setResourceDirectory(
            QDir(qEnvironmentVariable("QV_BUILD_DIR")).filePath("share/quorvane"));
    }

    void setUp() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath("documents"));
        // Both paths must point into the new folder before the database is copied, or the copy and
        // later settings would go to the previous test's folder.
        platform::setDocumentsDirectory(m_dir->filePath("documents"));
        platform::UserDefaults::setFilePath(m_dir->filePath("preferences.ini"));
        MetroDBHelper::resetInstance();
        QVERIFY(BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false));
        // nullopt lifts a forced status, so a test that played offline does not leave the next one
        // offline.
        platform::Reachability::setForcedStatus(std::nullopt);
    }

    void tearDown() {
        for (platform::OverlayPanel *p : platform::OverlayPanel::visiblePanels())
            p->dismissWithClickedButtonIndex(0, false);
        // The pointer is null when the test showed no window or the window is already gone, and
        // deleting null does nothing. Pending events are then worked off before the helper is
        // reset.
        delete m_window;
        UserActions::settle();
        MetroDBHelper::resetInstance();
        platform::Reachability::setForcedStatus(std::nullopt);
        platform::Application::sharedApplication()->setStatusBarHidden(false);
    }

    // Shows a navigation stack rooted at a plain screen titled "home" and
    // pushes screen onto it, as the home screen does.
    platform::NavigationController *showPushed(platform::ViewController *screen) {
        auto *home = new platform::ViewController;
        home->setTitle(QStringLiteral("home"));
        auto *nav = new platform::NavigationController(home);
        m_window = UserActions::showInWindow(nav);
        nav->pushViewController(screen, false);
        UserActions::settle();
        return nav;
    }

    void show(platform::ViewController *root) { m_window = UserActions::showInWindow(root); }

    static void storeCityId(int cityId) {
        platform::UserDefaults::standardUserDefaults().setObject(
            platform::KeyedArchiver::archivedDataWithRootObject(cityId),
            QStringLiteral("CACHE_METRO_CITY_ID"));
    }

    // The stored current city; nullopt when none is stored.
    static std::optional<int> storedCityId() {
        const QVariant stored = platform::UserDefaults::standardUserDefaults().objectForKey(
            QStringLiteral("CACHE_METRO_CITY_ID"));
        // An absent entry is told apart from a stored id, so a test can see that nothing was
        // written.
        if (!stored.isValid())
            return std::nullopt;
        return platform::KeyedArchiver::unarchiveObjectWithData(stored.toByteArray()).toInt();
    }

    // A query without a result counts as 0, the same as a city without lines.
    static int lineCount(int cityId) {
        return int(MetroDBHelper::instance()
                       ->queryLineWithCity(cityId)
                       .value_or(QList<MetroLine>())
                       .size());
    }

    QString documentsPath() const { return m_dir->filePath("documents"); }

private:
    // Replaced by each setUp(), which removes the previous folder; the last one goes with the
    // fixture.
    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<platform::Window> m_window;
};
