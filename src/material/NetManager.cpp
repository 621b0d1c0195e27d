/*
 * Sends GET and form POST requests and file downloads through one shared QNetworkAccessManager. A
 * request goes from httpWithMethod() to dataTaskWithHTTPMethod(); gatherBody() collects its body
 * in slices, parseJson() runs on the thread pool, and a queued call brings the result back to the
 * handlers. Downloads take a separate path: startDownload() writes to a temporary file, and
 * finishDownload() renames it and answers the callers waiting for that local path. g_lock guards
 * the running requests and the extra headers, while g_downloads has no lock and must stay on the
 * session's thread.
 */
#include "NetManager.h"
#include "MaterialModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

using nlohmann::json;

namespace {

// A failure's words reach the user inside the library's download and catalogue
// messages; this names their translation context so that lupdate files them there.
struct NetTexts {
    Q_DECLARE_TR_FUNCTIONS(NetManager)
};

// Guards g_tasks and g_headers. It is not recursive, so it must be released before anything that
// can end a reply, because removeTask() takes it again.
QMutex g_lock;                                   // the class-wide lock
QList<QPointer<QNetworkReply>> g_tasks;          // running requests, in start order
QMap<QString, QString> g_headers;                // extra header fields
// The limits are atomics, so they can be read and set from any thread without g_lock. The defaults
// are 15 seconds, 2 GB for a download and 256 MB for a reply.
std::atomic<int> g_timeoutMs{15000};
std::atomic<qint64> g_maxDownload{2ll << 30};
std::atomic<qint64> g_maxReply{256ll << 20};

// Set on a reply before it is aborted by a cancel, so that transportError() can tell this from a
// time-out.
const char kCancelledProperty[] = "rw_cancelled";

// The state of one running transfer, shared by the callers that asked for the same local path.
// startDownload() creates it and finishDownload() deletes it; the reply's handlers hold the bare
// pointer in between.
struct Download {
    QString path;
    // Lies in the target folder, so the final rename stays within one file system.
    QString tempPath;
    // Null when the temporary file could not be opened; finishDownload() then has nothing to
    // rename or remove.
    std::unique_ptr<QFile> file;
    QPointer<QNetworkReply> reply;
    std::vector<NetManager::DownloadResultBlock> waiters;
    std::vector<NetManager::ProgressBlock> progress;
    // Bytes handed to the file so far; compared with the announced length at the end.
    qint64 written = 0;
    bool writeFailed = false;
    bool tooLarge = false; // more bytes came than announced or allowed: the transfer was ended
    // Becomes true once the announced length has been found equal to the bytes written, not when
    // the header arrives.
    bool lengthAnnounced = false;
    bool errorReply = false;  // the server answered with an error status: the body is its message
};
QHash<QString, Download*> g_downloads;  // by local path; touched on the main thread only

// The most a download may bring: what the server announced (when the bytes are sent
// as they are), never more than maxDownloadSize().
qint64 downloadLimit(QNetworkReply* reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With a Content-Encoding the length counts the encoded bytes, which need not match the
    // decoded ones read here, so the general limit alone applies.
    if (length.isValid() && reply->rawHeader("Content-Encoding").isEmpty())
        return std::min(length.toLongLong(), NetManager::maxDownloadSize());
    return NetManager::maxDownloadSize();
}

bool onSessionThread()
{
    return QThread::currentThread() == NetManager::session()->thread();
}

// Runs fn on the session's thread: at once when already there, else queued.
void runOnSessionThread(std::function<void()> fn)
{
    QNetworkAccessManager* s = NetManager::session();
    if (QThread::currentThread() == s->thread())
        fn();
    else
        QMetaObject::invokeMethod(s, std::move(fn), Qt::QueuedConnection);
}

// Runs fn later on the session's thread, never inside the caller's stack.
void post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(NetManager::session(), std::move(fn), Qt::QueuedConnection);
}

void applyCommon(QNetworkRequest& request)
{
    // Set first, so an "Accept-Language" field given through setHeader() replaces it.
    request.setRawHeader("Accept-Language", "zh-CN");
    {
        QMutexLocker lock(&g_lock);
        for (auto it = g_headers.constBegin(); it != g_headers.constEnd(); ++it)
            request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    }
    request.setTransferTimeout(g_timeoutMs.load());
}

