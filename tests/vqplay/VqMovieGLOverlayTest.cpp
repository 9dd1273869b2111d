// The image of the widgets over the video picture: where it has pixels, which of its rows a
// widget's repaint changes, and which widgets of the window lie over the picture, with real
// widgets painting into it.
#include "MainQueue.h"
#include "TestSupport.h"
#include "UIView.h"
#include "VqMovieGLOverlay.h"

#include <functional>

#include <QEvent>

#include <gtest/gtest.h>

namespace {

// Counts a widget's paints and notes how many images the overlay had made at the last one.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *widget, const int &images) : m_images(images) { widget->installEventFilter(this); }
    int paints() const { return m_paints; }
    bool imageMadeSinceLastPaint() const { return m_images > m_imagesAtLastPaint; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
            m_imagesAtLastPaint = m_images;
        }
        return false;
    }

private:
    const int &m_images;
    int m_paints = 0;
    int m_imagesAtLastPaint = 0;
};

class VqMovieGLOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(200, 200);
        page = new UIView(QRectF(0, 0, 200, 200)); // the picture's parent within the window
        page->setParent(&window);
        below = new UIView(QRectF(0, 0, 200, 200));
        below->setParent(page);
        picture = new UIView(QRectF(0, 0, 200, 200));
        picture->setParent(page);
        surface = new QWidget(picture);
        bar = new UIView(QRectF(0, 100, 200, 100)); // transparent but for its child
        bar->setParent(page);
        child = new UIView(QRectF(10, 10, 20, 20));
        child->setBackgroundColor(Qt::red);
        child->setParent(bar);
        overlay = new VqMovieGLOverlay(picture, surface, [this] { ++images; });
        childPaints = std::make_unique<PaintWatch>(child, images);
        window.show();
        ASSERT_TRUE(childPaintTaken(0));
        if (overlay->image().devicePixelRatio() != 1.0)
            GTEST_SKIP() << "the expected tiles are for one device pixel per point";
    }

    // Waits until the child has painted again (after `paintsBefore` paints) and the overlay has
    // made an image since.
    bool childPaintTaken(int paintsBefore)
    {
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            return childPaints->paints() > paintsBefore && childPaints->imageMadeSinceLastPaint();
        });
    }

    QWidget window;
    UIView *page = nullptr, *below = nullptr, *picture = nullptr, *bar = nullptr, *child = nullptr;
    QWidget *surface = nullptr;
    VqMovieGLOverlay *overlay = nullptr;
    int images = 0;
    std::unique_ptr<PaintWatch> childPaints;
};

TEST_F(VqMovieGLOverlayTest, OnlyWhatTheWidgetsAbovePaintIsTakenAgainAndBlended)
{
    // The child lies at (10, 110)-(30, 130): the 16-pixel tiles holding it, and nothing of the
    // transparent rest of the bar, are where the image is blended.
    EXPECT_EQ(overlay->region(), QRegion(0, 96, 32, 48));
    EXPECT_EQ(overlay->image().pixelColor(20, 120), QColor(Qt::red));
    EXPECT_EQ(overlay->image().pixelColor(20, 140).alpha(), 0);
    overlay->takeChangedRows();

    // A repaint of the child is taken again in its own rows, at its place.
    child->setBackgroundColor(Qt::green);
    ASSERT_TRUE(childPaintTaken(childPaints->paints()));
    EXPECT_EQ(overlay->takeChangedRows(), QRect(0, 110, 200, 20));
    EXPECT_EQ(overlay->image().pixelColor(20, 120), QColor(Qt::green));
    EXPECT_EQ(overlay->image().pixelColor(5, 105).alpha(), 0) << "the bar around the child stays transparent";

    // What lies beneath the picture, and the picture itself, are not part of the image: their
    // repaints where no widget lies over them take nothing again. The child, asked to paint after
    // them, paints in the same pass or a later one: the image after it holds its rows alone.
    below->update(0, 0, 200, 50);
    picture->update(0, 0, 200, 50);
    child->update();
    ASSERT_TRUE(childPaintTaken(childPaints->paints()));
    EXPECT_EQ(overlay->takeChangedRows(), QRect(0, 110, 200, 20));

    // Hidden, the child leaves no pixel to blend; only the rows it left are taken again.
    child->setHidden(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        MainQueue::runPending();
        return overlay->region().isEmpty();
    }));
    EXPECT_EQ(overlay->takeChangedRows(), QRect(0, 110, 200, 20));
}

