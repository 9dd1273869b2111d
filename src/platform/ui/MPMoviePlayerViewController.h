#pragma once

#include "UIViewController.h"

#include <QUrl>

#include <memory>

class MPMoviePlayerController;
class UIButton;

// The system movie player as a screen of its own, presented modally: the movie fills it and a
// Done button closes it. Closing stops the movie, takes the screen away and then tells
// MPMoviePlayerPlaybackDidFinishNotification with reason 2; a movie that ends or fails takes
// the screen away too before its own finish notification goes out, so an observer that
// presents the next player finds nothing presented. Main thread only.
class MPMoviePlayerViewController : public UIViewController
{
public:
    explicit MPMoviePlayerViewController(const QUrl &contentURL = QUrl());
    ~MPMoviePlayerViewController() override;

    MPMoviePlayerController *moviePlayer() const { return m_player.get(); }
    UIButton *doneButton() const { return m_doneButton; }

protected:
    void loadView() override;

private:
    void close();

    std::unique_ptr<MPMoviePlayerController> m_player;
    UIButton *m_doneButton = nullptr;
};
