/*
 * Runs a compose screen that turns three editable fields into a mailto: address and passes it to
 * openURL. Recipients, subject and body can be set before or after the view exists: members hold
 * them until loadView copies them into the fields, and from then on the getters read the fields,
 * so the user's edits win. Both buttons end in finish, which sets a flag that blocks another send
 * or cancel and then tells the delegate.
 */
#include "platform/ui/MailComposer.h"

#include "platform/ui/OpenURL.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace platform {

namespace {

// Splits at runs of commas, semicolons and white space and drops empty parts: "a@x; b@x," gives
// two entries, while ", ;" gives none and so keeps the send button off.
QStringList parseRecipients(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

// The layout makes the row the field's parent, whatever parent it was created with. The style
// sheet in loadView matches these object names, so a rename has to be made in both places.
QWidget *fieldRow(const QString &caption, QLineEdit *field, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("mailFieldRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);
    auto *label = new QLabel(caption, row);
    label->setObjectName(QStringLiteral("mailFieldCaption"));
    layout->addWidget(label);
    field->setFrame(false);
    layout->addWidget(field, 1);
    row->setFixedHeight(40);
    return row;
}

} // namespace

MailComposer::MailComposer(QObject *parent) : ViewController(parent) {
    setTitle(QStringLiteral("新邮件"));
}

MailComposer::~MailComposer() = default;

QStringList MailComposer::toRecipients() const {
    return m_toField ? parseRecipients(m_toField->text()) : m_to;
}

void MailComposer::setToRecipients(const QStringList &recipients) {
    m_to = recipients;
    if (m_toField)
        m_toField->setText(recipients.join(QStringLiteral(", ")));
    // Called directly because the field emits textChanged only when its text differs. Before
    // loadView there is no button and this does nothing.
    updateSendButton();
}

QString MailComposer::subject() const {
    return m_subjectField ? m_subjectField->text() : m_subject;
}

void MailComposer::setSubject(const QString &subject) {
    m_subject = subject;
    if (m_subjectField)
        m_subjectField->setText(subject);
    // The title is set here too, since textChanged stays silent when the field already held this
    // subject.
    if (m_titleLabel)
        m_titleLabel->setText(subject.isEmpty() ? title() : subject);
}

QString MailComposer::messageBody() const {
    if (!m_bodyEdit)
        return m_body;
    return m_bodyEdit->toPlainText();
}

void MailComposer::setMessageBody(const QString &body, bool isHTML) {
    // The desktop takes plain text only: an HTML body is shown and sent as its text.
    m_bodyIsHtml = isHTML;
    // Only the extracted text is kept, so the markup cannot be read back; m_bodyIsHtml just
    // remembers how the body came in.
    m_body = isHTML ? QTextDocumentFragment::fromHtml(body).toPlainText() : body;
    if (m_bodyEdit)
        m_bodyEdit->setPlainText(m_body);
}

QUrl MailComposer::mailtoUrl() const {
    return mailtoUrl(toRecipients(), subject(), messageBody());
}

QUrl MailComposer::mailtoUrl(const QStringList &to, const QString &subject, const QString &body) {
    // Each address is encoded before joining, so a comma inside one becomes %2C and the commas
    // added by join stay the only separators.
    QStringList addresses;
    for (const QString &address : to)
        addresses << QString::fromLatin1(QUrl::toPercentEncoding(address.trimmed(), "@"));
    QString text = QStringLiteral("mailto:") + addresses.join(QLatin1Char(','));
    QStringList query;
    if (!subject.isEmpty())
        query << QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject));
    if (!body.isEmpty()) {
        // Folding CRLF to LF first keeps the widening step from doubling carriage returns:
        // "a\r\nb\nc" becomes "a\r\nb\r\nc", sent as a%0D%0Ab%0D%0Ac.
        QString crlf = body;
        crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        query << QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(crlf));
    }
    if (!query.isEmpty())
        text += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return QUrl(text, QUrl::StrictMode);
}

