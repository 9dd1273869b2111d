/*
 * Drives the UIKit-style views through real Qt widgets and checks what a user or caller would
 * observe: geometry, tree order, drawn pixels, delegate calls and gesture results. Plain views are
 * tested standing alone, while controls sit in a window that the fixture shows first, so that
 * UIDriver and QTest can send them input. Where timing matters, a VirtualTimeScope is opened
 * before the action and MainQueue::advance then moves the clock, so fades, completions and tap
 * timeouts run without real waiting. Handlers record into local variables by reference, and the
 * expectations compare those records with the order of the input.
 */
#include "UIButton.h"
#include "UIDriver.h"
#include "UIGestureRecognizer.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISearchBar.h"
#include "UISegmentedControl.h"
#include "UITextField.h"
#include "UIWindow.h"
#include "TestSupport.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {
// Calls back whenever the object gets an event of one type.
class EventWatch : public QObject
{
public:
    // The watched object is not owned. Qt drops the filter by itself when either object is
    // destroyed, so a watch on the stack needs no explicit removal.
    EventWatch(QObject *object, QEvent::Type type, std::function<void()> seen)
        : m_type(type), m_seen(std::move(seen))
    {
        object->installEventFilter(this);
    }

protected:
    // Runs before the watched object handles the event, so the callback sees the state as it is at
    // delivery.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            m_seen();
        // False passes the event on. True would swallow it and change the behaviour being
        // observed.
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void()> m_seen;
};
} // namespace

// The growth of 100 on each axis is shared among the flexible parts in proportion to their old
// sizes. With both side margins flexible, left is 10 and right is 300 - 10 - 100 = 190, so x
// becomes 10 + 100 * 10 / 200 = 15. With top and height flexible the parts are 20 and 50, giving y
// about 48.57 and height about 121.43. Without a mask the child keeps its distance from the top
// left corner.
TEST(UIView, AutoresizingFollowsTheSuperviewsNewSize)
{
    struct Case { UIViewAutoresizing mask; QRectF expected; };
    // Parent 300x200 -> 400x300; child at (10, 20, 100, 50).
    const Case cases[] = {
        {UIViewAutoresizingNone, {10, 20, 100, 50}},
        {UIViewAutoresizingFlexibleWidth, {10, 20, 200, 50}},
        {UIViewAutoresizingFlexibleLeftMargin, {110, 20, 100, 50}},
        {UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleHeight, {10, 20 + 100 * 20.0 / 70, 100, 50 + 100 * 50.0 / 70}},
        {UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin, {10 + 100 * 10.0 / 200, 20, 100, 50}},
    };
    for (const Case &c : cases) {
        UIView parent(QRectF(0, 0, 300, 200));
        auto *child = new UIView(QRectF(10, 20, 100, 50));
        // The mask and the superview have to be in place before the parent is resized, since that
        // resize is what moves the child.
        child->setAutoresizingMask(c.mask);
        parent.addSubview(child);
        parent.setFrame(QRectF(0, 0, 400, 300));
        // QRectF compares with a tolerance, so the rounding in the sevenths does no harm.
        EXPECT_EQ(child->frame(), c.expected) << "mask " << c.mask;
    }
}

TEST(UIView, TreeOrderTagsHiddenAndAlphaReadBack)
{
    UIView root(QRectF(0, 0, 100, 100));
    auto *a = new UIView, *b = new UIView, *c = new UIView;
    a->setTag(1), b->setTag(2), c->setTag(3);
    root.addSubview(a);
    root.addSubview(b);
    // Index 0 is the back of the stack, so c goes behind a and b although it is added last.
    root.insertSubview(c, 0);
    EXPECT_EQ(root.subviews(), (QList<UIView *>{c, a, b}));
    root.bringSubviewToFront(c);
    EXPECT_EQ(root.subviews(), (QList<UIView *>{a, b, c}));
    auto *deep = new UIView;
    deep->setTag(7);
    b->addSubview(deep);
    // The search goes below the direct subviews: deep is a child of b. An unknown tag gives null.
    EXPECT_EQ(root.viewWithTag(7), deep);
    EXPECT_EQ(root.viewWithTag(99), nullptr);

    // Hidden is the view's own flag: it survives leaving and rejoining a superview.
    b->setHidden(true);
    b->removeFromSuperview();
    EXPECT_EQ(root.subviews(), (QList<UIView *>{a, c}));
    root.addSubview(b);
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(b->isVisible());
    a->setAlpha(0.25);
    EXPECT_DOUBLE_EQ(a->alpha(), 0.25);
    // Alpha is clamped, so 3 reads back as 1.
    a->setAlpha(3);
    EXPECT_DOUBLE_EQ(a->alpha(), 1.0);
    EXPECT_EQ(deep->convertPoint(QPointF(1, 2), &root), QPointF(1, 2));
    deep->setFrame(QRectF(5, 6, 10, 10));
    b->setFrame(QRectF(10, 20, 50, 50));
    // Each frame origin on the way up is added: 1 + 5 + 10 = 16 and 2 + 6 + 20 = 28.
    EXPECT_EQ(deep->convertPoint(QPointF(1, 2), &root), QPointF(16, 28));
}

