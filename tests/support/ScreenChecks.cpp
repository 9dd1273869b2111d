#include "ScreenChecks.h"

#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UIScrollView.h"
#include "UISearchBar.h"
#include "UISegmentedControl.h"
#include "UITableView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextDocument>
#include <QTextEdit>

namespace ScreenChecks {

QRect visibleRect(const QWidget *widget, const QWidget *window);
QRectF drawnRect(const QWidget *widget);

double effectiveAlpha(const QWidget *widget)
{
    double alpha = 1;
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (auto *view = qobject_cast<const UIView *>(w))
            alpha *= view->alpha();
    return alpha;
}

bool isNativeWindow(const QWidget *widget)
{
    return widget->inherits("QWindowContainer");
}

namespace {

// Text measured in a font may land a fraction of a pixel past its box; drawing rounds it away.
constexpr double kSlack = 0.75;
// Overlaps smaller than this (in pixels, each way) are anti-aliased edges, not covering.
constexpr int kTouch = 2;
// Per channel, what a composed pixel may differ from the widget's own (scaling, dithering).
constexpr int kPixelTolerance = 40;

bool shown(const QWidget *widget)
{
    return widget->isVisible() && effectiveAlpha(widget) > 0.02;
}

// The same, but without the vertical clipping of scroll views: where the widget would show if
// every list were scrolled to show it. Lists scroll up and down only: what passes their left or
// right edge never shows.
QRect unscrolledRect(const QWidget *widget, const QWidget *window)
{
    QRect rect(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        const QRect holder(w->mapTo(window, QPoint()), w->size());
        if (qobject_cast<const UIScrollView *>(w))
            rect &= QRect(holder.x(), rect.y(), holder.width(), rect.height());
        else
            rect &= holder;
    }
    return rect;
}

const UIScrollView *enclosingScrollView(const QWidget *widget)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<const UIScrollView *>(w))
            return scroll;
    return nullptr;
}

bool isBar(const QWidget *widget)
{
    return qobject_cast<const UINavigationBar *>(widget) || qobject_cast<const UIToolbar *>(widget)
           || qobject_cast<const UISearchBar *>(widget);
}

const QWidget *enclosingBar(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (isBar(w))
            return w;
    return nullptr;
}

// Whether the widget puts pixels of its own on the screen (not only its children's).
bool paints(const QWidget *widget)
{
    if (isNativeWindow(widget))
        return true;
    if (auto *label = qobject_cast<const UILabel *>(widget))
        return !label->text().isEmpty() || (label->backgroundColor().isValid() && label->backgroundColor().alpha() > 0);
    if (qobject_cast<const UIButton *>(widget) || qobject_cast<const UISegmentedControl *>(widget))
        return true;
    if (auto *image = qobject_cast<const UIImageView *>(widget))
        return !image->image().isNull() || image->backgroundColor().alpha() > 0;
    if (auto *view = qobject_cast<const UIView *>(widget))
        return view->backgroundColor().isValid() && view->backgroundColor().alpha() > 0;
    // Qt's own widgets inside the views: text fields and editors paint; plain holders do not.
    return widget->autoFillBackground() || widget->inherits("QLineEdit") || widget->inherits("QAbstractScrollArea");
}

// Qt's two text views, the rich one (pixels) and the plain one (whole lines).
QString textViewString(const QAbstractScrollArea *view)
{
    if (auto *edit = qobject_cast<const QTextEdit *>(view))
        return edit->toPlainText();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(view))
        return plain->toPlainText();
    return {};
}

const QAbstractScrollArea *asTextView(const QWidget *widget)
{
    auto *view = qobject_cast<const QAbstractScrollArea *>(widget);
    return view && !textViewString(view).trimmed().isEmpty() ? view : nullptr;
}

// What a user reads or taps.
bool isContent(const QWidget *widget)
{
    if (auto *label = qobject_cast<const UILabel *>(widget))
        return !label->text().trimmed().isEmpty();
    return qobject_cast<const UIControl *>(widget) || qobject_cast<const UITableViewIndex *>(widget) || asTextView(widget);
}