// Builds the form body in the map's key order, both sides percent-encoded: category_id "7" and
// type "a b" give "category_id=7&type=a%20b".
QByteArray formEncode(const QVariantMap& parameters)
{
    QByteArray body;
    for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(it.key());
        body += '=';
        body += QUrl::toPercentEncoding(it.value().toString());
    }
    return body;
}

int httpStatus(QNetworkReply* reply)
{
    // Gives 0 when no HTTP status was received, for instance when the connection failed; callers
    // treat 0 as "no answer", not as an error status.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The meaning of an HTTP status in the interface's words (the server's reason phrase
// is English and says no more than the number).
QString statusWords(int status)
{
    switch (status) {
    case 400: return NetTexts::tr("bad request");
    case 401: return NetTexts::tr("sign-in required");
    case 403: return NetTexts::tr("access denied");
    case 404: return NetTexts::tr("not found");
    case 405: return NetTexts::tr("method not allowed");
    case 408: return NetTexts::tr("request timed out");
    case 410: return NetTexts::tr("no longer available");
    case 413: return NetTexts::tr("request too large");
    case 429: return NetTexts::tr("too many requests");
    case 500: return NetTexts::tr("server error");
    case 502: return NetTexts::tr("bad gateway");
    case 503: return NetTexts::tr("service unavailable");
    case 504: return NetTexts::tr("gateway timed out");
    default: break;
    }
    // Codes without words of their own fall back to their class: 507 is a server error, 418 a
    // refused request, and 302 an unexpected reply.
    if (status >= 500)
        return NetTexts::tr("server error");
    if (status >= 400)
        return NetTexts::tr("request refused");
    return NetTexts::tr("unexpected reply");
}

// A transfer failure in the interface's words; Qt's own error strings are English.
QString networkWords(QNetworkReply* reply)
{
    switch (reply->error()) {
    case QNetworkReply::RemoteHostClosedError: return NetTexts::tr("the server closed the connection");
    case QNetworkReply::HostNotFoundError: return NetTexts::tr("the server's name is unknown");
    case QNetworkReply::SslHandshakeFailedError: return NetTexts::tr("the secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return NetTexts::tr("the network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError: return NetTexts::tr("the proxy failed");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return NetTexts::tr("the server redirects wrongly");
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure: return NetTexts::tr("the server's reply is broken");
    default: break;
    }
    // The number keeps the less common errors distinguishable in a user's report.
    return NetTexts::tr("network error %1").arg(int(reply->error()));
}

// The code and message of a failed transfer.
std::pair<int64_t, QString> transportError(QNetworkReply* reply)
{
    const int status = httpStatus(reply);
    // Has to come first: a cancelled reply also carries OperationCanceledError, which the switch
    // below reports as a time-out.
    if (reply->property(kCancelledProperty).toBool())
        return {NetErrorCancelled, NetTexts::tr("cancelled")};
    switch (reply->error()) {
    case QNetworkReply::OperationCanceledError:  // the transfer time-out aborts this way
    case QNetworkReply::TimeoutError:
        return {NetErrorTimedOut, NetTexts::tr("The request timed out.")};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return {NetErrorCannotConnect, NetTexts::tr("Could not connect to the server.")};
    default:
        break;
    }
    // The HTTP status itself serves as the code, so a 404 gives code 404 and "Request failed: not
    // found (404)". The request handler relies on this to see that the server did answer.
    if (status != 0 && (status < 200 || status > 299))
        return {status, NetTexts::tr("Request failed: %1 (%2)").arg(statusWords(status)).arg(status)};
    return {NetErrorUnknown, networkWords(reply)};
}

bool acceptedContentType(QNetworkReply* reply)
{
    QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    // A server that states no type gets the benefit of the doubt; the JSON parser decides.
    if (type.isEmpty())
        return true;
    // Parameters and case do not matter: "Application/JSON; charset=utf-8" is compared as
    // "application/json".
    type = type.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    static const QStringList accepted{QStringLiteral("application/json"), QStringLiteral("text/html"),
                                      QStringLiteral("text/json"),        QStringLiteral("text/plain"),
                                      QStringLiteral("text/javascript"),  QStringLiteral("text/xml")};
    return accepted.contains(type) || type.startsWith(QLatin1String("image/"));
}

// Takes a finished reply off the list. A cancel may have done so already, in which case the loop
// finds nothing and the call has no effect.
void removeTask(QNetworkReply* reply)
{
    QMutexLocker lock(&g_lock);
    for (int i = 0; i < g_tasks.size(); ++i) {
        if (g_tasks.at(i) == reply) {
            g_tasks.removeAt(i);
            break;
        }
    }
}

int32_t envelopeCode(const json& reply)
{
    auto it = reply.find("code");
    if (it == reply.end())
        return 0;
    // The code may be a number or a numeric text, so "401" gives 401. An envelope without "code"
    // counts as a success.
    return int32_t(MaterialNames::jsonInt(reply, "code"));
}

bool isSafeDownloadName(const QString& fileName)
{
    return MaterialNames::isSafeComponent(fileName);
}

// Ends a download on every path: settles the file, frees the state and tells the waiters. The
// caller must not touch d afterwards.
void finishDownload(Download* d, bool ok, const QString& error)
{
    // Removed before the waiters run, so a waiter that asks for the same file again starts a new
    // transfer instead of joining this one.
    g_downloads.remove(d->path);
    NetManager::DownloadResult result;
    result.path = d->path;
    result.lengthAnnounced = d->lengthAnnounced;
    if (d->file) {
        // Closed before the rename, so that buffered bytes are out and no handle holds the file.
        // Other code sees the final name only once the content is complete.
        d->file->close();
        if (ok) {
            if (std::rename(QFile::encodeName(d->tempPath).constData(), QFile::encodeName(d->path).constData()) != 0)
                ok = false;
        }
        // The body of an error status went into the temporary file like any content, so the
        // server's message is read from there, before the file is removed. Bodies over 64 KB are
        // not searched.
        if (!ok && d->errorReply && d->written <= 64 * 1024) {
            QFile body(d->tempPath);
            if (body.open(QIODevice::ReadOnly))
                result.serverMessage = NetManager::envelopeMessage(body.readAll());
        }
        if (!ok)
            QFile::remove(d->tempPath);
    }
    result.ok = ok;
    // A failed rename arrives here without a text of its own and gets the general one.
    result.error = ok ? QString() : (error.isEmpty() ? NetTexts::tr("download failed") : error);
    // The waiters are moved out so that d can be deleted before they are called; they may start
    // further downloads at will.
    auto waiters = std::move(d->waiters);
    if (d->reply)
        d->reply->deleteLater();
    delete d;
    for (auto& w : waiters)
        if (w)
            w(result);
}

NetManager::DownloadResult failedResult(const QString& path, const QString& error)
{
    NetManager::DownloadResult r;
    r.path = path;
    r.error = error;
    return r;
}

// Starts a transfer or joins a running one. Refusals are posted rather than answered directly, so
// done is not called inside the caller's stack.
void startDownload(const QString& url, const QString& folder, const QString& fileName,
                   NetManager::ProgressBlock progress, NetManager::DownloadResultBlock done)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    // Tested before the path is built, since the name becomes part of it; the result therefore has
    // an empty path.
    if (!isSafeDownloadName(fileName) || folder.isEmpty()) {
        post([done] { if (done) done(failedResult(QString(), NetTexts::tr("refused file name"))); });
        return;
    }
    const QString path = NetManager::localPathForDownload(url, folder, fileName);
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        post([done, path] { if (done) done(failedResult(path, NetTexts::tr("not an http address"))); });
        return;
    }
    // The key is the local path. A second caller for the same file adds its handlers to the
    // running transfer, and one result answers both.
    if (Download* running = g_downloads.value(path)) {
        running->waiters.push_back(std::move(done));
        if (progress)
            running->progress.push_back(std::move(progress));
        return;
    }
    // mkpath() also succeeds when the folder exists already.
    if (!QDir().mkpath(folder)) {
        post([done, path] { if (done) done(failedResult(path, NetTexts::tr("cannot create the folder"))); });
        return;
    }
    auto* d = new Download;
    d->path = path;
    // The random part keeps the temporary files of several downloads into one folder apart.
    d->tempPath = QStringLiteral("%1/.rwdownload-%2.part")
                      .arg(folder, QUuid::createUuid().toString(QUuid::Id128).left(12));
    d->file = std::make_unique<QFile>(d->tempPath);
    d->waiters.push_back(std::move(done));
    if (progress)
        d->progress.push_back(std::move(progress));
    // Listed before the file is opened, so callers that come before the posted failure below join
    // this entry and are answered with it.
    g_downloads.insert(path, d);
    if (!d->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        d->file.reset();
        post([d] { finishDownload(d, false, NetTexts::tr("cannot write into the folder")); });
        return;
    }

    QNetworkRequest request(address);
    applyCommon(request);
    QNetworkReply* reply = NetManager::session()->get(request);
    d->reply = reply;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [d, reply] {
        // Read before the flags are tested, so that the reply's buffer is emptied even when the
        // bytes are no longer wanted.
        const QByteArray chunk = reply->readAll();
        if (d->writeFailed || d->tooLarge || chunk.isEmpty())
            return;
        // Tested before writing: with 1000 bytes announced and 900 written, a chunk of 200 would
        // make 1100 and ends the transfer with none of it stored.
        if (d->written + chunk.size() > downloadLimit(reply)) {
            // A server that sends more than it announced (or than any material is)
            // could fill the disk: the transfer ends here.
            d->tooLarge = true;
            // abort() can emit finished() before it returns, and that handler deletes d. The flag
            // must therefore be set beforehand, and nothing may use d after this call.
            reply->abort();
            return;
        }
        // A short write does not stop the transfer. Later chunks are read and dropped, and the
        // failure is reported at the end.
        if (d->file->write(chunk) != chunk.size())
            d->writeFailed = true;
        else
            d->written += chunk.size();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [d, reply] {
        // Announced beyond what any download may bring: not worth a byte.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // The flag keeps a transfer that is already being ended from being aborted twice. As
        // above, d may be gone after abort().
        if (length.isValid() && length.toLongLong() > NetManager::maxDownloadSize() && !d->tooLarge) {
            d->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [d](qint64 received, qint64 total) {
        // Empty blocks are not stored, so each can be called without a test.
        for (auto& p : d->progress)
            p(received, total);
    });
    // A reply aborted while ending can signal its end twice (Qt warns "this method must only be
    // called once"): each reply is answered once.
    QObject::connect(reply, &QNetworkReply::finished, reply, [d, reply] {
        // Bytes may still wait in the buffer when the end is signalled; they pass the same limit
        // and write checks as the earlier chunks.
        const QByteArray rest = reply->readAll();
        if (!rest.isEmpty() && !d->writeFailed && !d->tooLarge && d->written + rest.size() > downloadLimit(reply))
            d->tooLarge = true;
        if (!rest.isEmpty() && !d->writeFailed && !d->tooLarge) {
            if (d->file->write(rest) != rest.size())
                d->writeFailed = true;
            else
                d->written += rest.size();
        }
        // The first cause found decides the message: size, then transport, then status, then
        // writing, and the length last.
        bool ok = reply->error() == QNetworkReply::NoError && !d->tooLarge;
        QString error;
        const int status = httpStatus(reply);
        // Comes before the transport error, because the abort for size would otherwise be reported
        // as a time-out.
        if (d->tooLarge)
            error = NetTexts::tr("the download is larger than announced or than %1 MB")
                        .arg(NetManager::maxDownloadSize() >> 20);
        else if (!ok)
            error = transportError(reply).second;
        else if (status < 200 || status > 299) {
            ok = false;
            error = NetTexts::tr("Request failed: %1 (%2)").arg(statusWords(status)).arg(status);
        }
        // Set for an error status even if Qt reported an error too, as it does for a 404, so that
        // finishDownload() looks for the server's message.
        if (status != 0 && (status < 200 || status > 299))
            d->errorReply = true;
        if (ok && d->writeFailed) {
            ok = false;
            error = NetTexts::tr("cannot write the file");
        }
        // QFile buffers its writes, so a full disk may show up here and not in write().
        if (ok && !d->file->flush()) {
            ok = false;
            error = NetTexts::tr("cannot write the file");
        }
        // A transfer that ended before its announced length is incomplete.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (ok && length.isValid() && reply->rawHeader("Content-Encoding").isEmpty()) {
            // With 1000 bytes announced and 900 written the file is refused, although the
            // transport reported no error.
            if (length.toLongLong() != d->written) {
                ok = false;
                error = NetTexts::tr("incomplete transfer");
            } else {
                d->lengthAnnounced = true;
            }
        }
        finishDownload(d, ok, error);
    }, Qt::SingleShotConnection);
}

// The body of a request's reply, taken a slice at a time as it comes, each slice in a
// pass of the event loop of its own: copied out in one go, tens of megabytes (their
// memory fresh to the process) would hold the main thread for a good part of a second.
struct ReplyBody {
    std::vector<QByteArray> pieces;
    qint64 size = 0;
    bool tooLarge = false;  // more than maxReplySize(): the transfer was ended
    bool queued = false;    // a slice is to be taken
    bool finished = false;
    // Set once the end handler has been called, so that it is not called again.
    bool ended = false;

    // The pieces joined (on the pool).
    QByteArray text()
    {
        QByteArray all;
        // Reserving the whole size avoids growing the array again and again while it is filled.
        all.reserve(qsizetype(size));
        // Each piece is released once it is copied, so the body is not held twice to the end. The
        // pieces are empty afterwards, which makes this a one-time call.
        for (QByteArray& piece : pieces)
            all += std::exchange(piece, QByteArray());
        return all;
    }
};

// Gathers the reply's body and calls `end` once, when the transfer is over and every
// byte of a successful reply is taken (an error's body stays in the reply for its
// message).
void gatherBody(QNetworkReply* reply, std::function<void(std::shared_ptr<ReplyBody>)> end)
{
    // 256 KB a slice: a body of 600 KB that has already arrived is taken as 256, 256 and 88 KB, in
    // three passes.
    constexpr qint64 kSlice = 256 << 10;
    auto body = std::make_shared<ReplyBody>();
    auto finish = [body, end] {
        // Aborting inside a slice can signal the end and bring a nested call here; the outer slice
        // then arrives a second time.
        if (!body->ended) {
            body->ended = true;
            end(body);
        }
    };
    // The signal connections own the function, and it refers to itself by a weak pointer. A strong
    // one would form a cycle and never be freed.
    auto takeSlice = std::make_shared<std::function<void()>>();
    *takeSlice = [reply, body, finish, next = std::weak_ptr<std::function<void()>>(takeSlice)] {
        body->queued = false;
        const int status = httpStatus(reply);
        // The body of an error status is left unread in the reply, where the request's end handler
        // looks for the server's message.
        if (!body->tooLarge && status >= 200 && status <= 299) {
            QByteArray piece = reply->read(kSlice);
            body->size += piece.size();
            if (body->size > NetManager::maxReplySize()) {
                // Set before abort(), whose finished() signal can run this function again; the
                // flag makes that nested call skip reading.
                body->tooLarge = true;
                body->pieces.clear();
                reply->abort();
            } else {
                body->pieces.push_back(std::move(piece));
            }
        }
        // More bytes are waiting, so the next slice is queued and the event loop gets a turn.
        // Otherwise the transfer is either over, or the next readyRead() continues it.
        if (!body->tooLarge && reply->bytesAvailable() > 0 && status >= 200 && status <= 299) {
            if (auto again = next.lock()) {
                body->queued = true;
                QMetaObject::invokeMethod(reply, *again, Qt::QueuedConnection);
            }
        } else if (body->finished) {
            finish();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [body, takeSlice] {
        // A slice already queued will take the new bytes as well; calling it here too would start
        // a second chain.
        if (!body->queued)
            (*takeSlice)();
    });
    // A reply aborted while ending can signal its end twice: it is answered once.
    QObject::connect(reply, &QNetworkReply::finished, reply, [body, takeSlice] {
        body->finished = true;
        // With a slice still queued, the end is left to that chain, which calls finish() after the
        // last byte.
        if (!body->queued)
            (*takeSlice)();
    });
}

} // namespace

qint64 NetManager::maxDownloadSize() { return g_maxDownload.load(); }
qint64 NetManager::maxReplySize() { return g_maxReply.load(); }
// At least one byte, so zero or a negative value cannot be stored as the limit.
void NetManager::setMaxDownloadSize(qint64 bytes) { g_maxDownload = std::max<qint64>(1, bytes); }

// Creates the manager on first use, once even if several threads ask together, and keeps it for
// the life of the process.
QNetworkAccessManager* NetManager::session()
{
    static QNetworkAccessManager* manager = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        manager = new QNetworkAccessManager;
        // The first call may come from a worker thread. Replies and their signals belong to the
        // manager's thread, so it is moved to the application's.
        if (QCoreApplication::instance() && manager->thread() != QCoreApplication::instance()->thread())
            manager->moveToThread(QCoreApplication::instance()->thread());
    });
    return manager;
}

