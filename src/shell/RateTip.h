#pragma once

#include "UIAlertView.h"

#include <QPointer>
#include <QString>

// The rate-the-app tip: every time the application resigns active it counts ("openCount", 1 to
// 90000, then 1 again) and, on a multiple of "tipsfrequency" while "tipsValid" is "1", asks
// the user to rate it. Once the user has followed the tip ("NotShowTip" "1") it asks no more,
// unless the channel list says to ask always ("alwaysTip" "1"). At most one tip shows at a
// time. Main thread only.
class RateTip : public UIAlertViewDelegate
{
public:
    static constexpr int kAlertTag = 1;

    // The count after `stored` ("openCount" as kept; absent or not a number reads as 0).
    static int nextOpenCount(const QString &stored);
    // True when the tip is due at `count` for these "tipsValid" and "tipsfrequency" values
    // (absent: empty). A frequency that reads as 0 never divides.
    static bool isDue(int count, const QString &valid, const QString &frequency);
    // Where rating happens: "tipslink", or the store page when that is absent or empty.
    static QString rateAddress();

    // The application resigned active: count, and show the tip when it is due.
    void applicationWillResignActive();
    UIAlertView *visibleAlert() const { return m_alert; }

    void clickedButtonAtIndex(UIAlertView *alert, int index) override;

private:
    QPointer<UIAlertView> m_alert;
};
