#pragma once

#include "platform/ui/OverlayPanel.h"

namespace platform {

class ActionSheet;
class Label;

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet *actionSheet, int buttonIndex) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet *actionSheet, int buttonIndex) {}
};

// A sheet of choices that slides up from the bottom of the window. Button
// indexes: the destructive button first (when given), then the other buttons,
// then the cancel button last. Styles keep the toolkit's values: 0 default,
// 1 black opaque, 2 black translucent.
class ActionSheet : public OverlayPanel {
    Q_OBJECT
public:
    enum class Style { Default = 0, BlackOpaque = 1, BlackTranslucent = 2 };

    ActionSheet(const QString &title, ActionSheetDelegate *delegate,
                const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles = {}, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    ActionSheetDelegate *delegate() const { return m_delegate; }
    void setDelegate(ActionSheetDelegate *delegate) { m_delegate = delegate; }
    Style actionSheetStyle() const { return m_style; }
    void setActionSheetStyle(Style style);
    int destructiveButtonIndex() const { return m_destructiveIndex; }

    // Shows the sheet at the bottom of the window that holds view (the key
    // window when view is null or not in one). Never blocks.
    void showInView(QWidget *view);

    bool isActionSheet() const override { return true; }
    QSize layoutPanel(int windowWidth) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void notifyClicked(int index) override;
    void notifyDismissed(int index) override;

private:
    QString m_title;
    ActionSheetDelegate *m_delegate;
    Style m_style = Style::Default;
    int m_destructiveIndex = -1;
    Label *m_titleLabel;
};

} // namespace platform
