/*
 * Shows a short message that fades in and, after a delay, out again. Each new text is measured and
 * the plate resized around its centre. Showing and hiding share one queued task, m_pendingHide,
 * which either of them cancels first, so the latest request wins. showText() runs the whole
 * sequence in the order it needs.
 */
#include "TipViewWithText.h"

#include "UILabel.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
void styleTip(UIView *tip)
{
    tip->setCornerRadius(5);
    tip->setClipsToBounds(true);
    tip->setBackgroundColor(QColor(0, 0, 0, qRound(0.6 * 255)));
}
} // namespace

TipViewWithText::TipViewWithText()
    : TipViewWithText(false)
{
}

TipViewWithText *TipViewWithText::initBig()
{
    return new TipViewWithText(true);
}

// The sizes stored here are the minimum to which fitText() returns when a long text is replaced by
// a short one.
TipViewWithText::TipViewWithText(bool big)
    : UIView(big ? QRectF(0, 0, 280, 120) : QRectF(0, 0, 150, 80))
    , m_loadingText(new UILabel)
    , m_shortTextSize(frame().size())
    , m_shortLabelHeight(big ? 60 : 32)
{
    styleTip(this);
    m_loadingText->setFont(UIFont::systemFontOfSize(big ? 18 : 14));
    m_loadingText->setNumberOfLines(0);
    m_loadingText->setTextColor(Qt::white);
    m_loadingText->setTextAlignment(NSTextAlignment::Center);
    addSubview(m_loadingText);
    fitText();
}

// The tip keeps its width and its centre; a text longer than a short one wraps and the tip
// grows in height to show all of it.
void TipViewWithText::fitText()
{
    const double labelWidth = m_shortTextSize.width() - 2 * kTextInset;
    const double textHeight = std::ceil(m_loadingText->sizeThatFits({labelWidth, 0}).height());
    const double labelHeight = std::max(m_shortLabelHeight, textHeight);
    const QPointF centre = center();
    // The space around the label stays constant: a big tip with a text 90 high becomes 120 - 60 +
    // 90 = 150 high.
    QRectF tip(QPointF(), QSizeF(m_shortTextSize.width(), m_shortTextSize.height() - m_shortLabelHeight + labelHeight));
    tip.moveCenter(centre);
    setFrame(tip);
    QRectF label(QPointF(), QSizeF(labelWidth, labelHeight));
    // The label is placed in the tip's own coordinates, so this has to follow setFrame(), which
    // changes the bounds.
    label.moveCenter(bounds().center() - bounds().topLeft());
    m_loadingText->setFrame(label);
}

TipViewWithText::~TipViewWithText()
{
    cancelPendingHide();
}

void TipViewWithText::updateTipString(const QString &text)
{
    m_loadingText->setText(text);
    fitText();
}

void TipViewWithText::cancelPendingHide()
{
    if (m_pendingHide)
        MainQueue::cancel(m_pendingHide);
    m_pendingHide = 0;
}

void TipViewWithText::showUsingAnimation(bool animated)
{
    cancelPendingHide();
    setAlpha(0);
    if (animated)
        UIView::animate(kFadeDuration, [this] { setAlpha(1); });
    else
        setAlpha(1);
}

void TipViewWithText::hide(bool, double delay)
{
    cancelPendingHide();
    // The task may run after the tip was deleted, so it holds a guarded pointer.
    QPointer<TipViewWithText> self(this);
    const bool delayed = delay != 0;
    // Even a zero delay goes through the queue, so the hide does not begin within this call. A
    // negative delay counts as zero.
    m_pendingHide = MainQueue::postAfter(qMax(0.0, delay), [self, delayed] {
        if (!self)
            return;
        self->m_pendingHide = 0;
        self->hideDelayed(QVariant(delayed));
    });
}

void TipViewWithText::showText(const QString &text, double seconds)
{
    updateTipString(text);
    setHidden(false);
    showUsingAnimation(true);
    hide(true, seconds);
}

void TipViewWithText::hideDelayed(const QVariant &object)
{
    // A QVariant holding false is still valid, so hide() with zero delay fades too; only an empty
    // one takes the direct branch.
    if (object.isValid())
        UIView::animate(kFadeDuration, [this] { setAlpha(0); });
    else
        setAlpha(0);
}
