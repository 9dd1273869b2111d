#pragma once

#include "WebDAVShare.h"

// The server of mode 2, the WebDAV share. Every file that passed the allowed extensions is
// accepted: the service adds no check of its own.
class WebDAVServer : public WebDAVShare
{
public:
    using WebDAVShare::WebDAVShare;
    ~WebDAVServer() override { stop(); }

protected:
    bool shouldUploadFile(const QString &, const QString &) override { return true; }
};
