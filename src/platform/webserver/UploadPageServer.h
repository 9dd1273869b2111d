#pragma once

#include "FileServer.h"

// The upload folder as a web page for a browser: lists folders, uploads with progress, downloads,
// moves or renames, deletes and makes folders. The page and its script are files of the bundle's
// "upload" folder; the title, prologue, footer and the page's localized texts are put in as
// escaped text. Plain
// `curl -F file=@x http://host/upload` uploads work too.
//
// Endpoints: GET / (the page), GET /upload.js, GET /upload.css, GET /list?path=,
// GET /download?path=, and form POSTs /upload (field "path" before the files), /move
// ("oldPath", "newPath"), /delete ("path"), /create ("path"). Answers are JSON.
class UploadPageServer : public FileServer
{
public:
    explicit UploadPageServer(const QString &uploadDirectory);
    ~UploadPageServer() override { stop(); }

    // Set before start; read by the request threads.
    void setTitle(const QString &title) { m_title = title; }
    void setPrologue(const QString &prologue) { m_prologue = prologue; }
    void setFooter(const QString &footer) { m_footer = footer; }
    QString title() const { return m_title; }
    QString prologue() const { return m_prologue; }
    QString footer() const { return m_footer; }
    // Where the page's files are; the bundle's "upload" folder unless set.
    void setPageDirectory(const QString &directory) { m_pageDirectory = directory; }

protected:
    std::unique_ptr<RequestHandler> handlerFor(const HttpRequest &request) override;

private:
    friend class UploadFormHandler;
    friend class ActionFormHandler;

    HttpReply page() const;
    HttpReply asset(const QString &name, const QByteArray &type) const;
    HttpReply list(const HttpRequest &request) const;
    HttpReply download(const HttpRequest &request);
    HttpReply move(const QMap<QString, QString> &fields);
    HttpReply remove(const QMap<QString, QString> &fields);
    HttpReply create(const QMap<QString, QString> &fields);

    QString m_title;
    QString m_prologue;
    QString m_footer;
    QString m_pageDirectory;
};
