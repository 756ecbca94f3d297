#pragma once

#include <QPointer>
#include <QWidget>

namespace platform {

class TabBarItem;

// The tab bar (49 points) at the bottom of the home screen: one button per
// item with its icon and title; the selected one is lit.
class TabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 49;

    explicit TabBar(QWidget *parent = nullptr);

    void setItems(const QList<TabBarItem *> &items);
    QList<TabBarItem *> items() const;
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // The rectangle of tab index (for taps by tests).
    QRect tabRect(int index) const;

signals:
    void tabTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QPointer<TabBarItem>> m_items;
    int m_selected = -1;
};

} // namespace platform
