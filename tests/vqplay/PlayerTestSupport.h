#pragma once

#include "MainQueue.h"
#include "RwMoviePlayerControllerDelegate.h"
#include "TestSupport.h"
#include "VqMovieViewController.h"

#include <atomic>

// Counts what the player told its screen.
struct RecordingPlayerDelegate : RwMoviePlayerControllerDelegate
{
    std::atomic<int> willMove = 0, failed = 0, prepared = 0;
    void moviePlayerWillMoveFromWindow() override { ++willMove; }
    bool answersMoviePlayFail() const override { return true; }
    void moviePlayFail() override { ++failed; }
    bool answersMoviePreparedToPlay() const override { return true; }
    void moviePreparedToPlay() override { ++prepared; }
};

// Runs the main queue until the player's open has come back, with a decoder or a failure.
// Waiting for "something pending" is not enough: a player released earlier in the same test
// may still have a decoding pass in flight that posts to the main queue.
inline bool waitForOpenResult(const VqMovieViewController &player, const RecordingPlayerDelegate &delegate)
{
    return TestSupport::waitUntil([&] {
        MainQueue::runPending();
        return player.decoder() != nullptr || delegate.failed > 0;
    }, 5000);
}

// Drops a test's player as its screen would: stopped, told nothing more, released.
inline void dropPlayer(VqMovieViewController::Ptr &player)
{
    if (!player)
        return;
    player->stop();
    player->setDelegate(nullptr);
    player.reset();
}