void MailComposer::loadView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("mailComposer"));
    view->setAttribute(Qt::WA_StyledBackground, true);
    view->setStyleSheet(QStringLiteral(
        "#mailComposer { background: white; }"
        "#mailBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #b8c6d8,"
        " stop:1 #6d84a2); border-bottom: 1px solid #2d3642; }"
        "#mailBar QLabel { color: white; font-weight: bold; font-size: 16px; }"
        "#mailBar QPushButton { color: white; font-size: 12px; font-weight: bold;"
        " border: 1px solid #3b4b63; border-radius: 5px; padding: 4px 8px;"
        " background: #5d7394; }"
        "#mailBar QPushButton:disabled { color: #c9d1dc; background: #8193ad; }"
        "#mailBar QPushButton#mailSend { background: #2f6fd6; }"
        "#mailFieldRow { border-bottom: 1px solid #d9d9d9; }"
        "#mailFieldCaption { color: #8e8e93; font-size: 15px; }"
        "QLineEdit, QPlainTextEdit { font-size: 15px; color: black; background: white;"
        " border: none; }"));

    auto *bar = new QWidget(view);
    bar->setObjectName(QStringLiteral("mailBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setFixedHeight(44);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(5, 0, 5, 0);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), bar);
    m_cancelButton->setObjectName(QStringLiteral("mailCancel"));
    m_sendButton = new QPushButton(QStringLiteral("发送"), bar);
    m_sendButton->setObjectName(QStringLiteral("mailSend"));
    m_titleLabel = new QLabel(m_subject.isEmpty() ? title() : m_subject, bar);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setMinimumWidth(0);
    // An ignored width hint keeps a long subject from widening the bar; the title just takes the
    // space the buttons leave.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barLayout->addWidget(m_cancelButton);
    barLayout->addWidget(m_titleLabel, 1);
    barLayout->addWidget(m_sendButton);

    m_toField = new QLineEdit(view);
    m_toField->setObjectName(QStringLiteral("mailTo"));
    m_toField->setText(m_to.join(QStringLiteral(", ")));
    m_subjectField = new QLineEdit(view);
    m_subjectField->setObjectName(QStringLiteral("mailSubject"));
    m_subjectField->setText(m_subject);
    m_bodyEdit = new QPlainTextEdit(view);
    m_bodyEdit->setObjectName(QStringLiteral("mailBody"));
    m_bodyEdit->setPlainText(m_body);

    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(fieldRow(QStringLiteral("收件人:"), m_toField, view));
    layout->addWidget(fieldRow(QStringLiteral("主题:"), m_subjectField, view));
    layout->addWidget(m_bodyEdit, 1);

    connect(m_cancelButton, &QPushButton::clicked, this, &MailComposer::cancel);
    connect(m_sendButton, &QPushButton::clicked, this, &MailComposer::send);
    connect(m_toField, &QLineEdit::textChanged, this, &MailComposer::updateSendButton);
    connect(m_subjectField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_titleLabel->setText(text.isEmpty() ? title() : text);
    });
    setView(view);
    // The fields were filled before their signals were connected, so the button's first state has
    // to be set by hand.
    updateSendButton();
}

void MailComposer::viewDidAppear(bool animated) {
    ViewController::viewDidAppear(animated);
    // Start where the mail still needs something: the recipients or the body.
    if (m_toField && m_toField->text().trimmed().isEmpty())
        m_toField->setFocus();
    else if (m_bodyEdit)
        m_bodyEdit->setFocus();
}

void MailComposer::updateSendButton() {
    if (m_sendButton)
        m_sendButton->setEnabled(!toRecipients().isEmpty());
}

// The disabled button only stops taps; this method is public, so it checks the recipients itself.
// A failed hand-over also finishes the composer, and a second try needs a new one.
void MailComposer::send() {
    if (m_finished || toRecipients().isEmpty())
        return;
    if (openURL(mailtoUrl()))
        finish(Result::Sent, QString());
    else
        finish(Result::Failed, QStringLiteral("no mail program took the message"));
}

void MailComposer::cancel() {
    if (!m_finished)
        finish(Result::Cancelled, QString());
}

void MailComposer::finish(Result result, const QString &error) {
    // Set before the delegate is told, because the delegate may call back into the composer or
    // dismiss it; nothing after that call touches this object.
    m_finished = true;
    if (m_delegate)
        m_delegate->mailComposeController(this, result, error);
}

} // namespace platform
