#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace platform {

// Common part of alerts and action sheets: an ordered list of buttons with
// indexes, a tag, shown/dismissed state and the overlay stack. Shown panels
// are listed newest last by visiblePanels(), with or without a window.
class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    ~OverlayPanel() override;

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    int numberOfButtons() const { return m_buttons.size(); }
    QString buttonTitleAtIndex(int index) const;
    QStringList buttonTitles() const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    QPushButton *buttonAtIndex(int index) const;

    // Whether the panel is shown (also while it is covered by a newer one).
    bool visible() const { return m_shown; }

    // What a tap on button index does: the panel goes away, then the delegate
    // hears of the click. Ignored while the panel is not shown or the index
    // is out of range.
    void clickButtonAtIndex(int index);
    // Closes the panel as if index had been tapped, without telling the
    // delegate of a click. A second call is ignored.
    void dismissWithClickedButtonIndex(int index, bool animated);

    // Deleted (later) once dismissed: for fire-and-forget panels.
    void setDeletesWhenDismissed(bool deletes) { m_deletesWhenDismissed = deletes; }

    // Shown panels, oldest first, across all windows.
    static QList<OverlayPanel *> visiblePanels();

    virtual bool isActionSheet() const = 0;
    // Lays the panel out for the given width of the window and returns its size.
    virtual QSize layoutPanel(int windowWidth) = 0;

signals:
    void clickedButtonAtIndex(int index);
    void didDismissWithButtonIndex(int index);

protected:
    explicit OverlayPanel(QWidget *parent = nullptr);

    int appendButton(const QString &title, const QString &role);
    void setCancelButtonIndex(int index) { m_cancelIndex = index; }
    void presentIn(QWidget *host, bool animated);
    bool isInternalChild(const QObject *child) const;
    QList<QPushButton *> buttons() const { return m_buttons; }

    virtual void notifyClicked(int index) = 0;
    virtual void notifyDismissed(int index) = 0;

    bool event(QEvent *event) override;

private:
    void finishDismissal(int index, bool animated);

    QList<QPushButton *> m_buttons;
    int m_cancelIndex = -1;
    int m_tag = 0;
    bool m_shown = false;
    bool m_deletesWhenDismissed = false;
    bool m_laidOutOnce = false;
};

} // namespace platform
