/*
 * Assembles a table row from child views and keeps their frames, stacking and visibility in step
 * with the row's state. Setters that affect geometry store their value and call layoutSubviews,
 * which places the outer parts, works out the width left over and passes it to layoutContent and
 * from there to layoutLabels. Selection and highlight go through updateSelectionLook instead,
 * which only switches visibility and colours. The minus of edit mode and the accessory marks are
 * not views: paintEvent draws them in the strips the layout keeps free of the content view.
 */
#include "UITableViewCell.h"

#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <QPainter>
#include <QPainterPath>

// Starts at 320 by 44 so that the first layout has a real size to work with. The calls to the
// getters are made for their side effect, creating the parts; the layout at the end creates the
// separator line as well.
UITableViewCell::UITableViewCell(Style style, const QString &reuseIdentifier)
    : UIView(QRectF(0, 0, 320, 44))
    , m_style(style)
    , m_reuseIdentifier(reuseIdentifier)
{
    setBackgroundColor(Qt::white);
    defaultSelectedBackground();
    imageView();
    textLabel();
    detailTextLabel();
    layoutSubviews();
}

namespace {

// A part still inside the cell; one taken out (perhaps about to be deleted) is not touched:
// showing a view without a superview would open it as a window of its own.
template <class Part>
Part *inCell(const QPointer<Part> &part, const UIView *cell)
{
    return part && part->isDescendantOfView(cell) ? part.data() : nullptr;
}

} // namespace

UIView *UITableViewCell::contentView()
{
    // The pointer turns null when the view is deleted, and the next call then builds a new one. A
    // view that was only taken out still counts as present and is returned as it is, without being
    // put back.
    if (!m_contentView) {
        m_contentView = new UIView(QRectF(QPointF(), frame().size()));
        addSubview(m_contentView);
    }
    return m_contentView;
}

UILabel *UITableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = new UILabel;
        m_textLabel->setFont(UIFont::systemFontOfSize(m_style == Style::Subtitle ? 16 : 17));
        contentView()->addSubview(m_textLabel);
    }
    return m_textLabel;
}

UILabel *UITableViewCell::detailTextLabel()
{
    if (!m_detailTextLabel) {
        m_detailTextLabel = new UILabel;
        m_detailTextLabel->setFont(UIFont::systemFontOfSize(m_style == Style::Subtitle ? 12 : 16));
        m_detailTextLabel->setTextColor(m_style == Style::Value1   ? QColor(142, 142, 147)
                                        : m_style == Style::Value2 ? UIColorRGB(0, 122, 255)
                                                                   : QColor(Qt::black));
        // In this style the detail label has the right-hand share of the row, so its text ends at
        // the row's trailing side.
        if (m_style == Style::Value1)
            m_detailTextLabel->setTextAlignment(NSTextAlignment::Right);
        contentView()->addSubview(m_detailTextLabel);
    }
    return m_detailTextLabel;
}

UIImageView *UITableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new UIImageView;
        m_imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
        contentView()->addSubview(m_imageView);
    }
    return m_imageView;
}

UIView *UITableViewCell::defaultSelectedBackground()
{
    // With the background view at index 0 this one goes in at 1. If the background view has been
    // taken out but still exists, indexOf gives -1 and the sum is 0, the bottom, which is also the
    // place used when there is none.
    if (!m_defaultSelectedBackground) {
        m_defaultSelectedBackground = new UIView(QRectF(QPointF(), frame().size()));
        m_defaultSelectedBackground->setBackgroundColor(QColor(217, 217, 217));
        // Above the background view, below everything else.
        insertSubview(m_defaultSelectedBackground, m_backgroundView ? int(subviews().indexOf(m_backgroundView)) + 1 : 0);
        m_defaultSelectedBackground->setHidden(true);
    }
    return m_defaultSelectedBackground;
}

