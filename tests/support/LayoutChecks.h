#pragma once

// Checks of what a person sees on a screen, for any test that drives the real widgets:
//
//   EXPECT_TRUE(LayoutChecks::showsWholeText(label));   // no line cut, no "…", none clipped away
//   EXPECT_TRUE(LayoutChecks::showsWholeText(button));
//   EXPECT_TRUE(LayoutChecks::notCovered(cell));        // nothing drawn over any part of it
//   EXPECT_TRUE(LayoutChecks::below(table->cellForRowAtIndexPath({0, 0}), bar));
//
// The text is measured here on its own, with the widget's font and size, and not by asking
// the widget, so a widget that lays its text out wrongly is caught.
#include "UIButton.h"
#include "UIImageView.h"
#include "UIKitTypes.h"
#include "UILabel.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace LayoutChecks {

namespace detail {

inline QString describe(const QWidget *widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (const auto *label = qobject_cast<const UILabel *>(widget))
        name += QStringLiteral(" \"%1\"").arg(label->text());
    else if (const auto *button = qobject_cast<const UIButton *>(widget))
        name += QStringLiteral(" \"%1\"").arg(button->currentTitle());
    return name;
}

inline QString describe(const QRectF &r)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widget's rectangle in its window, cut to what its ancestors let show.
inline QRectF visibleRectInWindow(const QWidget *widget)
{
    QRectF shown(widget->mapTo(widget->window(), QPoint()), QSizeF(widget->size()));
    for (const QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
        shown &= QRectF(up->mapTo(up->window(), QPoint()), QSizeF(up->size()));
    if (widget->window() != widget)
        shown &= QRectF(QPointF(), QSizeF(widget->window()->size()));
    return shown;
}

// Shown to a person: visible with its ancestors and not faded out.
inline bool isShown(const QWidget *widget)
{
    if (!widget->isVisible())
        return false;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (const auto *view = qobject_cast<const UIView *>(w); view && view->alpha() <= 0.01)
            return false;
    return true;
}

// Whether `upper` is painted after `lower`: at their nearest common ancestor the branch that
// holds `upper` comes later in the stacking order (a parent's children are in paint order).
inline bool paintsAbove(const QWidget *upper, const QWidget *lower)
{
    QList<const QWidget *> upperChain, lowerChain;
    for (const QWidget *w = upper; w; w = w->parentWidget())
        upperChain.prepend(w);
    for (const QWidget *w = lower; w; w = w->parentWidget())
        lowerChain.prepend(w);
    int i = 0;
    while (i < upperChain.size() && i < lowerChain.size() && upperChain[i] == lowerChain[i])
        ++i;
    if (i == 0 || i == upperChain.size() || i == lowerChain.size())
        return false; // other windows, or one holds the other
    const QObjectList siblings = upperChain[i - 1]->children();
    return siblings.indexOf(upperChain[i]) > siblings.indexOf(lowerChain[i]);
}

// Whether the widget puts paint on the screen by itself: a coloured background or a leaf
// (text, picture, control). A clear container only holds what it shows.
inline bool drawsSomething(const QWidget *widget)
{
    if (const auto *view = qobject_cast<const UIView *>(widget)) {
        if (view->backgroundColor().isValid() && view->backgroundColor().alpha() > 0)
            return true;
        if (const auto *label = qobject_cast<const UILabel *>(view))
            return !label->text().isEmpty();
        if (const auto *picture = qobject_cast<const UIImageView *>(view); picture && !picture->image().isNull())
            return true;
    }
    for (const QObject *child : widget->children())
        if (child->isWidgetType())
            return false;
    return true;
}

// The lines `text` takes in `width`, broken between words or, for a word wider than the
// line, inside it.
inline int wrappedLineCount(const QString &text, const QFont &font, double width)
{
    const QFontMetricsF metrics(font);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
    return qMax(1, qRound(box.height() / metrics.lineSpacing()));
}

} // namespace detail

// The label shows all of its text: in one line it fits the width; in several the wrapped
// lines are no more than it may show and fit its height.
inline ::testing::AssertionResult showsWholeText(const UILabel *label)
{
    if (!label)
        return ::testing::AssertionFailure() << "no label";
    const QString text = label->text();
    const QSizeF size = label->frame().size();
    const QFont font = label->fontUsedForDrawing();
    const QFontMetricsF metrics(font);
    const auto failure = [&](const QString &why) {
        return ::testing::AssertionFailure() << qPrintable(detail::describe(label)) << " in "
                                             << qPrintable(detail::describe(label->frame())) << ": " << qPrintable(why);
    };
    if (text.isEmpty())
        return ::testing::AssertionSuccess();
    if (label->numberOfLines() == 1) {
        if (text.contains(QLatin1Char('\n')))
            return failure(QStringLiteral("one line shows only the first of its lines"));
        const double needed = metrics.horizontalAdvance(text);
        if (needed > size.width() + 0.5)
            return failure(QStringLiteral("needs %1 points of width").arg(needed));
        return ::testing::AssertionSuccess();
    }
    const int lines = detail::wrappedLineCount(text, font, size.width());
    if (label->numberOfLines() > 0 && lines > label->numberOfLines())
        return failure(QStringLiteral("needs %1 lines, shows %2").arg(lines).arg(label->numberOfLines()));
    const double needed = lines * metrics.lineSpacing();
    if (needed > size.height() + 1)
        return failure(QStringLiteral("needs %1 points of height for %2 lines").arg(needed).arg(lines));
    return ::testing::AssertionSuccess();
}

// The button's title (with its image beside it) fits the button.
inline ::testing::AssertionResult showsWholeText(const UIButton *button)
{
    if (!button)
        return ::testing::AssertionFailure() << "no button";
    const QString title = button->currentTitle();
    if (title.isEmpty())
        return ::testing::AssertionSuccess();
    const QSizeF image = button->imageForState(button->state()).size();
    const double needed = QFontMetricsF(button->titleFont()).horizontalAdvance(title) + (image.isEmpty() ? 0 : image.width() + 4);
    if (needed > button->frame().width() + 0.5)
        return ::testing::AssertionFailure() << qPrintable(detail::describe(button)) << " needs " << needed
                                             << " points of width, has " << button->frame().width();
    return ::testing::AssertionSuccess();
}

// No other shown widget that draws something is painted over any part of the widget, and the
// widget is not cut away by an ancestor or the window's edge.
inline ::testing::AssertionResult notCovered(const QWidget *widget)
{
    if (!widget)
        return ::testing::AssertionFailure() << "no widget";
    if (!detail::isShown(widget))
        return ::testing::AssertionFailure() << qPrintable(detail::describe(widget)) << " is not shown";
    const QRectF whole(widget->mapTo(widget->window(), QPoint()), QSizeF(widget->size()));
    const QRectF shown = detail::visibleRectInWindow(widget);
    if (shown.width() < whole.width() - 0.5 || shown.height() < whole.height() - 0.5)
        return ::testing::AssertionFailure() << qPrintable(detail::describe(widget)) << " at "
                                             << qPrintable(detail::describe(whole)) << " shows only "
                                             << qPrintable(detail::describe(shown));
    for (const QWidget *other : widget->window()->findChildren<const QWidget *>()) {
        if (other == widget || widget->isAncestorOf(other) || other->isAncestorOf(widget))
            continue;
        if (!detail::isShown(other) || !detail::drawsSomething(other) || !detail::paintsAbove(other, widget))
            continue;
        const QRectF overlap = shown & detail::visibleRectInWindow(other);
        if (overlap.width() > 0.5 && overlap.height() > 0.5)
            return ::testing::AssertionFailure() << qPrintable(detail::describe(widget)) << " at "
                                                 << qPrintable(detail::describe(shown)) << " is covered by "
                                                 << qPrintable(detail::describe(other)) << " at "
                                                 << qPrintable(detail::describe(detail::visibleRectInWindow(other)));
    }
    return ::testing::AssertionSuccess();
}

// The widget starts at or below the bottom of `bar` (a navigation bar, a toolbar) in the window.
inline ::testing::AssertionResult below(const QWidget *widget, const QWidget *bar)
{
    if (!widget || !bar)
        return ::testing::AssertionFailure() << "no widget or no bar";
    const double top = widget->mapTo(widget->window(), QPoint()).y();
    const double barBottom = bar->mapTo(bar->window(), QPoint()).y() + bar->height();
    if (top < barBottom - 0.5)
        return ::testing::AssertionFailure() << qPrintable(detail::describe(widget)) << " starts at " << top
                                             << ", under the bar that ends at " << barBottom;
    return ::testing::AssertionSuccess();
}

} // namespace LayoutChecks
