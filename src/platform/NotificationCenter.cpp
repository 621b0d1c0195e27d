/*
 * Delivers named notifications to registered callbacks. The entries and the watched owners change
 * together under m_mutex: an owner has one destroyed connection for as long as it has an entry.
 * post() collects the matching entries under the lock and calls them after releasing it, so a
 * callback may itself post, add or remove observers. Removal also clears an entry's alive flag,
 * which is how a post already under way learns of it.
 */
#include "NotificationCenter.h"

#include <algorithm>
#include <atomic>

struct NotificationCenter::Entry {
    QObject* owner = nullptr;
    QString name;
    QObject* sender = nullptr;
    Callback callback;
    // Running posts share the entry, so taking it out of m_entries would not by itself stop a
    // delivery.
    std::atomic<bool> alive{true};
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    std::lock_guard lock(m_mutex);
    // An owner may outlive the center, and its destroyed signal must not call into one that is
    // gone.
    for (auto& w : m_watched)
        QObject::disconnect(w.second);
}

void NotificationCenter::post(const QString& name, QObject* object, const QVariantMap& userInfo)
{
    // The shared pointers keep a callback in existence even when it removes its own observer while
    // running.
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(m_mutex);
        targets.reserve(m_entries.size());
        for (const auto& e : m_entries) {
            if (!e->name.isEmpty() && e->name != name)
                continue;
            // An entry without a sender takes any object; one with a sender never matches a post
            // whose object is null.
            if (e->sender && e->sender != object)
                continue;
            targets.push_back(e);
        }
    }
    if (targets.empty())
        return;
    const Notification note{name, object, userInfo};
    for (const auto& e : targets) {
        if (e->alive.load(std::memory_order_acquire) && e->callback)
            e->callback(note);
    }
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, Callback callback,
                                     QObject* sender)
{
    if (!owner || !callback)
        return;
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    entry->name = name;
    entry->sender = sender;
    entry->callback = std::move(callback);

    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(entry));
    // One connection serves all of an owner's observers, since ownerDestroyed() drops them
    // together.
    const bool watched = std::any_of(m_watched.begin(), m_watched.end(),
                                     [owner](const auto& w) { return w.first == owner; });
    if (!watched) {
        // Direct connection: runs in ~QObject on whichever thread destroys the owner.
        auto c = QObject::connect(owner, &QObject::destroyed,
                                  [this, owner]() { ownerDestroyed(owner); });
        m_watched.emplace_back(owner, c);
    }
}

void NotificationCenter::removeObserver(QObject* owner)
{
    if (!owner)
        return;
    std::lock_guard lock(m_mutex);
    auto it = std::remove_if(m_entries.begin(), m_entries.end(), [owner](const auto& e) {
        if (e->owner != owner)
            return false;
        e->alive.store(false, std::memory_order_release);
        return true;
    });
    m_entries.erase(it, m_entries.end());
    unwatchLocked(owner);
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name)
{
    if (!owner)
        return;
    std::lock_guard lock(m_mutex);
    bool remaining = false;
    auto it = std::remove_if(m_entries.begin(), m_entries.end(), [&](const auto& e) {
        if (e->owner != owner)
            return false;
        // With entries for A and B, removing A sets remaining and keeps the owner watched. An
        // empty name matches only entries registered for all names, not every entry of the owner.
        if (e->name != name) {
            remaining = true;
            return false;
        }
        e->alive.store(false, std::memory_order_release);
        return true;
    });
    m_entries.erase(it, m_entries.end());
    if (!remaining)
        unwatchLocked(owner);
}

void NotificationCenter::unwatchLocked(QObject* owner)
{
    auto w = std::find_if(m_watched.begin(), m_watched.end(),
                          [owner](const auto& p) { return p.first == owner; });
    if (w != m_watched.end()) {
        QObject::disconnect(w->second);
        m_watched.erase(w);
    }
}

// Runs while the owner is being destroyed, so the pointer is only compared. The connection ends
// with its sender and needs no disconnect.
void NotificationCenter::ownerDestroyed(QObject* owner)
{
    std::lock_guard lock(m_mutex);
    auto it = std::remove_if(m_entries.begin(), m_entries.end(), [owner](const auto& e) {
        if (e->owner != owner)
            return false;
        e->alive.store(false, std::memory_order_release);
        return true;
    });
    m_entries.erase(it, m_entries.end());
    m_watched.erase(std::remove_if(m_watched.begin(), m_watched.end(),
                                   [owner](const auto& p) { return p.first == owner; }),
                    m_watched.end());
}

int NotificationCenter::observerCount(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    if (name.isEmpty())
        return int(m_entries.size());
    // Observers of all names are left out of this count, though post() would call them too.
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const auto& e) { return e->name == name; }));
}
