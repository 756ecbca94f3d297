/*
 * Shows a grouped table of two sections and turns taps into pages, mails or a change of sign-in
 * state. Rows are matched to actions by number alone, so kRows and the switch in
 * tableViewDidSelectRowAtIndexPath() must keep the same order. Recommendation and sign-out first
 * ask through an action sheet: m_actionSheetIndex is set before the sheet opens, and the shared
 * callback reads it to know which question was answered. Mails go through presentMail(), and this
 * object closes the composer as its delegate.
 */
#include "Classes/UI/Setting/SettingViewController.h"

#include "Classes/Common/Common.h"
#include "Classes/Common/Palette.h"
#include "Classes/Common/ServerApi.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Setting/Others/AboutViewController.h"
#include "Classes/UI/Setting/Others/GoogleWebViewController.h"
#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Device/BSDeviceTool.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"

#include <QImage>

namespace {

const QString kUserIdKey = QStringLiteral("CACHE_PELQIN_USER_ID");
const QString kUserNickKey = QStringLiteral("CACHE_PELQIN_USER_NICK");

// Texts and image paths are plain char pointers that fromUtf8() decodes when a cell is filled, so
// the literals have to be compiled as UTF-8.
struct Row {
    const char *text;
    bool centred;
    const char *image;
};

// Section 0; section 1 is the account row.
const Row kRows[] = {
    {"关于我们（穗岚客）", true, ":/images/login.png"},
    {"帮助", false, ":/images/exit.png"},
    {"新闻", false, ":/images/exit.png"},
    {"意见反馈", false, ":/images/exit.png"},
    {"推荐好友", false, ":/images/exit.png"},
    {"联系我们", false, ":/images/exit.png"},
};

const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("SettingViewController"), [](QObject *) {
        return QList<QObject *>{new SettingViewController};
    });

} // namespace

SettingViewController::SettingViewController(QObject *parent) : BSViewController(parent) {
    Q_UNUSED(registered);
}

SettingViewController::~SettingViewController() {
    if (m_sheet) {
        // The sheet points back here as its delegate. Detaching it first keeps the dismissal from
        // calling an object that is being destroyed.
        m_sheet->setDelegate(nullptr);
        m_sheet->dismissWithClickedButtonIndex(-1, false);
        // If the dismissal has already deleted the sheet, the QPointer is null and this delete
        // does nothing.
        delete m_sheet;
    }
}

bool SettingViewController::isSignedIn() {
    // User id 0 stands for nobody signed in; logout() writes that value.
    return Common::userId() != 0;
}

QString SettingViewController::accountRowText() {
    if (!isSignedIn())
        return QStringLiteral("我要（登陆 | 注册）");
    // The stored nickname fills %1: for Anna the row reads "注销 Anna".
    return QStringLiteral("注销 %1").arg(
        platform::UserDefaults::standardUserDefaults().stringForKey(kUserNickKey));
}

QString SettingViewController::feedbackSubject() {
    return QStringLiteral("意见反馈");
}

QString SettingViewController::feedbackBody() {
    // The two leading line breaks leave the user room to write above the closing sentence.
    return QStringLiteral("\n\n我们会尽快回复你的问题，感谢您对穗岚客软件的反馈！");
}

QString SettingViewController::contactSubject() {
    return QStringLiteral("“穗岚客”制作团队");
}

QString SettingViewController::recommendSubject() {
    return QStringLiteral("穗岚客(QUORVANE)出行软件");
}

QString SettingViewController::recommendBody() {
    return QStringLiteral(
               "Hi,我发现一个非常好用而且免费的地铁软件，叫穗岚客，赶紧试试吧！\n\n网址：") +
           QvSettings::productWebSiteUrl();
}

void SettingViewController::loadView() {
    m_settingTableView = new platform::TableView(platform::TableView::Style::Grouped);
    m_settingTableView->setObjectName(QStringLiteral("settingTableView"));
    m_settingTableView->setRowHeight(45);
    setView(m_settingTableView);
}

void SettingViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("设置"));
    m_settingTableView->setDataSource(this);
    m_settingTableView->setDelegate(this);
}

void SettingViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    // The last row follows the sign-in state, which other screens change.
    m_settingTableView->reloadData();
}

int SettingViewController::numberOfSectionsInTableView(platform::TableView *) {
    return 2;
}

int SettingViewController::tableViewNumberOfRowsInSection(platform::TableView *, int section) {
    // The count follows kRows, but the tap handling doesn't. With six entries the rows run from 0
    // to 5; a seventh would appear as row 6 and do nothing until the switch gets a case for it.
    return section == 0 ? int(std::size(kRows)) : 1;
}

platform::TableViewCell *
SettingViewController::tableViewCellForRowAtIndexPath(platform::TableView *tableView,
                                                      const platform::IndexPath &indexPath) {
    static const QString identifier = QStringLiteral("Cell");
    // A reused cell still carries the contents of its former row, so text, alignment and image are
    // set again below in both cases, new or reused.
    platform::TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new platform::TableViewCell(platform::TableViewCell::CellStyle::Default, identifier);
    const bool account = indexPath.section != 0;
    // Null for the account row. The expressions below test account before they touch row, and must
    // go on doing so.
    const Row *row = account ? nullptr : &kRows[indexPath.row];
    cell->textLabel()->setText(account ? accountRowText() : QString::fromUtf8(row->text));
    cell->textLabel()->setTextAlignment(account || row->centred ? Qt::AlignCenter : Qt::AlignLeft);
    cell->textLabel()->setFont(platform::fontWithName(QStringLiteral("STHeitiSC-Medium"), 18));
    cell->textLabel()->setTextColor(Palette::kFormText);
    cell->imageView()->setImage(
        QImage(account ? QStringLiteral(":/images/exit.png") : QString::fromUtf8(row->image)));
    return cell;
}

qreal SettingViewController::tableViewHeightForRowAtIndexPath(platform::TableView *,
                                                              const platform::IndexPath &) {
    // The same value as setRowHeight() in loadView(); change both together.
    return 45;
}

void SettingViewController::tableViewWillDisplayCell(platform::TableView *,
                                                     platform::TableViewCell *cell,
                                                     const platform::IndexPath &) {
    cell->setSelectionStyle(platform::TableViewCell::SelectionStyle::Gray);
}

void SettingViewController::tableViewDidSelectRowAtIndexPath(platform::TableView *tableView,
                                                             const platform::IndexPath &indexPath) {
    if (indexPath.section == 0) {
        switch (indexPath.row) {
        case 0:
            showAbout();
            break;
        case 1:
            showWebPage(QStringLiteral("帮助"), QLatin1String(ServerApi::kHelpPage));
            break;
        case 2:
            showWebPage(QStringLiteral("新闻"), QLatin1String(ServerApi::kNewsPage));
            break;
        case 3:
            feedbackMail();
            break;
        case 4:
            recommend();
            break;
        case 5:
            contactMail();
            break;
        default:
            break;
        }
    } else {
        logoutOrLogin();
    }
    // Reached after the action of either section, so the row doesn't stay highlighted when the
    // user comes back to the table.
    tableView->deselectRowAtIndexPath(indexPath, true);
}

void SettingViewController::showAbout() {
    auto *about =
        qobject_cast<AboutViewController *>(loadNibNamed(QStringLiteral("AboutViewController")));
    platform::NavigationController *nav = navigationController();
    // One branch covers both failures: without a page the delete gets null and does nothing, and
    // without a navigation stack it frees the page that nobody would own.
    if (!about || !nav) {
        delete about;
        return;
    }
    nav->pushViewController(about, true);
}

void SettingViewController::showWebPage(const QString &title, const QString &path) {
    auto *page = qobject_cast<GoogleWebViewController *>(
        loadNibNamed(QStringLiteral("GoogleWebViewController")));
    platform::NavigationController *nav = navigationController();
    if (!page || !nav) {
        delete page;
        return;
    }
    page->setTitle(title);
    // The two parts are joined as they are, so any slash between them has to come from one of
    // them. A page that has no view yet only stores the address, and its viewDidLoad() starts the
    // load.
    page->setWebUrl(QvSettings::productWebSiteUrl() + path);
    nav->pushViewController(page, true);
}

