#pragma once

#include <QString>
#include <QStringList>

// Reads the parts of the ASS subtitle format that text subtitles need. An empty list stands for
// "no answer" (nothing usable was found).
class VqMovieSubtitleASSParser
{
public:
    // The field names of the "[Events]" section's "Format:" line of a subtitle header.
    static QStringList parseEvents(const QString &header);
    // The fields of one "Dialogue:" line; at most numFields, the last one keeps its commas.
    static QStringList parseDialogue(const QString &line, qint64 numFields);
    // One event as a text subtitle decoder hands it out: either a "Dialogue:" line, or the
    // decoder's own form "ReadOrder,Layer,Style,...,Text", which carries no times. numFields
    // counts the header's names (Start and End included), so the decoder's form has one less.
    static QStringList parseEvent(const QString &event, qint64 numFields);
    // The text without its override blocks ("{\...}").
    static QString removeCommandsFromEventText(const QString &text);
};
