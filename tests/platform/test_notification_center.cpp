/*
 * Covers how a NotificationCenter matches a post to its observers and when an observer stops
 * receiving. An observer is registered under an owner and a name, with an optional sender, and
 * post() runs the matching handlers in registration order on the calling thread before it returns.
 * Registrations end through removeObserver() or with their owner, even in the middle of a post.
 * Apart from the check of the default center, each test has its own center, so no registrations
 * carry over.
 */
#include "NotificationCenter.h"

#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST(NotificationCenter, DeliversInRegistrationOrderWithPayload)
{
    NotificationCenter center;
    QObject a, b;
    std::vector<QString> seen;
    // b registers before a although it is declared after it, so the expected order can only come
    // from registration.
    center.addObserver(&b, "Ping", [&](const Notification& n) {
        seen.push_back("b:" + n.userInfo.value("k").toString());
    });
    center.addObserver(&a, "Ping", [&](const Notification& n) {
        seen.push_back("a:" + n.userInfo.value("k").toString());
        EXPECT_EQ(n.name, "Ping");
        EXPECT_EQ(n.object, &b);
    });
    center.addObserver(&a, "Other", [&](const Notification&) { seen.push_back("other"); });
    center.post("Ping", &b, {{"k", "v"}});
    EXPECT_EQ(seen, (std::vector<QString>{"b:v", "a:v"}));
}

TEST(NotificationCenter, DeliveryIsSynchronousOnThePostingThread)
{
    NotificationCenter center;
    QObject owner;
    QThread* deliveredOn = nullptr;
    center.addObserver(&owner, "Ping", [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    std::unique_ptr<QThread> worker(QThread::create([&] { center.post("Ping"); }));
    worker->start();
    // The main thread handles no events while it waits, so a delivery queued to the owner's thread
    // would leave deliveredOn null.
    worker->wait();
    EXPECT_EQ(deliveredOn, worker.get());
}

TEST(NotificationCenter, OwnerDestructionRemovesItsObservers)
{
    NotificationCenter center;
    int calls = 0;
    {
        QObject owner;
        center.addObserver(&owner, "Ping", [&](const Notification&) { ++calls; });
        center.addObserver(&owner, "Pong", [&](const Notification&) { ++calls; });
        center.post("Ping");
        EXPECT_EQ(calls, 1);
    }
    // Both registrations, under two names, went with their single owner.
    EXPECT_EQ(center.observerCount(), 0);
    center.post("Ping");
    center.post("Pong");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalDuringPostSkipsTheRemovedObserver)
{
    NotificationCenter center;
    QObject first;
    auto second = std::make_unique<QObject>();
    std::vector<int> seen;
    center.addObserver(&first, "Ping", [&](const Notification&) {
        seen.push_back(1);
        // Handlers may change the registrations of the center that is calling them, so post()
        // can't rely on its list staying unchanged.
        second.reset();  // destroyed while the post is running
        center.addObserver(&first, "Ping", [&](const Notification&) { seen.push_back(3); });
    });
    center.addObserver(second.get(), "Ping", [&](const Notification&) { seen.push_back(2); });
    center.post("Ping");
    EXPECT_EQ(seen, (std::vector<int>{1}));  // 2 is gone, 3 arrived too late for this post
    seen.clear();
    // Removes both "Ping" handlers of this owner, including the one added during the post.
    center.removeObserver(&first, "Ping");
    center.post("Ping");
    EXPECT_TRUE(seen.empty());
}

TEST(NotificationCenter, SenderFilterAndRemovalByName)
{
    NotificationCenter center;
    QObject owner, senderA, senderB;
    int fromA = 0, any = 0, pong = 0;
    center.addObserver(&owner, "Ping", [&](const Notification&) { ++fromA; }, &senderA);
    center.addObserver(&owner, "Ping", [&](const Notification&) { ++any; });
    center.addObserver(&owner, "Pong", [&](const Notification&) { ++pong; });
    // senderB reaches only the unfiltered observer; senderA then reaches both, which gives fromA 1
    // and any 2.
    center.post("Ping", &senderB);
    center.post("Ping", &senderA);
    EXPECT_EQ(fromA, 1);
    EXPECT_EQ(any, 2);
    // Drops the filtered and the unfiltered "Ping" observer together, while "Pong" under the same
    // owner stays.
    center.removeObserver(&owner, "Ping");
    center.post("Ping", &senderA);
    center.post("Pong");
    EXPECT_EQ(any, 2);
    EXPECT_EQ(pong, 1);
}

TEST(NotificationCenter, DefaultCenterIsOneObject)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
