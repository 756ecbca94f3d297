// Peak memory of showing a 6000 x 4000 line map, above what the home screen
// alone holds: once from the file cache (worker-thread decode) and once
// downloaded from a local HTTP peer (bytes, decode, cache write).
//
//   QT_QPA_PLATFORM=offscreen build/bin/bench_map_memory
//
// Peak resident memory is read from /proc/self/status (VmHWM) after resetting
// it through /proc/self/clear_refs, so each figure covers one visit only.

#include "Classes/DBHelper/MetroDBHelper.h"
#include "Classes/UI/Metro/MetroMapViewController.h"
#include "Classes/UI/Metro/MetroViewController.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/File/BSFileManager.h"
#include "ZuviZerurar/Base/Net/BSFileCache.h"
#include "platform/core/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/AppState.h"
#include "support/HttpPeer.h"
#include "support/PngBytes.h"
#include "support/UserActions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>

#include <cstdio>
#include <malloc.h>

namespace {
// The same string is the path the peer answers and the city's map URL, so both sides must use this
// constant. Otherwise the screen asks for a path the peer doesn't know.
const QString kMapPath = QStringLiteral("/images/metro/map/1.png");

// `field` must include the colon, since it is matched as a line prefix. For "VmRSS:" a line such
// as "VmRSS:   51200 kB" is cut after the prefix, trimmed and split, giving 51200. The result is
// -1 if the file can't be opened or has no such line.
qint64 statusKb(const char *field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report a size of zero, so the text is read in one go instead of looping until
    // atEnd().
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Writing 5 sets VmHWM back to the current resident size. The write is buffered and reaches the
// kernel when `file` is destroyed on return, before the caller goes on.
bool resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// A line map of the given size: coloured lines with stations and names on
// white, much like the generated maps.
QByteArray mapPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the background must be filled before drawing.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {Qt::red, Qt::blue, Qt::darkGreen, Qt::magenta, QColor(255, 140, 0)};
    for (int i = 0; i < 24; ++i) {
        painter.setPen(QPen(colours[i % 5], 14, Qt::SolidLine, Qt::RoundCap));
        // At height 4000, y runs from 150 (i = 0) to 3695 (i = 23). Each line ends at height - y,
        // so the first falls from 150 to 3850, the last rises from 3695 to 305, and they cross at
        // mid-height.
        const int y = 150 + i * (height - 300) / 24;
        painter.drawLine(100, y, width - 100, height - y);
        painter.setPen(QPen(Qt::black, 3));
        painter.setBrush(Qt::white);
        for (int s = 0; s < 20; ++s) {
            // Twenty stations make 19 gaps: s = 0 lies on the line's start and s = 19 on its end,
            // (width - 100, height - y).
            const QPointF p(100 + s * (width - 200) / 19.0, y + s * (height - 2.0 * y) / 19.0);
            painter.drawEllipse(p, 12, 12);
            painter.drawText(p + QPointF(16, -8), QStringLiteral("站%1-%2").arg(i).arg(s));
        }
    }
    // Painting has to end before the image is encoded.
    painter.end();
    return ::pngBytes(image);
}

// A visit that times out keeps peakKb at 0 and an invalid size, which the size check in main turns
// into FAIL.
struct Visit {
    qint64 baselineKb = 0;
    qint64 peakKb = 0;
    qint64 ms = 0;
    QSize size;
};

Visit visitMap(platform::NavigationController *nav) {
    UserActions::settle();
    // Freed heap pages go back to the system first, so memory left over from earlier work doesn't
    // raise the baseline.
    malloc_trim(0);
    Visit visit;
    // Both the baseline and the peak reset come before the screen is created, so the screen's own
    // memory counts towards the visit.
    visit.baselineKb = statusKb("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    auto *screen = new MetroMapViewController;
    MetroCity city;
    city.setCityId(1);
    city.setCityName(QStringLiteral("北京"));
    city.setLineMapUrl(kMapPath);
    screen->setMetroCity(city);
    // The spy has to exist before the push. mapShown may fire during the push, and wait() only
    // notices later signals, hence the isEmpty() test first.
    QSignalSpy shown(screen, &MetroMapViewController::mapShown);
    nav->pushViewController(screen, false);
    if (shown.isEmpty() && !shown.wait(60000))
        return visit;
    visit.ms = timer.elapsed();
    // Draw it as the user sees it, scrolled into the middle.
    screen->mapScrollView()->setContentOffset(QPoint(2500, 1800));
    // The grab comes before the peak is read, so what it allocates is included.
    UserActions::grabWindow();
    UserActions::settle();
    visit.peakKb = statusKb("VmHWM:");
    visit.size = screen->mapScrollView()->contentSize();
    // Popping returns to the home screen, so the next visit starts from the same state.
    nav->popViewControllerAnimated(false);
    UserActions::settle();
    return visit;
}

void report(const char *name, const Visit &v) {
    std::printf("%-9s map %dx%d shown in %lld ms; home %.1f MB, peak %.1f MB, peak above home "
                "%.1f MB\n",
                name, v.size.width(), v.size.height(), static_cast<long long>(v.ms),
                v.baselineKb / 1024.0, v.peakKb / 1024.0, (v.peakKb - v.baselineKb) / 1024.0);
}
} // namespace

int main(int argc, char **argv) {
    // The platform plugin is chosen when QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppState state;
    platform::Bundle::setResourceDirectory(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/../share/quorvane"));
    UserActions::prepare();

    HttpPeer peer;
    const QByteArray png = mapPng(6000, 4000);
    // The drawn image took 6000 x 4000 x 4 = 96,000,000 bytes. It is gone by now, and trimming
    // keeps its remains out of the first baseline.
    malloc_trim(0);
    std::printf("map PNG: 6000x4000, %.2f MB\n", png.size() / 1048576.0);
    peer.on(kMapPath, HttpPeer::Reply::bytes(png, "image/png"));
    QvSettings::setServerBaseUrlOverride(peer.baseUrl());

    BSFileManager::copyResourceToStore(QStringLiteral("metro_db"), QString(), false);
    auto *nav = new platform::NavigationController(new MetroViewController);
    platform::Window *window = UserActions::showInWindow(nav);
    UserActions::settle();

    // The order matters: the first visit downloads the map and fills the file cache that the
    // second one reads.
    const Visit download = visitMap(nav);
    report("download", download);
    const Visit cached = visitMap(nav);
    report("cache", cached);

    delete window;
    const qint64 worst =
        qMax(download.peakKb - download.baselineKb, cached.peakKb - cached.baselineKb);
    // The peaks are in kB, so the limit is 150 * 1024 = 153600.
    const bool ok = download.size == QSize(6000, 4000) && cached.size == QSize(6000, 4000) &&
                    worst <= 150 * 1024;
    std::printf("%s: worst peak above home %.1f MB (goal: at most 150 MB)\n", ok ? "PASS" : "FAIL",
                worst / 1024.0);
    return ok ? 0 : 1;
}