UIView *UITableViewCell::separatorLine()
{
    if (!m_separatorLine) {
        m_separatorLine = new UIView;
        // The line lies over the rest of the row, so it must let touches through to what is
        // beneath.
        m_separatorLine->setUserInteractionEnabled(false);
        addSubview(m_separatorLine);
    }
    return m_separatorLine;
}

void UITableViewCell::setAccessoryType(Accessory accessory)
{
    // The layout reserves or frees the strip at the right, and the repaint is needed because the
    // mark itself is painted, not a child view.
    m_accessory = accessory;
    layoutSubviews();
    update();
}

void UITableViewCell::setAccessoryView(UIView *view)
{
    // The cell disposes of the view it replaces. deleteLater waits for the event loop, so the
    // pointer is still good for the removal that follows it. Passing the current view again keeps
    // it, and null just clears the accessory.
    if (m_accessoryView && m_accessoryView != view)
        m_accessoryView->deleteLater(), m_accessoryView->removeFromSuperview();
    m_accessoryView = view;
    if (view)
        addSubview(view);
    layoutSubviews();
}

void UITableViewCell::setBackgroundView(UIView *view)
{
    if (m_backgroundView && m_backgroundView != view)
        m_backgroundView->deleteLater(), m_backgroundView->removeFromSuperview();
    m_backgroundView = view;
    // Index 0 puts it beneath the selected backgrounds, which must be able to cover it.
    if (view)
        insertSubview(view, 0);
    layoutSubviews();
}

void UITableViewCell::setSelectedBackgroundView(UIView *view)
{
    if (m_selectedBackgroundView && m_selectedBackgroundView != view)
        m_selectedBackgroundView->deleteLater(), m_selectedBackgroundView->removeFromSuperview();
    m_selectedBackgroundView = view;
    if (view) {
        // Just under the content view means above the default selected background. It starts
        // hidden, and updateSelectionLook then shows it at once if the row is already selected.
        insertSubviewBelow(view, contentView());
        view->setHidden(true);
    }
    updateSelectionLook();
    layoutSubviews();
}

void UITableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void UITableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

void UITableViewCell::updateSelectionLook()
{
    // Either flag is enough, so a row that loses its highlight but is still selected stays lit.
    // The style None keeps the look off whatever the flags say.
    const bool on = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    UIView *fallback = defaultSelectedBackground();
    UIView *chosen = inCell(m_selectedBackgroundView, this);
    UIView *selectedView = chosen ? chosen : fallback;
    // Both candidates are hidden before one is shown; otherwise the default background could stay
    // visible after a custom one has taken over.
    fallback->setHidden(true);
    if (chosen)
        chosen->setHidden(true);
    selectedView->setHidden(!on);
    const bool blue = m_selectionStyle == SelectionStyle::Blue;
    // Only the built-in background is tinted; a view set from outside keeps its own colour.
    if (blue && !chosen)
        fallback->setBackgroundColor(UIColorRGB(0, 122, 255));
    for (UILabel *label : {inCell(m_textLabel, this), inCell(m_detailTextLabel, this)}) {
        if (!label)
            continue;
        // Labels change to their highlighted colour only on blue, where white text is wanted; on
        // the other styles they keep their normal colour.
        label->setHighlighted(on && blue);
        if (blue)
            label->setHighlightedTextColor(Qt::white);
    }
}

void UITableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    // Leaving edit mode also puts away an open delete button, so its 82 points return to the
    // content.
    if (!editing)
        hideDeleteConfirmation();
    layoutSubviews();
    update();
}

bool UITableViewCell::showsDeleteConfirmation() const
{
    return m_deleteButton && !m_deleteButton->isHidden();
}

