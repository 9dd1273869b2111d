#pragma once

#include "NotificationCenter.h"
#include "RwMoviePlayerControllerDelegate.h"
#include "UIKitTypes.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "HttpTipView.h"
class MPMoviePlayerController;
class MPMoviePlayerViewController;
#include "TipViewWithText.h"
class UIViewController;
class VqMovieViewController;

// What a screen that hosts the play flow adds to it.
class PlayRequestFlowHost
{
public:
    virtual ~PlayRequestFlowHost() = default;
    // The screen: it presents the system player, the browser and the guide, and holds the
    // embedded player as a child.
    virtual UIViewController &flowController() = 0;
    // Places the screen's views after a player came or went.
    virtual void layoutViews(UIInterfaceOrientation) {}
    // The user closed an embedded player.
    virtual void playerClosedByUser() {}
    // Whether a channel with this "geo" text is blocked here.
    virtual bool isGeoBlocked(const QString &geo);
    // Who presents the in-app browser; the tablet's player page leaves that to its detail page.
    virtual UIViewController &browserPresenter() { return flowController(); }
};

// Where the flow's players appear. A phone screen shows them in full screen and presents the
// system player; the tablet's player page keeps them in the page: the embedded player enters
// full screen only when the user takes it there, the system player is an inline view shown
// once prepared, and an exhausted list leaves the last player in place.
enum class PlayerPlacement { FullScreen, InPage };

