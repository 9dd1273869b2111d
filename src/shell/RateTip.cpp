/*
 * Counts each time the application resigns active and, when the count is due, puts up an alert
 * whose second button opens the rating address. The count, the switches and the alert's texts live
 * in the user defaults, with localized strings standing in for absent or empty texts. The alert
 * reports back to this object, which must therefore outlive it, and following the tip stores the
 * flag that later calls read.
 */
#include "RateTip.h"

#include "Bundle.h"
#include "Settings.h"
#include "TextRules.h"
#include "UIApplication.h"
#include "UserDefaults.h"

#include <QUrl>

namespace {

const QString kOpenCount = QStringLiteral("openCount");
const QString kNotShowTip = QStringLiteral("NotShowTip");
constexpr int kLastCount = 90000;

QString textOr(const QString &stored, const char *localizedKey)
{
    return stored.isEmpty() ? Bundle::localizedString(QString::fromLatin1(localizedKey)) : stored;
}

} // namespace

int RateTip::nextOpenCount(const QString &stored)
{
    const int count = Text::intValue(stored);
    // A stored 89999 gives 90000, and a stored 90000 gives 1.
    return count >= kLastCount ? 1 : count + 1;
}

bool RateTip::isDue(int count, const QString &valid, const QString &frequency)
{
    if (valid != QLatin1String("1"))
        return false;
    const int divisor = Text::intValue(frequency);
    // The zero test must come first, because a remainder by zero is undefined. With a frequency of
    // "5" a count of 10 is due and 12 is not.
    return divisor != 0 && count % divisor == 0;
}

QString RateTip::rateAddress()
{
    const QString link = UserDefaults::standard().stringForKey(QStringLiteral("tipslink"));
    return link.isEmpty() ? Settings::value(QStringLiteral("StorePage")) : link;
}

void RateTip::applicationWillResignActive()
{
    UserDefaults &defaults = UserDefaults::standard();
    const int count = nextOpenCount(defaults.stringForKey(kOpenCount));
    // The count is kept whatever the tip does.
    defaults.setString(QString::number(count), kOpenCount);

    if (!isDue(count, defaults.stringForKey(QStringLiteral("tipsValid")), defaults.stringForKey(QStringLiteral("tipsfrequency"))))
        return;
    const bool followed = defaults.stringForKey(kNotShowTip) == QLatin1String("1");
    if (followed && defaults.stringForKey(QStringLiteral("alwaysTip")) != QLatin1String("1"))
        return;
    // The QPointer reads null once the alert is destroyed, so only an alert still on screen holds
    // back the next one; the count has moved on regardless.
    if (m_alert && m_alert->isVisible())
        return;
    m_alert = new UIAlertView(QString(), textOr(defaults.stringForKey(QStringLiteral("tipsword")), "TipRateWord"), this,
                              Bundle::localizedString(QStringLiteral("NotGotoRateBUTTON")),
                              {textOr(defaults.stringForKey(QStringLiteral("tipsgo")), "GotoRateBUTTON")});
    m_alert->setTag(kAlertTag);
    m_alert->show();
}

void RateTip::clickedButtonAtIndex(UIAlertView *alert, int index)
{
    // Any other button leaves "NotShowTip" as it was, so the tip can return at the next due count.
    if (alert->tag() != kAlertTag || index != 1)
        return;
    UIApplication::sharedApplication().openURL(QUrl(rateAddress()));
    UserDefaults::standard().setString(QStringLiteral("1"), kNotShowTip);
}
