#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <QRectF>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {
class ActivityIndicatorView;
class AlertView;
} // namespace platform

// The base of the app's screens: it becomes the current active screen when it
// is about to appear, tints its navigation bar with the app's background
// colour, owns a large busy indicator and one reusable information alert with
// the single button "确定", and loads interface resources.
class BSViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit BSViewController(QObject *parent = nullptr);
    ~BSViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Busy indicator; always called on the main thread.
    void startActivityIndicator();
    void stopActivityIndicator();
    void setActivityIndicatorFrame(const QRectF &frame);

    // The status bar's network activity spinner.
    void startStateBarActivityIndicator();
    void stopStateBarActivityIndicator();

    // Shows the screen's one information alert with this title and message
    // (either may be null), creating it on first use.
    void showAlertView(const QString &title, const QString &message);
    void showAlertView(const QString &title);
    // Closes the alert as if "确定" (index 0) had been tapped.
    void hideAlertView();

    // The guard in front of everything that needs the network: true when it
    // is reachable, else shows the alert (title and message) and gives false.
    bool requireNetwork(const QString &message = QStringLiteral("请检查您的网络设置 !"),
                        const QString &title = QStringLiteral("网络不可用"));

    // The right bar item of a screen that asks the server for something: a
    // small spinner while busy, else a "Done" style button with the title
    // that runs action.
    void setBusyRightBarButtonItem(bool busy, const QString &title, std::function<void()> action);

    // Loads the named interface resource and returns its first top-level
    // object whose class name contains name, else its last one (null for an
    // unknown or empty resource). The caller owns the result; the resource's
    // other top-level objects are deleted.
    QObject *loadNibNamed(const QString &name);
    QObject *loadNibNamed(const QString &name, QObject *owner, const QVariantMap &options);

    // A cell for the table: one it holds for reuse under the identifier name,
    // else a new one from the interface resource of that name (built in code
    // when that fails), which setUpNew prepares once.
    template <typename Cell, typename SetUp>
    Cell *dequeueCellFromNib(platform::TableView *table, const QString &name, SetUp &&setUpNew) {
        if (auto *cell = qobject_cast<Cell *>(table->dequeueReusableCellWithIdentifier(name)))
            return cell;
        QObject *loaded = loadNibNamed(name);
        auto *cell = qobject_cast<Cell *>(loaded);
        if (!cell) {
            delete loaded;
            cell = new Cell;
        }
        setUpNew(cell);
        return cell;
    }

    platform::ActivityIndicatorView *activityIndicator() const { return baseActivityIndicatorView; }
    platform::AlertView *informationAlert() const { return _alertView.get(); }

protected:
    // Makes the screen's view one table filling it, served by dataSource and
    // delegate, and returns the table.
    platform::TableView *loadTableView(platform::TableView::Style style,
                                       platform::TableViewDataSource *dataSource,
                                       platform::TableViewDelegate *delegate);

    platform::ActivityIndicatorView *baseActivityIndicatorView = nullptr;
    std::unique_ptr<platform::AlertView> _alertView;
};
