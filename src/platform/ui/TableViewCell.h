#pragma once

#include <QWidget>

namespace platform {

class ImageView;
class Label;
class TableView;

// A row of a table. The default cell shows an image at the left and a text
// label (and, for the value and subtitle styles, a detail label); custom
// cells put their own views into contentView() at fixed frames (in points;
// the content view is the row less the accessory and, in grouped tables, the
// group's side margins). Enumerations keep the toolkit's values so that
// numbers written elsewhere (selection style 2 = grey, accessory 3 = check
// mark) carry over.
//
// Custom cell classes carry Q_OBJECT so the interface-resource loader finds
// them by class name.
class TableViewCell : public QWidget {
    Q_OBJECT
public:
    enum class CellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
    enum class AccessoryType {
        None = 0,
        DisclosureIndicator = 1,
        DetailDisclosureButton = 2,
        Checkmark = 3
    };
    enum class SelectionStyle { None = 0, Blue = 1, Gray = 2 };
    enum class GroupPosition { None, Single, Top, Middle, Bottom };

    TableViewCell(CellStyle style, const QString &reuseIdentifier, QWidget *parent = nullptr);
    explicit TableViewCell(QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(const QString &identifier) { m_reuseIdentifier = identifier; }
    CellStyle cellStyle() const { return m_style; }

    QWidget *contentView() const { return m_contentView; }
    Label *textLabel() const { return m_textLabel; }
    // Made on first use (so an untouched cell's content view holds the text
    // label alone).
    Label *detailTextLabel();
    ImageView *imageView();
    bool hasImageView() const { return m_imageView != nullptr; }

    AccessoryType accessoryType() const { return m_accessory; }
    void setAccessoryType(AccessoryType type);
    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);

    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);

    // The table this cell is shown in (null while unused).
    TableView *tableView() const;

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();

    // Set by the table: where the row sits in its group (grouped tables).
    void setGroupPosition(GroupPosition position);
    GroupPosition groupPosition() const { return m_groupPosition; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Lays out the content view and the default views.
    virtual void layoutSubviews();

private:
    void init(CellStyle style, const QString &reuseIdentifier);
    void applyHighlight();
    QRectF groupRect() const;

    CellStyle m_style = CellStyle::Default;
    QString m_reuseIdentifier;
    QWidget *m_contentView = nullptr;
    Label *m_textLabel = nullptr;
    Label *m_detailLabel = nullptr;
    ImageView *m_imageView = nullptr;
    AccessoryType m_accessory = AccessoryType::None;
    SelectionStyle m_selectionStyle = SelectionStyle::Blue;
    GroupPosition m_groupPosition = GroupPosition::None;
    QColor m_backgroundColor = Qt::white;
    bool m_selected = false;
};

} // namespace platform
