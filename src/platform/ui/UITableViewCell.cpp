#include "UITableViewCell.h"

#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"

#include <QPainter>
#include <QPainterPath>

UITableViewCell::UITableViewCell(Style style, const QString &reuseIdentifier)
    : UIView(QRectF(0, 0, 320, 44))
    , m_style(style)
    , m_reuseIdentifier(reuseIdentifier)
    , m_contentView(new UIView(QRectF(0, 0, 320, 44)))
    , m_textLabel(new UILabel)
    , m_detailTextLabel(new UILabel)
    , m_imageView(new UIImageView)
    , m_defaultSelectedBackground(new UIView)
{
    setBackgroundColor(Qt::white);
    m_defaultSelectedBackground->setBackgroundColor(QColor(217, 217, 217));
    addSubview(m_defaultSelectedBackground);
    m_defaultSelectedBackground->setHidden(true);
    addSubview(m_contentView);
    m_textLabel->setFont(style == Style::Subtitle ? UIFont::systemFontOfSize(16) : UIFont::systemFontOfSize(17));
    m_detailTextLabel->setFont(style == Style::Subtitle ? UIFont::systemFontOfSize(12) : UIFont::systemFontOfSize(16));
    m_detailTextLabel->setTextColor(style == Style::Value1 ? QColor(142, 142, 147)
                                    : style == Style::Value2 ? UIColorRGB(0, 122, 255)
                                                             : QColor(Qt::black));
    if (style == Style::Value1)
        m_detailTextLabel->setTextAlignment(NSTextAlignment::Right);
    m_imageView->setContentMode(UIViewContentMode::ScaleAspectFit);
    m_contentView->addSubview(m_imageView);
    m_contentView->addSubview(m_textLabel);
    m_contentView->addSubview(m_detailTextLabel);
    layoutSubviews();
}

void UITableViewCell::setAccessoryType(Accessory accessory)
{
    m_accessory = accessory;
    layoutSubviews();
    update();
}

void UITableViewCell::setAccessoryView(UIView *view)
{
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
        insertSubviewBelow(view, m_contentView);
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
    const bool on = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    UIView *selectedView = m_selectedBackgroundView ? m_selectedBackgroundView : m_defaultSelectedBackground;
    m_defaultSelectedBackground->setHidden(true);
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setHidden(true);
    selectedView->setHidden(!on);
    if (m_selectionStyle == SelectionStyle::Blue && !m_selectedBackgroundView)
        m_defaultSelectedBackground->setBackgroundColor(UIColorRGB(0, 122, 255));
    m_textLabel->setHighlighted(on && m_selectionStyle == SelectionStyle::Blue);
    m_detailTextLabel->setHighlighted(on && m_selectionStyle == SelectionStyle::Blue);
    if (m_selectionStyle == SelectionStyle::Blue) {
        m_textLabel->setHighlightedTextColor(Qt::white);
        m_detailTextLabel->setHighlightedTextColor(Qt::white);
    }
}

void UITableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    if (!editing)
        hideDeleteConfirmation();
    layoutSubviews();
    update();
}

bool UITableViewCell::showsDeleteConfirmation() const
{
    return m_deleteButton && !m_deleteButton->isHidden();
}

void UITableViewCell::showDeleteConfirmation(const QString &title, std::function<void()> onDelete)
{
    if (!m_deleteButton) {
        m_deleteButton = new UIButton;
        m_deleteButton->setBackgroundColor(UIColorRGB(255, 59, 48));
        m_deleteButton->setTitleColor(Qt::white);
        addSubview(m_deleteButton);
    }
    m_deleteButton->removeAllTargets();
    m_deleteButton->addTarget([onDelete = std::move(onDelete)](UIControl *) { onDelete(); }, UIControlEventTouchUpInside);
    m_deleteButton->setTitle(title);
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
    if (color.isValid())
        m_separatorColor = color;
    m_separatorInset = inset;
    layoutSubviews();
}

double UITableViewCell::accessoryWidth() const
{
    if (m_accessoryView)
        return m_accessoryView->frame().width() + 15;
    return m_accessory == Accessory::None ? 0 : 33;
}

