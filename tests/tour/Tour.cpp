/*
 * Drives the window with mouse, wheel and key events made inside the process, and judges the
 * result by the widget tree and the composed screen together. A step finds a widget, taps it and
 * waits for a state; stop() then gathers what the screen checks find and the error lines logged
 * since the stop before. Findings go through report(), which fails the test but lets the walk go
 * on. The window must be set before a step is taken. The log sink and the readers of the log share
 * one lock.
 */
#include "Tour.h"

#include "Bundle.h"
#include "LaunchedProgram.h"
#include "Log.h"
#include "TestSupport.h"
#include "UIButton.h"
#include "UIDriver.h"
#include "UILabel.h"
#include "UIWindow.h"
#include "UnshownChecks.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The words of a log line that tells of something gone wrong.
const QRegularExpression kErrorLine(QStringLiteral("error|fail|crash|cannot|could not|unable|refused|invalid|exception"),
                                    QRegularExpression::CaseInsensitiveOption);

QString screenshotPath(const QString &name)
{
    const QString folder = QStringLiteral(LIVETV_TEST_BUILD_DIR "/screenshots/tour");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace

Tour::Tour(const Combination &combination)
    : m_combination(combination)
{
    Log::setSink([this](const QString &line) {
        QMutexLocker lock(&m_logLock);
        m_log << line;
    });
}

Tour::~Tour()
{
    // The sink holds this object's address, so it must be gone before the log it writes to is.
    Log::setSink({});
}

bool Tour::isShown(QWidget *widget) const
{
    // Any part left visible is enough: a widget cut down to a few pixels still counts as shown.
    return !ScreenChecks::visibleRect(widget, m_window).isEmpty();
}

bool Tour::reachable(QWidget *widget) const
{
    if (!widget || !isShown(widget))
        return false;
    const QPoint origin = widget->mapTo(m_window, QPoint());
    // The drawn rectangle is in the widget's coordinates and the visible one in the window's, so
    // the first is moved before the two are intersected. The middle of what they share is the
    // point tap() presses as well.
    const QRect drawn = ScreenChecks::drawnRect(widget).translated(origin).toAlignedRect();
    return UIDriver::landsOn(m_window, (ScreenChecks::visibleRect(widget, m_window) & drawn).center(), widget);
}

QWidget *Tour::find(const std::function<bool(QWidget *)> &matches) const
{
    // What is painted later lies on top, so the walk from the end meets the topmost match first.
    // `matches` is asked before isShown(), so it is also given widgets that are not shown.
    const QList<QWidget *> order = ScreenChecks::paintingOrder(m_window);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        if (matches(*it) && isShown(*it))
            return *it;
    return nullptr;
}

UIView *Tour::withText(const QString &text) const
{
    // The whole text must be equal, case included; a part of it does not match.
    return qobject_cast<UIView *>(find([&](QWidget *w) {
        if (auto *label = qobject_cast<UILabel *>(w))
            return label->text() == text;
        if (auto *button = qobject_cast<UIButton *>(w))
            return button->currentTitle() == text;
        return false;
    }));
}

UIView *Tour::withLocalizedText(const char *key) const
{
    return withText(Bundle::localizedString(QString::fromLatin1(key)));
}

UIView *Tour::buttonWithImage(const QString &imageName) const
{
    // Names are compared without their ending, so sidebar_icon and sidebar_icon.png find the same
    // button. The image is the one for the button's present state: a button that swaps its image
    // is found under the new name only.
    const auto baseName = [](QString name) { return name.remove(QStringLiteral(".png")); };
    return qobject_cast<UIView *>(find([&](QWidget *w) {
        auto *button = qobject_cast<UIButton *>(w);
        return button
               && (baseName(button->imageForState(button->state()).name()) == baseName(imageName)
                   || baseName(button->backgroundImageForState(button->state()).name()) == baseName(imageName));
    }));
}

bool Tour::showsPicture() const
{
    QWidget *picture = find([](QWidget *w) { return w->inherits("QWindowContainer"); });
    if (!picture)
        return false;
    const QRect area = ScreenChecks::visibleRect(picture, m_window);
    const QImage composed = ScreenChecks::composedImage(m_window).copy(area);
    // A test pattern has many colours; a picture not yet drawn has one.
    QSet<QRgb> colours;
    // One pixel in 64 is enough: an area of 320x240 gives 40 x 30 = 1200 samples.
    for (int y = 0; y < composed.height(); y += 8)
        for (int x = 0; x < composed.width(); x += 8)
            colours.insert(composed.pixel(x, y));
    return colours.size() > 20;
}

void Tour::tap(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(m_window->isAncestorOf(widget)) << "a tap on a widget no longer in the window";
    // The wait below lets the program run on, and the widget may be deleted meanwhile; the guard
    // then turns null.
    const QPointer<QWidget> guard(widget);
    // A user taps what he sees once it is there: a closing alert or a screen still moving in
    // would take the tap.
    TestSupport::waitUntil([&] { return !guard || reachable(guard); }, 5000);
    // A widget that went away gets no tap. One still covered after 5 s is tapped all the same, and
    // the tap goes to whatever lies over it.
    if (!guard)
        return;
    const QPoint origin = guard->mapTo(m_window, QPoint());
    const QRect drawn = ScreenChecks::drawnRect(guard).translated(origin).toAlignedRect();
    // The point is found in the window's coordinates, but tapAt() takes the widget's, so the
    // origin comes off again.
    tapAt(guard, (ScreenChecks::visibleRect(guard, m_window) & drawn).center() - origin);
}

void Tour::tapAt(QWidget *widget, const QPoint &point)
{
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget == m_window || m_window->isAncestorOf(widget)) << "a tap on a widget no longer in the window";
    const QPoint inWindow = widget->mapTo(m_window, point);
    QPoint local;
    // The event goes to the widget that lies at this point, which need not be the one named: a
    // cover takes the tap, as it would from a user.
    QWidget *target = UIDriver::targetIn(m_window, inWindow, local);
    // What each tap reached: a step that never came shows where its tap went.
    std::printf("tap %s at %d,%d on %s\n", qPrintable(ScreenChecks::describe(widget)), inWindow.x(), inWindow.y(),
                qPrintable(ScreenChecks::describe(target)));
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local);
    if (QPointer<QWidget> alive = target) // a press may take the pressed widget away
        QTest::mouseRelease(alive, Qt::LeftButton, Qt::NoModifier, local);
}

