#pragma once
// Process-wide named notifications.
//
// Observers register with an owner QObject; they are removed automatically when
// the owner is destroyed. Delivery is synchronous, on the posting thread, to
// every matching observer in the order they registered.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    QObject* object = nullptr;  // the sender, may be null
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls every observer of `name` (and every observer of all names) now,
    // on this thread, in registration order. Observers added while a post is
    // running do not receive it; observers removed while it runs are skipped.
    void post(const QString& name, QObject* object = nullptr, const QVariantMap& userInfo = {});

    // Registers `callback` for notifications called `name` (an empty name
    // means every notification). When `sender` is given, only notifications
    // posted with that object are delivered. `owner` must not be null.
    void addObserver(QObject* owner, const QString& name, Callback callback,
                     QObject* sender = nullptr);

    // Removes every observer registered with `owner`, or only those for `name`.
    void removeObserver(QObject* owner);
    void removeObserver(QObject* owner, const QString& name);

    // Number of observers currently registered for `name` (all names when empty).
    int observerCount(const QString& name = {}) const;

private:
    struct Entry;
    void ownerDestroyed(QObject* owner);
    // Stops watching `owner` for its destruction; m_mutex is held.
    void unwatchLocked(QObject* owner);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::vector<std::pair<QObject*, QMetaObject::Connection>> m_watched;
};
