#include "platform/ui/Appearance.h"

#include "platform/ui/Font.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QHash>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace platform {

namespace {

// Fills its widget with a colour before the widget paints itself. The colour
// stays out of the palette, which the widgets inside would take over.
class GroundPainter : public QObject {
public:
    GroundPainter(QWidget *widget, const QColor &colour) : QObject(widget), m_colour(colour) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            QPainter painter(static_cast<QWidget *>(watched));
            painter.fillRect(static_cast<QPaintEvent *>(event)->rect(), m_colour);
        }
        return false;
    }

private:
    QColor m_colour;
};

} // namespace

void Appearance::install() {
    // Families the screens ask for by name.
    for (const char *family : {"STHeitiSC-Medium", "STHeitiSC-Light", "Helvetica", "Helvetica-Bold",
                               "Heiti SC", ".HelveticaNeueUI"})
        QFont::insertSubstitution(QString::fromLatin1(family), systemFontFamily());
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    QFont font = systemFontOfSize(15);
    app->setFont(font);
}

void Appearance::styleControl(QWidget *widget, const QString &control) {
    // Widgets live on the main thread: so does this cache of the sheets read.
    static QHash<QString, QString> sheets;
    auto it = sheets.find(control);
    if (it == sheets.end()) {
        QString sheet = QStringLiteral("* { font-family: \"%1\"; }\n").arg(systemFontFamily());
        QFile file(QStringLiteral(":/styles/%1.qss").arg(control));
        if (file.open(QIODevice::ReadOnly))
            sheet += QString::fromUtf8(file.readAll());
        it = sheets.insert(control, sheet);
    }
    widget->setStyleSheet(*it);
}

void Appearance::setGround(QWidget *widget, const QColor &colour) {
    widget->installEventFilter(new GroundPainter(widget, colour));
}

QColor Appearance::frameGround() {
    return QColor(0x00, 0x00, 0x00);
}

QColor Appearance::screenGround() {
    return QColor(0xec, 0xef, 0xf3);
}

} // namespace platform
