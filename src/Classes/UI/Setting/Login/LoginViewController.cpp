/*
 * Builds the sign-in form in code and carries a sign-in from the two text fields to the home view.
 * loadView makes the widgets and connects them, and viewDidLoad then places the fields, so it
 * relies on loadView having run. login passes the trimmed input to AccountRequest and acts on the
 * Outcome, with m_requesting keeping a second request out while one runs. The other ways on are
 * the registration screen, pushed by name, and the home view without an account.
 */
#include "Classes/UI/Setting/Login/LoginViewController.h"

#include "Classes/Common/Palette.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Setting/Login/AccountRequest.h"
#include "Classes/UI/Setting/Login/UserInputBlocker.h"
#include "Classes/UI/Setting/Register/RegisterViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// Runs during static initialisation and ties the name to a factory, so the screen can be made by
// name without its class being known. The factory ignores its argument and creates the controller
// without a parent.
const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("LoginViewController"), [](QObject *) {
        return QList<QObject *>{new LoginViewController};
    });

// The label belongs to parent. The text is right-aligned so that captions end next to their
// fields: a frame at x 20 with width 84 ends at 104, and the field starts at 110.
platform::Label *captionLabel(const QString &text, const QRect &frame, QWidget *parent) {
    auto *label = new platform::Label(text, parent);
    label->setGeometry(frame);
    label->setFont(platform::boldSystemFontOfSize(17));
    label->setTextColor(Palette::kFormText);
    label->setTextAlignment(Qt::AlignRight);
    return label;
}

// The field gets no frame here; viewDidLoad sets it.
platform::TextField *inputField(const QString &placeholder, QWidget *parent) {
    auto *field = new platform::TextField(parent);
    field->setPlaceholder(placeholder);
    field->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
    field->setFont(platform::systemFontOfSize(15));
    return field;
}

} // namespace

LoginViewController::LoginViewController(QObject *parent) : BSViewController(parent) {
    // Only gives the constant a use; the registration itself has already happened by the time a
    // controller is constructed.
    Q_UNUSED(registered);
}

LoginViewController::~LoginViewController() = default;

// Every widget is parented to view or to the scroll view's content, so the whole tree lives and
// dies with view, which is handed over by setView at the end.
void LoginViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("loginView"));
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Window, QBrush(QPixmap(QStringLiteral(":/images/wikibg.png"))));
    view->setPalette(palette);
    // A plain child widget does not paint its Window brush by itself; without this the background
    // picture would not show.
    view->setAutoFillBackground(true);

    m_bgScrollView = new platform::ScrollView(view);
    m_bgScrollView->setObjectName(QStringLiteral("bgScrollView"));
    m_bgScrollView->setGeometry(0, 0, 320, 460);
    // The picture lies on the root view behind the scroll view. The three selectors clear the
    // scroll area, its direct children and their children, since any of these layers with its own
    // fill would cover it.
    m_bgScrollView->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget, QScrollArea > QWidget > QWidget { "
                       "background: transparent; }"));
    // The same size as the frame, so at rest there is nothing to scroll.
    m_bgScrollView->setContentSize(QSize(320, 460));
    QWidget *content = m_bgScrollView->contentView();

    auto *name = new platform::Label(QStringLiteral("穗岚客"), content);
    name->setGeometry(0, 18, 320, 40);
    name->setFont(platform::boldSystemFontOfSize(28));
    name->setTextColor(Palette::kFormStrongText);
    name->setTextAlignment(Qt::AlignCenter);

    captionLabel(QStringLiteral("邮箱："), QRect(20, 82, 84, 40), content);
    captionLabel(QStringLiteral("密码："), QRect(20, 139, 84, 40), content);
    m_txtUserName = inputField(QStringLiteral("请输入注册邮箱"), content);
    m_txtUserName->setObjectName(QStringLiteral("txtUserName"));
    m_txtPassword = inputField(QStringLiteral("请输入密码"), content);
    m_txtPassword->setObjectName(QStringLiteral("txtPassword"));
    m_txtPassword->setSecureTextEntry(true);

    m_loginButton = new platform::Button(platform::Button::Type::RoundedRect, content);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setTitle(QStringLiteral("登录"));
    m_loginButton->setGeometry(20, 205, 280, 44);
    m_registerButton = new platform::Button(platform::Button::Type::RoundedRect, content);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setTitle(QStringLiteral("注册新账号"));
    // The two lower buttons share the width of the login button: 20 to 154, a gap of 12, then 166
    // to 300, where the login button also ends.
    m_registerButton->setGeometry(20, 264, 134, 40);
    m_registerLaterButton = new platform::Button(platform::Button::Type::RoundedRect, content);
    m_registerLaterButton->setObjectName(QStringLiteral("registerLaterButton"));
    m_registerLaterButton->setTitle(QStringLiteral("以后再说"));
    m_registerLaterButton->setGeometry(166, 264, 134, 40);

    auto *hint = new platform::Label(QStringLiteral("不登录也可以使用全部地铁功能"), content);
    hint->setGeometry(20, 312, 280, 24);
    hint->setFont(platform::systemFontOfSize(13));
    hint->setTextColor(Palette::kFormHint);
    hint->setTextAlignment(Qt::AlignCenter);

    connect(m_loginButton, &QPushButton::clicked, this, &LoginViewController::login);
    connect(m_registerButton, &QPushButton::clicked, this, &LoginViewController::registerUser);
    connect(m_registerLaterButton, &QPushButton::clicked, this,
            &LoginViewController::registerLater);
    // Return in the email field moves on to the password; Return in the password field only puts
    // the keyboard away and sends nothing.
    connect(m_txtUserName, &QLineEdit::returnPressed, this, &LoginViewController::nextInput);
    connect(m_txtPassword, &QLineEdit::returnPressed, this, &LoginViewController::done);
    connect(m_txtUserName, &platform::TextField::editingDidBegin, this,
            &LoginViewController::startInput);
    connect(m_txtPassword, &platform::TextField::editingDidBegin, this,
            &LoginViewController::startInput);
    // A tap on the background puts the keyboard away.
    m_tapArea = content;
    content->installEventFilter(this);
    setView(view);
}

void LoginViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    setTitle(QStringLiteral("取消"));
    m_txtUserName->setClearsOnBeginEditing(false);
    m_txtPassword->setClearsOnBeginEditing(false);
    m_txtUserName->setGeometry(110, 82, 182, 40);
    m_txtPassword->setGeometry(110, 139, 182, 40);
}

void LoginViewController::viewWillAppear(bool animated) {
    BSViewController::viewWillAppear(animated);
    // Done at each appearance rather than once at load, so the bar is hidden again if it was shown
    // in between. The controller can also be used outside a navigation controller, hence the test.
    if (platform::NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

bool LoginViewController::eventFilter(QObject *watched, QEvent *event) {
    // Compared by address only: the filter also sees the events of the scroll
    // view's children while it is being destroyed, when it is no scroll view.
    if (watched == m_tapArea && event->type() == QEvent::MouseButtonRelease)
        hiddenKeyboard();
    // The tap is passed on and not consumed, so the content view still handles it as usual.
    return BSViewController::eventFilter(watched, event);
}

void LoginViewController::login() {
    // The request runs its own event loop: never start a second one inside it.
    if (m_requesting)
        return;
    // Both values are trimmed before the empty test, so a password of spaces only counts as empty,
    // and blanks at either end never reach the server.
    const QString email = AccountRequest::trimBlanks(m_txtUserName->text());
    const QString password = AccountRequest::trimBlanks(m_txtPassword->text());
    // The network is tested before the fields, so without it a blank form ends here and does not
    // get the alert about empty input.
    if (!requireNetwork())
        return;
    if (email.isEmpty() || password.isEmpty()) {
        showAlertView(QStringLiteral("提示"), QStringLiteral("用户名和密码不能为空"));
        return;
    }

    // From here on every path must reach the end of the method: a return in between would leave
    // the flag set, and each later login would stop at its first test.
    m_requesting = true;
    startActivityIndicator();
    QVariant answer;
    {
        // The inner braces end the blocker's life as soon as the answer is there, before any alert
        // or change of view below.
        UserInputBlocker blocker;
        answer = AccountRequest::sendLogin(email, password);
    }
    switch (AccountRequest::outcomeOf(answer)) {
    case AccountRequest::Outcome::Busy:
        showAlertView(QStringLiteral("服务器繁忙，请稍后再登陆。"));
        break;
    case AccountRequest::Outcome::SignedIn:
        // Stored before the home view is loaded, so that the new user id is already in place when
        // that view starts. The result can be ignored, because outcomeOf has just returned
        // SignedIn for this same answer.
        AccountRequest::storeSignedInUser(answer);
        if (QuorvaneAppDelegate *app = QuorvaneAppDelegate::sharedDelegate())
            app->loadHomeView();
        // Both fields are emptied after a successful sign-in only; after a failure the input
        // stays, so the user can correct it and try again.
        if (m_txtUserName)
            m_txtUserName->setText(QString());
        if (m_txtPassword)
            m_txtPassword->setText(QString());
        break;
    case AccountRequest::Outcome::Refused:
        showAlertView(QStringLiteral("登陆失败"), QStringLiteral("用户名或密码错误"));
        break;
    case AccountRequest::Outcome::ServerError:
    case AccountRequest::Outcome::Other:
        break;
    }
    stopActivityIndicator();
    m_requesting = false;
}

void LoginViewController::registerUser() {
    // The screen is made by its registered name; the cast gives null when nothing of that type
    // comes back, and the tap then does nothing.
    auto *controller = qobject_cast<RegisterViewController *>(
        loadNibNamed(QStringLiteral("RegisterViewController")));
    if (!controller)
        return;
    // Without a navigation controller nothing takes over the new screen, so it is deleted here.
    if (platform::NavigationController *nav = navigationController())
        nav->pushViewController(controller, true);
    else
        delete controller;
}

// Goes to the same home view as a successful login but stores nothing, so a user id kept earlier
// stays as it was.
void LoginViewController::registerLater() {
    if (QuorvaneAppDelegate *app = QuorvaneAppDelegate::sharedDelegate())
        app->loadHomeView();
}

void LoginViewController::nextInput() {
    m_txtPassword->becomeFirstResponder();
}

void LoginViewController::done() {
    hiddenKeyboard();
}

// Shared by the background tap and by Return in the password field. Either field may have the
// focus, so both give it up, and the form slides back to its top.
void LoginViewController::hiddenKeyboard() {
    m_txtUserName->resignFirstResponder();
    m_txtPassword->resignFirstResponder();
    m_bgScrollView->setContentOffset(QPoint(0, 0), true);
}

void LoginViewController::startInput() {}
