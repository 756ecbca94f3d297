/*
 * Builds the registration form in code and runs the sign-up: registerUser() trims the inputs,
 * checks network and fields, sends the request and acts on its outcome. User input is blocked
 * while the request runs, and m_requesting turns away a second call until the answer has been
 * handled. loadView() creates and connects the controls; viewDidLoad() then places the text
 * fields, so it relies on loadView() having run. The return key leads from nickname to password to
 * e-mail, where it hides the keyboard.
 */
#include "Classes/UI/Setting/Register/RegisterViewController.h"

#include "Classes/Common/Palette.h"
#include "Classes/QuorvaneAppDelegate.h"
#include "Classes/UI/Setting/Login/AccountRequest.h"
#include "Classes/UI/Setting/Login/UserInputBlocker.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NibRegistry.h"
#include "platform/ui/TextField.h"

#include <QPixmap>
#include <QPointer>

namespace {

const bool registered =
    platform::NibRegistry::registerNib(QStringLiteral("RegisterViewController"), [](QObject *) {
        return QList<QObject *>{new RegisterViewController};
    });

platform::TextField *inputField(const QString &placeholder, int tag, QWidget *parent) {
    auto *field = new platform::TextField(parent);
    field->setPlaceholder(placeholder);
    field->setBorderStyle(platform::TextField::BorderStyle::RoundedRect);
    // nextInput() gets this tag when return is pressed and chooses the next field by it.
    field->setTag(tag);
    return field;
}

void captionLabel(const QString &text, int y, QWidget *parent) {
    auto *label = new platform::Label(text, parent);
    // The caption spans x 20 to 104 and its field starts at 110, so right-aligned text ends just
    // before the field.
    label->setGeometry(20, y, 84, 40);
    label->setFont(platform::boldSystemFontOfSize(17));
    label->setTextColor(Palette::kFormText);
    label->setTextAlignment(Qt::AlignRight);
}

} // namespace

RegisterViewController::RegisterViewController(QObject *parent) : BSViewController(parent) {
    Q_UNUSED(registered);
    setTitle(QStringLiteral("注册"));
}

RegisterViewController::~RegisterViewController() = default;

void RegisterViewController::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("registerView"));

    // Rows are 57 apart and 40 high, which leaves 17 between them: 82 + 40 = 122, and the next
    // starts at 139. viewDidLoad() repeats the same y values for the fields, so change both
    // together.
    captionLabel(QStringLiteral("昵称："), 82, view);
    captionLabel(QStringLiteral("密码："), 139, view);
    captionLabel(QStringLiteral("邮箱："), 196, view);
    m_txtUserName = inputField(QStringLiteral("1-32个字"), 0, view);
    m_txtUserName->setObjectName(QStringLiteral("txtUserName"));
    m_txtPassword = inputField(QStringLiteral("6-64位"), 1, view);
    m_txtPassword->setObjectName(QStringLiteral("txtPassword"));
    m_txtPassword->setSecureTextEntry(true);
    m_txtEmail = inputField(QStringLiteral("登录时使用"), 2, view);
    m_txtEmail->setObjectName(QStringLiteral("txtEmail"));

    auto *intro = new platform::Label(QStringLiteral("填写以下信息创建穗岚客账号"), view);
    intro->setGeometry(20, 30, 280, 30);
    intro->setFont(platform::systemFontOfSize(15));
    intro->setTextColor(Palette::kFormText);
    intro->setTextAlignment(Qt::AlignCenter);

    m_registerButton = new platform::Button(platform::Button::Type::RoundedRect, view);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setTitle(QStringLiteral("注册"));
    m_registerButton->setGeometry(20, 262, 280, 44);

    connect(m_registerButton, &QPushButton::clicked, this, &RegisterViewController::registerUser);
    for (platform::TextField *field : {m_txtUserName, m_txtPassword}) {
        // The lambda holds a guarded pointer, which turns null if the field is deleted, so no tag
        // is read from a dead object.
        QPointer<platform::TextField> sender(field);
        connect(field, &QLineEdit::returnPressed, this, [this, sender] {
            if (sender)
                nextInput(sender->tag());
        });
    }
    connect(m_txtEmail, &QLineEdit::returnPressed, this, &RegisterViewController::done);
    setView(view);
}

