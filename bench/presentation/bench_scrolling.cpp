// Frame time of a flicked timetable: the longest timetable of every served
// city, flicked down and up again; each frame moves the table to where the
// deceleration has it 1/60 s later (new rows bound and laid out, the header
// stuck at the top) and renders the whole window offscreen into an image
// (QWidget::render). The reference, interleaved frame by frame in the same
// run: the same window rendered without moving. Prints median, 95th
// percentile and maximum; a 60 Hz display allows 16.7 ms per frame.

#include "presentation/AllCities.h"

#include "Classes/UI/Metro/MetroStationViewController.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/KineticScroll.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, qsizetype(p * values.size())));
}

void report(const char *what, const QList<double> &ms) {
    std::printf("%-44s %5lld frames  median %7.3f ms  p95 %7.3f ms  max %7.3f ms\n", what,
                static_cast<long long>(ms.size()), percentile(ms, 0.5), percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Run from the build tree: the generated data lie beside bin/.
    if (!qEnvironmentVariableIsSet("QV_BUILD_DIR"))
        qputenv("QV_BUILD_DIR", QFile::encodeName(QCoreApplication::applicationDirPath() + "/.."));
    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.db.info=false"));
    platform::Application::setUp();
    platform::setAnimationsEnabled(false);
    AllCities cities;
    if (!cities.setUp()) {
        std::printf("could not set up the cities' database\n");
        return 1;
    }
    MetroDBHelper *db = MetroDBHelper::instance();
    MetroLine longest;
    int most = 0;
    for (const MetroCity &city : db->queryAllCity().value_or(QList<MetroCity>()))
        for (const MetroLine &line :
             db->queryLineWithCity(city.cityId()).value_or(QList<MetroLine>())) {
            const int n =
                int(db->queryStationWithLine(line.lineId()).value_or(QList<MetroStation>()).size());
            if (n > most) {
                most = n;
                longest = line;
            }
        }
    std::printf("longest timetable: %s %s, %d stations\n", qPrintable(longest.cityName()),
                qPrintable(longest.lineName()), most);

    auto *screen = new MetroStationViewController;
    screen->setMetroLine(longest);
    auto *nav = new platform::NavigationController(screen);
    platform::Window window;
    window.addSubview(nav->view());
    window.makeKeyAndVisible();
    QCoreApplication::processEvents();
    platform::TableView *table = screen->stationTableView();
    const int bottom = table->contentHeight() - table->viewport()->height();
    std::printf("content %d points, viewport %d\n", table->contentHeight(),
                table->viewport()->height());

    QImage frame(window.size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    auto render = [&] {
        QPainter p(&frame);
        window.render(&p);
    };
    QList<double> scrolling, still;
    const double frameMs = 1000.0 / 60;
    for (int round = 0; round < 6; ++round) {
        // Down from the top, then back up from the bottom, at a brisk flick.
        const bool down = round % 2 == 0;
        table->setContentOffset(down ? 0 : bottom);
        const platform::KineticScroll motion(table->contentOffset(), down ? 3.0 : -3.0);
        for (int i = 1;; ++i) {
            const double t = i * frameMs;
            const int y = qBound(0, qRound(motion.position(t)), bottom);
            QElapsedTimer timer;
            timer.start();
            table->setContentOffset(y);
            render();
            scrolling << double(timer.nsecsElapsed()) / 1e6;
            timer.restart();
            render();
            still << double(timer.nsecsElapsed()) / 1e6;
            if (motion.isFinished(t) || y == 0 || y == bottom)
                break;
        }
    }
    report("scroll step + render (flick)", scrolling);
    report("render only, table at rest (reference)", still);
    std::printf("ratio of medians: %.2f\n", percentile(scrolling, 0.5) / percentile(still, 0.5));
    cities.tearDown();
    return 0;
}