TEST(UIView, AnimationsApplyAtOnceAndCompleteOnVirtualTime)
{
    VirtualTimeScope time;
    UIView view(QRectF(0, 0, 10, 10));
    bool done = false;
    UIView::animate(0.3, [&] { view.setAlpha(0); }, [&](bool finished) { done = finished; });
    // The animated value is already final here; only the completion waits for the clock.
    EXPECT_DOUBLE_EQ(view.alpha(), 0.0);
    MainQueue::advance(0.29);
    EXPECT_FALSE(done);
    // 0.29 + 0.02 = 0.31 passes the duration of 0.3.
    MainQueue::advance(0.02);
    EXPECT_TRUE(done);

    UIView parent(QRectF(0, 0, 50, 50));
    auto *front = new UIView, *back = new UIView;
    parent.addSubview(front);
    bool flipped = false;
    UIView::transitionFromView(front, back, 0.5, UIView::Transition::FlipFromLeft, [&](bool) { flipped = true; });
    // The views are swapped at once, before the flip has run its half second.
    EXPECT_EQ(parent.subviews(), QList<UIView *>{back});
    MainQueue::advance(0.5);
    EXPECT_TRUE(flipped);
    // The transition took front out of the parent, so the parent no longer deletes it.
    delete front;
}

// A fade: the alpha read back and whether touches land change at once; what is drawn follows
// over the duration, and the view is told of each step (one made transparent paints nothing).
TEST(UIView, AFadeDrawsItsStepsWhileTheAlphaReadBackChangesAtOnce)
{
    VirtualTimeScope time;
    UIView view(QRectF(0, 0, 10, 10));
    view.setBackgroundColor(Qt::red);
    // What rendering the view into an image of its own gives (as the video picture's overlay
    // takes the views over the picture), in opacity.
    const auto renderedOpacity = [&] {
        QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
        // Starting from full transparency makes the alpha of the middle pixel equal to the opacity
        // the opaque red view was drawn with.
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.pixelColor(5, 5).alphaF();
    };
    QList<double> drawn;
    // Renders inside the event filter, so each entry is the opacity in force when that step was
    // announced.
    const EventWatch watch(&view, UIView::opacityChangeEvent(), [&] { drawn << renderedOpacity(); });
    view.setAlpha(0, 0.2);
    EXPECT_DOUBLE_EQ(view.alpha(), 0.0);
    // A view faded to zero stops taking touches right away, even while it is still partly drawn.
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    MainQueue::advance(0.1);
    ASSERT_FALSE(drawn.isEmpty());
    // Half of the 0.2 seconds has passed, so about half the opacity is left; the margin allows for
    // the fade moving in steps.
    EXPECT_NEAR(drawn.last(), 0.5, 0.12);
    MainQueue::advance(0.2);
    EXPECT_DOUBLE_EQ(drawn.last(), 0.0);
    // Sorted when read backwards means the opacity never rose during the fade out.
    EXPECT_TRUE(std::is_sorted(drawn.rbegin(), drawn.rend()));

    // A new alpha without a fade ends the one running and is drawn at once.
    view.setAlpha(1, 0.2);
    MainQueue::advance(0.1);
    view.setAlpha(1);
    EXPECT_DOUBLE_EQ(drawn.last(), 1.0);
    // A view at full opacity carries no graphics effect once the fade is over.
    EXPECT_EQ(view.graphicsEffect(), nullptr);
}

// GoogleTest builds a new fixture for each test, so every one starts with its own empty window.
class UIControls : public ::testing::Test
{
protected:
    UIControls() { window.makeKeyAndVisible(); }
    UIWindow window;
};

TEST_F(UIControls, ButtonSendsTouchDownAndTouchUpInside)
{
    auto *button = new UIButton(QRectF(20, 20, 80, 40));
    button->setTitle(QStringLiteral("播放"));
    button->setImage(UIImage::imageNamed(QStringLiteral("plus_icon.png")));
    window.addSubview(button);
    QStringList events;
    button->addTarget([&](UIControl *) { events << "down"; }, UIControlEventTouchDown);
    button->addTarget([&](UIControl *) { events << "up"; }, UIControlEventTouchUpInside);
    UIDriver::tap(button);
    EXPECT_EQ(events, (QStringList{"down", "up"}));
    // Dragging off the button before letting go is no tap.
    UIDriver::drag(button, QPointF(10, 10), QPointF(200, 200));
    // The press adds a third entry, but the release at (200, 200) lies outside the 80x40 button
    // and adds no "up".
    EXPECT_EQ(events, (QStringList{"down", "up", "down"}));
    EXPECT_FALSE(button->imageForState(UIControlStateHighlighted).isNull()); // falls back to normal
}

