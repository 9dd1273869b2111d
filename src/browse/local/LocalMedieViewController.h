#pragma once

#include "CoreViewController.h"
#include "RwMoviePlayerControllerDelegate.h"
#include "UITableView.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class PullToRefreshControl;
class UIBarButtonItem;
class VqMovieViewController;

// The video files the user copied into the documents folder (by the Wi-Fi transfer): one row
// with a thumbnail per file, a tap plays the file full screen in the embedded player (a file
// that cannot be opened says so in a tip over it), a swipe deletes it. The list is read again on pull-to-refresh and whenever the transfer posts
// "Notification_ReloadMoviesAndView". On phones it is a drawer centre kept for the run; on
// tablets it is presented anew each time.
//
// Threads: the folder is read on a global queue; the new list is handed to the table on the
// main thread, where everything else runs. The background work holds the screen weakly.
class LocalMedieViewController : public CoreViewController,
                                 public UITableViewDataSource,
                                 public UITableViewDelegate,
                                 public RwMoviePlayerControllerDelegate
{
public:
    using Ptr = std::shared_ptr<LocalMedieViewController>;
    static constexpr double kRowHeight = 120;

    static Ptr initWithFrame(const QRectF &frame);
    ~LocalMedieViewController() override;

    // Reads the folder again in the background, then shows the new list.
    void reloadMoviesAndView();
    // The full paths of the video files directly in `directory` whose lower-cased extension
    // occurs in `supportFormat` (ignoring case), in name order: regular files and links only,
    // no hidden names. An unreadable folder gives an empty list. Any thread.
    static QStringList reloadMovies(const QString &directory, const QString &supportFormat);
    // The player's refresh button: a new player for the same file.
    void rePlayForRefreshBtnForLocal();
    void editTable();
    void leftDrawerButtonPress();
    void doneButtonTapped();
    void updateLayout(UIInterfaceOrientation orientation);

    UITableView *mainTableView() const { return m_mainTableView; }
    PullToRefreshControl *refreshControl() const { return m_refreshControl; }
    QStringList objects() const { return _objects; }
    QString videoURL() const { return m_videoURL; }
    std::shared_ptr<VqMovieViewController> vc() const { return m_vc.lock(); }

    // Tests: the next screen behaves as the first of the process (phones refresh only then).
    static void resetFirstAppearance();

    // The table.
    int numberOfRowsInSection(UITableView *tableView, int section) override;
    UITableViewCell *cellForRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;
    bool canEditRowAtIndexPath(UITableView *, const NSIndexPath &) override { return true; }
    void commitEditingStyle(UITableView *tableView, UITableViewCellEditingStyle style,
                            const NSIndexPath &indexPath) override;
    double heightForRowAtIndexPath(UITableView *, const NSIndexPath &) override { return kRowHeight; }
    void didSelectRowAtIndexPath(UITableView *tableView, const NSIndexPath &indexPath) override;

    // Rotation.
    unsigned supportedInterfaceOrientations() override;
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;

    // RwMoviePlayerControllerDelegate
    void moviePlayerWillMoveFromWindow() override;
    bool answersMovieTimedOut() const override { return true; }
    void movieTimedOut() override;
    bool answersMoviePlayFail() const override { return true; }
    void moviePlayFail() override;

protected:
    void viewWillAppear(bool animated) override;

private:
    explicit LocalMedieViewController(const QRectF &frame);
    void buildNavigationItems();
    void showEditButton(bool editing);
    void showMovies(const QStringList &paths);
    void playFile(const QString &path);
    void tearDownPlayer();

    QPointer<UITableView> m_mainTableView;
    QPointer<PullToRefreshControl> m_refreshControl;
    QStringList _objects;
    QString m_videoURL;
    std::weak_ptr<VqMovieViewController> m_vc;
    std::shared_ptr<UIBarButtonItem> m_closeButton; // tablets: closes the screen
};
