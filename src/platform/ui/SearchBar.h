#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace platform {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidChange(SearchBar *searchBar, const QString &searchText) {}
    virtual void searchBarSearchButtonClicked(SearchBar *searchBar) {}
    virtual void searchBarCancelButtonClicked(SearchBar *searchBar) {}
    virtual void searchBarTextDidBeginEditing(SearchBar *searchBar) {}
    virtual void searchBarTextDidEndEditing(SearchBar *searchBar) {}
};

// The search strip (44 points): a rounded field with a magnifier and an
// optional cancel button. Every change of the text, typed or set by code,
// reaches the delegate's searchBarTextDidChange; the return key is the search
// button.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget *parent = nullptr);
    ~SearchBar() override;

    SearchBarDelegate *delegate() const { return m_delegate; }
    void setDelegate(SearchBarDelegate *delegate) { m_delegate = delegate; }
    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows);

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return m_editing; }

    QLineEdit *textField() const { return m_field; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void beginEditing();
    void endEditing();

    SearchBarDelegate *m_delegate = nullptr;
    QLineEdit *m_field;
    QPushButton *m_cancel;
    bool m_showsCancel = false;
    bool m_editing = false;
};

} // namespace platform
