#pragma once

#include "platform/ui/ViewController.h"

#include <QSet>

namespace platform {

class TabBar;

// Screens side by side behind a tab bar; one is shown at a time. Changing
// the selected tab makes the old one disappear and the new one appear; tapping
// the selected tab again takes its navigation stack back to its root.
class TabBarController : public ViewController {
    Q_OBJECT
public:
    explicit TabBarController(QObject *parent = nullptr);
    ~TabBarController() override;

    void setViewControllers(const QList<ViewController *> &controllers);
    QList<ViewController *> viewControllers() const;
    int selectedIndex() const { return m_selected; }
    // Out-of-range indexes are ignored.
    void setSelectedIndex(int index);
    ViewController *selectedViewController() const;

    TabBar *tabBar();

protected:
    void loadView() override;
    QList<ViewController *> appearanceChildren() const override;
    void viewDidLayout() override;

private:
    void showSelected();
    void tabTapped(int index);

    QList<QPointer<ViewController>> m_controllers;
    QSet<ViewController *> m_owned;
    int m_selected = -1;
    TabBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace platform
