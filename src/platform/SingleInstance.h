#pragma once
// One editor per user. The first process takes a lock file in the per-user
// folder for as long as it runs and listens on a local socket; a later start
// hands its files to that process over the socket and leaves. The lock also
// tells a draft left by a dead session from one still being written.

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,     // this process owns the folder: lock taken, listening
        HandedOver,  // a running editor took the files; this process should leave
        Failed,      // neither: see errorString()
    };

    // `folder` is the per-user folder that one editor owns (its drafts and
    // caches); the lock file lives in it and the socket's name follows it.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Becomes the primary, or hands `files` (absolute paths, may be empty) to
    // the running editor. A running editor that is still starting is waited
    // for up to `waitMs`.
    Role start(const QStringList& files, int waitMs = 5000);
    Role role() const { return m_role; }
    QString errorString() const { return m_error; }

    QString lockPath() const;
    QString serverName() const;

    // Sends `files` to the editor listening on `serverName`; true once it
    // has confirmed receipt.
    static bool send(const QString& serverName, const QStringList& files, int timeoutMs);

    // The largest message accepted from a later start.
    static constexpr int kMaxMessageBytes = 1 << 20;

signals:
    // A later start handed these files over (empty: it was started without).
    void filesReceived(const QStringList& files);

private:
    void acceptConnections();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    Role m_role = Role::Failed;
    QString m_error;
};
