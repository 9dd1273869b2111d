#pragma once

#include "MainQueue.h"
#include "UIView.h"

#include <QVariant>

class UILabel;

// The text toast: white text on a rounded, translucent black plate. It fades in and out;
// hidden, it stays in its superview at alpha 0 until shown again. Its sizes are those of a
// short text: a longer one wraps within the tip's width and the tip grows in height, keeping
// its centre, so the whole text shows.
//
// A tip holds at most one pending hide: showing it or asking it to hide again cancels the
// hide it had pending, so a "hide now" followed by "show for 5 s" keeps the new text up.
class TipViewWithText : public UIView
{
    Q_OBJECT
public:
    static constexpr double kFadeDuration = 0.3;

    // `init`: 150 x 80 at 14 points; `initBig`: 280 x 120 at 18 points.
    TipViewWithText();
    static TipViewWithText *initBig();
    ~TipViewWithText() override;

    UILabel *loadingText() const { return m_loadingText; }
    void updateTipString(const QString &text);
    void showUsingAnimation(bool animated);
    // After the delay, hideDelayed with a number object (true when the delay is not zero).
    // The flag has no effect.
    void hide(bool animated, double delay);
    // With any object: fades to alpha 0 over 0.3 s; with none: alpha 0 at once.
    void hideDelayed(const QVariant &object);
    // Shows the text, fading in, and fades out after `seconds`.
    void showText(const QString &text, double seconds);
    bool hasPendingHide() const { return m_pendingHide != 0; }

private:
    explicit TipViewWithText(bool big);
    void cancelPendingHide();
    void fitText();

    static constexpr double kTextInset = 8;
    UILabel *m_loadingText;
    QSizeF m_shortTextSize;
    double m_shortLabelHeight;
    MainQueue::TaskId m_pendingHide = 0;
};