QList<QNetworkReply*> NetManager::allSessionTask()
{
    QMutexLocker lock(&g_lock);
    QList<QNetworkReply*> out;
    // Entries whose reply has been deleted are null and left out.
    for (const auto& t : g_tasks)
        if (t)
            out.append(t.data());
    return out;
}

void NetManager::setHeader(const QMap<QString, QString>& headers)
{
    QMutexLocker lock(&g_lock);
    // Merges into the stored fields: the same name is replaced, others stay. Requests already sent
    // are not affected.
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        g_headers.insert(it.key(), it.value());
}

void NetManager::setRequestTimeout(int milliseconds)
{
    // Qt reads a transfer time-out of 0 as none at all; here 0 or less restores 15 seconds
    // instead, so a request cannot wait for ever.
    g_timeoutMs = milliseconds > 0 ? milliseconds : 15000;
}

int NetManager::requestTimeout()
{
    return g_timeoutMs.load();
}

// Sends one request and answers it through one of the two handlers. It uses the session directly,
// so it must be called on the session's thread.
QNetworkReply* NetManager::dataTaskWithHTTPMethod(unsigned method, const QString& url,
                                                  const QVariantMap& parameters, TaskSuccessBlock success,
                                                  TaskFailureBlock failure, qsizetype listLimit)
{
    // Other methods send nothing and call neither handler; the null result is the sole sign.
    if (method != MethodGET && method != MethodPOST)
        return nullptr;
    QUrl address(url);
    QNetworkReply* reply = nullptr;
    if (method == MethodGET) {
        if (!parameters.isEmpty()) {
            // Starts from the query the address already has, so the parameters are added to it and
            // do not replace it.
            QUrlQuery query(address);
            for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it)
                query.addQueryItem(it.key(), it.value().toString());
            address.setQuery(query);
        }
        QNetworkRequest request(address);
        applyCommon(request);
        reply = session()->get(request);
    } else {
        QNetworkRequest request(address);
        applyCommon(request);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        reply = session()->post(request, formEncode(parameters));
    }
    {
        QMutexLocker lock(&g_lock);
        // Listed so that the cancel methods can reach it until its body is complete.
        g_tasks.append(reply);
    }
    gatherBody(reply, [reply, success, failure, listLimit](std::shared_ptr<ReplyBody> body) {
        removeTask(reply);
        const int status = httpStatus(reply);
        // Tested before the reply's error, because the abort for size left one that reads as a
        // time-out.
        if (body->tooLarge) {
            reply->deleteLater();
            if (failure)
                failure(reply, NetErrorBadReply,
                        NetTexts::tr("The server's reply is larger than %1 MB.").arg(NetManager::maxReplySize() >> 20));
            return;
        }
        if (reply->error() != QNetworkReply::NoError || (status != 0 && (status < 200 || status > 299))) {
            // deleteLater() waits for the event loop, so the reply can still be read and handed to
            // the handler below.
            reply->deleteLater();
            auto [code, message] = transportError(reply);
            // An error status may come with the server's own word on what went wrong.
            if (status != 0 && (status < 200 || status > 299) && code == status) {
                // Reached when transportError() answered with the status itself, so a cancel or
                // time-out keeps its own message. At most 64 KB are read.
                const QString said = NetManager::envelopeMessage(reply->read(64 * 1024));
                if (!said.isEmpty())
                    message = said;
            }
            if (failure)
                failure(reply, code, message);
            return;
        }
        if (!acceptedContentType(reply)) {
            reply->deleteLater();
            if (failure)
                failure(reply, NetErrorBadReply, NetTexts::tr("unacceptable content type"));
            return;
        }
        // A catalogue can be tens of megabytes: it is put together and parsed on the
        // pool, and the handler runs on the main thread once that is done.
        QThreadPool::globalInstance()->start([reply, body, success, failure, listLimit] {
            // A shared pointer carries the document back, so the queued call does not copy it.
            auto parsed = std::make_shared<json>(NetManager::parseJson(body->text(), listLimit));
            QMetaObject::invokeMethod(
                NetManager::session(),
                [reply, parsed, success, failure] {
                    reply->deleteLater();
                    // parseJson() runs without exceptions and marks broken text as discarded.
                    if (parsed->is_discarded()) {
                        if (failure)
                            failure(reply, NetErrorBadReply, NetTexts::tr("The server's reply is not JSON."));
                        return;
                    }
                    if (success)
                        success(reply, std::move(*parsed));
                },
                Qt::QueuedConnection);
        });
    });
    return reply;
}