// The button is made at the first request and reused after that. onDelete must hold a function,
// since calling an empty std::function throws.
void UITableViewCell::showDeleteConfirmation(const QString &title, std::function<void()> onDelete)
{
    if (!m_deleteButton) {
        m_deleteButton = new UIButton;
        m_deleteButton->setBackgroundColor(UIColorRGB(255, 59, 48));
        m_deleteButton->setTitleColor(Qt::white);
        addSubview(m_deleteButton);
    }
    // Without this, a button shown a second time would also run the action given the first time.
    m_deleteButton->removeAllTargets();
    m_deleteButton->addTarget([onDelete = std::move(onDelete)](UIControl *) { onDelete(); }, UIControlEventTouchUpInside);
    m_deleteButton->setTitle(title);
    // Must come before the layout, which asks showsDeleteConfirmation whether to make room.
    m_deleteButton->setHidden(false);
    bringSubviewToFront(m_deleteButton);
    layoutSubviews();
}

void UITableViewCell::hideDeleteConfirmation()
{
    if (m_deleteButton)
        m_deleteButton->setHidden(true);
    layoutSubviews();
}

void UITableViewCell::setSeparator(bool shown, const QColor &color, double inset)
{
    m_separator = shown;
    // An invalid colour means keep the present one.
    if (color.isValid())
        m_separatorColor = color;
    m_separatorInset = inset;
    layoutSubviews();
}

// The width taken from the content at the right. An accessory view wins over the accessory type
// and gets a margin of 15, so one 20 wide takes 35; a painted mark takes 33.
double UITableViewCell::accessoryWidth() const
{
    if (const UIView *accessory = inCell(m_accessoryView, this))
        return accessory->frame().width() + 15;
    return m_accessory == Accessory::None ? 0 : 33;
}

void UITableViewCell::layoutSubviews()
{
    // Works from the cell's current size and may run at any time, since it sets every frame
    // afresh. Resizing the cell leads here too, through UIView's sizeChanged.
    const double w = frame().width(), h = frame().height();
    for (UIView *background : {inCell(m_backgroundView, this), defaultSelectedBackground(), inCell(m_selectedBackgroundView, this)})
        if (background)
            background->setFrame(QRectF(0, 0, w, h));
    UIView *separator = separatorLine();
    separator->setBackgroundColor(m_separatorColor);
    // In a 320 by 44 row with an inset of 15, the line is at y 43 and is 305 wide. The limit at
    // zero covers an inset larger than the row.
    separator->setFrame(QRectF(m_separatorInset, h - 1, qMax(0.0, w - m_separatorInset), 1));
    separator->setHidden(!m_separator);
    // Repeated at each layout because parts added since the last one would otherwise cover the
    // line.
    bringSubviewToFront(separator);
    const double deleteWidth = showsDeleteConfirmation() ? 82 : 0;
    if (m_deleteButton)
        m_deleteButton->setFrame(QRectF(w - 82, 0, 82, h));
    // The accessory keeps its own size and is centred vertically: 20 by 20 in a 320 by 44 row
    // lands at x 285, y 12. It is hidden while the delete button is out.
    if (UIView *accessory = inCell(m_accessoryView, this)) {
        const QSizeF s = accessory->frame().size();
        accessory->setFrame(QRectF(w - deleteWidth - s.width() - 15, (h - s.height()) / 2, s.width(), s.height()));
        accessory->setHidden(deleteWidth > 0);
    }
    // For example, 320 wide in edit mode with a painted mark leaves 320 - 38 - 33 = 249.
    layoutContent(qMax(0.0, w - (m_editing ? kEditControlWidth : 0) - accessoryWidth() - deleteWidth), h);
}

void UITableViewCell::layoutContent(double width, double h)
{
    if (UIView *content = inCell(m_contentView, this))
        content->setFrame(QRectF(m_editing ? kEditControlWidth : 0, 0, width, h));
    double x = 15;
    UIImageView *image = inCell(m_imageView, this);
    if (image && !image->image().isNull()) {
        QSizeF s = image->image().size();
        // Shrinks a large image but never enlarges a small one. In a row 44 high the limit is 40
        // by 40: 100 by 50 becomes 40 by 20, while 20 by 20 stays as it is.
        s.scale(s.boundedTo(QSizeF(h - 4, h - 4)), Qt::KeepAspectRatio);
        image->setFrame(QRectF(x, (h - s.height()) / 2, s.width(), s.height()));
        x += s.width() + 15;
    } else if (image) {
        // An image view without an image takes no room and x stays at 15, so the text begins at
        // the left margin.
        image->setFrame(QRectF(x, 0, 0, 0));
    }
    layoutLabels(x, qMax(0.0, width - 15 - x), h);
}