// A view over the whole window that paints (a dimming, a screen presented over another): what
// lies under it is set aside while it shows.
bool coversWindow(const QWidget *widget, const QWidget *window)
{
    auto *view = qobject_cast<const UIView *>(widget);
    return view && view->backgroundColor().isValid() && view->backgroundColor().alpha() > 0
           && visibleRect(widget, window).contains(window->rect().adjusted(1, 1, -1, -1));
}

void collect(QWidget *widget, QList<QWidget *> &order)
{
    for (QObject *child : widget->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || w->isWindow() || !shown(w))
            continue;
        order << w;
        collect(w, order);
    }
}

QRectF alignedLine(const QRectF &box, double width, double height, NSTextAlignment alignment)
{
    const double x = alignment == NSTextAlignment::Center ? box.center().x() - width / 2
                     : alignment == NSTextAlignment::Right ? box.right() - width
                                                            : box.left();
    return QRectF(x, box.center().y() - height / 2, width, height);
}

// The text broken into lines of `width` at its line ends and between words (a word wider than
// the line stays whole and shows as too wide), each line as high as the font's line spacing.
QRectF wrappedTextRect(const QString &text, const QFont &font, double width)
{
    const QFontMetricsF metrics(font);
    const QRectF laidOut = metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    const int lines = qMax(1, qRound(laidOut.height() / metrics.height()));
    return QRectF(0, 0, laidOut.width(), lines * metrics.lineSpacing());
}

void labelText(UILabel *label, QList<Text> &texts)
{
    const QFont font = label->fontUsedForDrawing();
    const QFontMetricsF metrics(font);
    const QRectF box(label->rect());
    Text text{label, label->text(), {}, box, label->numberOfLines() != 1};
    if (!text.wraps) {
        // A line's height is that of its glyphs: fonts with tall line spacing (CJK) still fit.
        const QString line = label->text().section(QLatin1Char('\n'), 0, 0);
        text.needed = alignedLine(box, metrics.horizontalAdvance(line), metrics.tightBoundingRect(line).height(),
                                  label->textAlignment());
    } else {
        QRectF needed = wrappedTextRect(label->text(), font, box.width());
        if (label->numberOfLines() > 0) // the label keeps to its lines: what passes them is cut
            text.box.setHeight(qMin(box.height(), metrics.height() * label->numberOfLines()));
        needed.moveTop(box.center().y() - needed.height() / 2);
        needed.moveLeft(alignedLine(box, needed.width(), 0, label->textAlignment()).left());
        text.box.moveTop(box.center().y() - text.box.height() / 2);
        text.needed = needed;
    }
    texts << text;
}

void buttonText(UIButton *button, QList<Text> &texts)
{
    const QString title = button->currentTitle();
    if (title.isEmpty())
        return;
    const QRectF box(button->rect());
    const QFontMetricsF metrics(button->titleFont());
    const UIImage image = button->imageForState(button->state());
    QSizeF imageSize = image.size();
    imageSize.scale(imageSize.boundedTo(box.size()), Qt::KeepAspectRatio);
    const double imageWidth = image.isNull() ? 0 : imageSize.width() + 4;
    const double width = imageWidth + metrics.horizontalAdvance(title);
    const QRectF all = alignedLine(box, width, metrics.tightBoundingRect(title).height(), NSTextAlignment::Center);
    texts << Text{button, title, all.adjusted(imageWidth, 0, 0, 0), box, false};
}

void segmentTexts(UISegmentedControl *control, QList<Text> &texts)
{
    for (int i = 0; i < control->numberOfSegments(); ++i) {
        const QFontMetricsF metrics(control->titleFontForSegment(i));
        const QString title = control->titleForSegmentAtIndex(i);
        const QRectF segment = control->segmentRect(i);
        texts << Text{control, title,
                      alignedLine(segment, metrics.horizontalAdvance(title), metrics.tightBoundingRect(title).height(), NSTextAlignment::Center),
                      segment, false};
    }
}

