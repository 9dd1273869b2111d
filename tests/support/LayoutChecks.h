#pragma once

// The screen checks of single widgets, as test assertions:
//
//   EXPECT_TRUE(LayoutChecks::showsWholeText(label));   // no line cut, none clipped away
//   EXPECT_TRUE(LayoutChecks::notCovered(cell));        // shown whole, nothing drawn over it
//   EXPECT_TRUE(LayoutChecks::below(table->cellForRowAtIndexPath({0, 0}), bar));
//
// The text is measured by the checks on its own, with the widget's font and size, and not by
// asking the widget, so a widget that lays its text out wrongly is caught.
#include "ScreenChecks.h"

#include <gtest/gtest.h>

namespace LayoutChecks {

inline ::testing::AssertionResult noFindings(const QList<ScreenChecks::Finding> &findings)
{
    if (findings.isEmpty())
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    for (const ScreenChecks::Finding &finding : findings)
        failure << qPrintable(finding.toString()) << "\n";
    return failure;
}

// Every text the widget draws (a label's, a button's title, a segment's) shows whole.
inline ::testing::AssertionResult showsWholeText(const QWidget *widget)
{
    if (!widget)
        return ::testing::AssertionFailure() << "no widget";
    return noFindings(ScreenChecks::textFitsOf(const_cast<QWidget *>(widget)));
}

// The widget is shown whole: not cut away by what holds it or by the window's edge, and no
// other widget that paints is painted over any part of it.
inline ::testing::AssertionResult notCovered(const QWidget *widget)
{
    if (!widget)
        return ::testing::AssertionFailure() << "no widget";
    return noFindings(ScreenChecks::hiddenParts(const_cast<QWidget *>(widget)));
}

// The widget starts at or below the bottom of `bar` (a navigation bar, a toolbar) in the window.
inline ::testing::AssertionResult below(const QWidget *widget, const QWidget *bar)
{
    if (!widget || !bar)
        return ::testing::AssertionFailure() << "no widget or no bar";
    const double top = widget->mapTo(widget->window(), QPoint()).y();
    const double barBottom = bar->mapTo(bar->window(), QPoint()).y() + bar->height();
    if (top < barBottom - 0.5)
        return ::testing::AssertionFailure() << ScreenChecks::describe(widget).toStdString() << " starts at " << top
                                             << ", under the bar that ends at " << barBottom;
    return ::testing::AssertionSuccess();
}

} // namespace LayoutChecks
