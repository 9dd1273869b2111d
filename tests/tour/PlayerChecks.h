#pragma once

// The playing player as a user finds it over real time, driven through the X server as a mouse
// drives it (events made inside the process would pass by the picture's native window): its
// controls hide by themselves and leave the screen, one click on the picture shows them, their
// time moves on while they show, and one click on the pause button stops the picture at once.
// Each step reports what never came through the tour.
class Tour;
class QWidget;
class UILabel;
class UIView;

class PlayerChecks
{
public:
    explicit PlayerChecks(Tour &tour) : m_tour(tour) {}

    // Waits, touching nothing, until the controls have hidden by themselves, in the player's
    // views and on the screen.
    void controlsHideByThemselves();
    // One click on the picture brings the controls back; while they show, the elapsed time
    // moves on, in the label and on the screen.
    void oneClickShowsControls();
    // One click on the pause button pauses (the picture stops changing); one on the play button
    // goes on playing.
    void pauseStopsThePicture();

private:
    QWidget *picture() const;
    UIView *bottomBar() const;
    UILabel *elapsedTime() const;
    bool pictureChanges(int withinMs) const;

    Tour &m_tour;
};
