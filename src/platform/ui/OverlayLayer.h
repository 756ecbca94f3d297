#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {

class OverlayPanel;
class Transition;

// The window's top layer for alerts and action sheets. It dims what lies
// beneath and takes all input while a panel is shown, but never blocks the
// program: no nested event loop. Panels stack; only the newest is shown, and
// dismissing it reveals the one beneath.
class OverlayLayer : public QWidget {
    Q_OBJECT
public:
    explicit OverlayLayer(QWidget *window);
    ~OverlayLayer() override;

    void push(OverlayPanel *panel, bool animated);
    void remove(OverlayPanel *panel, bool animated);
    QList<OverlayPanel *> panels() const;
    // The window is going away: hand the panels back to their owners.
    void releasePanels();
    // Lays the panels out again (a panel changed its content).
    void relayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<QPointer<OverlayPanel>> m_panels;
    Transition *m_transition;
};

} // namespace platform