void indexTexts(UITableViewIndex *index, QList<Text> &texts)
{
    const QStringList titles = index->titles();
    for (int i = 0; i < titles.size(); ++i) {
        const QRectF box = index->rectForTitle(i);
        const QFontMetricsF metrics(UIFont::boldSystemFontOfSize(qMin(11.0, box.height() - 1)));
        texts << Text{index, titles.at(i),
                      alignedLine(box, metrics.horizontalAdvance(titles.at(i)), metrics.tightBoundingRect(titles.at(i)).height(), NSTextAlignment::Center),
                      box, false};
    }
}

// The height a text view could have taken: the window leaves free what the outermost view
// holding it that is shorter than the window (an alert's box) does not take, less an alert's
// margins to the window's edges, and a text view takes at most three quarters of the window's
// height before it scrolls.
double heightWithRoom(const QAbstractScrollArea *view, double viewportHeight)
{
    constexpr double kWindowMargins = 40;
    const QWidget *window = view->window();
    const QWidget *holder = view;
    for (const QWidget *w = view->parentWidget(); w && w != window; w = w->parentWidget())
        if (w->height() < window->height())
            holder = w;
    const double free = qMax(0.0, window->height() - holder->height() - kWindowMargins);
    return qMax(viewportHeight, qMin(viewportHeight + free, 0.75 * window->height()));
}

// The height of a text view's text with its margins: laid out in pixels at the viewport's width,
// and, while the view scrolls, at least what it scrolls (the plain view scrolls by lines).
double textViewHeight(const QAbstractScrollArea *view, const QTextDocument &laidOut)
{
    const QScrollBar *bar = view->verticalScrollBar();
    const double lineHeight = qobject_cast<const QPlainTextEdit *>(view) ? QFontMetricsF(laidOut.defaultFont()).lineSpacing() : 1;
    const int range = bar->maximum() - bar->minimum();
    return range > 0 ? qMax(laidOut.size().height(), view->viewport()->height() + range * lineHeight) : laidOut.size().height();
}

// The document a text view lays out, and whether it wraps its lines at the viewport's width.
QPair<const QTextDocument *, bool> documentOf(const QAbstractScrollArea *view)
{
    if (auto *edit = qobject_cast<const QTextEdit *>(view))
        return {edit->document(), edit->lineWrapMode() != QTextEdit::NoWrap};
    auto *plain = qobject_cast<const QPlainTextEdit *>(view);
    return {plain->document(), plain->lineWrapMode() != QPlainTextEdit::NoWrap};
}

// A text view's lines, laid out across its viewport: wider than the viewport, they are cut at
// its right. What scrolls below the viewport is not cut where the window had no room to show
// more; where it had, the text needed that room.
void textViewText(const QAbstractScrollArea *view, QList<Text> &texts)
{
    const QWidget *viewport = view->viewport();
    const QRectF box(viewport->mapTo(view, QPoint()), viewport->size());
    const auto [document, wraps] = documentOf(view);
    const QString text = textViewString(view);
    QTextDocument laidOut;
    laidOut.setDefaultFont(document->defaultFont());
    laidOut.setDocumentMargin(document->documentMargin());
    laidOut.setPlainText(text);
    laidOut.setTextWidth(wraps ? box.width() : -1);
    const double margin = document->documentMargin();
    // A word too long for a line breaks anywhere: wrapped lines never pass the viewport.
    const double width = wraps ? box.width() - 2 * margin : laidOut.idealWidth();
    texts << Text{const_cast<QAbstractScrollArea *>(view), text.section(QLatin1Char('\n'), 0, 0).left(60),
                  QRectF(box.left() + margin, box.top(), width, qMin(textViewHeight(view, laidOut), heightWithRoom(view, box.height()))),
                  box, true};
}

// A text field scrolls a text longer than itself, but it is never too narrow to show a few
// characters of it (a field squeezed to a sliver hides what was typed).
void lineEditText(QLineEdit *field, QList<Text> &texts)
{
    const QString text = field->text().isEmpty() ? field->placeholderText() : field->text();
    if (text.isEmpty())
        return;
    const QRectF box(field->rect());
    const QFontMetricsF metrics(field->font());
    const double width = qMin(metrics.horizontalAdvance(text), double(field->minimumSizeHint().width()));
    texts << Text{field, text, QRectF(box.left(), box.center().y() - metrics.height() / 2, width, metrics.height()), box, false};
}

