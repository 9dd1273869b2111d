#pragma once

class WebServer;

// The one receiver of the Wi-Fi transfer service's events, all on the main thread. Each method
// takes the service; a delegate answers all five.
class WebServerDelegate
{
public:
    virtual ~WebServerDelegate() = default;
    virtual void webServerDidConnect(WebServer *server) = 0;
    virtual void webServerDidDisconnect(WebServer *server) = 0;
    virtual void webServerDidDownloadComic(WebServer *server) = 0;
    virtual void webServerDidUploadComic(WebServer *server) = 0;
    // A file or folder was moved, copied, deleted or made.
    virtual void webServerDidUpdate(WebServer *server) = 0;
};
