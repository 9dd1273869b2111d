#pragma once

#include "FileServer.h"
#include "WebServerDelegate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The Wi-Fi transfer service: runs the embedded server in one of three modes (0 off, 1 the
// browser upload page, 2 the WebDAV share) on the documents folder, remembers the user's mode in
// the user defaults ("serverType") and tells one delegate about connections and file changes.
// Main thread only. The port and bind address are the settings "WifiTransferPort" and
// "WifiTransferBindAddress".
class WebServer : public FileServerDelegate
{
public:
    // Registers the default "serverType" = 0 and stores "serverMode" = 1. Runs once, before the
    // shared service is made; calling it again does nothing.
    static void initialize();
    // The shared service; the first call makes it and restarts the saved mode.
    static WebServer *sharedWebServer();

    // The end of the run: the shared service's server stops and its threads end, without
    // touching the saved mode (the next start restores it). Nothing when it was never made.
    static void stopSharedServer();

    // The extensions an upload may have: "supportFormat" split at "," (items unchanged, empty
    // ones kept) when it is not empty, else the built-in twenty.
    static QStringList allowedExtensions();

    WebServer();
    ~WebServer() override;

    void setType(int mode);
    int type() const { return m_type; }
    // Where to connect, or "ADDRESS_UNAVAILABLE".
    QString addressLabel() const;

    // Not owned: it must outlive its use here. None: events are dropped.
    WebServerDelegate *delegate() const { return m_delegate; }
    void setDelegate(WebServerDelegate *delegate) { m_delegate = delegate; }

    // The running server, none when off (the Wi-Fi page and tests read its port).
    FileServer *webServer() const { return m_webServer.get(); }

private:
    std::unique_ptr<FileServer> makeServer(int mode, const QString &directory) const;

    void fileServerDidConnect(FileServer *) override;
    void fileServerDidDisconnect(FileServer *) override;
    void fileServerDidDownloadFile(FileServer *, const QString &) override;
    void fileServerDidUploadFile(FileServer *, const QString &) override;
    void fileServerDidMoveItem(FileServer *, const QString &, const QString &) override;
    void fileServerDidCopyItem(FileServer *, const QString &, const QString &) override;
    void fileServerDidDeleteItem(FileServer *, const QString &) override;
    void fileServerDidCreateDirectory(FileServer *, const QString &) override;

    int m_type = 0;
    std::unique_ptr<FileServer> m_webServer;
    WebServerDelegate *m_delegate = nullptr;
};