void UITableViewCell::layoutSubviews()
{
    const double w = frame().width(), h = frame().height();
    if (m_backgroundView)
        m_backgroundView->setFrame(QRectF(0, 0, w, h));
    m_defaultSelectedBackground->setFrame(QRectF(0, 0, w, h));
    if (m_selectedBackgroundView)
        m_selectedBackgroundView->setFrame(QRectF(0, 0, w, h));
    if (!m_separatorLine) {
        m_separatorLine = new UIView;
        m_separatorLine->setUserInteractionEnabled(false);
        addSubview(m_separatorLine);
    }
    m_separatorLine->setBackgroundColor(m_separatorColor);
    m_separatorLine->setFrame(QRectF(m_separatorInset, h - 1, qMax(0.0, w - m_separatorInset), 1));
    m_separatorLine->setHidden(!m_separator);
    bringSubviewToFront(m_separatorLine);
    const double deleteWidth = showsDeleteConfirmation() ? 82 : 0;
    const double lead = m_editing ? kEditControlWidth : 0;
    const double contentWidth = qMax(0.0, w - lead - accessoryWidth() - deleteWidth);
    m_contentView->setFrame(QRectF(lead, 0, contentWidth, h));
    if (m_deleteButton)
        m_deleteButton->setFrame(QRectF(w - 82, 0, 82, h));
    if (m_accessoryView) {
        const QSizeF s = m_accessoryView->frame().size();
        m_accessoryView->setFrame(QRectF(w - deleteWidth - s.width() - 15, (h - s.height()) / 2, s.width(), s.height()));
        m_accessoryView->setHidden(deleteWidth > 0);
    }

    double x = 15;
    if (!m_imageView->image().isNull()) {
        QSizeF s = m_imageView->image().size();
        s.scale(s.boundedTo(QSizeF(h - 4, h - 4)), Qt::KeepAspectRatio);
        m_imageView->setFrame(QRectF(x, (h - s.height()) / 2, s.width(), s.height()));
        x += s.width() + 15;
    } else {
        m_imageView->setFrame(QRectF(x, 0, 0, 0));
    }
    const double right = contentWidth - 15;
    const double textWidth = qMax(0.0, right - x);
    switch (m_style) {
    case Style::Default:
        m_textLabel->setFrame(QRectF(x, 0, textWidth, h));
        m_detailTextLabel->setHidden(true);
        break;
    case Style::Subtitle: {
        const bool hasDetail = !m_detailTextLabel->text().isEmpty();
        m_textLabel->setFrame(QRectF(x, hasDetail ? h * 0.12 : 0, textWidth, hasDetail ? h * 0.45 : h));
        m_detailTextLabel->setFrame(QRectF(x, h * 0.55, textWidth, h * 0.35));
        m_detailTextLabel->setHidden(!hasDetail);
        break;
    }
    case Style::Value1:
        m_textLabel->setFrame(QRectF(x, 0, textWidth * 0.6, h));
        m_detailTextLabel->setFrame(QRectF(x + textWidth * 0.6, 0, textWidth * 0.4, h));
        m_detailTextLabel->setHidden(false);
        break;
    case Style::Value2:
        m_textLabel->setFrame(QRectF(x, 0, 70, h));
        m_textLabel->setTextAlignment(NSTextAlignment::Right);
        m_detailTextLabel->setFrame(QRectF(x + 76, 0, qMax(0.0, textWidth - 76), h));
        m_detailTextLabel->setHidden(false);
        break;
    }
}

void UITableViewCell::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    if (m_editing) {
        // The red minus of edit mode.
        const QPointF c(kEditControlWidth / 2 + 4, h / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(UIColorRGB(255, 59, 48));
        painter.drawEllipse(c, 10, 10);
        painter.fillRect(QRectF(c.x() - 5.5, c.y() - 1, 11, 2), Qt::white);
    }
    const double deleteWidth = showsDeleteConfirmation() ? 82 : 0;
    const double ax = w - deleteWidth - 20, ay = h / 2;
    if (m_accessory == Accessory::DisclosureIndicator || m_accessory == Accessory::DetailDisclosureButton) {
        painter.setPen(QPen(m_accessoryColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(ax - 3, ay - 6), QPointF(ax + 3, ay), QPointF(ax - 3, ay + 6)}));
    } else if (m_accessory == Accessory::Checkmark) {
        painter.setPen(QPen(m_accessoryColor == QColor(199, 199, 204) ? UIColorRGB(0, 122, 255) : m_accessoryColor, 2,
                            Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(ax - 7, ay), QPointF(ax - 2, ay + 5), QPointF(ax + 6, ay - 6)}));
    }
}
