#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// One of the user's own channel lists (favourites, recents, added channels): a property-list
// array file in the caches folder, newest entry first, and the in-memory copy `dataSource` that
// the list screens read directly. Entries are the same entry only when the whole dictionaries
// are equal, children included.
//
// A store file that exists but cannot be read as an array counts as an empty list; the next
// change writes a good file and keeps the unreadable one aside as "<file name>.bad".
// Main thread only. The stores post no notifications: the screens that call them do.
class ChannelStore
{
public:
    QString cacheChannelListPath;
    // As fresh as the last Update; the store reads its file when it is made.
    QVariantList dataSource;

    // Reloads dataSource from the file when the file exists; otherwise leaves it unchanged.
    void Update();
    // Records the entry at the front; an equal entry elsewhere is removed first.
    void AddChannelData(const QVariantMap &channel);
    // Removes every equal entry, when the file exists.
    void DeleteChannel(const QVariantMap &channel);
    // Empties the store, when the file exists.
    void deleteAllObject();
    bool isExist(const QVariantMap &channel) const;

protected:
    // `fileName` inside the caches folder; `bound` 0 keeps every entry.
    ChannelStore(const QString &fileName, int bound);

private:
    bool fileExists() const;
    // The file's array; an unreadable file gives an empty one.
    QVariantList readFile() const;
    void writeFile(const QVariantList &entries);

    const int bound;
};

class FavChDataHelper : public ChannelStore
{
public:
    static FavChDataHelper &getInstance();

private:
    FavChDataHelper();
};

// Recently played channels: at most 30, the latest first.
class RecentChDataHelper : public ChannelStore
{
public:
    static RecentChDataHelper &getInstance();
    static constexpr int maximumCount = 30;

private:
    RecentChDataHelper();
};

// Channels the user added, {"name": text, "url": text}.
class CustomChDataHelper : public ChannelStore
{
public:
    static CustomChDataHelper &getInstance();

private:
    CustomChDataHelper();
};
