#pragma once

#include <QList>
#include <optional>

// The list additions of the extension family.
namespace CollectionExtensions {

// Element 0, or none for an empty list.
template<typename T>
std::optional<T> firstObject(const QList<T> &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

// Removes element 0; an empty list stays empty.
template<typename T>
void removeFirstObject(QList<T> &list)
{
    if (!list.isEmpty())
        list.removeFirst();
}

} // namespace CollectionExtensions
