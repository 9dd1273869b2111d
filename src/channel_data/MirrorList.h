#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// Addresses to try in order, each with the header dictionary that is sent to it. The two are
// kept as pairs: whatever reorders the list moves an address together with its own headers, so
// a header string meant for one host is never sent to another. An address that came without a
// header string has an empty dictionary (a plain request).
//
// A value; not shared between threads.
class MirrorList
{
public:
    MirrorList() = default;
    // Pairs the addresses with the dictionaries by position; dictionaries beyond the last
    // address are dropped, addresses beyond the last dictionary get none.
    MirrorList(const QStringList &addresses, const QVariantList &headers);

    const QStringList &addresses() const { return m_addresses; }
    // One dictionary per address, by position.
    const QVariantList &headers() const { return m_headers; }
    qsizetype size() const { return m_addresses.size(); }

    QString addressAt(qsizetype index) const { return m_addresses.value(index); }
    QVariantMap headerAt(qsizetype index) const { return m_headers.value(index).toMap(); }

    // Adds the address with no headers unless the list already holds it.
    void appendIfMissing(const QString &address);
    // Moves pair `index` to the front, the others keeping their order; an index out of range
    // changes nothing.
    void moveToFront(qsizetype index);
    void swap(qsizetype a, qsizetype b);

private:
    QStringList m_addresses;
    QVariantList m_headers;
};
