/*
 * Builds a table row from a content view that holds the labels and the image, and paints the
 * background, edges and accessory mark itself. Changes that move things (accessory, group
 * position, a new image or detail label) run layoutSubviews(), which derives fixed frames from the
 * cell's size; changes of looks alone just repaint. The detail label and image view appear on
 * first access, so the layout treats both as possibly absent. Selection reaches the labels through
 * applyHighlight() and the background through paintEvent(); both test the same condition, so text
 * and ground change together.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {
// Side inset of the group outline; layoutSubviews() starts the content view one pixel further in,
// so it does not cover the line.
constexpr int kGroupMargin = 9;
// Taken off the content view's right end when there is an accessory. A plain cell 320 wide leaves
// 290 to its content, and paintEvent() centres the mark at x = 303.
constexpr int kAccessoryWidth = 30;
} // namespace

TableViewCell::TableViewCell(CellStyle style, const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent) {
    init(style, reuseIdentifier);
}

TableViewCell::TableViewCell(QWidget *parent) : QWidget(parent) {
    init(CellStyle::Default, QString());
}

void TableViewCell::init(CellStyle style, const QString &reuseIdentifier) {
    setObjectName(QStringLiteral("qvTableViewCell"));
    m_style = style;
    m_reuseIdentifier = reuseIdentifier;
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("qvCellContentView"));
    m_textLabel = new Label(m_contentView);
    m_textLabel->setFont(boldSystemFontOfSize(style == CellStyle::Subtitle ? 18 : 20));
    m_textLabel->setTextColor(Qt::black);
    // Qt holds back the resize event of a hidden widget until it is about to be shown, so the
    // first layout comes then, unless a setter asks for one sooner.
    resize(320, 44);
}

Label *TableViewCell::detailTextLabel() {
    if (!m_detailLabel) {
        m_detailLabel = new Label(m_contentView);
        m_detailLabel->setFont(systemFontOfSize(m_style == CellStyle::Subtitle ? 14 : 17));
        m_detailLabel->setTextColor(m_style == CellStyle::Subtitle ? QColor(128, 128, 128)
                                                                   : QColor(56, 84, 135));
        if (m_style == CellStyle::Value1)
            m_detailLabel->setTextAlignment(Qt::AlignRight);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        m_detailLabel->show();
        layoutSubviews();
    }
    return m_detailLabel;
}

ImageView *TableViewCell::imageView() {
    if (!m_imageView) {
        m_imageView = new ImageView(m_contentView);
        // Mouse events over the picture go to the widget behind it, so a tap there still counts
        // for the row.
        m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_imageView->show();
        // An image that arrives later (a downloaded logo) makes room for itself.
        connect(m_imageView, &ImageView::imageChanged, this, [this] { layoutSubviews(); });
        layoutSubviews();
    }
    return m_imageView;
}

// Needs both calls: the layout gives or takes back the accessory's width, and update() covers a
// swap of one mark for another, which moves nothing.
void TableViewCell::setAccessoryType(AccessoryType type) {
    m_accessory = type;
    layoutSubviews();
    update();
}

void TableViewCell::setSelectionStyle(SelectionStyle style) {
    m_selectionStyle = style;
    // A selected cell that switches to or from SelectionStyle::None starts or stops being lit, so
    // the labels must follow.
    applyHighlight();
    update();
}

void TableViewCell::setBackgroundColor(const QColor &color) {
    m_backgroundColor = color;
    update();
}

// The change shows at once, whatever the animated argument. m_selected is set first because
// applyHighlight() reads it.
void TableViewCell::setSelected(bool selected, bool) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    applyHighlight();
    update();
}

void TableViewCell::applyHighlight() {
    const bool lit = m_selected && m_selectionStyle != SelectionStyle::None;
    // The search is recursive, so it also reaches labels that a custom cell nests deeper inside
    // its content view.
    for (Label *l : m_contentView->findChildren<Label *>())
        l->setHighlighted(lit);
}

// Climbs the whole parent chain, because a scroll area's content sits in its viewport and not
// directly in the table.
TableView *TableViewCell::tableView() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *t = qobject_cast<TableView *>(w))
            return t;
    return nullptr;
}

// Resets the selection alone. Text, image and accessory keep the values of the previous row, so
// whoever reuses the cell must set them again.
void TableViewCell::prepareForReuse() {
    setSelected(false);
}

void TableViewCell::setGroupPosition(GroupPosition position) {
    if (m_groupPosition == position)
        return;
    m_groupPosition = position;
    layoutSubviews();
    update();
}

// The half pixel centres a one-pixel pen on whole pixels, which keeps the outline sharp. A grouped
// 320 x 44 cell gives left 9.5, top 0.5, right 310.5 and bottom 43.5.
QRectF TableViewCell::groupRect() const {
    if (m_groupPosition == GroupPosition::None)
        return QRectF(rect());
    return QRectF(rect()).adjusted(kGroupMargin + 0.5, 0.5, -kGroupMargin - 0.5, -0.5);
}

void TableViewCell::resizeEvent(QResizeEvent *) {
    layoutSubviews();
}

// A grouped cell 320 wide with an accessory has margin 10, so its content view is 320 - 20 - 30 =
// 270 wide, and a lone text label gets 250 after 10 at each side.
void TableViewCell::layoutSubviews() {
    const int margin = m_groupPosition == GroupPosition::None ? 0 : kGroupMargin + 1;
    const int accessory = m_accessory == AccessoryType::None ? 0 : kAccessoryWidth;
    m_contentView->setGeometry(margin, 0, width() - 2 * margin - accessory, height());
    const int h = m_contentView->height();
    int x = 10;
    if (m_imageView && !m_imageView->image().isNull()) {
        const QImage img = m_imageView->image();
        // Pixels become points here. In a 44 high row the room is 40: an 80 x 80 image of ratio 2
        // fits as it is, while 120 x 60 of ratio 1 shrinks to 40 x 20, sits at y = 12 and moves
        // the text to x = 60. Small images are not enlarged.
        QSizeF s = QSizeF(img.size()) / img.devicePixelRatio();
        const qreal room = qMax(1, h - 4);
        if (s.width() > room || s.height() > room)
            s.scale(room, room, Qt::KeepAspectRatio);
        m_imageView->setGeometry(x, (h - int(s.height())) / 2, int(s.width()), int(s.height()));
        x += int(s.width()) + 10;
    } else if (m_imageView) {
        // Without an image the view takes no room and the text starts at 10, but the view lives on
        // to report an image that comes later.
        m_imageView->setGeometry(0, 0, 0, 0);
    }
    const int w = m_contentView->width() - x - 10;
    // At height 44 the title covers y 3 to 25 and the detail 22 to 41. Without a detail label the
    // title falls through to the last branch and gets the full height.
    if (m_style == CellStyle::Subtitle && m_detailLabel) {
        m_textLabel->setGeometry(x, 3, w, h / 2);
        m_detailLabel->setGeometry(x, h / 2, w, h / 2 - 3);
    } else if (m_detailLabel && m_style == CellStyle::Value1) {
        m_textLabel->setGeometry(x, 0, w * 3 / 5, h);
        // Subtracting instead of taking two fifths loses no pixel to rounding: a width of 252
        // splits into 151 and 101.
        m_detailLabel->setGeometry(x + w * 3 / 5, 0, w - w * 3 / 5, h);
    } else if (m_detailLabel && m_style == CellStyle::Value2) {
        m_textLabel->setGeometry(x, 0, 80, h);
        m_detailLabel->setGeometry(x + 88, 0, w - 88, h);
    } else {
        m_textLabel->setGeometry(x, 0, w, h);
    }
}

// Paints ground, edges and accessory in that order; Qt draws the child views on top afterwards.
// One path serves for both fill and outline, and the corners outside it stay unpainted, so what
// lies behind the cell shows there.
void TableViewCell::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = groupRect();
    QPainterPath shape;
    const qreal radius = 8;
    switch (m_groupPosition) {
    case GroupPosition::None:
        shape.addRect(r);
        break;
    case GroupPosition::Single:
        shape.addRoundedRect(r, radius, radius);
        break;
    case GroupPosition::Middle:
        shape.addRect(r);
        break;
    case GroupPosition::Top: {
        shape.moveTo(r.left(), r.bottom());
        shape.lineTo(r.left(), r.top() + radius);
        // Angles count counterclockwise from three o'clock, so a sweep of -90 from 180 runs
        // clockwise from the left side to the top.
        shape.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
        shape.lineTo(r.right() - radius, r.top());
        shape.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
        shape.lineTo(r.right(), r.bottom());
        shape.closeSubpath();
        break;
    }
    case GroupPosition::Bottom: {
        // Starts half a pixel above the outline, at the cell's very top, so the sides meet the row
        // above without a gap.
        shape.moveTo(r.right(), r.top() - 0.5);
        shape.lineTo(r.right(), r.bottom() - radius);
        shape.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius),
                    0, -90);
        shape.lineTo(r.left() + radius, r.bottom());
        shape.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
        // Left open at the top: filled as if closed, outlined without a top edge.
        shape.lineTo(r.left(), r.top() - 0.5);
        break;
    }
    }
    const bool lit = m_selected && m_selectionStyle != SelectionStyle::None;
    if (lit) {
        QLinearGradient g(0, 0, 0, height());
        if (m_selectionStyle == SelectionStyle::Gray) {
            g.setColorAt(0, QColor(168, 172, 180));
            g.setColorAt(1, QColor(128, 132, 140));
        } else {
            g.setColorAt(0, QColor(24, 140, 240));
            g.setColorAt(1, QColor(8, 94, 222));
        }
        p.fillPath(shape, g);
    } else {
        p.fillPath(shape, m_backgroundColor);
    }
    // Separators and the group outline: each row draws its sides and its
    // bottom edge, the first row also the top, so edges never double.
    if (m_groupPosition == GroupPosition::None) {
        p.setPen(QPen(QColor(224, 224, 224), 1));
        // Half a pixel up from the edge fills exactly the last pixel row, y = 43 in a 44 high
        // cell.
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    } else {
        const QColor line(200, 204, 212);
        p.setPen(QPen(line, 1));
        p.setBrush(Qt::NoBrush);
        switch (m_groupPosition) {
        case GroupPosition::Single:
        case GroupPosition::Bottom:
            p.drawPath(shape);
            break;
        case GroupPosition::Top:
            p.drawPath(shape);
            break;
        case GroupPosition::Middle:
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.drawLine(r.topRight(), r.bottomRight());
            p.drawLine(r.bottomLeft(), r.bottomRight());
            break;
        case GroupPosition::None:
            break;
        }
    }

    // Accessory.
    const qreal cx = r.right() - kAccessoryWidth / 2.0 - 2;
    const qreal cy = height() / 2.0;
    // Accessories are painted, not child widgets. The disclosure and check marks turn white on a
    // lit row; the detail button looks the same in both states.
    switch (m_accessory) {
    case AccessoryType::None:
        break;
    case AccessoryType::DisclosureIndicator: {
        p.setPen(QPen(lit ? Qt::white : QColor(128, 128, 128), 2.6, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({QPointF(cx - 3, cy - 6), QPointF(cx + 3, cy), QPointF(cx - 3, cy + 6)}));
        break;
    }
    case AccessoryType::DetailDisclosureButton: {
        QLinearGradient g(0, cy - 11, 0, cy + 11);
        g.setColorAt(0, QColor(80, 150, 240));
        g.setColorAt(1, QColor(24, 90, 200));
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(g);
        p.drawEllipse(QPointF(cx, cy), 11, 11);
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({QPointF(cx - 2, cy - 5), QPointF(cx + 3, cy), QPointF(cx - 2, cy + 5)}));
        break;
    }
    case AccessoryType::Checkmark: {
        p.setPen(QPen(lit ? Qt::white : QColor(50, 79, 133), 3, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPolyline(
            QPolygonF({QPointF(cx - 7, cy), QPointF(cx - 2, cy + 6), QPointF(cx + 7, cy - 7)}));
        break;
    }
    }
}

} // namespace platform
