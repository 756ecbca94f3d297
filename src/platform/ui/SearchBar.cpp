/*
 * Joins a line edit and a cancel button and turns their signals and focus changes into delegate
 * calls. Text changes, the return key and the cancel button are forwarded directly. Editing has a
 * state of its own, m_editing, which both the focus events seen by the event filter and the
 * responder methods drive through beginEditing() and endEditing(). The delegate is a plain pointer
 * that the bar does not own, and it may be null.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Font.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace platform {

SearchBar::SearchBar(QWidget *parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_cancel(new QPushButton(this)) {
    setObjectName(QStringLiteral("qvSearchBar"));
    setAttribute(Qt::WA_StyledBackground);
    m_field->setObjectName(QStringLiteral("qvSearchField"));
    m_field->setFont(systemFontOfSize(15));
    m_field->setClearButtonEnabled(true);
    m_field->installEventFilter(this);
    // The magnifier at the start of the field.
    QPixmap glass(32, 32);
    // With 32 pixels at ratio 2, the drawing below uses coordinates from 0 to 16.
    glass.setDevicePixelRatio(2);
    glass.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is made into an icon.
        QPainter p(&glass);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(128, 134, 144), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(6.5, 6.5), 4.2, 4.2);
        p.drawLine(QPointF(9.7, 9.7), QPointF(13.5, 13.5));
    }
    m_field->addAction(QIcon(glass), QLineEdit::LeadingPosition);
    m_cancel->setObjectName(QStringLiteral("qvSearchCancel"));
    m_cancel->setText(QStringLiteral("取消"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    m_cancel->hide();
    Appearance::styleControl(this, QStringLiteral("search-bar"));
    // A null string is replaced by an empty one that is not null, as in text().
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (m_delegate)
            m_delegate->searchBarTextDidChange(this, t.isNull() ? QStringLiteral("") : t);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_delegate)
            m_delegate->searchBarSearchButtonClicked(this);
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->searchBarCancelButtonClicked(this);
    });
    resize(320, 44);
}

SearchBar::~SearchBar() {
    // Going away takes the focus from the field: that is no end of editing
    // to report to a delegate that may be going away too.
    m_delegate = nullptr;
    // The field is a child and is deleted only by the base class destructor, after this body.
    // Without the filter and the connections it can no longer call into a bar that is partly
    // destroyed.
    m_field->removeEventFilter(this);
    m_field->disconnect(this);
}

QString SearchBar::text() const {
    const QString t = m_field->text();
    return t.isNull() ? QStringLiteral("") : t;
}

void SearchBar::setText(const QString &text) {
    m_field->setText(text);
}
QString SearchBar::placeholder() const {
    return m_field->placeholderText();
}
void SearchBar::setPlaceholder(const QString &placeholder) {
    m_field->setPlaceholderText(placeholder);
}

void SearchBar::setShowsCancelButton(bool shows) {
    m_showsCancel = shows;
    m_cancel->setVisible(shows);
    // Showing the button does not change the bar's own size, so no resize event would come. The
    // null event is fine because the handler does not use its argument.
    resizeEvent(nullptr);
}

bool SearchBar::becomeFirstResponder() {
    m_field->setFocus(Qt::OtherFocusReason);
    // The focus event may not come at once, for example while the window is inactive, so editing
    // is started here too. If it did come, m_editing makes this call do nothing.
    beginEditing();
    return true;
}

bool SearchBar::resignFirstResponder() {
    m_field->clearFocus();
    endEditing();
    return true;
}

void SearchBar::beginEditing() {
    if (m_editing)
        return;
    // Set before the delegate is called, so a call back into becomeFirstResponder() does not
    // report the start twice.
    m_editing = true;
    if (m_delegate)
        m_delegate->searchBarTextDidBeginEditing(this);
}

void SearchBar::endEditing() {
    if (!m_editing)
        return;
    m_editing = false;
    if (m_delegate)
        m_delegate->searchBarTextDidEndEditing(this);
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn)
            beginEditing();
        else if (event->type() == QEvent::FocusOut)
            endEditing();
    }
    // The filter only watches; returning false lets the field handle the event itself.
    return false;
}

void SearchBar::resizeEvent(QResizeEvent *) {
    const int cancelWidth = m_showsCancel ? 60 : 0;
    // At 320 x 44 with the cancel button shown, the field is 320 - 16 - 60 = 244 wide from x 8,
    // and the button is 54 wide from x 258. Both start at y 7.
    m_field->setGeometry(8, (height() - 30) / 2, width() - 16 - cancelWidth, 30);
    m_cancel->setGeometry(width() - cancelWidth - 2, (height() - 30) / 2, cancelWidth - 6, 30);
}

} // namespace platform
