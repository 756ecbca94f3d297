#pragma once

#include "platform/ui/OverlayPanel.h"

namespace platform {

class AlertView;
class Label;

// Optional callbacks of an alert's delegate.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // The user tapped button index (the alert is already gone).
    virtual void alertViewClickedButtonAtIndex(AlertView *alertView, int buttonIndex) {}
    // The alert went away, by a tap or by dismissWithClickedButtonIndex.
    virtual void alertViewDidDismissWithButtonIndex(AlertView *alertView, int buttonIndex) {}
};

// A modal alert drawn inside the phone frame: title, message and buttons. The
// cancel button (when given) has index 0 and the other buttons follow; without
// one the other buttons start at 0. Views added as children (a spinner, a
// progress bar, a label) keep their frames, in points from the alert's
// top-left corner (the alert is 284 points wide); the buttons move below the
// lowest of them. show() never blocks.
//
// Ownership stays with the creator; setDeletesWhenDismissed(true) makes a
// fire-and-forget alert.
class AlertView : public OverlayPanel {
    Q_OBJECT
public:
    static constexpr int Width = 284;

    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {},
              QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString message() const { return m_message; }
    void setMessage(const QString &message);
    AlertViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate *delegate) { m_delegate = delegate; }
    int addButtonWithTitle(const QString &title);
    int firstOtherButtonIndex() const;

    // Shows the alert above everything in the key window (again on top when it
    // is already shown).
    void show();

    bool isActionSheet() const override { return false; }
    QSize layoutPanel(int windowWidth) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void notifyClicked(int index) override;
    void notifyDismissed(int index) override;

private:
    QString m_title;
    QString m_message;
    AlertViewDelegate *m_delegate;
    Label *m_titleLabel;
    Label *m_messageLabel;
};

} // namespace platform
