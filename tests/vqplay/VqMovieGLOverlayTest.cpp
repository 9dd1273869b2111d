// The image of the widgets over the video picture: where it has pixels, which of its rows a
// widget's repaint changes, and which widgets of the window lie over the picture, with real
// widgets painting into it.
#include "MainQueue.h"
#include "UIView.h"
#include "VqMovieGLOverlay.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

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
        window.show();
        settle();
        if (overlay->image().devicePixelRatio() != 1.0)
            GTEST_SKIP() << "the expected tiles are for one device pixel per point";
    }

    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            MainQueue::runPending();
        }
    }

    QWidget window;
    UIView *page = nullptr, *below = nullptr, *picture = nullptr, *bar = nullptr, *child = nullptr;
    QWidget *surface = nullptr;
    VqMovieGLOverlay *overlay = nullptr;
    int images = 0;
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
    settle();
    EXPECT_EQ(overlay->takeChangedRows(), QRect(0, 110, 200, 20));
    EXPECT_EQ(overlay->image().pixelColor(20, 120), QColor(Qt::green));
    EXPECT_EQ(overlay->image().pixelColor(5, 105).alpha(), 0) << "the bar around the child stays transparent";

    // What lies beneath the picture, and the picture itself, are not part of the image: their
    // repaints where no widget lies over them take nothing again.
    const int before = images;
    below->update(0, 0, 200, 50);
    picture->update(0, 0, 200, 50);
    settle();
    EXPECT_EQ(images, before);
    EXPECT_TRUE(overlay->takeChangedRows().isEmpty());

    // Hidden, the child leaves no pixel to blend; only the rows it left are taken again.
    child->setHidden(true);
    settle();
    EXPECT_TRUE(overlay->region().isEmpty());
    EXPECT_EQ(overlay->takeChangedRows(), QRect(0, 110, 200, 20));
}

// What is presented over the whole window (a dimming sheet with a pane on it) is stacked above
// the page that holds the picture, so it is blended over the picture too, until it is lowered
// beneath the page.
TEST_F(VqMovieGLOverlayTest, WidgetsStackedAboveThePicturesParentAreTakenToo)
{
    auto *sheet = new UIView(QRectF(0, 0, 200, 200));
    sheet->setBackgroundColor(QColor(0, 0, 0, 40));
    auto *pane = new UIView(QRectF(120, 20, 60, 60));
    pane->setBackgroundColor(Qt::white);
    sheet->addSubview(pane);
    sheet->setParent(&window);
    sheet->show();
    settle();
    EXPECT_EQ(overlay->region(), QRegion(0, 0, 200, 200));
    EXPECT_EQ(overlay->image().pixelColor(150, 50), QColor(Qt::white));
    EXPECT_EQ(overlay->image().pixelColor(50, 50), QColor(0, 0, 0, 40));
    EXPECT_EQ(overlay->image().pixelColor(20, 120), QColor(215, 0, 0)) << "the bar's child is dimmed with the picture";

    // A pane that moves is taken again where it was and where it is.
    overlay->takeChangedRows();
    pane->setFrame(QRectF(120, 60, 60, 60));
    settle();
    EXPECT_EQ(overlay->takeChangedRows(), QRect(0, 20, 200, 100));
    EXPECT_EQ(overlay->image().pixelColor(150, 40), QColor(0, 0, 0, 40));
    EXPECT_EQ(overlay->image().pixelColor(150, 100), QColor(Qt::white));

    sheet->lower();
    settle();
    EXPECT_EQ(overlay->region(), QRegion(0, 96, 32, 48)) << "beneath the page, only the bar's child is over the picture";
}

} // namespace
