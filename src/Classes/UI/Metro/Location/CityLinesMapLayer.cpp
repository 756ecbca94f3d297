#include "Classes/UI/Metro/Location/CityLinesMapLayer.h"

#include "Classes/DBHelper/MetroDBHelper.h"
#include "platform/ui/MapView.h"
#include "platform/ui/MapViewLinesLayer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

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

// Waits for the next paint of one widget, then lets that frame finish before
// building the layer.
class AfterPaint : public QObject {
public:
    AfterPaint(QWidget *widget, int cityId) : QObject(widget), m_cityId(cityId) {
        widget->installEventFilter(this);
    }
    void setCityId(int cityId) { m_cityId = cityId; }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            const int cityId = m_cityId;
            // Queued: runs once the whole frame has been painted and shown.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [cityId] { showCity(cityId); }, Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    int m_cityId;
};

QPointer<AfterPaint> &pending() {
    static QPointer<AfterPaint> p;
    return p;
}
} // namespace

void showCity(int cityId) {
    MetroDBHelper *db = MetroDBHelper::instance();
    if (!db) {
        remove();
        return;
    }
    const std::optional<QList<MetroLine>> lines = db->queryMapLinesWithCity(cityId);
    if (!lines || lines->isEmpty()) {
        remove();
        return;
    }
    QString key = QString::number(cityId);
    for (const MetroLine &line : *lines)
        key += QStringLiteral(":%1,%2").arg(line.lineId()).arg(line.lineVersion());
    if (shown().layer && shown().key == key)
        return;
    remove();

    QList<platform::MapViewLinesLayer::Line> drawn;
    drawn.reserve(lines->size());
    for (const MetroLine &line : *lines) {
        platform::MapViewLinesLayer::Line l;
        l.name = line.lineName();
        l.color = line.lineColor();
        l.loop = line.iscircular();
        for (const MetroStation &s : line.stationDataArray().value_or(QList<MetroStation>()))
            l.stations.append({s.stationName(), {s.lat(), s.lng()}});
        drawn.append(l);
    }
    auto layer = std::make_shared<platform::MapViewLinesLayer>();
    layer->setLines(drawn);
    platform::MapView::addSharedLayer(layer);
    shown() = Shown{layer, key};
}

void showCityAfterPaint(QWidget *widget, int cityId) {
    AfterPaint *waiting = pending();
    if (waiting && waiting->parent() == widget) {
        waiting->setCityId(cityId);
        return;
    }
    delete waiting; // another widget's wait: the newer call wins
    pending() = new AfterPaint(widget, cityId);
}

std::shared_ptr<platform::MapViewLinesLayer> layer() {
    return shown().layer;
}

} // namespace CityLinesMapLayer
