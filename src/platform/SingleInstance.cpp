#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QFileInfo>
#include <QThread>

namespace {
// A message is a 4-byte big-endian length and a JSON array of paths; the
// receiver answers one byte once it has taken the files.
constexpr char kReceipt = 'k';

QByteArray frame(const QStringList& files)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(files)).toJson(QJsonDocument::Compact);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << quint32(body.size());
    out.append(body);
    return out;
}
} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/session.lock");
}

QString SingleInstance::serverName() const
{
    // Short enough for a socket path, and one per folder: two users, or two
    // test sandboxes, never meet.
    const QByteArray key = QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir) || dir.size() > 60 || !QFileInfo(dir).isDir())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/reelwright-") + QString::fromLatin1(key) + QStringLiteral(".sock");
}

bool SingleInstance::send(const QString& serverName, const QStringList& files, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
        return false;
    socket.write(frame(files));
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    char c = 0;
    return socket.getChar(&c) && c == kReceipt;
}

SingleInstance::Role SingleInstance::start(const QStringList& files, int waitMs)
{
    m_error.clear();
    // A running editor takes the files at once.
    if (send(serverName(), files, std::min(waitMs, 2000)))
        return m_role = Role::HandedOver;

    if (!QDir().mkpath(m_folder)) {
        m_error = QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(m_folder));
        return m_role = Role::Failed;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole session: only a dead owner makes it stale.
    m_lock->setStaleLockTime(0);
    QDeadlineTimer deadline(waitMs);
    while (!m_lock->tryLock(0)) {
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("无法锁定 %1").arg(QDir::toNativeSeparators(lockPath()));
            m_lock.reset();
            return m_role = Role::Failed;
        }
        // Another editor is alive; it may still be starting up.
        if (send(serverName(), files, 500))
            return m_role = Role::HandedOver;
        if (deadline.hasExpired()) {
            qint64 pid = 0;
            QString host, app;
            m_lock->getLockInfo(&pid, &host, &app);
            m_error = QStringLiteral("另一个编辑器（进程 %1）正在运行，但没有应答").arg(pid);
            m_lock.reset();
            return m_role = Role::Failed;
        }
        QThread::msleep(100);
    }

    // The socket of an owner that died is left behind; it is ours now.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(serverName())) {
        // Still the one editor (the lock says so); later starts will wait
        // for the socket and then give up with a message.
        m_error = m_server->errorString();
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return m_role = Role::Primary;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        QPointer<QLocalSocket> socket(s);
        connect(s, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket || socket->property("rwDone").toBool())
                return;
            if (socket->bytesAvailable() < 4)
                return;
            QDataStream head(socket->peek(4));
            quint32 size = 0;
            head >> size;
            if (size > quint32(kMaxMessageBytes)) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < qint64(4 + size))
                return;
            socket->read(4);
            const QJsonDocument doc = QJsonDocument::fromJson(socket->read(size));
            socket->setProperty("rwDone", true);
            if (!doc.isArray()) {
                socket->abort();
                return;
            }
            QStringList files;
            for (const QJsonValue& v : doc.array()) {
                if (v.isString() && QDir::isAbsolutePath(v.toString()))
                    files.append(v.toString());
            }
            socket->putChar(kReceipt);
            socket->flush();
            socket->disconnectFromServer();
            // Handled after the answer has gone out, from the event loop.
            QMetaObject::invokeMethod(this, [this, files] { emit filesReceived(files); }, Qt::QueuedConnection);
        });
    }
}