TEST_F(UIControls, LabelShrinksToFitDownToItsMinimumScale)
{
    UILabel label(QRectF(0, 0, 60, 20));
    label.setFont(UIFont::systemFontOfSize(20));
    label.setText(QStringLiteral("中央电视台综合频道"));
    // Without the adjust flag the font keeps its size, however far the text overflows.
    EXPECT_EQ(label.fontUsedForDrawing().pixelSize(), 20);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(0.5);
    // Nine full-width characters at 20 pixels need about 180, three times the label's 60. Fitting
    // would take a font below 7, so the minimum scale decides: 20 * 0.5 = 10.
    EXPECT_EQ(label.fontUsedForDrawing().pixelSize(), 10); // still too wide: stops at half
    label.setText(QStringLiteral("CCTV"));
    EXPECT_GT(label.fontUsedForDrawing().pixelSize(), 10);
}

// Lines break between words, inside a word only when it alone is too wide, and a text longer
// than the lines allowed ends in an ellipsis on the last of them.
TEST_F(UIControls, LabelWrapsAtWordsAndEndsACutTextInAnEllipsis)
{
    UILabel label(QRectF(0, 0, 160, 40));
    label.setFont(UIFont::systemFontOfSize(16));
    label.setNumberOfLines(2);
    label.setText(QStringLiteral("A very long film title that goes on and on past two lines.mp4"));
    QStringList lines = label.shownLines();
    ASSERT_EQ(lines.size(), 2);
    // The space at the break belongs to neither line, so it is put back to prove that the cut fell
    // between words.
    EXPECT_TRUE(label.text().startsWith(lines[0] + ' ')) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << qPrintable(lines[1]);

    label.setText(QStringLiteral("Short name.mp4"));
    EXPECT_EQ(label.shownLines(), QStringList{"Short name.mp4"});

    label.setText(QStringLiteral("one_very_long_name_without_any_space_in_it_at_all.mp4"));
    lines = label.shownLines();
    ASSERT_EQ(lines.size(), 2);
    // With no spaces to break at, the first line ends inside the word and is a plain prefix of the
    // text.
    EXPECT_TRUE(label.text().startsWith(lines[0])) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << qPrintable(lines[1]);

    label.setNumberOfLines(0); // any number: all of it shows
    // Joining without a separator gives the text back because breaks inside a word drop no
    // characters.
    EXPECT_EQ(label.shownLines().join(QString()), label.text());
    // A height of 0 in the argument is no limit: the width sets the line count, and the height
    // follows from it.
    EXPECT_EQ(label.sizeThatFits({160, 0}).height(), QFontMetricsF(label.font()).lineSpacing() * label.shownLines().size());
}

TEST_F(UIControls, ImageViewLoadsThroughTheInstalledLoaderAndDropsStaleReplies)
{
    // Holds the callbacks so that the test can answer them late, out of order or more than once.
    std::vector<std::pair<QString, UIImageView::ImageCallback>> requests;
    UIImageView::setURLImageLoader([&](QObject *, const QString &url, UIImageView::ImageCallback done) {
        requests.emplace_back(url, std::move(done));
    });
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("defaulttvlogo.png"));
    ASSERT_FALSE(placeholder.isNull());
    UIImageView view(QRectF(0, 0, 40, 40));
    view.setImageWithURL(QStringLiteral("http://127.0.0.1/a.png"), placeholder);
    view.setImageWithURL(QStringLiteral("http://127.0.0.1/b.png"), placeholder); // a reused cell
    ASSERT_EQ(requests.size(), 2u);
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The view has since asked for b.png, so a picture for a.png must not replace the placeholder.
    requests[0].second(red); // the reply for the address no longer shown
    EXPECT_EQ(view.image().name(), placeholder.name());
    requests[1].second(QImage()); // failed: the placeholder stays
    EXPECT_EQ(view.image().name(), placeholder.name());
    requests[1].second(red);
    EXPECT_EQ(view.image().image(), red);
    // The loader is shared by all image views and captures the local request list, so it is
    // cleared before that list goes away.
    UIImageView::setURLImageLoader({});
}

