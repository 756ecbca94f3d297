#pragma once

#include "ZuviZerurar/Base/BaseUI/BSViewController.h"

#include <QPointer>

namespace platform {
class Button;
class TextField;
} // namespace platform

// Creates an account on the maker's server (nickname, password, e-mail
// address) and signs the user in with it. Pushed by the login screen.
class RegisterViewController : public BSViewController {
    Q_OBJECT
public:
    explicit RegisterViewController(QObject *parent = nullptr);
    ~RegisterViewController() override;

    platform::TextField *txtUserName() const { return m_txtUserName; }
    platform::TextField *txtPassword() const { return m_txtPassword; }
    platform::TextField *txtEmail() const { return m_txtEmail; }
    platform::Button *registerButton() const { return m_registerButton; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    void registerUser();
    // Moves the focus on from the field whose tag is given.
    void nextInput(int senderTag);
    void done();
    void hiddenKeyboard();

    bool isRequesting() const { return m_requesting; }

private:
    platform::TextField *m_txtUserName = nullptr;
    platform::TextField *m_txtPassword = nullptr;
    platform::TextField *m_txtEmail = nullptr;
    platform::Button *m_registerButton = nullptr;
    bool m_requesting = false;
};
