#include "TipViewWithText.h"

#include "UILabel.h"

#include <QPointer>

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

TipViewWithText::TipViewWithText(bool big)
    : UIView(big ? QRectF(0, 0, 280, 120) : QRectF(0, 0, 150, 80))
    , m_loadingText(new UILabel)
{
    styleTip(this);
    const QSizeF labelSize = big ? QSizeF(280, 60) : QSizeF(150, 32);
    QRectF labelFrame(QPointF(), labelSize);
    labelFrame.moveCenter(bounds().center());
    m_loadingText->setFrame(labelFrame);
    m_loadingText->setFont(UIFont::systemFontOfSize(big ? 18 : 14));
    m_loadingText->setNumberOfLines(big ? 3 : 1);
    m_loadingText->setTextColor(Qt::white);
    m_loadingText->setTextAlignment(NSTextAlignment::Center);
    addSubview(m_loadingText);
}

TipViewWithText::~TipViewWithText()
{
    cancelPendingHide();
}

void TipViewWithText::updateTipString(const QString &text)
{
    m_loadingText->setText(text);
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
    QPointer<TipViewWithText> self(this);
    const bool delayed = delay != 0;
    m_pendingHide = MainQueue::postAfter(qMax(0.0, delay), [self, delayed] {
        if (!self)
            return;
        self->m_pendingHide = 0;
        self->hideDelayed(QVariant(delayed));
    });
}

void TipViewWithText::hideDelayed(const QVariant &object)
{
    if (object.isValid())
        UIView::animate(kFadeDuration, [this] { setAlpha(0); });
    else
        setAlpha(0);
}
