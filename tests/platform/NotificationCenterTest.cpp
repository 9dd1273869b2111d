/*
 * Checks a notification center that delivers a post to the callbacks registered under its name, in
 * the order they were added. Callbacks may remove observers, add them or post again while a
 * delivery is under way.
 */
#include "NotificationCenter.h"

#include <gtest/gtest.h>

TEST(NotificationCenter, DeliversToEveryObserverOfTheName)
{
    NotificationCenter center;
    QStringList got;
    // Only the addresses matter: they identify the observers for removal.
    int a = 0, b = 0;
    center.addObserver(&a, "UpdateChannle", [&](const Notification &n) { got << "a:" + n.object.toString(); });
    center.addObserver(&b, "UpdateChannle", [&](const Notification &n) { got << "b:" + n.object.toString(); });
    center.addObserver(&b, "reloadTable", [&](const Notification &) { got << "b:reload"; });
    center.post("UpdateChannle", "x");
    EXPECT_EQ(got, QStringList({"a:x", "b:x"}));

    // Removal with a name drops just that registration, so this observer still receives
    // "reloadTable".
    center.removeObserver(&b, "UpdateChannle");
    got.clear();
    center.post("UpdateChannle", "y");
    center.post("reloadTable");
    EXPECT_EQ(got, QStringList({"a:y", "b:reload"}));
}

TEST(NotificationCenter, ObserversChangeDuringAPost)
{
    NotificationCenter center;
    QStringList got;
    int first = 0, second = 0, late = 0;
    // The first observer removes the second, adds a third and posts again from inside.
    center.addObserver(&first, "n", [&](const Notification &n) {
        got << "first:" + n.object.toString();
        if (n.object.toString() == "outer") {
            // Without a name, the observer loses all its registrations.
            center.removeObserver(&second);
            center.addObserver(&late, "n", [&](const Notification &m) { got << "late:" + m.object.toString(); });
            // The nested post carries "inner", which fails the test above and so ends the
            // recursion. It starts after the third observer was added, which therefore sees
            // "inner" but not "outer".
            center.post("n", "inner");
        }
    });
    center.addObserver(&second, "n", [&](const Notification &) { got << "second"; });
    center.post("n", "outer");
    // The removed observer is skipped; the one added during the post sees only later posts.
    EXPECT_EQ(got, QStringList({"first:outer", "first:inner", "late:inner"}));
}

TEST(NotificationCenter, ObserverRemovesItselfWhileDelivered)
{
    NotificationCenter center;
    int owner = 0, calls = 0;
    center.addObserver(&owner, "once", [&](const Notification &) {
        ++calls;
        center.removeObserver(&owner);
    });
    center.post("once");
    center.post("once");
    EXPECT_EQ(calls, 1);
}