// Parses a reply without exceptions. A positive listLimit bounds the entries of the top-level
// "data"; 0 or less keeps them all and counts nothing.
json NetManager::parseJson(const QByteArray& text, qsizetype listLimit)
{
    if (listLimit <= 0)
        return json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    // The entries of "data" past the limit are counted and dropped as they are read,
    // never held.
    bool inData = false;
    int64_t entries = 0;
    json value = json::parse(
        text.constBegin(), text.constEnd(),
        [&](int depth, json::parse_event_t event, json& parsed) {
            if (depth == 1 && event == json::parse_event_t::key) {
                // Set anew at each top-level key, so lists under other keys are neither counted
                // nor cut.
                inData = parsed == "data";
                return true;
            }
            // Depth 2 is the level of the entries themselves; what lies inside an entry is deeper
            // and passes uncounted.
            if (!inData || depth != 2)
                return true;
            switch (event) {
            case json::parse_event_t::object_start:
            case json::parse_event_t::array_start:
            case json::parse_event_t::value:
                // Counted at the start of an entry. With a limit of 2 and five entries, the first
                // two are kept, the other three refused, and entries ends at 5.
                return ++entries <= listLimit;
            case json::parse_event_t::object_end:
            case json::parse_event_t::array_end:
                // The end of an entry must not count it a second time.
                return entries <= listLimit;
            default:
                return true;
            }
        },
        false);
    // The total is added when something was cut, so listTotal() gives 0 for a list that is
    // complete.
    if (entries > listLimit && value.is_object())
        value[kListTotalKey] = entries;
    return value;
}

