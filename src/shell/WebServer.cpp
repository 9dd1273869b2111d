/*
 * Owns at most one running file server and switches it between off, browser upload and WebDAV as
 * the mode changes. The shared service is made on first use and at once given the saved mode; each
 * switch stops the old server, builds and starts a new one, and saves the mode actually reached.
 * Events from the server come back through the delegate methods at the end, which pass them on in
 * a coarser form without the file paths.
 */
#include "WebServer.h"

#include "Bundle.h"
#include "ConfigAgent.h"
#include "Directories.h"
#include "Settings.h"
#include "TextRules.h"
#include "UserDefaults.h"
#include "WebDAVServer.h"
#include "WebsiteServer.h"

#include <QSysInfo>

#include <mutex>

namespace {
const QString serverTypeKey = QStringLiteral("serverType");
const QString serverModeKey = QStringLiteral("serverMode");

QString localized(const char *key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

QString bundleInfo(const char *key)
{
    return Bundle::infoValue(QString::fromLatin1(key)).toString();
}
} // namespace

void WebServer::initialize()
{
    static std::once_flag once;
    // "serverMode" is written afresh in each run, whatever was stored before, while "serverType"
    // only gets a fallback for when no mode has been saved.
    std::call_once(once, [] {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.registerDefaults({{serverTypeKey, QVariant::fromValue<qlonglong>(0)}});
        defaults.setInteger(1, serverModeKey);
    });
}

namespace {

WebServer *shared = nullptr; // lives for the process once made

} // namespace

WebServer *WebServer::sharedWebServer()
{
    initialize();
    if (!shared) {
        // The pointer is set before the mode is restored, so a call to sharedWebServer() made
        // during setType() would get this same object instead of making a second one.
        shared = new WebServer;
        shared->setType(int(UserDefaults::standard().integerForKey(serverTypeKey)));
    }
    return shared;
}

QStringList WebServer::allowedExtensions()
{
    const QString supportFormat = ConfigAgent::getInstance().supportFormat;
    if (!supportFormat.isEmpty())
        return Text::split(supportFormat, QStringLiteral(","));
    return {QStringLiteral("avi"), QStringLiteral("rmvb"), QStringLiteral("rm"), QStringLiteral("mp3"),
            QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("caff"), QStringLiteral("aiff"),
            QStringLiteral("ogg"), QStringLiteral("wma"), QStringLiteral("m4a"), QStringLiteral("m4v"),
            QStringLiteral("wmv"), QStringLiteral("3gp"), QStringLiteral("mov"), QStringLiteral("mpeg"),
            QStringLiteral("mpg"), QStringLiteral("flv"), QStringLiteral("vob"), QStringLiteral("m2ts")};
}

WebServer::WebServer() = default;

void WebServer::stopSharedServer()
{
    if (shared && shared->m_webServer) {
        // Detached first, so that nothing stop() reports reaches the service or its delegate.
        shared->m_webServer->setDelegate(nullptr);
        shared->m_webServer->stop();
        shared->m_webServer.reset();
    }
}

WebServer::~WebServer()
{
    // The server member is destroyed only after this body has run, so it must lose its way back to
    // the service here.
    if (m_webServer)
        m_webServer->setDelegate(nullptr);
}

// Builds and configures a server but does not start it. Any mode other than 2 gives the upload
// page, so the caller has to rule out the other values, as setType() does.
std::unique_ptr<FileServer> WebServer::makeServer(int mode, const QString &directory) const
{
    const QStringList extensions = allowedExtensions();
    if (mode == 2) {
        auto server = std::make_unique<WebDAVServer>(directory);
        server->setAllowedFileExtensions(extensions);
        return server;
    }
    auto server = std::make_unique<WebsiteServer>(directory);
    server->setAllowedFileExtensions(extensions);
    server->setTitle(localized("SERVER_TITLE"));
    server->setPrologue(Text::fillTemplate(localized("SERVER_CONTENT"), {extensions.join(QStringLiteral(", "))}));
    server->setFooter(Text::fillTemplate(localized("SERVER_FOOTER_FORMAT"),
                                         {QSysInfo::machineHostName(), bundleInfo("CFBundleShortVersionString")}));
    return server;
}

// Asking for the current mode does nothing, not even a write. Any value other than 1 or 2 just
// switches the server off.
void WebServer::setType(int mode)
{
    if (mode == m_type)
        return;
    if (m_type != 0) {
        // The old server has to stop before the new one starts, because both use the same port
        // setting. Setting the mode to 0 here means a failed start below leaves the service
        // plainly off.
        m_webServer->stop();
        m_webServer.reset();
        m_type = 0;
    }
    if (mode == 1 || mode == 2) {
        std::unique_ptr<FileServer> server = makeServer(mode, Directories::documents());
        // Set before the start, so that events are reported from the first connection on.
        server->setDelegate(this);
        FileServerOptions options;
        // The cast keeps only the low 16 bits, so the setting must lie within 0 to 65535: 70000
        // would turn into 4464.
        options.port = quint16(Text::intValue(Settings::value(QStringLiteral("WifiTransferPort"))));
        options.bindAddress = Settings::value(QStringLiteral("WifiTransferBindAddress"));
        options.serverName = Text::fillTemplate(localized("SERVER_NAME_FORMAT"),
                                                {bundleInfo("CFBundleShortVersionString"), bundleInfo("CFBundleVersion")});
        options.connectedStateCoalescingInterval = 1.0;
        // The member takes over the server only after a successful start; otherwise the local
        // pointer destroys it at the end of the block.
        if (server->start(options)) {
            m_webServer = std::move(server);
            m_type = mode;
        }
    }
    // Saves the mode reached, not the one asked for: going from 1 to 2 with a failed start stores
    // 0, and the next run begins switched off.
    UserDefaults::standard().setInteger(m_type, serverTypeKey);
}

QString WebServer::addressLabel() const
{
    const QString url = m_webServer ? m_webServer->serverURL() : QString();
    const QString bonjour = m_webServer ? m_webServer->bonjourServerURL() : QString();
    // A running server without a URL is reported as unavailable, just like the off state. A
    // Bonjour address alone is not enough, but when both exist the text names both, Bonjour first.
    if ((m_type == 2 || m_type == 1) && !url.isEmpty()) {
        const bool dav = m_type == 2;
        if (!bonjour.isEmpty())
            return Text::fillTemplate(localized(dav ? "ADDRESS_WEBDAV_BONJOUR" : "ADDRESS_WEBSITE_BONJOUR"), {bonjour, url});
        return Text::fillTemplate(localized(dav ? "ADDRESS_WEBDAV_IP" : "ADDRESS_WEBSITE_IP"), {url});
    }
    return localized("ADDRESS_UNAVAILABLE");
}

void WebServer::fileServerDidConnect(FileServer *)
{
    if (m_delegate)
        m_delegate->webServerDidConnect(this);
}

void WebServer::fileServerDidDisconnect(FileServer *)
{
    if (m_delegate)
        m_delegate->webServerDidDisconnect(this);
}

void WebServer::fileServerDidDownloadFile(FileServer *, const QString &)
{
    if (m_delegate)
        m_delegate->webServerDidDownloadComic(this);
}

void WebServer::fileServerDidUploadFile(FileServer *, const QString &)
{
    if (m_delegate)
        m_delegate->webServerDidUploadComic(this);
}

// Moves, copies, deletions and new folders all reach the delegate as the same update call, so it
// cannot tell which of them happened or to what item.
void WebServer::fileServerDidMoveItem(FileServer *, const QString &, const QString &)
{
    if (m_delegate)
        m_delegate->webServerDidUpdate(this);
}

void WebServer::fileServerDidCopyItem(FileServer *, const QString &, const QString &)
{
    if (m_delegate)
        m_delegate->webServerDidUpdate(this);
}

void WebServer::fileServerDidDeleteItem(FileServer *, const QString &)
{
    if (m_delegate)
        m_delegate->webServerDidUpdate(this);
}

void WebServer::fileServerDidCreateDirectory(FileServer *, const QString &)
{
    if (m_delegate)
        m_delegate->webServerDidUpdate(this);
}
