/*
 * Drives a playback engine and turns its reports into notifications. The source is loaded lazily,
 * by prepareToPlay or play, and the engine answers through mediaPrepared, mediaEnded or
 * mediaFailed. Both endings and finishByUser go through postFinish, which emits aboutToFinish
 * before posting. m_sourceLoaded, m_prepared and m_playing describe the current URL and are reset
 * together when it changes.
 */
#include "MPMoviePlayerController.h"

#include "EngineSeam.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "UIView.h"
#include "UIWindow.h"

const QString MPMoviePlayerPlaybackDidFinishNotification = QStringLiteral("MPMoviePlayerPlaybackDidFinishNotification");
const QString MPMediaPlaybackIsPreparedToPlayDidChangeNotification =
    QStringLiteral("MPMediaPlaybackIsPreparedToPlayDidChangeNotification");
const QString MPMoviePlayerPlaybackDidFinishReasonUserInfoKey =
    QStringLiteral("MPMoviePlayerPlaybackDidFinishReasonUserInfoKey");
const QString MPMoviePlayerPlaybackErrorUserInfoKey = QStringLiteral("error");

namespace {

using MovieEngines = EngineSeam<MoviePlaybackEngine, RecordingMoviePlaybackEngine>;

// Black behind the picture, which the engine's widget fills edge to edge.
class MoviePlayerView : public UIView
{
public:
    explicit MoviePlayerView(QWidget *picture)
        : m_picture(picture)
    {
        setBackgroundColor(Qt::black);
        if (m_picture) {
            // Parenting the picture to this view gives it a second possible deleter besides the
            // engine, hence the guarded pointer in m_picture.
            m_picture->setParent(this);
            m_picture->show();
        }
    }

    void layoutSubviews() override
    {
        if (m_picture)
            m_picture->setGeometry(rect());
    }

private:
    QPointer<QWidget> m_picture;
};

} // namespace

MPMoviePlayerController::MPMoviePlayerController(const QUrl &contentURL)
    : m_engine(MovieEngines::make())
    , m_contentURL(contentURL)
{
    m_view = new MoviePlayerView(m_engine->videoWidget());
    // The callbacks hold a bare this; the controller owns the engine and destroys it first in its
    // destructor.
    m_engine->setListener({[this] { mediaPrepared(); }, [this] { mediaEnded(); },
                           [this](const QString &error) { mediaFailed(error); }});
}

MPMoviePlayerController::~MPMoviePlayerController()
{
    // The engine goes first: its picture widget lives inside the view.
    m_engine.reset();
    // m_view is a guarded pointer, so if a parent view has already deleted the view this deletes
    // null, which does nothing.
    delete m_view;
}

void MPMoviePlayerController::setEngineFactory(MoviePlaybackEngine::Factory factory)
{
    MovieEngines::setFactory(std::move(factory));
}

void MPMoviePlayerController::setContentURL(const QUrl &url)
{
    // An engine that was never given a source gets no stop command.
    if (m_sourceLoaded)
        m_engine->stop();
    m_contentURL = url;
    m_sourceLoaded = false;
    m_prepared = false;
    m_playing = false;
}

void MPMoviePlayerController::loadSourceIfNeeded()
{
    if (m_sourceLoaded)
        return;
    // Set before the call, so that if the engine reports prepared from inside setSource, the
    // autoplay it triggers does not load the source again.
    m_sourceLoaded = true;
    m_engine->setSource(m_contentURL);
}

void MPMoviePlayerController::prepareToPlay()
{
    loadSourceIfNeeded();
}

void MPMoviePlayerController::play()
{
    loadSourceIfNeeded();
    m_playing = true;
    m_engine->play();
}

void MPMoviePlayerController::pause()
{
    m_playing = false;
    m_engine->pause();
}

void MPMoviePlayerController::stop()
{
    m_playing = false;
    m_engine->stop();
}

void MPMoviePlayerController::finishByUser()
{
    stop();
    postFinish(MPMovieFinishReasonUserExited);
}

void MPMoviePlayerController::setFullscreen(bool fullscreen, bool animated)
{
    Q_UNUSED(animated) // the change is immediate either way
    if (fullscreen == m_fullscreen)
        return;
    // The flag is stored before either early exit, so isFullscreen answers with the requested
    // state even when the view does not move.
    m_fullscreen = fullscreen;
    if (m_fillsItsOwnScreen)
        return;
    if (fullscreen)
        placeFullscreen();
    else
        restoreFromFullscreen();
}

void MPMoviePlayerController::placeFullscreen()
{
    auto *window = qobject_cast<UIWindow *>(m_view->window());
    if (!window || window == m_view)
        return; // not on screen yet: the flag alone is kept
    // The old place is recorded before addSubview moves the view, since its superview and frame
    // are overwritten from then on.
    m_homeSuperview = m_view->superview();
    m_homeFrame = m_view->frame();
    m_homeAutoresizing = m_view->autoresizingMask();
    window->addSubview(m_view);
    m_view->setFrame(window->bounds());
    m_view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight); // turns with the window
}

void MPMoviePlayerController::restoreFromFullscreen()
{
    // Null when the view was never spread over the window or its old superview has been destroyed;
    // the view then stays where it is.
    if (!m_homeSuperview)
        return;
    m_homeSuperview->addSubview(m_view);
    m_view->setFrame(m_homeFrame);
    m_view->setAutoresizingMask(m_homeAutoresizing);
    m_homeSuperview.clear();
}

void MPMoviePlayerController::mediaPrepared()
{
    // Repeated reports for one source are ignored, so the seek, autoplay and notification happen
    // once until setContentURL clears the flag.
    if (m_prepared)
        return;
    m_prepared = true;
    // The seek comes before autoplay so that playback begins at the requested point. With 12.5 the
    // engine gets seek and then play; with 0 or the default -1 it gets no seek.
    if (m_initialPlaybackTime > 0)
        m_engine->seek(m_initialPlaybackTime);
    // When play was called before the media was ready, m_playing is already true and no second
    // play is sent.
    if (m_shouldAutoplay && !m_playing)
        play();
    NotificationCenter::defaultCenter().post(MPMediaPlaybackIsPreparedToPlayDidChangeNotification,
                                             QVariant::fromValue(this));
}

void MPMoviePlayerController::mediaEnded()
{
    m_playing = false;
    postFinish(MPMovieFinishReasonPlaybackEnded);
}

void MPMoviePlayerController::mediaFailed(const QString &error)
{
    Log::line(QStringLiteral("movie player: %1").arg(error));
    m_playing = false;
    // An empty text is replaced so that a failure carries a readable reason under the error key.
    // postFinish leaves that key out only for a null string, its default argument.
    postFinish(MPMovieFinishReasonPlaybackError, error.isEmpty() ? QStringLiteral("playback failed") : error);
}

void MPMoviePlayerController::postFinish(int reason, const QString &error)
{
    // A slot on aboutToFinish may destroy this controller, for instance by dismissing the screen
    // that owns it, so it is checked before anything else is used.
    QPointer<MPMoviePlayerController> self(this);
    emit aboutToFinish(reason);
    if (!self)
        return;
    QVariantMap info{{MPMoviePlayerPlaybackDidFinishReasonUserInfoKey, reason}};
    if (!error.isNull())
        info.insert(MPMoviePlayerPlaybackErrorUserInfoKey, error);
    NotificationCenter::defaultCenter().post(MPMoviePlayerPlaybackDidFinishNotification, QVariant::fromValue(this), info);
}