void SettingViewController::presentMail(const QStringList &to, const QString &subject,
                                        const QString &body) {
    auto *composer = new platform::MailComposer;
    // Closing the composer depends on this: mailComposeController() is where it gets dismissed.
    composer->setMailComposeDelegate(this);
    composer->setToRecipients(to);
    composer->setSubject(subject);
    composer->setMessageBody(body, false);
    presentModalViewController(composer, true);
}

void SettingViewController::feedbackMail() {
    if (!requireNetwork())
        return;
    presentMail({QvSettings::feedbackEmail()}, feedbackSubject(), feedbackBody());
}

void SettingViewController::contactMail() {
    if (!requireNetwork())
        return;
    presentMail({QvSettings::feedbackEmail()}, contactSubject(), QStringLiteral(""));
}

void SettingViewController::showSheet(platform::ActionSheet *sheet) {
    // One sheet at a time. The older one loses its delegate before it is dismissed, because
    // m_actionSheetIndex already describes the new sheet and a late callback would be taken as an
    // answer to the wrong question.
    if (m_sheet) {
        m_sheet->setDelegate(nullptr);
        m_sheet->dismissWithClickedButtonIndex(-1, false);
    }
    m_sheet = sheet;
    // The sheet frees itself once closed, and m_sheet, being a QPointer, then turns null, so later
    // tests don't see a stale sheet.
    sheet->setDeletesWhenDismissed(true);
    sheet->setActionSheetStyle(platform::ActionSheet::Style::BlackTranslucent);
    platform::TabBarController *tabs = tabBarController();
    // Inside a tab bar controller the sheet goes over the whole tab screen instead of this page
    // alone.
    sheet->showInView(tabs ? tabs->view() : view());
}

void SettingViewController::recommend() {
    m_actionSheetIndex = 1;
    showSheet(new platform::ActionSheet(QStringLiteral("推荐好友"), this, QStringLiteral("取消"),
                                        QString(), {QStringLiteral("邮件推荐")}));
}

void SettingViewController::logoutOrLogin() {
    if (!isSignedIn()) {
        if (QuorvaneAppDelegate *app = QuorvaneAppDelegate::sharedDelegate())
            app->login();
        return;
    }
    // Set before the sheet opens, so that the callback finds 2 and takes a click as consent to
    // sign out.
    m_actionSheetIndex = 2;
    const QString nickname =
        platform::UserDefaults::standardUserDefaults().stringForKey(kUserNickKey);
    showSheet(new platform::ActionSheet(QStringLiteral("您确定要注销 %1 吗 ？").arg(nickname), this,
                                        QStringLiteral("取消"), QStringLiteral("确定")));
}

void SettingViewController::actionSheetClickedButtonAtIndex(platform::ActionSheet *,
                                                            int buttonIndex) {
    // Each of the two sheets has a single action button, which is taken to be index 0. Any other
    // index, cancel included, closes the sheet without effect.
    if (buttonIndex != 0)
        return;
    if (m_actionSheetIndex == 1) {
        if (!requireNetwork(QStringLiteral("请检查您的网络设置 !"), QStringLiteral("网络错误")))
            return;
        // The recipient list is left empty, since the user chooses the friend in the composer.
        presentMail({}, recommendSubject(), recommendBody());
    } else if (m_actionSheetIndex == 2) {
        logout();
    }
}

void SettingViewController::logout() {
    // The id is cleared both in memory, where isSignedIn() looks, and in the stored defaults,
    // which outlast the process. This comes before login(), so the screens it brings up find
    // nobody signed in. The nickname stays stored, but accountRowText() doesn't read it while the
    // id is 0.
    Common::setUserID(0);
    platform::UserDefaults &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.removeObjectForKey(kUserIdKey);
    defaults.synchronize();
    if (QuorvaneAppDelegate *app = QuorvaneAppDelegate::sharedDelegate())
        app->login();
}

void SettingViewController::mailComposeController(platform::MailComposer *, Result,
                                                  const QString &) {
    // Moves the focus back to this screen before the composer goes away. Result and error aren't
    // looked at, so the composer is closed whatever came of the mail.
    view()->setFocus();
    dismissModalViewControllerAnimated(true);
}
