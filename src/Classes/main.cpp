#include "Classes/Common/LaunchDecision.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Setting/Login/LoginViewController.h"
#include "Classes/UI/Setting/SettingViewController.h"
#include "platform/ui/Application.h"

#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/BaseUI/BSPlatformSettings.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"

#include <QApplication>

#include <cstring>

int main(int argc, char *argv[]) {
    for (int i = 1; i < argc; ++i) {
        // A recorded NMEA track replayed as the device position (the run
        // script's walk around a Beijing station).
        if (std::strcmp(argv[i], "--nmea") == 0 && i + 1 < argc)
            QvSettings::setNmeaReplayFileOverride(QString::fromLocal8Bit(argv[i + 1]));
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    // A rider who signed in before sees the home screen first: its database
    // work starts now and runs while the screens are made.
    if (storedLaunchUserId() != 0)
        MetroViewController::startFirstReadAhead();
    platform::Application::setUp();
    BSPlatformSettings::install();

    QuorvaneAppDelegate::RootScreens screens;
    screens.metroHome = new MetroViewController;
    screens.settings = new SettingViewController;
    screens.login = new LoginViewController;
    QuorvaneAppDelegate delegate(screens);
    delegate.applicationDidFinishLaunching();
    return app.exec();
}
