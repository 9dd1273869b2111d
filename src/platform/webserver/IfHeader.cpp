/*
 * Turns the text of an If header into lists of conditions in one pass from left to right. The
 * parser asks a small scanner, which keeps the position in the text, for one expected character or
 * word after another, and hands what stands inside a list to parseCondition(). Whatever does not
 * fit ends the parse with no result, so a caller gets a whole header or none. The counting and
 * token methods walk the finished lists.
 */
#include "IfHeader.h"

namespace {
class Scanner
{
public:
    explicit Scanner(const QByteArray &text)
        : m_text(text)
    {
    }

    bool atEnd()
    {
        skipSpace();
        return m_at >= m_text.size();
    }
    char peek()
    {
        skipSpace();
        // The NUL at the end equals none of the characters the parser takes, so take() fails there
        // without a check of its own.
        return m_at < m_text.size() ? m_text.at(m_at) : '\0';
    }
    bool take(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    bool takeWord(const char *word)
    {
        skipSpace();
        const QByteArray expected(word);
        // Near the end mid() gives fewer bytes, which then compare unequal. A mismatch consumes
        // nothing but spaces.
        if (m_text.mid(m_at, expected.size()).compare(expected, Qt::CaseInsensitive) != 0)
            return false;
        m_at += expected.size();
        return true;
    }
    // The text up to `close` (not included, which must come); none when it never does.
    std::optional<QByteArray> until(char close)
    {
        const qsizetype end = m_text.indexOf(close, m_at);
        if (end < 0)
            return std::nullopt;
        const QByteArray inside = m_text.mid(m_at, end - m_at);
        m_at = end + 1;
        return inside;
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text.at(m_at) == ' ' || m_text.at(m_at) == '\t'))
            ++m_at;
    }

    // A reference, not a copy: the text must outlive the scanner.
    const QByteArray &m_text;
    qsizetype m_at = 0;
};

std::optional<IfHeader::Condition> parseCondition(Scanner &scanner)
{
    IfHeader::Condition condition;
    condition.negated = scanner.takeWord("Not");
    std::optional<QByteArray> value;
    if (scanner.take('<')) {
        condition.isToken = true;
        value = scanner.until('>');
    } else if (scanner.take('[')) {
        value = scanner.until(']');
    }
    // Catches a missing opening bracket, a missing closing one, and brackets around nothing but
    // blanks.
    if (!value || value->trimmed().isEmpty())
        return std::nullopt;
    condition.value = value->trimmed();
    return condition;
}
} // namespace

std::optional<IfHeader> IfHeader::parse(const QByteArray &text)
{
    Scanner scanner(text);
    IfHeader header;
    QByteArray resource;
    bool tagged = false;
    if (scanner.atEnd())
        return std::nullopt;
    while (!scanner.atEnd()) {
        if (scanner.take('<')) {
            // Tagged and untagged lists are not mixed in one header.
            if (!header.m_lists.isEmpty() && !tagged)
                return std::nullopt;
            const std::optional<QByteArray> tag = scanner.until('>');
            // A tag needs a list right after it, so two tags in a row or a tag at the end are
            // refused.
            if (!tag || tag->isEmpty() || scanner.peek() != '(')
                return std::nullopt;
            // Stays in force until the next tag: "<a> (..) (..) <b> (..)" gives lists for a, a and
            // b.
            resource = *tag;
            tagged = true;
            continue;
        }
        if (!scanner.take('('))
            return std::nullopt;
        List list;
        list.resource = resource;
        // Ends on an unclosed list too: at the end of the text parseCondition() finds no bracket
        // and gives none.
        while (!scanner.take(')')) {
            std::optional<Condition> condition = parseCondition(scanner);
            if (!condition)
                return std::nullopt;
            list.conditions.append(*condition);
        }
        if (list.conditions.isEmpty())
            return std::nullopt;
        header.m_lists.append(list);
    }
    return header;
}

int IfHeader::conditionCount() const
{
    int count = 0;
    for (const List &list : m_lists)
        count += int(list.conditions.size());
    return count;
}

QList<QByteArray> IfHeader::submittedTokens() const
{
    QList<QByteArray> tokens;
    for (const List &list : m_lists) {
        for (const Condition &condition : list.conditions) {
            // A negated token is left out: "Not" says that the lock does not apply. A token named
            // twice is listed twice.
            if (condition.isToken && !condition.negated)
                tokens.append(condition.value);
        }
    }
    return tokens;
}
