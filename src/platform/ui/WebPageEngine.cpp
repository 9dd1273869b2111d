/*
 * Passes page events to whichever listener callbacks are set, and plays out navigation without
 * fetching anything. The recording engine notes a command before deciding on it, so refused ones
 * show up in the calls too. Loads and link taps share one path: ask the listener, change the
 * history, then report the start.
 */
#include "WebPageEngine.h"

bool WebPageEngine::askShouldStart(const QUrl &url, UIWebViewNavigationType type)
{
    // With no shouldStart set, every navigation is allowed.
    return !m_listener.shouldStart || m_listener.shouldStart(url, type);
}

void WebPageEngine::reportStart()
{
    if (m_listener.didStart)
        m_listener.didStart();
}

void WebPageEngine::reportFinish()
{
    if (m_listener.didFinish)
        m_listener.didFinish();
}

void WebPageEngine::reportFail(const QString &error)
{
    if (m_listener.didFail)
        m_listener.didFail(error);
}

void WebPageEngine::reportTitle(const QString &title)
{
    if (m_listener.titleChanged)
        m_listener.titleChanged(title);
}

void RecordingWebPageEngine::load(const QUrl &url)
{
    m_calls << QStringLiteral("load ") + url.toString();
    navigate(url, UIWebViewNavigationType::Other);
}

void RecordingWebPageEngine::stop()
{
    m_calls << QStringLiteral("stop");
}

void RecordingWebPageEngine::reload()
{
    m_calls << QStringLiteral("reload");
    // Before the first allowed load the position is -1, so a reload is noted but neither asked nor
    // started.
    if (m_position >= 0 && askShouldStart(url(), UIWebViewNavigationType::Reload))
        reportStart();
}

void RecordingWebPageEngine::goBack()
{
    m_calls << QStringLiteral("back");
    // The position moves only after the listener agrees, so a refusal leaves url() on the current
    // page.
    if (canGoBack() && askShouldStart(m_history.at(m_position - 1), UIWebViewNavigationType::BackForward)) {
        --m_position;
        reportStart();
    }
}

void RecordingWebPageEngine::goForward()
{
    m_calls << QStringLiteral("forward");
    if (canGoForward() && askShouldStart(m_history.at(m_position + 1), UIWebViewNavigationType::BackForward)) {
        ++m_position;
        reportStart();
    }
}

QUrl RecordingWebPageEngine::url() const
{
    return m_position >= 0 ? m_history.at(m_position) : QUrl();
}

void RecordingWebPageEngine::finish()
{
    reportFinish();
}

void RecordingWebPageEngine::fail(const QString &error)
{
    reportFail(error);
}

bool RecordingWebPageEngine::tapLink(const QUrl &url)
{
    return navigate(url, UIWebViewNavigationType::LinkClicked);
}

bool RecordingWebPageEngine::navigate(const QUrl &url, UIWebViewNavigationType type)
{
    if (!askShouldStart(url, type))
        return false;
    // A new page drops the forward entries: with a, b, c and position 0, going to d leaves a, d
    // and position 1.
    m_history.resize(m_position + 1);
    m_history.append(url);
    m_position = m_history.size() - 1;
    reportStart();
    return true;
}
