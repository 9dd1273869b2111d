#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// Short texts (keys, attribute values, the indentation between elements) recur thousands of times
// in one document; equal ones decoded through here share one string instead of each taking memory
// of its own. One per document being read; not thread-safe.
class SharedTexts
{
public:
    // The UTF-8 bytes as text; a short text seen before comes back as the same shared string.
    QString fromUtf8(const char *bytes, qsizetype length);

private:
    static constexpr qsizetype kSharedLength = 32;
    static constexpr qsizetype kLimit = 4096;

    QHash<QByteArray, QString> texts;
};