// A bar that fades out (the player's controls hiding) paints nothing once transparent: its
// pixels still leave the image, step by step, and come back when it fades in again.
TEST_F(VqMovieGLOverlayTest, ABarThatFadesOutLeavesTheImageAndComesBackWhenItFadesIn)
{
    const auto alphaAt = [&](int x, int y) { return overlay->image().pixelColor(x, y).alpha(); };
    const auto taken = [&](const std::function<bool()> &state) {
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            return state();
        });
    };
    VirtualTimeScope virtualTime;
    bar->setAlpha(0, 0.2);
    EXPECT_EQ(bar->alpha(), 0.0) << "the bar takes its new alpha at once";
    MainQueue::advance(0.1);
    EXPECT_TRUE(taken([&] { return alphaAt(20, 120) > 90 && alphaAt(20, 120) < 165; })) << "half way, half faded: " << alphaAt(20, 120);
    MainQueue::advance(0.2);
    EXPECT_TRUE(taken([&] { return overlay->region().isEmpty(); })) << "faded out, nothing left to blend";

    bar->setAlpha(1);
    EXPECT_TRUE(taken([&] { return overlay->image().pixelColor(20, 120) == QColor(Qt::red); }));
}

// What is presented over the whole window (a dimming sheet with a pane on it) is stacked above
// the page that holds the picture, so it is blended over the picture too, until it is lowered
// beneath the page.
TEST_F(VqMovieGLOverlayTest, WidgetsStackedAboveThePicturesParentAreTakenToo)
{
    const auto imageShows = [&](const std::function<bool()> &state) {
        return TestSupport::waitUntil([&] {
            MainQueue::runPending();
            return state();
        });
    };
    auto *sheet = new UIView(QRectF(0, 0, 200, 200));
    sheet->setBackgroundColor(QColor(0, 0, 0, 40));
    auto *pane = new UIView(QRectF(120, 20, 60, 60));
    pane->setBackgroundColor(Qt::white);
    sheet->addSubview(pane);
    sheet->setParent(&window);
    sheet->show();
    ASSERT_TRUE(imageShows([&] {
        return overlay->region() == QRegion(0, 0, 200, 200) && overlay->image().pixelColor(150, 50) == QColor(Qt::white);
    }));
    EXPECT_EQ(overlay->image().pixelColor(50, 50), QColor(0, 0, 0, 40));
    EXPECT_EQ(overlay->image().pixelColor(20, 120), QColor(215, 0, 0)) << "the bar's child is dimmed with the picture";

    // A pane that moves is taken again where it was and where it is.
    overlay->takeChangedRows();
    pane->setFrame(QRectF(120, 60, 60, 60));
    ASSERT_TRUE(imageShows([&] {
        return overlay->image().pixelColor(150, 40) == QColor(0, 0, 0, 40)
               && overlay->image().pixelColor(150, 100) == QColor(Qt::white);
    }));
    // (A capture of the sheet's first show still under way on a loaded machine may add rows.)
    EXPECT_TRUE(overlay->takeChangedRows().contains(QRect(0, 20, 200, 100)));

    sheet->lower();
    EXPECT_TRUE(imageShows([&] { return overlay->region() == QRegion(0, 96, 32, 48); }))
        << "beneath the page, only the bar's child is over the picture";
}

} // namespace