int64_t NetManager::listTotal(const json& reply)
{
    if (!reply.is_object() || !reply.contains(kListTotalKey))
        return 0;
    return MaterialNames::jsonInt(reply, kListTotalKey);
}

void NetManager::httpWithMethod(unsigned method, const QString& url, const QVariantMap& parameters,
                                SuccessBlock success, FailureBlock failure, qsizetype listLimit)
{
    // Adds the envelope's rules to the plain request: the reply must be an object, and a "code"
    // other than 0 is a failure with the server's own code and "msg", even though the HTTP status
    // was good.
    dataTaskWithHTTPMethod(
        method, url, parameters,
        [success, failure](QNetworkReply*, json reply) {
            if (!reply.is_object()) {
                if (failure)
                    failure(NetErrorBadReply, NetTexts::tr("The server's reply is not a JSON object."));
                return;
            }
            const int32_t code = envelopeCode(reply);
            if (code != 0) {
                if (failure)
                    failure(code, MaterialNames::jsonText(reply, "msg"));
                return;
            }
            if (success)
                success(std::move(reply));
        },
        [failure](QNetworkReply*, int64_t code, const QString& message) {
            if (failure)
                failure(code, message);
        },
        listLimit);
}

void NetManager::getWithURL(const QString& url, const QVariantMap& parameters, SuccessBlock success,
                            FailureBlock failure)
{
    httpWithMethod(MethodGET, url, parameters, std::move(success), std::move(failure));
}

