/*
 * A line edit that tracks editing separately from Qt's focus. Focus events and the responder calls
 * all lead to beginEditing() or endEditing(), where m_editing lets only a real change through, so
 * a call that also moves the focus still emits its signal once.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/Font.h"

#include <QStyle>

namespace platform {

TextField::TextField(QWidget *parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("qvTextField"));
    setFont(systemFontOfSize(16));
    setProperty("borderStyle", int(m_border));
    Appearance::styleControl(this, QStringLiteral("text-field"));
    resize(182, 31);
}

QString TextField::text() const {
    const QString t = QLineEdit::text();
    return t.isNull() ? QStringLiteral("") : t;
}

void TextField::setSecureTextEntry(bool secure) {
    setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setBorderStyle(BorderStyle border) {
    m_border = border;
    setProperty("borderStyle", int(border));
    // A style sheet rule that depends on a property is not evaluated again when the property
    // changes; polishing anew makes the new border show.
    style()->unpolish(this);
    style()->polish(this);
}

void TextField::setTextColor(const QColor &color) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

bool TextField::becomeFirstResponder() {
    if (!isEnabled())
        return false;
    setFocus(Qt::OtherFocusReason);
    // In a window that is not active focus does not arrive; editing starts all the same.
    beginEditing();
    return true;
}

bool TextField::resignFirstResponder() {
    clearFocus();
    endEditing();
    return true;
}

void TextField::beginEditing() {
    if (m_editing)
        return;
    m_editing = true;
    // Cleared before the signal, so a slot that reads the field finds it already empty.
    if (m_clearsOnBegin)
        clear();
    emit editingDidBegin();
}

void TextField::endEditing() {
    if (!m_editing)
        return;
    m_editing = false;
    emit editingDidEnd();
}

void TextField::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    beginEditing();
}

void TextField::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    endEditing();
}

} // namespace platform
