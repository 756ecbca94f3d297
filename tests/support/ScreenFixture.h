#pragma once

#include "Classes/DBHelper/MetroDBHelper.h"
#include "platform/core/Bundle.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/AppState.h"
#include "support/UserActions.h"

#include <QPointer>
#include <QTest>

#include <memory>
#include <optional>

// A screen shown in a window of its own. close() dismisses any alert left open
// and deletes both, the screens first, so nothing of theirs calls back later.
class ShownScreen {
public:
    void show(platform::ViewController *root) {
        m_root = root;
        m_window = UserActions::showInWindow(root);
    }

    // Shows screen as the root of a navigation stack; returns it.
    template <class Screen> Screen *showInNavigation(Screen *screen) {
        show(new platform::NavigationController(screen));
        return screen;
    }

    void close() {
        for (platform::OverlayPanel *p : platform::OverlayPanel::visiblePanels())
            p->dismissWithClickedButtonIndex(0, false);
        delete m_root;
        delete m_window;
    }

private:
    QPointer<platform::ViewController> m_root;
    QPointer<platform::Window> m_window;
};

// A fresh app state per screen test (an AppState: documents folder with or
// without the shipped database, fresh preferences) and the window the test
// shows its screens in, all undone by tearDown():
//
//     void initTestCase() { ScreenFixture::setUpOnce(); }
//     void init() { f.setUp(); }
//     void cleanup() { f.tearDown(); }
//     ... f.show(new platform::NavigationController(new MyScreen)); ...
class ScreenFixture {
public:
    // Once per test case: the user-acting helpers and the generated data.
    static void setUpOnce() {
        UserActions::prepare();
        platform::Bundle::setResourceDirectory(AppState::shareDirectory());
    }

    void setUp(AppState::Database database = AppState::ShippedDatabase) {
        m_state.reset(); // undone before the new state is made
        m_state = std::make_unique<AppState>(database);
        QVERIFY(m_state->isValid());
    }

    void tearDown() {
        m_shown.close(); // before the state: nothing calls back into the next test
        UserActions::settle();
        m_state.reset();
        platform::Application::sharedApplication()->setStatusBarHidden(false);
    }

    // Shows root in a new window; tearDown deletes both.
    void show(platform::ViewController *root) { m_shown.show(root); }

    // Shows a navigation stack rooted at a plain screen titled "home" and
    // pushes screen onto it, as the home screen does.
    platform::NavigationController *showPushed(platform::ViewController *screen) {
        auto *home = new platform::ViewController;
        home->setTitle(QStringLiteral("home"));
        auto *nav = new platform::NavigationController(home);
        show(nav);
        nav->pushViewController(screen, false);
        UserActions::settle();
        return nav;
    }

    QString documentsPath() const { return m_state ? m_state->documentsPath() : QString(); }
    static QString shippedDatabase() { return AppState::shippedDatabase(); }

    // The current city as the home screen stores it, and back (nullopt when
    // none is stored).
    static void storeCityId(int cityId) {
        platform::UserDefaults::standardUserDefaults().setObject(
            platform::KeyedArchiver::archivedDataWithRootObject(cityId), kCityIdKey);
    }
    static std::optional<int> storedCityId() {
        const QVariant stored =
            platform::UserDefaults::standardUserDefaults().objectForKey(kCityIdKey);
        if (!stored.isValid())
            return std::nullopt;
        return platform::KeyedArchiver::unarchiveObjectWithData(stored.toByteArray()).toInt();
    }

    static int lineCount(int cityId) {
        return int(MetroDBHelper::instance()
                       ->queryLineWithCity(cityId)
                       .value_or(QList<MetroLine>())
                       .size());
    }

    // Counts the database operations (each logs its open at debug level,
    // turned on while the counter lives) while alive.
    class DbOperationCounter {
    public:
        DbOperationCounter() {
            s_count = 0;
            s_previous = qInstallMessageHandler(&handler);
            debugLines().setEnabled(QtDebugMsg, true);
        }
        ~DbOperationCounter() {
            debugLines().setEnabled(QtDebugMsg, false);
            qInstallMessageHandler(s_previous);
        }
        int count() const { return s_count; }

    private:
        // The category object itself is not const; Qt hands it out as const.
        static QLoggingCategory &debugLines() {
            return const_cast<QLoggingCategory &>(lcMetroDb());
        }
        static void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg) {
            if (msg == QStringLiteral("加密数据库，连接已经提前打开"))
                ++s_count;
            else if (s_previous)
                s_previous(type, context, msg);
        }
        static inline int s_count = 0;
        static inline QtMessageHandler s_previous = nullptr;
    };

private:
    static inline const QString kCityIdKey = QStringLiteral("CACHE_METRO_CITY_ID");

    std::unique_ptr<AppState> m_state;
    ShownScreen m_shown;
};
