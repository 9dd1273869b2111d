#pragma once

#include <QString>

// The application's per-user folders. They follow XDG (data, cache and config homes, each with
// a "livetv" folder); the environment variable LIVETV_HOME moves all of them under one folder
// (tests use a temporary one). Each folder exists once asked for.
class Directories
{
public:
    static QString home();        // the application's home: the parent of documents
    static QString documents();   // user files: the Wi-Fi transfer root
    static QString caches();      // caches, stores, thumbnails
    static QString preferences(); // user defaults
};
