#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MapViewLinesLayer.h"

#include <QStringList>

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
} // namespace

void showCity(int cityId) {
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db) {
        remove();
        return;
    }
    const QStringList versions =
        db->queryLineIdAndVersionStringArray(cityId).value_or(QStringList());
    const QString key = QStringLiteral("%1:%2").arg(cityId).arg(versions.join(u','));
    if (shown().layer && shown().key == key)
        return;
    remove();
    const std::optional<QList<MetroLine>> lines = db->queryLineWithCity(cityId);
    if (!lines || lines->isEmpty())
        return;

    const QSet<int> rings = db->queryCircularLineIds(cityId).value_or(QSet<int>());
    QList<platform::MapViewLinesLayer::Line> drawn;
    for (const MetroLine &line : *lines) {
        platform::MapViewLinesLayer::Line l;
        l.name = line.lineName();
        l.color = line.lineColor();
        l.loop = rings.contains(line.lineId());
        const std::optional<QList<MetroStation>> stations = db->queryStationWithLine(line.lineId());
        for (const MetroStation &s : stations.value_or(QList<MetroStation>()))
            l.stations.append({s.stationName(), {s.lat(), s.lng()}});
        drawn.append(l);
    }
    auto layer = std::make_shared<platform::MapViewLinesLayer>();
    layer->setLines(drawn);
    platform::MapView::addSharedLayer(layer);
    shown() = Shown{layer, key};
}

std::shared_ptr<platform::MapViewLinesLayer> layer() {
    return shown().layer;
}

} // namespace CityLinesMapLayer