TEST_F(UIControls, SegmentedSearchAndTextFieldReportUserInput)
{
    UISegmentedControl segments({"直播", "收藏", "历史"}, QRectF(10, 10, 240, 30));
    window.addSubview(&segments);
    int changes = 0;
    segments.addTarget([&](UIControl *) { ++changes; }, UIControlEventValueChanged);
    EXPECT_EQ(segments.selectedSegmentIndex(), UISegmentedControl::NoSegment);
    // Three segments across 240 are 80 wide each, so x = 200 falls in the last one, 160 to 240.
    UIDriver::tap(&segments, QPointF(200, 15));
    EXPECT_EQ(segments.selectedSegmentIndex(), 2);
    segments.setSelectedSegmentIndex(0);
    EXPECT_EQ(changes, 1); // selecting in code sends nothing
    segments.removeFromSuperview();

    struct Delegate : UISearchBarDelegate {
        QStringList calls;
        void searchBarTextDidChange(UISearchBar *, const QString &t) override { calls << "change:" + t; }
        void searchBarSearchButtonClicked(UISearchBar *) override { calls << "search"; }
        void searchBarCancelButtonClicked(UISearchBar *) override { calls << "cancel"; }
    } delegate;
    auto *bar = new UISearchBar(QRectF(0, 60, 375, 44));
    bar->setDelegate(&delegate);
    bar->setShowsCancelButton(true);
    window.addSubview(bar);
    UIDriver::type(bar->lineEdit(), "cc");
    QTest::keyClick(bar->lineEdit(), Qt::Key_Return);
    UIDriver::tap(bar->cancelButton());
    // Typing reports the whole text after each key. Return and the cancel button send their own
    // calls without another change.
    EXPECT_EQ(delegate.calls, (QStringList{"change:c", "change:cc", "search", "cancel"}));
    // Cancel is only reported to the delegate; the typed text stays.
    EXPECT_EQ(bar->text(), "cc");

    struct FieldDelegate : UITextFieldDelegate {
        int returns = 0;
        bool textFieldShouldReturn(UITextField *) override { ++returns; return true; }
    } fieldDelegate;
    auto *field = new UITextField(QRectF(0, 120, 200, 30));
    field->setPlaceholder("http://");
    field->setReturnKeyType(UITextField::ReturnKey::Done);
    field->setDelegate(&fieldDelegate);
    window.addSubview(field);
    UIDriver::type(field->lineEdit(), "abc");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(fieldDelegate.returns, 1);
    EXPECT_EQ(field->text(), "abc");
}

TEST_F(UIControls, TapWaitsForTheDoubleTapToFail)
{
    VirtualTimeScope time;
    auto *surface = new UIView(QRectF(0, 0, 200, 200));
    window.addSubview(surface);
    int singles = 0, doubles = 0;
    auto *doubleTap = new UITapGestureRecognizer([&](UIGestureRecognizer *) { ++doubles; });
    doubleTap->setNumberOfTapsRequired(2);
    auto *singleTap = new UITapGestureRecognizer([&](UIGestureRecognizer *) { ++singles; });
    // Makes a single tap wait: it counts only once the double tap can no longer happen.
    singleTap->requireGestureRecognizerToFail(doubleTap);
    surface->addGestureRecognizer(doubleTap);
    surface->addGestureRecognizer(singleTap);

    UIDriver::tap(surface);
    EXPECT_EQ(singles, 0);
    // Just past the interval for a second tap, the double tap fails and the held single tap is
    // delivered.
    MainQueue::advance(UITapGestureRecognizer::kMultiTapInterval + 0.01);
    EXPECT_EQ(singles, 1);

    UIDriver::tap(surface);
    MainQueue::advance(0.1);
    UIDriver::tap(surface);
    // The long wait would bring out a single tap still pending from this pair; none may follow a
    // double tap.
    MainQueue::advance(1);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(singles, 1);

    double lastScale = 0;
    QPointF lastPan;
    auto *pinch = new UIPinchGestureRecognizer([&](UIGestureRecognizer *g) { lastScale = static_cast<UIPinchGestureRecognizer *>(g)->scale(); });
    auto *pan = new UIPanGestureRecognizer([&](UIGestureRecognizer *g) { lastPan = static_cast<UIPanGestureRecognizer *>(g)->translationInView(surface); });
    surface->addGestureRecognizer(pinch);
    surface->addGestureRecognizer(pan);
    // A wheel turn with Control held stands in for a pinch. 120 is one notch in Qt's units, and
    // turning up enlarges.
    QWheelEvent wheel(QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(surface, &wheel);
    EXPECT_GT(lastScale, 1.0);
    UIDriver::drag(surface, QPointF(20, 20), QPointF(80, 50));
    // Translation is measured from where the drag began: 80 - 20 = 60 and 50 - 20 = 30.
    EXPECT_EQ(lastPan, QPointF(60, 30));
}
