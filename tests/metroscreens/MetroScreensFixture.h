/*
 * Gives the metro screen tests a clean app for every test and takes it down afterwards.
 * setUpOnce() points the resource bundle at the build tree; setUp() then makes a temporary folder,
 * and show() puts a screen in a window that tearDown() deletes. Much of what it resets is
 * process-wide (database instance, last line list, forced network status), so a test that skips
 * either step hands its state to the next one.
 */
#pragma once

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroLineViewController.h"
#include "platform/core/Bundle.h"
#include "platform/core/KeyedArchiver.h"
#include "platform/core/Reachability.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/OverlayPanel.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/UserActions.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A fresh app state per test: an empty documents folder (the home screen
// installs the shipped database into it), fresh preferences, no line list
// read yet, no window.
class MetroScreensFixture {
public:
    static QString shippedDatabase() {
        return QDir(qEnvironmentVariable("QV_BUILD_DIR")).filePath("share/quorvane/metro_db");
    }

    static void setUpOnce() {
        UserActions::prepare();
        platform::Bundle::setResourceDirectory(
            QDir(qEnvironmentVariable("QV_BUILD_DIR")).filePath("share/quorvane"));
    }

    void setUp() {
        m_dir = std::make_unique<QTemporaryDir>();
        // QVERIFY leaves only setUp() when it fails, so the caller still carries on into its own
        // next statement.
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath("documents"));
        platform::setDocumentsDirectory(m_dir->filePath("documents"));
        platform::UserDefaults::setFilePath(m_dir->filePath("preferences.ini"));
        MetroDBHelper::resetInstance();
        MetroLineViewController::setLastMetroCityLine(std::nullopt);
        platform::Reachability::setForcedStatus(std::nullopt);
    }

    void tearDown() {
        for (platform::OverlayPanel *p : platform::OverlayPanel::visiblePanels())
            p->dismissWithClickedButtonIndex(0, false);
        // The screens go first, so nothing of theirs calls back into the next test.
        delete m_root;
        // Both pointers are QPointers: one whose object is already gone, or that show() did not
        // set, reads as null and the delete does nothing.
        delete m_window;
        UserActions::settle();
        MetroDBHelper::resetInstance();
        platform::Reachability::setForcedStatus(std::nullopt);
    }

    void show(platform::ViewController *root) {
        m_root = root;
        m_window = UserActions::showInWindow(root);
    }

    static void storeCityId(int cityId) {
        platform::UserDefaults::standardUserDefaults().setObject(
            platform::KeyedArchiver::archivedDataWithRootObject(cityId),
            QStringLiteral("CACHE_METRO_CITY_ID"));
    }

    // Counts the database operations (each logs its open) while alive.
    class DbOperationCounter {
    public:
        // The handler is a plain function pointer without an object, so the state is static. Keep
        // one counter alive at a time: a second would zero the count and save this same handler as
        // its own predecessor.
        DbOperationCounter() {
            s_count = 0;
            s_previous = qInstallMessageHandler(&handler);
        }
        ~DbOperationCounter() { qInstallMessageHandler(s_previous); }
        int count() const { return s_count; }

    private:
        // A counted message stops here; the rest goes on to the handler that was installed before.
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
    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<platform::ViewController> m_root;
    QPointer<platform::Window> m_window;
};
