/*
 * Checks a playing player by comparing grabs of the composed screen over time with what the widget
 * tree says, and clicks through the X server. The bars are found by way of the elapsed time label:
 * its superview is the bottom bar, whose alpha tells whether the controls show. The click that
 * shows the controls expects them hidden, so it belongs after the step that waits for them to
 * hide. The pause step needs a playing picture and leaves it playing.
 */
#include "PlayerChecks.h"

#include "ScreenChecks.h"
#include "TestSupport.h"
#include "Tour.h"
#include "UILabel.h"
#include "UIWindow.h"
#include "UnshownChecks.h"
#include "XInput.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The share of pixels of two images of one size that differ at all.
double shareChanged(const QImage &a, const QImage &b)
{
    // Images of different sizes, or an empty one, count as wholly changed; this also keeps the
    // division below from an area of zero.
    if (a.size() != b.size() || a.isNull())
        return 1;
    qint64 changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            changed += a.pixel(x, y) != b.pixel(x, y);
    return double(changed) / double(a.width() * a.height());
}

} // namespace

QWidget *PlayerChecks::picture() const
{
    return m_tour.find([](QWidget *w) { return w->inherits("VqMovieGLView"); });
}

// The elapsed time: the label of the player's bars that shows a time without a sign.
UILabel *PlayerChecks::elapsedTime() const
{
    // Anchored at both ends: 0:01:05 matches, -0:01:05 does not.
    static const QRegularExpression time(QStringLiteral("^\\d+:\\d\\d:\\d\\d$"));
    QWidget *shown = picture();
    if (!shown || !shown->parentWidget())
        return nullptr;
    // The search takes in labels that are not shown, so the bar is found, and its alpha read,
    // while the controls are hidden.
    for (UILabel *label : shown->parentWidget()->findChildren<UILabel *>())
        if (time.match(label->text()).hasMatch())
            return label;
    return nullptr;
}

UIView *PlayerChecks::bottomBar() const
{
    UILabel *label = elapsedTime();
    return label ? label->superview() : nullptr;
}

// Whether the middle of the picture (clear of the bars) changes on the screen between two looks.
bool PlayerChecks::pictureChanges(int withinMs) const
{
    QWidget *shown = picture();
    if (!shown)
        return false;
    const QRect whole = ScreenChecks::visibleRect(shown, m_tour.window());
    // A quarter of the height goes at the top and at the foot: of rows 0 to 399, rows 100 to 299
    // stay.
    const QRect middle = whole.adjusted(0, whole.height() / 4, 0, -whole.height() / 4);
    const QImage first = ScreenChecks::composedImage(m_tour.window()).copy(middle);
    // A condition that never holds makes this a plain wait, in which the program goes on painting.
    TestSupport::waitUntil([] { return false; }, withinMs);
    // More than one pixel in 200 must differ; less counts as standing still.
    return shareChanged(first, ScreenChecks::composedImage(m_tour.window()).copy(middle)) > 0.005;
}

void PlayerChecks::controlsHideByThemselves()
{
    // The watchdog looks every 5 s and hides them 6 s after the last action.
    if (!m_tour.waitFor(QStringLiteral("the controls hidden by themselves"), [&] {
            UIView *bar = bottomBar();
            return bar && bar->alpha() == 0;
        }, 20000))
        return;
    const QList<ScreenChecks::Finding> seen = ScreenChecks::steadilyNone(m_tour.window(), [&](const QImage &composed) {
        return ScreenChecks::unshownSeen(m_tour.window(), composed);
    }, 3000);
    for (const ScreenChecks::Finding &finding : seen)
        ADD_FAILURE() << "hidden controls still on the screen: " << qPrintable(finding.toString());
}

void PlayerChecks::oneClickShowsControls()
{
    if (!XInput::click(picture())) {
        ADD_FAILURE() << "no click on the picture through the X server";
        return;
    }
    if (!m_tour.waitFor(QStringLiteral("the controls shown by one click"), [&] {
            UIView *bar = bottomBar();
            return bar && bar->alpha() == 1 && m_tour.isShown(bar);
        }, 3000))
        return;
    // bottomBar() is reached through this label, so the wait above has already shown that it
    // exists.
    UILabel *label = elapsedTime();
    const QRect place = ScreenChecks::visibleRect(label, m_tour.window());
    const QString text = label->text();
    const QImage seen = ScreenChecks::composedImage(m_tour.window()).copy(place);
    m_tour.waitFor(QStringLiteral("the elapsed time moving on, on the screen"), [&] {
        UILabel *now = elapsedTime();
        // The text alone could move on while the screen kept the old digits, so more than 2% of
        // the pixels where the label stood must change too.
        return now && now->text() != text && shareChanged(ScreenChecks::composedImage(m_tour.window()).copy(place), seen) > 0.02;
    }, 4000);
}

void PlayerChecks::pauseStopsThePicture()
{
    // A picture already standing still would make the check after the pause prove nothing.
    m_tour.waitFor(QStringLiteral("the picture moving"), [&] { return pictureChanges(400); }, 5000);
    if (!bottomBar() || bottomBar()->alpha() == 0)
        XInput::click(picture()); // they hid meanwhile
    UIView *pause = nullptr;
    if (!m_tour.waitFor(QStringLiteral("the pause button"), [&] { return (pause = m_tour.buttonWithImage(QStringLiteral("playh_pause_btn"))); }, 3000))
        return;
    XInput::click(pause);
    if (!m_tour.waitFor(QStringLiteral("one click on pause pausing at once"),
                        [&] { return m_tour.buttonWithImage(QStringLiteral("playh_play_btn")) != nullptr; }, 2000))
        return;
    // One span of 400 ms without change is enough, so a last picture that arrives just after the
    // click does no harm.
    m_tour.waitFor(QStringLiteral("the paused picture standing still"), [&] { return !pictureChanges(400); }, 3000);
    XInput::click(m_tour.buttonWithImage(QStringLiteral("playh_play_btn")));
    m_tour.waitFor(QStringLiteral("one click on play playing again"), [&] { return pictureChanges(400); }, 5000);
}
