/*
 * Stores a button's looks per control state and paints the set that matches the current one.
 * Setters fill the maps and request a repaint; paintEvent takes the state from UIControl and looks
 * up each part through forState. Background, image, title and touch feedback are then drawn in
 * that order, each over the last.
 */
#include "UIButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

UIButton::UIButton(const QRectF &frame, Type type)
    : UIControl(frame)
    , m_type(type)
    , m_titleFont(UIFont::systemFontOfSize(type == Type::System ? 17 : 15))
{
    // A normal colour is stored from the start, so the fallback in forState finds one for each
    // state.
    if (type == Type::System)
        m_titleColors.insert(UIControlStateNormal, UIColorRGB(0, 122, 255));
    else
        m_titleColors.insert(UIControlStateNormal, Qt::white);
    setCursor(Qt::PointingHandCursor);
}

template<typename T>
T UIButton::forState(const QMap<unsigned, T> &values, unsigned state)
{
    // An exact match for the whole combination comes first, then its single states in the order
    // selected, highlighted, disabled. A selected and highlighted button with only a selected
    // image thus keeps that image while pressed. With no normal value either, the result is a
    // default-constructed one.
    if (values.contains(state))
        return values.value(state);
    for (unsigned single : {unsigned(UIControlStateSelected), unsigned(UIControlStateHighlighted),
                            unsigned(UIControlStateDisabled)})
        if ((state & single) && values.contains(single))
            return values.value(single);
    return values.value(UIControlStateNormal);
}

void UIButton::setImage(const UIImage &image, unsigned state)
{
    m_images.insert(state, image);
    update();
}

UIImage UIButton::imageForState(unsigned state) const
{
    return forState(m_images, state);
}

void UIButton::setBackgroundImage(const UIImage &image, unsigned state)
{
    m_backgroundImages.insert(state, image);
    update();
}

UIImage UIButton::backgroundImageForState(unsigned state) const
{
    return forState(m_backgroundImages, state);
}

void UIButton::setTitle(const QString &title, unsigned state)
{
    m_titles.insert(state, title);
    update();
}

QString UIButton::titleForState(unsigned state) const
{
    return forState(m_titles, state);
}

void UIButton::setTitleColor(const QColor &color, unsigned state)
{
    m_titleColors.insert(state, color);
    update();
}

QColor UIButton::titleColorForState(unsigned state) const
{
    return forState(m_titleColors, state);
}

QSizeF UIButton::sizeThatFits(const QSizeF &) const
{
    const QSizeF imageSize = imageForState(UIControlStateNormal).size();
    const QSizeF text = UIFont::sizeOfText(titleForState(UIControlStateNormal), m_titleFont);
    // The proposed size is ignored. A 20x20 image with 50x18 text gives 82x28; the 12 spare points
    // of width also cover the gap that paintEvent leaves between the two.
    return {imageSize.width() + text.width() + 12, qMax(imageSize.height(), text.height()) + 8};
}

void UIButton::paintEvent(QPaintEvent *event)
{
    UIView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const unsigned s = state();
    drawImageInRect(painter, backgroundImageForState(s), box, UIViewContentMode::ScaleToFill);

    const UIImage image = imageForState(s);
    const QString title = titleForState(s);
    const QSizeF textSize = UIFont::sizeOfText(title, m_titleFont);
    QSizeF imageSize = image.size();
    // Shrinks a large image but never enlarges a small one: in a 40x40 box, 60x30 becomes 40x20
    // and 20x20 stays.
    imageSize.scale(imageSize.boundedTo(box.size()), Qt::KeepAspectRatio);
    const double gap = (!image.isNull() && !title.isEmpty()) ? 4 : 0;
    const double total = (image.isNull() ? 0 : imageSize.width()) + gap + (title.isEmpty() ? 0 : textSize.width());
    // Image, gap and title are centred as one group. In a box 100 wide, a 20 wide image and 46
    // wide text total 70, so the image starts at 15 and the title at 39.
    double x = box.center().x() - total / 2;
    if (!image.isNull()) {
        const QRectF target(x, box.center().y() - imageSize.height() / 2, imageSize.width(), imageSize.height());
        drawImageInRect(painter, image, target, UIViewContentMode::ScaleAspectFit);
        x += imageSize.width() + gap;
    }
    if (!title.isEmpty()) {
        painter.setFont(m_titleFont);
        QColor color = titleColorForState(s);
        // The fade also applies to a colour set for the disabled state: full opacity becomes 0.4.
        if (!isEnabled())
            color.setAlphaF(color.alphaF() * 0.4);
        painter.setPen(color);
        // The extra point keeps rounding from eliding a title that just fits.
        const QRectF textBox(x, box.top(), qMin(textSize.width() + 1, box.right() - x), box.height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(m_titleFont).elidedText(title, Qt::ElideRight, textBox.width()));
    }
    if (isHighlighted()) {
        if (m_showsTouch) {
            // The glow at the centre that tells the touch was seen.
            QRadialGradient glow(box.center(), qMax(20.0, qMin(box.width(), box.height()) * 0.6));
            glow.setColorAt(0, QColor(255, 255, 255, 200));
            glow.setColorAt(1, QColor(255, 255, 255, 0));
            painter.fillRect(box, glow);
        } else {
            painter.fillRect(box, QColor(0, 0, 0, 50));
        }
    }
}
