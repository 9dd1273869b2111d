/*
 * Keeps the replies in memory, loaded once by the constructor, and rewrites the whole file
 * whenever the list is replaced. addReply works on a copy from IPinfo and hands the result to
 * UpdateIPinfo, so the list has one way to change after loading.
 */
#include "GetCacheIP.h"

#include "FilePathHelper.h"
#include "Log.h"
#include "PropertyList.h"
#include "TextRules.h"

namespace {

QString describe(const QStringList &replies)
{
    return QStringLiteral("(") + Log::excerpt(replies.join(QStringLiteral(", "))) + QStringLiteral(")");
}

} // namespace

GetCacheIP &GetCacheIP::sharedClient()
{
    static GetCacheIP store;
    return store;
}

GetCacheIP::GetCacheIP()
    : m_path(Text::appendingPathComponent(FilePathHelper::getInstance().getAPPCachePath(), QStringLiteral("georecor")))
{
    // No file is the normal state before the first reply, so it is not logged.
    if (!FilePathHelper::getInstance().isFileExist(m_path))
        return;
    const std::optional<QVariantList> stored = PropertyList::readList(m_path);
    if (!stored) {
        Log::line(QStringLiteral("the stored location replies are unreadable; starting without them"));
        return;
    }
    for (const QVariant &reply : *stored)
        m_info.append(reply.toString());
}

QStringList GetCacheIP::IPinfo() const
{
    QMutexLocker lock(&m_mutex);
    return m_info;
}

void GetCacheIP::UpdateIPinfo(const QStringList &info)
{
    if (info.isEmpty())
        return;
    // The lock covers the file write too, so two threads replacing the list cannot leave the file
    // and memory with different lists. If the write fails, the new list still holds for this run.
    QMutexLocker lock(&m_mutex);
    m_info = info;
    if (!PropertyList::write(m_path, QVariantList(info.cbegin(), info.cend())))
        Log::line(QStringLiteral("could not write the location replies"));
}

void GetCacheIP::addReply(const QString &reply)
{
    // The lock is not held between this read and UpdateIPinfo, so two adds at once could lose a
    // reply.
    QStringList replies = IPinfo();
    Log::debug(Text::fillTemplate(QStringLiteral("获取之前的：%@"), {describe(replies)}));
    // A file written by hand may hold more than ten; the store never keeps more.
    while (replies.size() >= maximumCount)
        replies.removeFirst();
    // With twelve stored, three are dropped and this one makes ten.
    replies.append(reply);
    UpdateIPinfo(replies);
    Log::debug(Text::fillTemplate(QStringLiteral("更新成功：%@"), {describe(IPinfo())}));
}
