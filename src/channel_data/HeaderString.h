#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Header strings: the request headers that the channel list attaches to an address, written as
// "name==value" pairs joined by "||". A header text holds one header string per address,
// separated by "##".
//
// A pair that splits at "==" into fewer than two parts is skipped; a value ends at a further
// "==", if any; a later pair with the same name replaces the earlier value. White space and line
// breaks around a name or value are dropped, since lists are often written one pair a line.
// Pure functions.
class HeaderString
{
public:
    // One header string to a header dictionary (name to text value), possibly empty.
    static QVariantMap dictionary(const QString &headerString);
    // A header text to its header dictionaries, one per "##" piece, in order.
    static QVariantList dictionaries(const QString &headerText);
};
