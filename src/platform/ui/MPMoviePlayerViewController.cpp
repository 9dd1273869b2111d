/*
 * Wraps a movie player in a modal screen with a translucent bar and a Done button. There are two
 * ways out: the button runs close, while a movie that ends or fails is caught through
 * aboutToFinish. On both, the screen is dismissed before the finish notification is posted.
 */
#include "MPMoviePlayerViewController.h"

#include "Bundle.h"
#include "MPMoviePlayerController.h"
#include "UIButton.h"
#include "UIView.h"

namespace {
constexpr double kBarHeight = 44;
constexpr double kButtonWidth = 72;
} // namespace

MPMoviePlayerViewController::MPMoviePlayerViewController(const QUrl &contentURL)
    : m_player(std::make_unique<MPMoviePlayerController>(contentURL))
{
    // The view already fills this screen, so setFullscreen must not move it to the window.
    m_player->m_fillsItsOwnScreen = true;
    // The screen goes before the finish notification is heard: observers may present the next
    // player from inside it.
    QObject::connect(m_player.get(), &MPMoviePlayerController::aboutToFinish, m_player.get(), [this](int reason) {
        // A user exit is skipped because close has already dismissed the screen by the time
        // finishByUser emits this signal.
        if (reason != MPMovieFinishReasonUserExited && presentingViewController()) {
            auto keep = weak_from_this().lock();
            dismissViewController(false);
        }
    });
}

MPMoviePlayerViewController::~MPMoviePlayerViewController() = default;

void MPMoviePlayerViewController::loadView()
{
    // A starting size only; the autoresizing masks let the movie and bar follow the root as it is
    // resized.
    auto *root = new UIView(QRectF(0, 0, 320, 480));
    root->setBackgroundColor(Qt::black);
    UIView *movie = m_player->view();
    movie->setFrame(root->bounds());
    movie->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(movie);

    auto *bar = new UIView(QRectF(0, 0, root->bounds().width(), kBarHeight));
    bar->setBackgroundColor(QColor(0, 0, 0, 150));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(bar);
    // The button is 44 - 12 = 32 high, which leaves 6 above and below it in the bar.
    m_doneButton = new UIButton(QRectF(6, 6, kButtonWidth, kBarHeight - 12));
    m_doneButton->setTitle(Bundle::localizedString(QStringLiteral("Done")));
    m_doneButton->setTitleColor(Qt::white);
    m_doneButton->setBorder(1, QColor(255, 255, 255, 160));
    m_doneButton->setCornerRadius(5);
    m_doneButton->addTarget([this](UIControl *) { close(); }, UIControlEventTouchUpInside);
    bar->addSubview(m_doneButton);
    setView(root);
}

void MPMoviePlayerViewController::close()
{
    // Kept alive through the dismissal, which may release the last reference elsewhere.
    auto keep = weak_from_this().lock();
    dismissViewController(false);
    m_player->finishByUser();
}