// A label meant to cut a long text shows what fits and ends its last line with "…": one line
// is cut by the font's own eliding; wrapped lines beyond the label's count are dropped and the
// last one kept ends in the ellipsis. Either way every line drawn fits the label.
bool endsInEllipsis(UILabel *label, const Text &text)
{
    if (text.needed.height() <= text.box.height() + kSlack && label->numberOfLines() == 1)
        return true;
    if (label->numberOfLines() < 2)
        return false;
    const QStringList lines = label->shownLines();
    const QFontMetricsF metrics(label->fontUsedForDrawing());
    if (lines.isEmpty() || !lines.last().endsWith(QChar(0x2026))
        || lines.size() * metrics.lineSpacing() > text.box.height() + kSlack)
        return false;
    for (const QString &line : lines)
        if (metrics.horizontalAdvance(line) > text.box.width() + kSlack)
            return false;
    return true;
}

QRect inWindow(const QWidget *widget, const QRectF &rect, const QWidget *window)
{
    return rect.translated(widget->mapTo(window, QPoint())).toAlignedRect();
}

// The mean grey of the pixels of `image` inside `inside` and outside `outside`.
double meanGrey(const QImage &image, const QRect &inside, const QRect &outside = QRect())
{
    double sum = 0;
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!outside.contains(x, y)) {
                sum += qGray(image.pixel(x, y));
                ++count;
            }
    return count ? sum / count : -1;
}

// Where a scroll bar draws its handle and its groove, in its own coordinates.
QPair<QRect, QRect> handleAndGroove(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    QStyle *style = bar->style();
    return {style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar),
            style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar)};
}

Finding finding(const QString &check, const QWidget *widget, const QString &text, const QRect &geometry,
                const QString &detail = {})
{
    return Finding{check, describe(widget), text, geometry, detail};
}

} // namespace

