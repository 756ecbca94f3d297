/*
 * Ties a screen's life to shared state: loading the view creates the busy indicator, the coming
 * appearance registers the screen with BSCommon, and destruction withdraws it. The indicator calls
 * do nothing until viewDidLoad has run, while the alert is made on first use and so does not
 * depend on it. requireNetwork reports through that same alert, so its text replaces whatever the
 * alert said before. The loaders at the end build a table screen or pick one object out of an
 * interface resource.
 */
#include "ZuviZerurar/Base/BaseUI/BSViewController.h"

#include "ZuviZerurar/Base/Common/BSCommon.h"
#include "ZuviZerurar/Base/Device/BSDeviceTool.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NibRegistry.h"

#include <QVBoxLayout>

BSViewController::BSViewController(QObject *parent) : platform::ViewController(parent) {}

// Another screen may have registered itself since, so the shared pointer is cleared only while it
// still names this one. Left in place, it would point to a destroyed object.
BSViewController::~BSViewController() {
    if (BSCommon::currentActiveViewController() == this)
        BSCommon::setCurrentActiveViewController(nullptr);
}

void BSViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    // A screen outside a navigation controller has no bar to tint.
    if (platform::NavigationController *nav = navigationController())
        nav->navigationBar()->setTintColor(BSCommon::backgroundColor());
    // The indicator is placed in view(), so a subclass that overrides viewDidLoad must call this
    // one before it can use the indicator.
    baseActivityIndicatorView = new platform::ActivityIndicatorView(
        platform::ActivityIndicatorView::Style::WhiteLarge, view());
    baseActivityIndicatorView->setDrawsBackdrop(true);
    // The place holds until setActivityIndicatorFrame changes it: 32 wide from x = 144, so the
    // centre is at x = 160.
    baseActivityIndicatorView->setGeometry(144, 165, 32, 32);
}

void BSViewController::viewWillAppear(bool animated) {
    platform::ViewController::viewWillAppear(animated);
    BSCommon::setCurrentActiveViewController(this);
}

void BSViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
}

void BSViewController::startActivityIndicator() {
    if (!baseActivityIndicatorView)
        return;
    // Sibling views added after viewDidLoad lie above the indicator, so it comes to the front at
    // each start; stopping sends it back behind them.
    baseActivityIndicatorView->raise();
    baseActivityIndicatorView->startAnimating();
}

void BSViewController::stopActivityIndicator() {
    if (!baseActivityIndicatorView)
        return;
    baseActivityIndicatorView->stopAnimating();
    baseActivityIndicatorView->lower();
}

// Fractions are rounded to whole units, so a left edge of 10.6 becomes 11. A frame given before
// viewDidLoad is dropped, not remembered.
void BSViewController::setActivityIndicatorFrame(const QRectF &frame) {
    if (baseActivityIndicatorView)
        baseActivityIndicatorView->setGeometry(frame.toRect());
}

void BSViewController::startStateBarActivityIndicator() {
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(true);
}

void BSViewController::stopStateBarActivityIndicator() {
    platform::Application::sharedApplication()->setNetworkActivityIndicatorVisible(false);
}

void BSViewController::showAlertView(const QString &title, const QString &message) {
    if (!_alertView)
        _alertView =
            std::make_unique<platform::AlertView>(title, message, nullptr, QStringLiteral("确定"));
    // Needed for reuse: the constructor's texts serve only the first showing, and a later call
    // would otherwise show the old ones.
    _alertView->setTitle(title);
    _alertView->setMessage(message);
    _alertView->show();
}

void BSViewController::showAlertView(const QString &title) {
    showAlertView(title, QString());
}

bool BSViewController::requireNetwork(const QString &message, const QString &title) {
    if (BSDeviceTool::hasInternet())
        return true;
    showAlertView(title, message);
    return false;
}

// While busy, title and action are ignored and not kept, so the caller must pass them again with
// busy false to get the button back.
void BSViewController::setBusyRightBarButtonItem(bool busy, const QString &title,
                                                 std::function<void()> action) {
    platform::NavigationItem *item = navigationItem();
    item->setRightBarButtonItem(nullptr);
    if (busy) {
        auto *spinner =
            new platform::ActivityIndicatorView(platform::ActivityIndicatorView::Style::White);
        spinner->setGeometry(0, 0, 20, 20);
        spinner->startAnimating();
        item->setRightBarButtonItem(new platform::BarButtonItem(spinner));
    } else {
        item->setRightBarButtonItem(new platform::BarButtonItem(
            title, platform::BarButtonItem::Style::Done, std::move(action)));
    }
}

void BSViewController::hideAlertView() {
    if (_alertView)
        _alertView->dismissWithClickedButtonIndex(0, true);
}

// The layout makes the table a child of the new view, so the view owns it. Source and delegate are
// set before setView, so the table is already served when it becomes part of the screen.
platform::TableView *BSViewController::loadTableView(platform::TableView::Style style,
                                                     platform::TableViewDataSource *dataSource,
                                                     platform::TableViewDelegate *delegate) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("qvScreenView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new platform::TableView(style, view);
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    layout->addWidget(table);
    setView(view);
    return table;
}

QObject *BSViewController::loadNibNamed(const QString &name) {
    return loadNibNamed(name, this, {});
}

QObject *BSViewController::loadNibNamed(const QString &name, QObject *owner,
                                        const QVariantMap &options) {
    const QList<QObject *> objects = platform::NibRegistry::loadNibNamed(name, owner, options);
    if (objects.isEmpty())
        return nullptr;
    // Part of the class name is enough: "FooCell" also accepts "platform::FooCell" or
    // "FooCellWide", and the first match in the resource's order wins.
    QObject *found = nullptr;
    for (QObject *o : objects)
        if (QString::fromLatin1(o->metaObject()->className()).contains(name)) {
            found = o;
            break;
        }
    if (!found)
        found = objects.last();
    // Only extras without a parent are deleted; one that has a parent, perhaps the returned object
    // itself, is left to it.
    for (QObject *o : objects)
        if (o != found && !o->parent())
            delete o;
    return found;
}
