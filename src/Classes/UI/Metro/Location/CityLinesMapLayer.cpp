/*
 * Reads a city's metro lines from the database, turns them into one layer shared by the maps, and
 * remembers that layer with a key so that an unchanged city costs only the query. showCity does
 * this at once, while showCityAfterPaint puts it off until a widget has painted and keeps the
 * waiting city in a second static record. Neither record has a lock, so the calls belong on one
 * thread.
 */
#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "platform/ui/AfterPaint.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MapViewLinesLayer.h"

#include <QPointer>

namespace CityLinesMapLayer {
namespace {
struct Shown {
    std::shared_ptr<platform::MapViewLinesLayer> layer;
    QString key; // city id and every line's id and version
};

Shown &shown() {
    static Shown s;
    return s;
}

void remove() {
    if (shown().layer)
        platform::MapView::removeSharedLayer(shown().layer);
    shown() = Shown();
}

// The wait for a widget's next paint, and the city it will show then.
struct Pending {
    QPointer<QObject> watch;
    int cityId = 0;
};

Pending &pending() {
    static Pending p;
    return p;
}
} // namespace

void showCity(int cityId) {
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db) {
        remove();
        return;
    }
    const std::optional<QList<MetroMapLine>> lines = db->queryMapLinesWithCity(cityId);
    if (!lines || lines->isEmpty()) {
        remove();
        return;
    }
    QString key = QString::number(cityId);
    for (const MetroMapLine &line : *lines)
        key += QStringLiteral(":%1,%2").arg(line.lineId).arg(line.lineVersion);
    if (shown().layer && shown().key == key)
        return;
    remove();

    QList<platform::MapViewLinesLayer::Line> drawn;
    drawn.reserve(lines->size());
    for (const MetroMapLine &line : *lines) {
        platform::MapViewLinesLayer::Line l;
        l.name = line.name;
        l.color = line.color;
        l.loop = line.ring;
        l.stations.reserve(line.stations.size());
        for (const MetroMapLine::Station &s : line.stations)
            l.stations.append({s.name, {s.lat, s.lng}});
        drawn.append(std::move(l));
    }
    auto layer = std::make_shared<platform::MapViewLinesLayer>();
    layer->setLines(drawn);
    platform::MapView::addSharedLayer(layer);
    shown() = Shown{layer, key};
}

void showCityAfterPaint(QWidget *widget, int cityId) {
    Pending &waiting = pending();
    // Set before the early return: a wait already running on this widget reads the city only when
    // it fires, so changing the number is enough.
    waiting.cityId = cityId;
    if (waiting.watch && waiting.watch->parent() == widget)
        return;
    delete waiting.watch; // another widget's wait: the newer call wins
    waiting.watch = platform::afterNextPaint(widget, [] { showCity(pending().cityId); });
}

std::shared_ptr<platform::MapViewLinesLayer> layer() {
    return shown().layer;
}

} // namespace CityLinesMapLayer