void RegisterViewController::viewDidLoad() {
    BSViewController::viewDidLoad();
    if (platform::NavigationController *nav = navigationController())
        nav->navigationBar()->setTintColor(Palette::kRegistrationTint);
    QWidget *v = view();
    QPalette palette = v->palette();
    palette.setBrush(QPalette::Window, QBrush(QPixmap(QStringLiteral(":/images/wikibg.png"))));
    v->setPalette(palette);
    // Without this a child widget doesn't paint its palette's Window brush, and the background
    // picture would not show.
    v->setAutoFillBackground(true);
    m_txtUserName->setGeometry(110, 82, 182, 40);
    m_txtPassword->setGeometry(110, 139, 182, 40);
    m_txtEmail->setGeometry(110, 196, 182, 40);
}

void RegisterViewController::viewDidAppear(bool animated) {
    BSViewController::viewDidAppear(animated);
    if (platform::NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
}

void RegisterViewController::registerUser() {
    if (m_requesting)
        return;
    // The trimmed values are both checked and sent, so the server gets exactly what passed the
    // test for empty fields.
    const QString nickname = AccountRequest::trimBlanks(m_txtUserName->text());
    const QString password = AccountRequest::trimBlanks(m_txtPassword->text());
    const QString email = AccountRequest::trimBlanks(m_txtEmail->text());
    // When this returns false the fields aren't examined and no request goes out.
    if (!requireNetwork())
        return;
    if (nickname.isEmpty() || password.isEmpty() || email.isEmpty()) {
        showAlertView(QStringLiteral("提示"), QStringLiteral("请填写完整的注册信息 !"));
        return;
    }

    // Set ahead of the request, whose nested event loop could otherwise lead back into this
    // method.
    m_requesting = true;
    startActivityIndicator();
    QVariant answer;
    {
        // The inner braces end the blocker as soon as the answer is there, so the alerts and
        // screen changes below can take input again.
        UserInputBlocker blocker;
        answer = AccountRequest::sendRegister(nickname, password, email);
    }
    // Taken before the outcome is handled, because a case below can lead to this controller's
    // deletion. Members may be touched after the switch only once this pointer has been tested.
    QPointer<RegisterViewController> self(this);
    switch (AccountRequest::outcomeOf(answer)) {
    case AccountRequest::Outcome::Busy:
    case AccountRequest::Outcome::ServerError:
        showAlertView(QStringLiteral("服务器繁忙，请稍后再注册。"));
        break;
    case AccountRequest::Outcome::SignedIn:
        // Storing comes before the pop and the new home view, so code run by either finds the user
        // already stored.
        AccountRequest::storeSignedInUser(answer);
        if (platform::NavigationController *nav = navigationController())
            nav->popViewControllerAnimated(true);
        if (QuorvaneAppDelegate *app = QuorvaneAppDelegate::sharedDelegate())
            app->loadHomeView();
        break;
    case AccountRequest::Outcome::Refused: {
        // A null text means there is none to show and is replaced by the general message; other
        // texts are shown as they are.
        const QString message = AccountRequest::refusalMessage(answer);
        // A refusal without its text still needs an answer for the user.
        showAlertView(message.isNull() ? QStringLiteral("服务器繁忙，请稍后再注册。") : message);
        break;
    }
    // Nothing is shown for this outcome, but control still reaches the reset of indicator and flag
    // below.
    case AccountRequest::Outcome::Other:
        break;
    }
    // Popping hands the screen back to the stack, which deletes it later.
    if (!self)
        return;
    stopActivityIndicator();
    m_requesting = false;
}

// Tag 0 leads to the password and any other tag to the e-mail field. Only 0 and 1 arrive from the
// return key, since the e-mail field, tag 2, is connected to done().
void RegisterViewController::nextInput(int senderTag) {
    if (senderTag == 0)
        m_txtPassword->becomeFirstResponder();
    else
        m_txtEmail->becomeFirstResponder();
}

void RegisterViewController::done() {
    hiddenKeyboard();
}

void RegisterViewController::hiddenKeyboard() {
    // All three fields are asked, so the caller needn't know which one has the focus.
    m_txtUserName->resignFirstResponder();
    m_txtPassword->resignFirstResponder();
    m_txtEmail->resignFirstResponder();
}
