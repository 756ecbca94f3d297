#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/MailComposer.h"
#include "platform/ui/TableView.h"

#include <QPointer>

// The settings tab: about, help and news pages, feedback, recommendation and
// contact mails, and a last row that signs the user out or leads to the login
// screen.
class SettingViewController : public BSViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public platform::ActionSheetDelegate,
                              public platform::MailComposeDelegate {
    Q_OBJECT
public:
    explicit SettingViewController(QObject *parent = nullptr);
    ~SettingViewController() override;

    platform::TableView *settingTableView() const { return m_settingTableView; }
    // Which action sheet is open: 1 recommendation, 2 logout confirmation.
    unsigned actionSheetIndex() const { return m_actionSheetIndex; }

    // The last row's text for the current sign-in state.
    static QString accountRowText();
    // Whether BSCommon holds a signed-in user.
    static bool isSignedIn();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(platform::TableView *tableView) override;
    int tableViewNumberOfRowsInSection(platform::TableView *tableView, int section) override;
    platform::TableViewCell *
    tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                   const platform::IndexPath &indexPath) override;
    qreal tableViewHeightForRowAtIndexPath(platform::TableView *tableView,
                                           const platform::IndexPath &indexPath) override;
    void tableViewWillDisplayCell(platform::TableView *tableView, platform::TableViewCell *cell,
                                  const platform::IndexPath &indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                          const platform::IndexPath &indexPath) override;

    void actionSheetClickedButtonAtIndex(platform::ActionSheet *actionSheet,
                                         int buttonIndex) override;
    void mailComposeController(platform::MailComposer *controller, Result result,
                               const QString &error) override;

    // The row actions.
    void showAbout();
    void showWebPage(const QString &title, const QString &path);
    void feedbackMail();
    void contactMail();
    void recommend();
    void logoutOrLogin();

    // The mail texts.
    static QString feedbackSubject();
    static QString feedbackBody();
    static QString contactSubject();
    static QString recommendSubject();
    static QString recommendBody();

private:
    void presentMail(const QStringList &to, const QString &subject, const QString &body);
    void showSheet(platform::ActionSheet *sheet);
    void logout();

    platform::TableView *m_settingTableView = nullptr;
    unsigned m_actionSheetIndex = 0;
    QPointer<platform::ActionSheet> m_sheet;
};