void NetManager::postWithURL(const QString& url, const QVariantMap& parameters, SuccessBlock success,
                             FailureBlock failure)
{
    httpWithMethod(MethodPOST, url, parameters, std::move(success), std::move(failure));
}

// Cancels the listed requests. Downloads are not in g_tasks and run on.
void NetManager::cancelAllRequest()
{
    QList<QPointer<QNetworkReply>> tasks;
    {
        QMutexLocker lock(&g_lock);
        // The list is emptied under the lock but the replies are aborted after its release:
        // abort() can signal the end at once, and removeTask() would then wait for g_lock for
        // ever.
        tasks.swap(g_tasks);
    }
    for (const auto& t : tasks) {
        if (!t)
            continue;
        t->setProperty(kCancelledProperty, true);
        // A reply may be aborted on its own thread alone; from elsewhere the call is queued there.
        if (t->thread() == QThread::currentThread())
            t->abort();
        else
            QMetaObject::invokeMethod(t.data(), &QNetworkReply::abort, Qt::QueuedConnection);
    }
}

void NetManager::cancelRequestWithURL(const QString& prefix)
{
    // Every address starts with the empty text, so an empty prefix would cancel an arbitrary
    // request.
    if (prefix.isEmpty())
        return;
    QPointer<QNetworkReply> found;
    {
        QMutexLocker lock(&g_lock);
        for (int i = 0; i < g_tasks.size(); ++i) {
            const auto& t = g_tasks.at(i);
            // Cancels the oldest match alone. For a GET the compared address includes the
            // parameters added to its query.
            if (t && t->request().url().toString().startsWith(prefix)) {
                found = t;
                g_tasks.removeAt(i);
                break;
            }
        }
    }
    // As in cancelAllRequest(), the abort comes after the lock is released and the mark before the
    // abort.
    if (!found)
        return;
    found->setProperty(kCancelledProperty, true);
    if (found->thread() == QThread::currentThread())
        found->abort();
    else
        QMetaObject::invokeMethod(found.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

QString NetManager::localPathForDownload(const QString& url, const QString& filePath, const QString& fileName)
{
    // Cut before parsing, so a dot or slash in the query cannot be taken for part of the file
    // name.
    const QString beforeQuery = url.section(QLatin1Char('?'), 0, 0);
    const QString urlPath = QUrl(beforeQuery).path();
    const QString last = urlPath.section(QLatin1Char('/'), -1);
    // The last dot counts: "/files/song.v2.mp3?x=1" with the name "tune" gives "tune.mp3" in the
    // folder. Without a dot the extension is empty and the name ends in ".".
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : last.mid(dot + 1);
    return QStringLiteral("%1/%2.%3").arg(filePath, fileName, ext);
}

void NetManager::download(const QString& url, const QString& filePath, const QString& fileName,
                          ProgressBlock progress, DownloadResultBlock done)
{
    // The arguments are copied, since the work may run later on the session's thread, the one
    // place where g_downloads may be touched.
    runOnSessionThread([=]() mutable { startDownload(url, filePath, fileName, std::move(progress), std::move(done)); });
}

void NetManager::downloadFile(const QString& url, const QString& filePath, const QString& fileName,
                              ProgressBlock progress, DownloadDoneBlock done)
{
    download(url, filePath, fileName, std::move(progress), [done](const DownloadResult& r) {
        if (done)
            done(r.path, r.ok, r.error);
    });
}

QString NetManager::envelopeMessage(const QByteArray& body)
{
    // A body that is not a JSON object, such as an HTML error page, gives the empty text, and the
    // caller keeps its own message.
    const json reply = json::parse(body.toStdString(), nullptr, false);
    if (reply.is_discarded() || !reply.is_object())
        return QString();
    return MaterialNames::jsonText(reply, "msg").trimmed();
}

void NetManager::downWithUrl(const QString& url, const QString& filePath, const QString& fileName,
                             ProgressBlock progress, DownloadSuccessBlock success)
{
    downloadFile(url, filePath, fileName, std::move(progress),
                 [success](const QString& path, bool, const QString&) {
                     // The path is passed on whatever the outcome; a caller that needs the result
                     // uses downloadFile() or download().
                     if (success)
                         success(path);
                 });
}

void NetManager::downWithUrl(const QString& url, const QString& filePath, const QString& fileName,
                             DownloadSuccessBlock success)
{
    downWithUrl(url, filePath, fileName, ProgressBlock(), std::move(success));
}

bool NetManager::isDownloading(const QString& path)
{
    // g_downloads may not be read from another thread, so the answer there is false, whatever is
    // running.
    if (!onSessionThread())
        return false;
    return g_downloads.contains(path);
}
