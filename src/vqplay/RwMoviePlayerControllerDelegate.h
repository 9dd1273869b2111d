#pragma once

// How the player reports to the screen that made it. Only moviePlayerWillMoveFromWindow must be
// answered; the others reach a delegate only when it says it answers them.
class RwMoviePlayerControllerDelegate
{
public:
    virtual ~RwMoviePlayerControllerDelegate() = default;

    // The player leaves full screen.
    virtual void moviePlayerWillMoveFromWindow() = 0;

    // Declared for the screens; the player never sends it.
    virtual bool answersMovieTimedOut() const { return false; }
    virtual void movieTimedOut() {}
    // The open failed and the player was not stopped.
    virtual bool answersMoviePlayFail() const { return false; }
    virtual void moviePlayFail() {}
    // The open succeeded while the player's view was loaded.
    virtual bool answersMoviePreparedToPlay() const { return false; }
    virtual void moviePreparedToPlay() {}
};
