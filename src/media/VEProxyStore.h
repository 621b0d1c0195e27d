#pragma once
// Light copies (proxies) of heavy sources, for the preview only. A proxy is made in the
// background once a heavy file comes into the bin, kept in the user's cache
// (<cache>/proxies/<key>.mov) and found again by the key of its source: its size, its
// modification time and a digest of its first and last MiB, so a changed source makes a
// new one and a project opened on another machine, which has none, plays its originals.
// Projects, archives, exports and the render command never see a proxy: records keep
// the source's path, and only the preview's builder asks for previewFile().
//
// Settings (user defaults): "ProxiesOn" (default on), "ProxyMaxWidth" x "ProxyMaxHeight"
// (default 1920 x 1080: larger pictures, and HEVC, ProRes or more than 8 bits of any
// size, get one), "ProxyHeight" (default 540 lines). Turned off, the proxy being made
// stops and the queued ones are dropped, to be asked again once proxies are on.
//
// Made one at a time on a thread of its own, below the main thread's priority; the
// signals come on the main thread. Methods are for the main thread, previewFile() for any.
#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class QThreadPool;
class UserDefaults;

class VEProxyStore : public QObject {
    Q_OBJECT
public:
    // The editor's store, in the user's cache and settings.
    static VEProxyStore& shared();
    // A store in `folder` with the settings of `defaults` (not owned; tests).
    VEProxyStore(const QString& folder, UserDefaults* defaults);
    ~VEProxyStore() override;

    enum class State { None, Waiting, Making, Ready, Failed };

    bool enabled() const;
    // Where the proxy of `source` is (made or not); "" when the source cannot be read.
    QString proxyPathFor(const QString& source) const;
    // The file the preview plays for `source`: its proxy once made (and proxies are on),
    // else the source itself.
    QString previewFile(const QString& source) const;

    // Queues the proxy of `source` when proxies are on, the source is heavy and it has
    // none yet. From the main thread.
    void request(const QString& source);
    // Stops making (or drops the queued) proxy of `source`; nothing is kept of it.
    void cancel(const QString& source);
    State state(const QString& source) const;
    // Some proxy is queued or being made (a cheap look, for what the playhead passes).
    bool making() const;
    // How much of the proxy of `source` is made (0 ... 1).
    double progress(const QString& source) const;
    // Waits up to `ms` for every queued proxy (tests, the editor's exit); false when some still runs.
    bool waitForIdle(int ms);

signals:
    // Made now: the preview may play `proxy` in place of `source`.
    void ready(const QString& source, const QString& proxy);
    void progressChanged(const QString& source, double fraction);
    // The job of `source` ended without a proxy (stopped, or failed).
    void ended(const QString& source, VEProxyStore::State state);

private:
    struct Job {
        std::atomic<bool> stop{false};
        std::atomic<double> done{0};
        State state = State::Waiting;
    };
    void make(const QString& source, const QString& target, const std::shared_ptr<Job>& job);
    void finish(const QString& source, const QString& target, int result);

    QString m_folder;
    UserDefaults* m_defaults;
    std::unique_ptr<QThreadPool> m_pool;
    QHash<QString, std::shared_ptr<Job>> m_jobs; // main thread
    struct Key {
        qint64 size = -1, mtime = 0;
        QString key;
    };
    mutable std::mutex m_keysMutex;
    mutable QHash<QString, Key> m_keys; // a source's last key, while its size and time hold
};
