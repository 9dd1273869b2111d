/*
 * Applies every change to both lists alike, so they stay equally long and matched by position.
 */
#include "MirrorList.h"

MirrorList::MirrorList(const QStringList &addresses, const QVariantList &headers)
    : m_addresses(addresses)
{
    m_headers.reserve(addresses.size());
    // value() past the end gives an invalid variant, which toMap() turns into an empty dictionary.
    for (qsizetype i = 0; i < addresses.size(); ++i)
        m_headers.append(headers.value(i).toMap());
}

void MirrorList::appendIfMissing(const QString &address)
{
    if (m_addresses.contains(address))
        return;
    m_addresses.append(address);
    m_headers.append(QVariantMap());
}

void MirrorList::moveToFront(qsizetype index)
{
    // Index 0 is already in front.
    if (index <= 0 || index >= size())
        return;
    m_addresses.move(index, 0);
    m_headers.move(index, 0);
}

void MirrorList::swap(qsizetype a, qsizetype b)
{
    if (a < 0 || b < 0 || a >= size() || b >= size() || a == b)
        return;
    m_addresses.swapItemsAt(a, b);
    m_headers.swapItemsAt(a, b);
}
