#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The WebDAV "If" request header: lists of conditions on lock tokens ("<urn:uuid:...>") and
// entity tags ("[\"tag\"]"), each possibly negated with "Not". A list is about the request's
// target, or about the resource tagged before it ("<http://host/path> (...)"). The header holds
// when any one list holds, and a list holds when all its conditions do.
class IfHeader
{
public:
    struct Condition
    {
        bool negated = false;
        bool isToken = false;
        QByteArray value; // the token without "<>", or the entity tag as written
    };
    struct List
    {
        QByteArray resource; // as tagged; empty for the request's target
        QList<Condition> conditions;
    };

    // None when the text does not follow the header's grammar.
    static std::optional<IfHeader> parse(const QByteArray &text);
    // The conditions a request may name: each costs a look at an item and its locks.
    static constexpr int mostConditions = 64;
    int conditionCount() const;

    const QList<List> &lists() const { return m_lists; }
    // Every lock token named anywhere in the header: those are the locks the client holds.
    QList<QByteArray> submittedTokens() const;

private:
    QList<List> m_lists;
};
