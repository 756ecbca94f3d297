#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace platform {

// A button of the navigation bar: a title, an image or a custom view (such as
// a small spinner). Styles keep the phone toolkit's values: 0 plain,
// 1 bordered, 2 done. A tap emits triggered() and runs the action.
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class Style { Plain = 0, Bordered = 1, Done = 2 };

    BarButtonItem(const QString &title, Style style, std::function<void()> action = {},
                  QObject *parent = nullptr);
    BarButtonItem(const QImage &image, Style style, std::function<void()> action = {},
                  QObject *parent = nullptr);
    // Takes ownership of the custom view.
    explicit BarButtonItem(QWidget *customView, QObject *parent = nullptr);
    ~BarButtonItem() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    Style style() const { return m_style; }
    void setStyle(Style style);
    QWidget *customView() const { return m_customView; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // What a tap does (ignored while disabled).
    void trigger();

signals:
    void triggered();
    void changed();

private:
    QString m_title;
    QImage m_image;
    Style m_style = Style::Bordered;
    QPointer<QWidget> m_customView;
    bool m_enabled = true;
    int m_tag = 0;
    std::function<void()> m_action;
};

} // namespace platform