void UITableViewCell::layoutLabels(double x, double textWidth, double h)
{
    UILabel *text = inCell(m_textLabel, this);
    UILabel *detail = inCell(m_detailTextLabel, this);
    const auto place = [](UILabel *label, const QRectF &frame) {
        if (label)
            label->setFrame(frame);
    };
    const auto showDetail = [detail](bool shown) {
        if (detail)
            detail->setHidden(!shown);
    };
    switch (m_style) {
    case Style::Default:
        place(text, QRectF(x, 0, textWidth, h));
        showDetail(false);
        break;
    // An empty detail text gives the title the whole height. Otherwise, at a height of 44, the
    // title takes 19.8 from y 5.28 and the detail 15.4 from y 24.2.
    case Style::Subtitle: {
        const bool hasDetail = detail && !detail->text().isEmpty();
        place(text, QRectF(x, hasDetail ? h * 0.12 : 0, textWidth, hasDetail ? h * 0.45 : h));
        place(detail, QRectF(x, h * 0.55, textWidth, h * 0.35));
        showDetail(hasDetail);
        break;
    }
    // The title gets three fifths and the detail two: a text width of 290 splits into 174 and 116.
    case Style::Value1:
        place(text, QRectF(x, 0, textWidth * 0.6, h));
        place(detail, QRectF(x + textWidth * 0.6, 0, textWidth * 0.4, h));
        showDetail(true);
        break;
    // The title column is fixed at 70 and right-aligned, so title and detail meet at the gap of 6
    // between them.
    case Style::Value2:
        place(text, QRectF(x, 0, 70, h));
        if (text)
            text->setTextAlignment(NSTextAlignment::Right);
        place(detail, QRectF(x + 76, 0, qMax(0.0, textWidth - 76), h));
        showDetail(true);
        break;
    }
}

void UITableViewCell::paintEvent(QPaintEvent *event)
{
    // The base class fills the background, so it has to paint first or it would cover the marks.
    UIView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    // The centre is at x 38 / 2 + 4 = 23, so the disc spans 13 to 33 and stays clear of the
    // content view, which starts at 38.
    if (m_editing) {
        // The red minus of edit mode.
        const QPointF c(kEditControlWidth / 2 + 4, h / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(UIColorRGB(255, 59, 48));
        painter.drawEllipse(c, 10, 10);
        painter.fillRect(QRectF(c.x() - 5.5, c.y() - 1, 11, 2), Qt::white);
    }
    const double deleteWidth = showsDeleteConfirmation() ? 82 : 0;
    // The mark moves left with the delete button. In a 320 wide row without one, it is centred on
    // x 300, inside the 33 reserved by accessoryWidth.
    const double ax = w - deleteWidth - 20, ay = h / 2;
    if (m_accessory == Accessory::DisclosureIndicator || m_accessory == Accessory::DetailDisclosureButton) {
        painter.setPen(QPen(m_accessoryColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(ax - 3, ay - 6), QPointF(ax + 3, ay), QPointF(ax - 3, ay + 6)}));
    } else if (m_accessory == Accessory::Checkmark) {
        // A checkmark is blue until another accessory colour is chosen. That is told by comparing
        // with the default grey, so setting exactly that grey gives blue as well.
        painter.setPen(QPen(m_accessoryColor == QColor(199, 199, 204) ? UIColorRGB(0, 122, 255) : m_accessoryColor, 2,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(ax - 7, ay), QPointF(ax - 2, ay + 5), QPointF(ax + 6, ay - 6)}));
    }
}
