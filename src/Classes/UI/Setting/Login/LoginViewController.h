#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"

#include <QPointer>

namespace platform {
class Button;
class ScrollView;
class TextField;
} // namespace platform

// The sign-in screen, root of the login navigation stack: e-mail address and
// password against the maker's server, a way to register, and a way to go on
// without an account.
class LoginViewController : public BSViewController {
    Q_OBJECT
public:
    explicit LoginViewController(QObject *parent = nullptr);
    ~LoginViewController() override;

    platform::TextField *txtUserName() const { return m_txtUserName; }
    platform::TextField *txtPassword() const { return m_txtPassword; }
    platform::ScrollView *bgScrollView() const { return m_bgScrollView; }
    platform::Button *loginButton() const { return m_loginButton; }
    platform::Button *registerButton() const { return m_registerButton; }
    platform::Button *registerLaterButton() const { return m_registerLaterButton; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The actions the screen's controls are linked to.
    void login();
    void registerUser();
    void registerLater();
    void nextInput();
    void done();
    void hiddenKeyboard();
    void startInput();

    // True while the sign-in request is on its way.
    bool isRequesting() const { return m_requesting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    platform::TextField *m_txtUserName = nullptr;
    platform::TextField *m_txtPassword = nullptr;
    platform::ScrollView *m_bgScrollView = nullptr;
    QPointer<QWidget> m_tapArea; // the scroll view's content: a tap there hides the keyboard
    platform::Button *m_loginButton = nullptr;
    platform::Button *m_registerButton = nullptr;
    platform::Button *m_registerLaterButton = nullptr;
    bool m_requesting = false;
};
