#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace platform {

class MailComposer;

// Told how a compose screen ended. The delegate dismisses the composer.
class MailComposeDelegate {
public:
    enum class Result { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };
    virtual ~MailComposeDelegate() = default;
    virtual void mailComposeController(MailComposer *controller, Result result,
                                       const QString &error) {}
};

// A compose screen, presented modally: recipients, subject and a plain-text
// body, all editable. "发送" hands the mail to the desktop's mail program as
// a mailto: address (through openURL) and reports Sent, or Failed when the
// desktop took no address; "取消" reports Cancelled. Drafts are not kept, so
// Saved never comes.
class MailComposer : public ViewController {
    Q_OBJECT
public:
    using Result = MailComposeDelegate::Result;

    explicit MailComposer(QObject *parent = nullptr);
    ~MailComposer() override;

    // Whether mails can be composed here (always: the desktop takes them).
    static bool canSendMail() { return true; }

    MailComposeDelegate *mailComposeDelegate() const { return m_delegate; }
    void setMailComposeDelegate(MailComposeDelegate *delegate) { m_delegate = delegate; }

    QStringList toRecipients() const;
    void setToRecipients(const QStringList &recipients);
    QString subject() const;
    void setSubject(const QString &subject);
    QString messageBody() const;
    bool isMessageBodyHTML() const { return m_bodyIsHtml; }
    void setMessageBody(const QString &body, bool isHTML);

    // The mailto: address of the mail as it stands now.
    QUrl mailtoUrl() const;
    // The "mailto:" address for these parts: recipients in the path, subject
    // and body as query values, every one percent-encoded (spaces as %20,
    // line feeds as %0D%0A).
    static QUrl mailtoUrl(const QStringList &to, const QString &subject, const QString &body);

    // The two buttons, as a user taps them.
    void send();
    void cancel();

    QPushButton *sendButton() const { return m_sendButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

    void loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void finish(Result result, const QString &error);
    void updateSendButton();

    MailComposeDelegate *m_delegate = nullptr;
    QStringList m_to;
    QString m_subject;
    QString m_body;
    bool m_bodyIsHtml = false;
    bool m_finished = false;

    QLabel *m_titleLabel = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_sendButton = nullptr;
    QLineEdit *m_toField = nullptr;
    QLineEdit *m_subjectField = nullptr;
    QPlainTextEdit *m_bodyEdit = nullptr;
};

} // namespace platform
