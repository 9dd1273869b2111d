#pragma once

#include "RwMoviePlayerControllerDelegate.h"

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
