#pragma once

#include "MoviePlaybackEngine.h"
#include "UIKitTypes.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUrl>

#include <memory>

class UIView;

extern const QString MPMoviePlayerPlaybackDidFinishNotification;
extern const QString MPMediaPlaybackIsPreparedToPlayDidChangeNotification;
extern const QString MPMoviePlayerPlaybackDidFinishReasonUserInfoKey;
// The text of a playback error, in the finish notification's user info.
extern const QString MPMoviePlayerPlaybackErrorUserInfoKey;

enum class MPMovieSourceType { Unknown, File, Streaming };
enum MPMovieFinishReason { MPMovieFinishReasonPlaybackEnded = 0, MPMovieFinishReasonPlaybackError = 1,
                           MPMovieFinishReasonUserExited = 2 };

// The system movie player, inline form: a content URL, a view that shows the picture and the
// transport commands. It tells what happened on the default notification center, with the
// controller (a QVariant holding the pointer) as object:
//  - MPMediaPlaybackIsPreparedToPlayDidChangeNotification when the media has loaded;
//  - MPMoviePlayerPlaybackDidFinishNotification when it played to its end (reason 0), failed
//    (reason 1 and the text under "error") or the user closed it (reason 2, finishByUser).
// stop() ends playback quietly: no finish notification. The engine comes from the factory in
// force when the controller is made. Main thread only.
class MPMoviePlayerController : public QObject
{
    Q_OBJECT
public:
    explicit MPMoviePlayerController(const QUrl &contentURL = QUrl());
    ~MPMoviePlayerController() override;

    // Engines for players made from now on; an empty factory restores the recording engine.
    static void setEngineFactory(MoviePlaybackEngine::Factory factory);

    UIView *view() const { return m_view; }

    QUrl contentURL() const { return m_contentURL; }
    // A new address stops what plays and waits for prepareToPlay or play.
    void setContentURL(const QUrl &url);
    MPMovieSourceType movieSourceType() const { return m_sourceType; }
    void setMovieSourceType(MPMovieSourceType type) { m_sourceType = type; }

    void prepareToPlay();
    bool isPreparedToPlay() const { return m_prepared; }
    bool shouldAutoplay() const { return m_shouldAutoplay; }
    // Autoplay starts playback as soon as the media is prepared.
    void setShouldAutoplay(bool autoplay) { m_shouldAutoplay = autoplay; }
    void play();
    void pause();
    void stop();
    bool isPlaying() const { return m_playing; }

    bool isFullscreen() const { return m_fullscreen; }
    // Full screen spreads the view over its window; leaving puts it back where it was. The
    // player of a modal player screen is full screen already: there only the flag changes.
    void setFullscreen(bool fullscreen, bool animated = false);
    double initialPlaybackTime() const { return m_initialPlaybackTime; }
    // Where playback starts once prepared; negative: from the beginning.
    void setInitialPlaybackTime(double seconds) { m_initialPlaybackTime = seconds; }

    // The user closed the player: playback stops and the finish notification says reason 2.
    void finishByUser();

    MoviePlaybackEngine *engine() const { return m_engine.get(); }

signals:
    // Sent just before the finish notification, for the screen that owns the player.
    void aboutToFinish(int reason);

private:
    friend class MPMoviePlayerViewController;

    void loadSourceIfNeeded();
    void mediaPrepared();
    void mediaEnded();
    void mediaFailed(const QString &error);
    void postFinish(int reason, const QString &error = QString());
    void placeFullscreen();
    void restoreFromFullscreen();

    std::unique_ptr<MoviePlaybackEngine> m_engine;
    QPointer<UIView> m_view;
    QUrl m_contentURL;
    bool m_sourceLoaded = false;
    MPMovieSourceType m_sourceType = MPMovieSourceType::Unknown;
    bool m_prepared = false;
    bool m_shouldAutoplay = true;
    bool m_playing = false;
    bool m_fullscreen = false;
    bool m_fillsItsOwnScreen = false; // the player of an MPMoviePlayerViewController
    double m_initialPlaybackTime = -1;
    QPointer<UIView> m_homeSuperview; // where the view sat before full screen
    QRectF m_homeFrame;
    UIViewAutoresizing m_homeAutoresizing = UIViewAutoresizingNone;
};
