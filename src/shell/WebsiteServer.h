#pragma once

#include "UploadPageServer.h"

// The server of mode 1, the browser upload page. Every file that passed the allowed extensions
// is accepted: the service adds no check of its own.
class WebsiteServer : public UploadPageServer
{
public:
    using UploadPageServer::UploadPageServer;
    ~WebsiteServer() override { stop(); }

protected:
    bool shouldUploadFile(const QString &, const QString &) override { return true; }
};
