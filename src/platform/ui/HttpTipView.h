#pragma once

#include "UIView.h"

class UIActivityIndicatorView;
class UILabel;

// The small loading tip (96 x 96): a spinning wheel over "Loading...". The screen that uses
// it adds, hides and removes it.
class HttpTipView : public UIView
{
    Q_OBJECT
public:
    HttpTipView();
    UIActivityIndicatorView *loadingView() const { return m_loadingView; }
    UILabel *loadingText() const { return m_loadingText; }
    void updateTipString(const QString &text);

protected:
    HttpTipView(const QSizeF &size, const QPointF &indicatorCenter, const QRectF &labelFrame);

private:
    UIActivityIndicatorView *m_loadingView;
    UILabel *m_loadingText;
};

// The player's loading tip (200 x 150); the player writes its buffering progress into it.
class HttpTipView1 : public HttpTipView
{
    Q_OBJECT
public:
    HttpTipView1();
    // Starts the wheel and shows the tip; the flag has no effect.
    void showUsingAnimation(bool animated);
    // Hides the tip and stops the wheel; the flag has no effect.
    void hideUsingAnimation(bool animated);
};
