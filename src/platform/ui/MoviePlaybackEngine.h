#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

// What plays a movie for the system movie player: a source, the transport commands and a
// picture widget. It reports back through the listener: prepared (the media is loaded and can
// play), ended (played to its end) and failed (with a text). Main thread only.
//
// The application installs the Qt Multimedia engine at start (installMediaEngines); until then,
// and in tests that do not install it, players get a RecordingMoviePlaybackEngine.
class MoviePlaybackEngine
{
public:
    struct Listener
    {
        std::function<void()> prepared;
        std::function<void()> ended;
        std::function<void(const QString &error)> failed;
    };
    using Factory = std::function<std::unique_ptr<MoviePlaybackEngine>()>;

    virtual ~MoviePlaybackEngine() = default;

    void setListener(Listener listener) { m_listener = std::move(listener); }

    virtual void setSource(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(double seconds) = 0;
    // The widget that shows the picture; null when the engine draws nothing.
    virtual QWidget *videoWidget() { return nullptr; }

protected:
    void reportPrepared();
    void reportEnded();
    void reportFailed(const QString &error);

private:
    Listener m_listener;
};

// The headless engine: it plays nothing, writes down every command ("source <url>", "play",
// "pause", "stop", "seek <seconds>") and lets a test report what the media did.
class RecordingMoviePlaybackEngine : public MoviePlaybackEngine
{
public:
    void setSource(const QUrl &url) override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;

    QStringList calls() const { return m_calls; }
    QUrl source() const { return m_source; }

    void firePrepared() { reportPrepared(); }
    void fireEnded() { reportEnded(); }
    void fireFailed(const QString &error) { reportFailed(error); }

private:
    QStringList m_calls;
    QUrl m_source;
};