void Tour::wheel(QWidget *widget, int steps)
{
    ASSERT_NE(widget, nullptr);
    if (!isShown(widget))
        return; // a list that left the screen (its popover closed) has nothing to scroll
    QPoint local;
    QWidget *target = UIDriver::targetIn(m_window, ScreenChecks::visibleRect(widget, m_window).center(), local);
    // Qt counts 120 units to a wheel notch, negative ones towards the user: 3 steps down the
    // content are -360.
    UIDriver::wheelFrom(target, local, -steps * 120);
}

void Tour::typeInto(QWidget *widget, const QString &text)
{
    ASSERT_NE(widget, nullptr);
    tap(widget);
    // The tap may give the focus to another widget than the one named, and the keys follow the
    // focus.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : widget;
    // One key event per character, carrying it as its text, as a keyboard or an input method
    // gives characters outside ASCII.
    for (const QChar character : text) {
        QTest::sendKeyEvent(QTest::Press, focus, Qt::Key_unknown, QString(character), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, focus, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

void Tour::key(int key, Qt::KeyboardModifiers modifiers)
{
    // The key goes to the window itself, not to the focused widget as in typeInto().
    QTest::keyClick(m_window, Qt::Key(key), modifiers);
}

bool Tour::waitFor(const QString &what, const std::function<bool()> &state, int timeoutMs)
{
    if (TestSupport::waitUntil(state, timeoutMs))
        return true;
    // Stops are kept with the combination in front: phone-en-portrait-side-menu loses its first 17
    // characters and the dash, and side-menu is left.
    const QString after = m_stops.isEmpty() ? QStringLiteral("start") : m_stops.last().mid(m_combination.name().size() + 1);
    // What the screen showed instead.
    ScreenChecks::composedImage(m_window).save(screenshotPath(m_combination.name() + QStringLiteral("-after-") + after + QStringLiteral("-never-came")));
    report(QStringLiteral("after ") + after, {QStringLiteral("never came"), QString(), what, m_window->rect(), {}});
    return false;
}

void Tour::report(const QString &stop, const ScreenChecks::Finding &finding)
{
    // ADD_FAILURE marks the test failed without leaving the function, so later findings are still
    // reported.
    ADD_FAILURE() << qPrintable(m_combination.name() + QLatin1Char('-') + stop) << ": " << qPrintable(finding.toString());
}

void Tour::stop(const QString &screen, const QStringList &expectedLog, bool scrolled)
{
    const QString name = m_combination.name() + QLatin1Char('-') + screen;
    QList<ScreenChecks::Finding> findings;
    QImage composed;
    // Waits until the paint reached the screen and the picture's own surface took the widgets
    // over it (it blends them in at its next picture).
    bool painted = false;
    // Each look replaces `composed`, and the checks and the saved picture below use the last one,
    // also after a timeout. `painted` is kept apart from the result, because the wait may fail
    // over one of the other conditions although the paint did arrive.
    const bool settled = TestSupport::waitUntil([&] {
        composed = ScreenChecks::composedImage(m_window);
        painted = ScreenChecks::showsPaintedWidgets(m_window, composed);
        return painted && ScreenChecks::onTop(m_window, composed).isEmpty()
               && ScreenChecks::unshownSeen(m_window, composed).isEmpty();
    }, 10000);
    if (!painted)
        findings << ScreenChecks::Finding{QStringLiteral("screen never showed what the widgets paint"), QString(), QString(), m_window->rect(), {}};
    Q_UNUSED(settled); // what did not settle is reported by the checks below
    ScreenChecks::Options options;
    options.scrolled = scrolled;
    options.mayElide = m_mayElide;
    findings += ScreenChecks::textFits(m_window, options);
    findings += ScreenChecks::placement(m_window, options);
    findings += ScreenChecks::onTop(m_window, composed);
    findings += ScreenChecks::unshownSeen(m_window, composed);
    // These are the lines since the last stop, so errors logged during the taps and waits between
    // the two count for this one.
    for (const QString &line : takeErrorLines(expectedLog))
        findings << ScreenChecks::Finding{QStringLiteral("log error"), QString(), line, {}, {}};
    composed.save(screenshotPath(name));
    for (const ScreenChecks::Finding &finding : findings)
        report(screen, finding);
    // Added last: a wait that fails from here on names this stop as the one it came after.
    m_stops << name;
}

QList<Tour::Placed> Tour::layout() const
{
    QList<Placed> placed;
    for (QWidget *widget : ScreenChecks::paintingOrder(m_window)) {
        bool inRow = false;
        // The walk up starts at the widget itself, so a cell is left out along with what it holds.
        for (QWidget *up = widget; up && up != m_window && !inRow; up = up->parentWidget())
            inRow = up->inherits("UITableViewCell");
        if (!inRow && isShown(widget))
            placed << Placed{widget, QRect(widget->mapTo(m_window, QPoint()), widget->size())};
    }
    return placed;
}

bool Tour::resizeWindow(const QSize &size)
{
    // Both the widget's size and the view's frame must have arrived, so a caller never goes on
    // with only one of them changed.
    return LaunchedProgram::resizeWindow(m_window, size)
           && waitFor(QStringLiteral("the window at %1x%2").arg(size.width()).arg(size.height()),
                      [&] { return m_window->size() == size && m_window->frame().size() == QSizeF(size); });
}

void Tour::smallAndBack(const QString &screen, const QSize &small)
{
    // Size and places are taken before the first resize; afterwards there would be nothing left to
    // compare with.
    const QSize own = m_window->size();
    const QList<Placed> first = layout();
    if (!resizeWindow(small) || !resizeWindow(own))
        return;
    stop(screen + QStringLiteral("-small-and-back"));
    for (const Placed &before : first) {
        QWidget *widget = before.widget;
        // The pointer turns null when the resizes deleted the widget. Those, and widgets no longer
        // shown, are passed over.
        if (!widget || !isShown(widget))
            continue;
        const QRect now(widget->mapTo(m_window, QPoint()), widget->size());
        // Place and size must both be equal: a label first at 10,20 100x30 and now 100x28 is
        // reported.
        if (now != before.place)
            report(screen + QStringLiteral("-small-and-back"),
                   ScreenChecks::Finding{QStringLiteral("not as at first"), ScreenChecks::describe(widget), QString(), now,
                                         QStringLiteral("it first stood at %1,%2 %3x%4 before the window was %5x%6")
                                             .arg(before.place.x()).arg(before.place.y()).arg(before.place.width())
                                             .arg(before.place.height()).arg(small.width()).arg(small.height())});
    }
}

void Tour::finish()
{
    // The cast is needed because %lld reads a long long, while the type of size() depends on the
    // Qt version.
    std::printf("%s: %lld stops checked:\n", qPrintable(m_combination.name()), qlonglong(m_stops.size()));
    for (const QString &stop : m_stops)
        std::printf("  %s\n", qPrintable(stop));
}

QStringList Tour::logLines() const
{
    // The caller gets a copy taken under the lock and can read it while new lines come in.
    QMutexLocker lock(&m_logLock);
    return m_log;
}

QStringList Tour::takeErrorLines(const QStringList &expected)
{
    QMutexLocker lock(&m_logLock);
    QStringList errors;
    // m_logRead lives on between calls, so a line is judged once. With 10 lines read and 14 in the
    // log, this looks at indexes 10 to 13 and leaves 14 behind.
    for (; m_logRead < m_log.size(); ++m_logRead) {
        const QString &line = m_log.at(m_logRead);
        if (!kErrorLine.match(line).hasMatch())
            continue;
        // An expected text need only be part of the line, but in the same case: "refused" lets
        // "Connection refused" pass, and "Refused" does not. With nothing expected, every error
        // line is kept.
        if (std::none_of(expected.cbegin(), expected.cend(), [&](const QString &e) { return line.contains(e); }))
            errors << line;
    }
    return errors;
}
