#include "UnshownChecks.h"

#include "TestSupport.h"
#include "UIButton.h"
#include "UILabel.h"

#include <QPainter>

namespace ScreenChecks {

namespace {

// Per channel, what a composed pixel may differ from the widget's own (scaling, blending).
constexpr int kTolerance = 40;
// Fewer opaque pixels than this say too little to tell the widget from the picture under it.
constexpr int kFewestPixels = 24;
// How far the widget's image is moved to see whether the screen matches it only by chance (a
// flat picture of the widget's own colour matches it wherever it lies).
constexpr int kShift = 6;

bool unshown(const QWidget *widget, const QWidget *window)
{
    return !widget->isVisibleTo(window) || effectiveAlpha(widget) <= 0.02;
}

// What a user reads or presses.
bool isContent(const QWidget *widget)
{
    if (auto *label = qobject_cast<const UILabel *>(widget))
        return !label->text().trimmed().isEmpty();
    return qobject_cast<const UIButton *>(widget) != nullptr;
}

// Every widget of the window in painting order, shown or not.
void collectAll(QWidget *widget, QList<QWidget *> &order)
{
    for (QObject *child : widget->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow()) {
            order << w;
            collectAll(w, order);
        }
}

bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    return widget == ancestor || ancestor->isAncestorOf(widget);
}

bool alike(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= kTolerance && qAbs(qGreen(a) - qGreen(b)) <= kTolerance
           && qAbs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// The share of the widget's opaque pixels (at `at` in the composed image, only inside `area`)
// that the composed image shows.
double shareShown(const QImage &drawn, const QPoint &at, const QRect &area, const QImage &composed, int *counted = nullptr)
{
    int opaque = 0, seen = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            const QPoint there = at + QPoint(x, y);
            if (qAlpha(pixel) < 255 || !area.contains(there))
                continue;
            ++opaque;
            seen += alike(pixel, composed.pixel(there));
        }
    if (counted)
        *counted = opaque;
    return opaque ? double(seen) / opaque : 0;
}

} // namespace

QList<Finding> unshownSeen(QWidget *window, const QImage &composed)
{
    QList<Finding> findings;
    QList<QWidget *> order;
    collectAll(window, order);
    for (qsizetype n = 0; n < order.size(); ++n) {
        QWidget *native = order.at(n);
        if (!isNativeWindow(native) || unshown(native, window))
            continue;
        const QRect area = visibleRect(native, window) & composed.rect();
        for (qsizetype i = n + 1; i < order.size(); ++i) {
            QWidget *widget = order.at(i);
            if (isInside(widget, native) || !isContent(widget) || !unshown(widget, window))
                continue;
            const QPoint at = widget->mapTo(window, QPoint());
            if (!area.intersects(QRect(at, widget->size())))
                continue;
            QImage drawn(widget->size(), QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            {
                QPainter painter(&drawn);
                widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            }
            int opaque = 0;
            const double exact = shareShown(drawn, at, area, composed, &opaque);
            if (opaque < kFewestPixels)
                continue;
            double byChance = 0;
            for (const QPoint shift : {QPoint(kShift, 0), QPoint(-kShift, 0), QPoint(0, kShift), QPoint(0, -kShift)})
                byChance = qMax(byChance, shareShown(drawn, at + shift, area, composed));
            if (exact >= 0.8 && exact - byChance >= 0.35)
                findings << Finding{QStringLiteral("seen though not shown"), describe(widget),
                                    qobject_cast<UILabel *>(widget) ? qobject_cast<UILabel *>(widget)->text() : QString(),
                                    QRect(at, widget->size()),
                                    QStringLiteral("%1% of its %2 opaque pixels on the screen over the picture; hidden %3, alpha %4")
                                        .arg(qRound(exact * 100))
                                        .arg(opaque)
                                        .arg(!widget->isVisibleTo(window))
                                        .arg(effectiveAlpha(widget))};
        }
    }
    return findings;
}

QList<Finding> steadilyNone(QWidget *window, const std::function<QList<Finding>(const QImage &)> &check, int timeoutMs)
{
    QList<Finding> findings;
    int inARow = 0;
    TestSupport::waitUntil([&] {
        findings = check(composedImage(window));
        inARow = findings.isEmpty() ? inARow + 1 : 0;
        if (inARow < 3)
            TestSupport::waitUntil([] { return false; }, 200);
        return inARow >= 3;
    }, timeoutMs);
    return findings;
}

} // namespace ScreenChecks
