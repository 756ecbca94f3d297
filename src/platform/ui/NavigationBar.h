#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"

class QVariantAnimation;

namespace platform {

// A button drawn in the bar: bordered, done (highlighted) or back (arrow).
class BarButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Plain, Bordered, Done, Back };
    BarButton(Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    void setTint(const QColor &tint);
    void setImage(const QImage &image);
    BarButtonItem *item() const { return m_item; }
    void setItem(BarButtonItem *item) { m_item = item; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QColor m_tint;
    QImage m_image;
    QPointer<BarButtonItem> m_item;
};

// The navigation bar (44 points): the top screen's title centred, the back
// button titled after the screen beneath (or that screen's backBarButtonItem),
// the left and right bar items. The tint colours bar and buttons; an invalid
// tint gives the default blue-grey. On a push or pop the old title slides
// away and fades while the new one slides in (off while animations are off).
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 44;
    static constexpr int TitleAnimationMs = 350;
    // How the new item comes: with the screen pushed, popped, or at once.
    enum class Change { Set, Push, Pop };

    explicit NavigationBar(QWidget *parent = nullptr);

    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &tint);
    // The colour actually drawn (the default when no tint is set).
    QColor effectiveTintColor() const;

    // Shows item; backTitle non-null adds a back button running backAction.
    void setItem(NavigationItem *item, const QString &backTitle, std::function<void()> backAction,
                 Change change = Change::Set);
    NavigationItem *item() const { return m_item; }

    QString titleText() const;
    // True while the title of a push or pop still moves.
    bool isAnimatingTitle() const;
    BarButton *backButton() const { return m_back; }
    QWidget *leftView() const { return m_leftView; }
    QWidget *rightView() const { return m_rightView; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void drawTitle(QPainter &painter, const QString &title, qreal dx, qreal opacity);
    void layoutItems();
    QWidget *viewForItem(BarButtonItem *item);
    void detach(QPointer<QWidget> &view);

    QColor m_tint;
    QPointer<NavigationItem> m_item;
    QString m_backTitle;
    std::function<void()> m_backAction;
    BarButton *m_back = nullptr;
    QPointer<QWidget> m_leftView;
    QPointer<QWidget> m_rightView;
    QVariantAnimation *m_titleAnimation;
    QString m_leavingTitle;
    Change m_change = Change::Set;
    qreal m_titleProgress = 1;
};

} // namespace platform
