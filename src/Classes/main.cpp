#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Setting/Login/LoginViewController.h"
#include "Classes/UI/Setting/SettingViewController.h"
#include "platform/ui/Application.h"

#if __has_include("Classes/UI/Metro/MetroViewController.h")
#include "Classes/UI/Metro/MetroViewController.h"
#define QV_HAS_METRO_HOME 1
#else
#define QV_HAS_METRO_HOME 0
#endif

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

// The screens this build lacks, for the run script (one line, empty when none).
const char *missingScreens() {
    return QV_HAS_METRO_HOME ? "" : "the metro home screen (the 城市地铁 tab)";
}

} // namespace

int main(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--missing-screens") == 0) {
            std::printf("%s\n", missingScreens());
            return 0;
        }
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    platform::Application::setUp();

    QuorvaneAppDelegate::RootScreens screens;
#if QV_HAS_METRO_HOME
    screens.metroHome = new MetroViewController;
#endif
    screens.settings = new SettingViewController;
    screens.login = new LoginViewController;
    QuorvaneAppDelegate delegate(screens);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