QRectF drawnRect(const QWidget *widget)
{
    const QRectF box(widget->rect());
    if (auto *label = qobject_cast<const UILabel *>(widget); label && !label->text().isEmpty()
        && !(label->backgroundColor().isValid() && label->backgroundColor().alpha() > 0)) {
        const QList<Text> texts = textsOf(const_cast<QWidget *>(widget));
        return texts.isEmpty() ? box : texts.first().needed & box;
    }
    auto *button = qobject_cast<const UIButton *>(widget);
    if (!button)
        return box;
    UIImage image = button->imageForState(button->state());
    if (image.isNull())
        return box; // a background image fills the button
    QSizeF size = image.size();
    size.scale(size.boundedTo(box.size()), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
}

namespace {

// Whether every view holding the widget lies inside the window: a pane slid partly out (a
// drawer's centre while the menu shows) takes its content along on purpose.
bool holdersInside(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (!window->rect().contains(QRect(w->mapTo(window, QPoint()), w->size())) && !qobject_cast<const UIScrollView *>(w))
            return false;
    return true;
}

bool isDescendant(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

bool meaningfulOverlap(const QRect &a, const QRect &b)
{
    const QRect overlap = a & b;
    return overlap.width() > kTouch && overlap.height() > kTouch;
}

// Whether `above` is the section header that a plain table holding `widget` keeps pinned at its
// top while the section's rows pass under it.
bool isPinnedHeaderOver(const QWidget *above, const QWidget *widget)
{
    const auto *table = qobject_cast<const UITableView *>(above->parentWidget());
    if (!table || table->style() != UITableView::Style::Plain || !isDescendant(widget, table))
        return false;
    for (int section = 0; section < table->numberOfSections(); ++section)
        if (table->headerViewForSection(section) == above)
            return true;
    return false;
}

// The widget that covers `rect` of `widget` from above, if any. Bars, and a plain table's pinned
// section headers, may lie over rows that were scrolled under them.
const QWidget *coverer(const QList<QWidget *> &order, int position, const QWidget *window, const QRect &rect,
                       bool scrolledUnderBars)
{
    const QWidget *widget = order.at(position);
    for (int i = position + 1; i < order.size(); ++i) {
        const QWidget *above = order.at(i);
        if (isDescendant(above, widget) || !paints(above))
            continue;
        if (scrolledUnderBars && enclosingScrollView(widget) && (enclosingBar(above) || isPinnedHeaderOver(above, widget)))
            continue;
        const QRect drawn = drawnRect(above).translated(above->mapTo(window, QPoint())).toAlignedRect();
        if (meaningfulOverlap(rect, visibleRect(above, window) & drawn))
            return above;
    }
    return nullptr;
}

Finding coveredFinding(const QWidget *widget, const QString &text, const QRect &geometry, const QWidget *above,
                       const QWidget *window)
{
    const QRect where = visibleRect(above, window);
    return finding(enclosingBar(above) ? QStringLiteral("under a bar") : QStringLiteral("covered"), widget, text, geometry,
                   QStringLiteral("by %1 at %2,%3 %4x%5").arg(describe(above)).arg(where.x()).arg(where.y()).arg(where.width()).arg(where.height()));
}

int channelDistance(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

// What the widgets painted above `native` put over its area, each clipped as on the screen.
QImage overlayAbove(const QList<QWidget *> &order, int nativePosition, const QWidget *window, const QRect &area)
{
    QImage overlay(area.size(), QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    QPainter painter(&overlay);
    const QWidget *native = order.at(nativePosition);
    for (int i = nativePosition + 1; i < order.size(); ++i) {
        QWidget *above = order.at(i);
        if (isDescendant(above, native) || !paints(above) || isNativeWindow(above))
            continue;
        const QRect visible = visibleRect(above, window) & area;
        if (visible.isEmpty())
            continue;
        const QPoint origin = above->mapTo(window, QPoint());
        painter.save();
        painter.setOpacity(effectiveAlpha(above));
        above->render(&painter, origin - area.topLeft(), QRegion(visible.translated(-origin)), QWidget::RenderFlags());
        painter.restore();
    }
    return overlay;
}

} // namespace

QString Finding::toString() const
{
    return QStringLiteral("%1: %2 \"%3\" at %4,%5 %6x%7%8")
        .arg(check, widget, text)
        .arg(geometry.x())
        .arg(geometry.y())
        .arg(geometry.width())
        .arg(geometry.height())
        .arg(detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')'));
}

QString describe(const QWidget *widget)
{
    QStringList chain;
    for (const QWidget *w = widget; w && !w->isWindow() && chain.size() < 4; w = w->parentWidget())
        chain << QString::fromLatin1(w->metaObject()->className());
    return chain.join(QStringLiteral(" in "));
}

QRect visibleRect(const QWidget *widget, const QWidget *window)
{
    if (widget != window && !window->isAncestorOf(widget))
        return {}; // taken out of the window (a popover's content once it closed): shown nowhere
    QRect rect(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        rect &= QRect(w->mapTo(window, QPoint()), w->size());
    return rect & window->rect();
}

QList<QWidget *> paintingOrder(QWidget *window)
{
    QList<QWidget *> order;
    collect(window, order);
    return order;
}

QList<Text> textsOf(QWidget *widget)
{
    QList<Text> texts;
    if (auto *label = qobject_cast<UILabel *>(widget); label && !label->text().isEmpty())
        labelText(label, texts);
    else if (auto *button = qobject_cast<UIButton *>(widget))
        buttonText(button, texts);
    else if (auto *segments = qobject_cast<UISegmentedControl *>(widget))
        segmentTexts(segments, texts);
    else if (auto *index = qobject_cast<UITableViewIndex *>(widget))
        indexTexts(index, texts);
    else if (const QAbstractScrollArea *view = asTextView(widget))
        textViewText(view, texts);
    else if (auto *field = qobject_cast<QLineEdit *>(widget))
        lineEditText(field, texts);
    return texts;
}

QList<Finding> scrollBarFollowsText(QWidget *widget)
{
    const QAbstractScrollArea *view = asTextView(widget);
    if (!view || !view->verticalScrollBar()->isVisible() || view->verticalScrollBar()->maximum() <= view->verticalScrollBar()->minimum())
        return {};
    // What the user takes for the handle is what stands out of the bar on these light screens:
    // the darker part. Were it the groove around the handle, the part seen moving would go up
    // as the text goes up.
    const QScrollBar *bar = view->verticalScrollBar();
    const auto [handle, groove] = handleAndGroove(bar);
    QWidget *window = widget->window();
    const QImage seen = window->grab(QRect(bar->mapTo(window, QPoint()), bar->size())).toImage();
    const double handleGrey = meanGrey(seen, handle & groove);
    const double aroundGrey = meanGrey(seen, groove, handle);
    if (handleGrey < 0 || aroundGrey < 0 || handleGrey + 8 < aroundGrey)
        return {};
    return {finding(QStringLiteral("scroll bar against the text"), widget, textViewString(view).section(QLatin1Char('\n'), 0, 0).left(60),
                    inWindow(bar, QRectF(bar->rect()), window),
                    QStringLiteral("handle grey %1, groove grey %2").arg(handleGrey, 0, 'f', 0).arg(aroundGrey, 0, 'f', 0))};
}

QList<Finding> textFitsOf(QWidget *widget, const Options &options)
{
    QList<Finding> findings = scrollBarFollowsText(widget);
    const bool mayElide = options.mayElide && options.mayElide(widget);
    for (const Text &text : textsOf(widget)) {
        const bool fits = text.needed.width() <= text.box.width() + kSlack && text.needed.height() <= text.box.height() + kSlack;
        if (fits)
            continue;
        auto *label = qobject_cast<UILabel *>(widget);
        if (mayElide && label && endsInEllipsis(label, text))
            continue;
        findings << finding(mayElide ? QStringLiteral("text cut without an ellipsis") : QStringLiteral("text cut"), widget,
                            text.text, inWindow(widget, text.box, widget->window()),
                            QStringLiteral("needs %1x%2").arg(text.needed.width(), 0, 'f', 1).arg(text.needed.height(), 0, 'f', 1));
    }
    return findings;
}

QList<Finding> textFits(QWidget *window, const Options &options)
{
    QList<Finding> findings;
    for (QWidget *widget : paintingOrder(window))
        if (!visibleRect(widget, window).isEmpty())
            findings += textFitsOf(widget, options);
    return findings;
}

QList<Finding> hiddenParts(QWidget *widget)
{
    QWidget *window = widget->window();
    const QList<QWidget *> order = paintingOrder(window);
    const qsizetype position = order.indexOf(widget);
    const QRect whole(widget->mapTo(window, QPoint()), widget->size());
    if (position < 0)
        return {finding(QStringLiteral("not shown"), widget, QString(), whole)};
    const QRect shownPart = visibleRect(widget, window);
    if (shownPart != whole)
        return {finding(window->rect().contains(whole) ? QStringLiteral("cut by its container") : QStringLiteral("outside the window"),
                        widget, QString(), whole, QStringLiteral("shows %1,%2 %3x%4").arg(shownPart.x()).arg(shownPart.y()).arg(shownPart.width()).arg(shownPart.height()))};
    if (const QWidget *above = coverer(order, int(position), window, shownPart, false))
        return {coveredFinding(widget, QString(), whole, above, window)};
    return {};
}

QList<Finding> placement(QWidget *window, const Options &options)
{
    QList<Finding> findings;
    const QList<QWidget *> order = paintingOrder(window);
    // What lies under the last view over the whole window is set aside: the user cannot reach it.
    int firstReachable = 0;
    for (int i = 0; i < order.size(); ++i)
        if (coversWindow(order.at(i), window))
            firstReachable = i + 1;
    for (int i = firstReachable; i < order.size(); ++i) {
        QWidget *widget = order.at(i);
        if (!isContent(widget) || visibleRect(widget, window).isEmpty())
            continue;
        QList<Text> texts = textsOf(widget);
        if (texts.isEmpty()) // a control without text: what it draws is what the user taps
            texts << Text{widget, QString(), drawnRect(widget), QRectF(widget->rect()), false};
        for (const Text &text : texts) {
            const QRect needed = inWindow(widget, text.needed & text.box, window);
            if (needed.isEmpty())
                continue;
            if (!holdersInside(widget, window))
                continue;
            if (!window->rect().adjusted(-kTouch, -kTouch, kTouch, kTouch).contains(needed)) {
                findings << finding(QStringLiteral("outside the window"), widget, text.text, needed);
                continue;
            }
            const bool inScroll = enclosingScrollView(widget) != nullptr;
            if (!unscrolledRect(widget, window).adjusted(-kTouch, -kTouch, kTouch, kTouch).contains(needed)) {
                findings << finding(QStringLiteral("cut by its container"), widget, text.text, needed);
                continue;
            }
            const QRect shownPart = needed & visibleRect(widget, window);
            if (shownPart.isEmpty() || (!inScroll && shownPart != needed))
                continue;
            if (const QWidget *above = coverer(order, i, window, shownPart, options.scrolled))
                findings << coveredFinding(widget, text.text, needed, above, window);
        }
    }
    return findings;
}

QImage composedImage(QWidget *window)
{
    const QPoint origin = window->mapToGlobal(QPoint());
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen->grabWindow(0, origin.x(), origin.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QList<Finding> onTop(QWidget *window, const QImage &composed)
{
    QList<Finding> findings;
    const QList<QWidget *> order = paintingOrder(window);
    for (int n = 0; n < order.size(); ++n) {
        if (!isNativeWindow(order.at(n)))
            continue;
        const QRect area = visibleRect(order.at(n), window);
        if (area.isEmpty())
            continue;
        const QImage overlay = overlayAbove(order, n, window, area);
        int opaque = 0, opaqueWrong = 0, translucent = 0, translucentTooBright = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QRgb expected = overlay.pixel(x, y);
                const QRgb seen = composed.pixel(area.x() + x, area.y() + y);
                const int alpha = qAlpha(expected);
                if (alpha == 255) {
                    ++opaque;
                    opaqueWrong += channelDistance(expected, seen) > kPixelTolerance;
                } else if (alpha >= 30) {
                    // Over any picture, a translucent layer leaves at most its own colour plus
                    // what it lets through of white.
                    ++translucent;
                    const int ceiling = 255 - alpha + kPixelTolerance / 2;
                    translucentTooBright += qRed(seen) > qRed(expected) + ceiling || qGreen(seen) > qGreen(expected) + ceiling
                                            || qBlue(seen) > qBlue(expected) + ceiling;
                }
            }
        if (opaque > 0 && opaqueWrong > opaque / 10)
            findings << finding(QStringLiteral("under the picture"), order.at(n), QString(), area,
                                QStringLiteral("%1 of %2 pixels of the widgets above the picture not shown").arg(opaqueWrong).arg(opaque));
        if (translucent > 0 && translucentTooBright > translucent / 20)
            findings << finding(QStringLiteral("picture not dimmed"), order.at(n), QString(), area,
                                QStringLiteral("%1 of %2 pixels brighter than the layer above lets through")
                                    .arg(translucentTooBright)
                                    .arg(translucent));
    }
    return findings;
}

bool showsPaintedWidgets(QWidget *window, const QImage &composed)
{
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (painted.size() != composed.size())
        return false;
    // Native windows paint on their own: their areas are left out of both.
    QImage seen = composed;
    QImage widgets = painted;
    QPainter seenPainter(&seen), widgetsPainter(&widgets);
    for (QWidget *widget : paintingOrder(window))
        if (isNativeWindow(widget)) {
            seenPainter.fillRect(visibleRect(widget, window), Qt::black);
            widgetsPainter.fillRect(visibleRect(widget, window), Qt::black);
        }
    seenPainter.end();
    widgetsPainter.end();
    for (int y = 0; y < widgets.height(); ++y) {
        auto *a = reinterpret_cast<const QRgb *>(widgets.constScanLine(y));
        auto *b = reinterpret_cast<const QRgb *>(seen.constScanLine(y));
        for (int x = 0; x < widgets.width(); ++x)
            if (channelDistance(a[x], b[x]) > 8)
                return false;
    }
    return true;
}

QList<Finding> all(QWidget *window, const Options &options)
{
    return textFits(window, options) + placement(window, options) + onTop(window, composedImage(window));
}

} // namespace ScreenChecks
