#pragma once

#include <QLineEdit>

namespace platform {

// A one-line text field. Border styles keep the toolkit's values (0 none,
// 1 line, 2 bezel, 3 rounded rect). editingDidBegin / editingDidEnd follow
// the focus; returnPressed is the keyboard's return key.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    enum class BorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

    explicit TextField(QWidget *parent = nullptr);

    // The text, never null (an empty field gives "").
    QString text() const;
    QString placeholder() const { return placeholderText(); }
    void setPlaceholder(const QString &text) { setPlaceholderText(text); }
    bool isSecureTextEntry() const { return echoMode() == QLineEdit::Password; }
    void setSecureTextEntry(bool secure);
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool clears) { m_clearsOnBegin = clears; }
    BorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(BorderStyle style);
    void setTextColor(const QColor &color);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return m_editing; }

signals:
    void editingDidBegin();
    void editingDidEnd();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void beginEditing();
    void endEditing();

    bool m_editing = false;
    bool m_clearsOnBegin = false;
    BorderStyle m_border = BorderStyle::RoundedRect;
    int m_tag = 0;
};

} // namespace platform
