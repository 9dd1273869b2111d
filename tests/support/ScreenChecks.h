#pragma once

// Checks of a window as a user sees it, over every visible widget of its tree:
// - every text is shown whole (a line fits its width in the font it is drawn in, wrapped text
//   fits its height), except where a widget is meant to cut a long text with an ellipsis; a
//   text view scrolls only where the window had no room to show more of it (it may take up to
//   three quarters of the window's height), and its scroll bar's handle is what stands out of
//   the bar, so what the user sees move goes with the text;
// - no text or control is covered by another widget painted above it, lies outside the
//   window or outside any widget that holds it (a scroll view may hide what is scrolled above
//   or below, never what passes its left or right edge); a text view's laid-out lines and a
//   table's section index count as texts;
// - on the X server's composed image of the screen (so native windows count, such as a video
//   picture), every widget painted above a native window shows its own pixels, and a dimming
//   that lies over the picture darkens it.
// Each check returns findings that name the widget, its text and its geometry in the window.
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

namespace ScreenChecks {

struct Finding
{
    QString check;  // "text cut", "covered", "outside the window", "cut by its container", ...
    QString widget; // class and the chain of classes up to the window
    QString text;
    QRect geometry; // in the window
    QString detail;
    QString toString() const;
};

struct Options
{
    // Widgets meant to cut a long text; theirs must end in an ellipsis (one line).
    std::function<bool(const QWidget *)> mayElide;
    // After a scroll, rows may pass under the bars above their list and under their section's
    // pinned header.
    bool scrolled = false;
};

// A text a widget draws: where it needs to be whole, and the box it is drawn in (both in the
// widget's coordinates).
struct Text
{
    QWidget *widget = nullptr;
    QString text;
    QRectF needed;
    QRectF box;
    bool wraps = false;
};
QList<Text> textsOf(QWidget *widget);

QList<Finding> textFits(QWidget *window, const Options &options = {});
// A text view's scroll bar, where it shows, draws its handle darker than the groove around it.
QList<Finding> scrollBarFollowsText(QWidget *widget);
// The text check of one widget, shown or not (geometry in its window).
QList<Finding> textFitsOf(QWidget *widget, const Options &options = {});
// Whether the widget shows whole: shown, not cut by what holds it or the window's edge, and
// nothing painted above any part of it.
QList<Finding> hiddenParts(QWidget *widget);
QList<Finding> placement(QWidget *window, const Options &options = {});

// The window's part of the X server's image of the root window.
QImage composedImage(QWidget *window);
// Widgets above native windows show their own pixels there; dimmings darken the pictures
// they cover. `composed` is composedImage(window).
QList<Finding> onTop(QWidget *window, const QImage &composed);
// Whether the composed image shows what the widgets paint, outside the native windows: the
// paint reached the screen.
bool showsPaintedWidgets(QWidget *window, const QImage &composed);

// Every check at once.
QList<Finding> all(QWidget *window, const Options &options = {});

// The visible widgets, in painting order (each after what it is painted over).
QList<QWidget *> paintingOrder(QWidget *window);
// The part of the widget its ancestors let show, in the window's coordinates.
QRect visibleRect(const QWidget *widget, const QWidget *window);
// What the widget draws, in its own coordinates: the image of a button without a title,
// centred; the whole of any other widget.
QRectF drawnRect(const QWidget *widget);
QString describe(const QWidget *widget);
// The widget's alpha times its ancestors' (up to its window).
double effectiveAlpha(const QWidget *widget);
// A native window of its own inside the window (a video picture).
bool isNativeWindow(const QWidget *widget);

} // namespace ScreenChecks