// Turns a tap on a channel into a playing stream: it checks whether the channel may play now
// (guide mode, cellular connection, geo block, time block), then walks the channel's stream
// entries in order. Each entry plays in the embedded player, the system player or the in-app
// browser, or goes to the stream resolver first; every failure moves the walk to the next
// entry, until one plays or the list is exhausted.
//
// Owned by the screen that hosts it, which forwards its row taps and appearance; the flow
// registers the notifications it answers itself. It is the embedded player's delegate.
// Main thread only: taps, notifications and player calls all arrive there.
class PlayRequestFlow : public RwMoviePlayerControllerDelegate,
                        public std::enable_shared_from_this<PlayRequestFlow>
{
public:
    // Where the screens that host the flow differ.
    struct Options
    {
        // Asks, with a channel, for its programme guide; observed while the screen shows.
        QString guideRequest = QStringLiteral("TOplaylistPage");
        // The embedded player shows the channel's name and the entry's source label.
        bool labelsPlayer = true;
        bool answersBlockRecheck = true;
        bool answersLocalVideoRefresh = true;
        // Logged when a step throws; "%1" stands for the exception's text.
        QString exceptionLine = QStringLiteral("play failed :exception:%1");
        PlayerPlacement placement = PlayerPlacement::FullScreen;
    };

    // The tips go into the host's view, which must exist.
    static std::shared_ptr<PlayRequestFlow> create(PlayRequestFlowHost &host);
    static std::shared_ptr<PlayRequestFlow> create(PlayRequestFlowHost &host, Options options);
    ~PlayRequestFlow() override;

    // The row tap's checks, then the request (the table's didSelectRowAtIndexPath).
    void didSelectChannel(const QVariantMap &channel);
    // The list is in guide mode ("Appstate" "0"): a tap opens the channel's guide instead.
    static bool inGuideMode();
    // Opens the channel's guide and records the channel in the recents; `announce` posts
    // "AddRecentSuccess" too.
    void openGuideAndRecord(const QVariantMap &channel, bool announce);
    // On a cellular connection that the channel list does not allow: the alert, and true.
    static bool refusesCellularConnection();
    // Sets the stream index to 0, then tests the channel's geo and time blocks; a refused
    // channel gets its tip and leaves the walk's list as it was.
    bool admitChannel(const QVariantMap &channel);
    // Starts the walk over the channel's entries, then records it in the recents.
    void onHandlePlayVideoRequest(const QVariantMap &channel);
    // Starts the walk over the channel's entries.
    void startWalk(const QVariantMap &channel);
    // Plays the entry at the stream index; loops over entries that fail at once.
    void initAndPlay();

    // The resolver's answers.
    void onPlayVideoWithPlayer_iphone(const Notification &notification);
    void onLoadWebPage_iphone(const Notification &notification);
    void onLoadNextStream(const Notification &notification);

    // The embedded player's calls.
    void moviePlayerWillMoveFromWindow() override;
    bool answersMovieTimedOut() const override { return true; }
    void movieTimedOut() override;
    bool answersMoviePlayFail() const override { return true; }
    void moviePlayFail() override;
    bool answersMoviePreparedToPlay() const override { return inPage(); }
    void moviePreparedToPlay() override;

    // The system player's notifications.
    void playbackDidFinish(const Notification &notification);
    void playbackDidPrepare(const Notification &notification);

    // Stops and restarts.
    void stopVedioAll();
    void tapDoneByUser(const Notification &notification);
    void rePlayForRefreshBtn(const Notification &notification);
    void rePlayForRefreshBtnForLocal(const Notification &notification);
    void checkBlockChannelOnTime(const Notification &notification);
    // A local file in the embedded player; the stream list and its index stay as they are.
    void onPlayLocalVideo(const QString &path);

    // The programme guide.
    void pushPlaylistAndGotoNextVC(const QVariantMap &channel);
    void TOplaylistPage(const Notification &notification);
    void setPlayerFullscreen();

    // The guide request and the resolver and refresh notifications reach only a screen that
    // shows: the host calls these from its appear and disappear hooks.
    void addAppearanceObservers();
    void removeAppearanceObservers();

    // State, for the host and for tests.
    const QVariantList &streamURLArray() const { return m_streamURLArray; }
    int retryTimes() const { return m_retryTimes; }
    QString titleString() const { return m_titleString; }
    QString sourceString() const { return m_sourceString; }
    std::shared_ptr<VqMovieViewController> vc() const { return m_vc.lock(); }
    MPMoviePlayerViewController *moviePlayViewController() const { return m_moviePlayViewController.get(); }
    // The in-page form's system player.
    MPMoviePlayerController *inlinePlayer() const { return m_inlinePlayer.get(); }
    QString localVideoPath() const { return m_localVideoPath; }
    HttpTipView *tipView() const { return m_tipView; }
    TipViewWithText *tipViewWithText() const { return m_tipViewWithText; }
    bool awaitsResolver() const { return m_awaitedSource.has_value(); }

    static constexpr int kStoppedIndex = 999;

private:
    PlayRequestFlow(PlayRequestFlowHost &host, Options options);
    bool inPage() const { return m_options.placement == PlayerPlacement::InPage; }
    void observe(const QString &name, void (PlayRequestFlow::*handler)(const Notification &));
    void observeForLife();
    void stopVedioAllOnNotification(const Notification &) { stopVedioAll(); }
    void playEntryAtIndex();
    bool listExhausted() const;
    void playInEmbeddedPlayer(const QString &address, const std::optional<QVariantMap> &options);
    void playInSystemPlayer(const QUrl &url, bool presentFullScreen);
    void playInInlinePlayer(const QUrl &url);
    // Stops or removes the players an entry of this way to play replaces.
    void clearPlayersFor(int ptag);
    void openBrowser(const QUrl &url);
    // Makes the player this screen's child, its view part of the screen's.
    void embed(const std::shared_ptr<VqMovieViewController> &player, bool fullscreen);
    void tearDownEmbeddedPlayer();
    void stopEmbeddedPlayerOutOfFullscreen();
    void stopSystemPlayerMovie();
    void dismissPresented();
    void observeSystemPlayer();
    void stopObservingSystemPlayer();
    // The entry the resolver answers for; none (and a log line) when there is none.
    std::optional<QVariantMap> resolvedEntry() const;
    // Whether a resolver answer is the one the walk awaits, which then acts; clears the wait.
    bool takeResolverAnswer(const Notification &answer);
    void showTextTip(const QString &key, double seconds, bool bringToFront = true);
    void hideLoadingTip();
    void layoutViews();
    void logException(const std::exception &error) const;

    PlayRequestFlowHost &m_host;
    const Options m_options;
    QVariantList m_streamURLArray;
    int m_retryTimes = 0;
    QString m_titleString;
    QString m_sourceString;
    std::weak_ptr<VqMovieViewController> m_vc;
    std::shared_ptr<MPMoviePlayerViewController> m_moviePlayViewController;
    std::shared_ptr<MPMoviePlayerController> m_inlinePlayer;
    QString m_localVideoPath;
    QPointer<HttpTipView> m_tipView;
    QPointer<TipViewWithText> m_tipViewWithText;
    // Left empty: nothing names the channel of the periodic block re-check.
    QVariantMap targetChannelDic;
    // The source an entry handed to the resolver, while its answer is awaited. Answers name the
    // source they were asked for, and only this one's answer acts; every later step, stop and
    // request clears it, so an answer for an earlier entry or tap never acts on the walk, even
    // while the walk awaits an answer of its own.
    std::optional<QString> m_awaitedSource;
    // Steps asked for while a step runs (an entry that fails at once) run after it, in a loop.
    bool m_stepping = false;
    bool m_stepRequested = false;
};
