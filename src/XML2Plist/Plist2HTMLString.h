#pragma once

#include <QString>
#include <QVariantMap>

// Writes an HTML-form NodeDictionary back as markup: a start tag with the attributes in the
// dictionary's key order (each followed by a blank), the children in order (text children as
// their text), and an end tag for every element, empty ones included.
//
// Text and attribute values are escaped: the tree holds them already unescaped, so writing them
// raw would turn a page's visible "<script>" into markup.
class Plist2HTMLString
{
public:
    static QString getHTMLStringFrom(const QVariantMap &node);
};
