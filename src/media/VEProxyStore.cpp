/*
 * Maps a source file to a lighter copy on disk and makes that copy in the background. request()
 * files a Job under the target path and queues make() on a one-thread pool; make() runs the engine
 * and posts its result to the main thread, where finish() settles the job and emits the signals.
 * The job map and each job's state belong to the main thread, while stop and done are atomics
 * shared with the worker. The key cache has its own mutex, so paths can be looked up from other
 * threads.
 */
#include "VEProxyStore.h"

#include "AppIdentity.h"
#include "Dispatch.h"
#include "UserDefaults.h"
#include "rdve_proxy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace {

// Behind the filmstrips (nice 4): the pictures the user is looking at come first.
constexpr int kProxyNice = 10;
constexpr qint64 kDigestSpan = 1 << 20;

const QString kOn = QStringLiteral("ProxiesOn");
const QString kMaxWidth = QStringLiteral("ProxyMaxWidth");
const QString kMaxHeight = QStringLiteral("ProxyMaxHeight");
const QString kHeight = QStringLiteral("ProxyHeight");

// The source's size, time and first and last MiB: cheap for a film of gigabytes, and
// changed by any edit of it in practice.
QString digestOf(const QString& path, qint64 size, qint64 mtime)
{
    // An unreadable file gives an empty digest, which callers take as "no proxy possible".
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The colon keeps the two numbers apart: size 12 with time 3 and size 1 with time 23 would
    // otherwise hash alike.
    h.addData(QByteArray::number(size) + ':' + QByteArray::number(mtime));
    h.addData(f.read(kDigestSpan));
    if (size > kDigestSpan) {
        // The tail never overlaps the head: for a file of 1.5 MiB the larger offset is 1 MiB, so
        // only the last 0.5 MiB is read.
        f.seek(std::max(kDigestSpan, size - kDigestSpan));
        h.addData(f.read(kDigestSpan));
    }
    // 32 hex digits keep 128 of the hash's 256 bits, enough for a short file name.
    return QString::fromLatin1(h.result().toHex().left(32));
}

} // namespace

VEProxyStore& VEProxyStore::shared()
{
    // Kept to the process's end: a proxy being made stops at its next step once the
    // editor closes (dispatch::applicationClosing).
    static auto* store = new VEProxyStore(AppIdentity::appCacheDir() + QStringLiteral("/proxies"),
                                          &UserDefaults::standard());
    return *store;
}

VEProxyStore::VEProxyStore(const QString& folder, UserDefaults* defaults)
    : m_folder(folder), m_defaults(defaults), m_pool(std::make_unique<QThreadPool>())
{
    // One thread keeps the jobs strictly one after another.
    m_pool->setMaxThreadCount(1);
}

VEProxyStore::~VEProxyStore()
{
    // Every job is told to stop before the wait, so queued ones fall through make() at once and
    // only the running one has to reach its next progress call.
    for (const auto& job : std::as_const(m_jobs))
        job->stop = true;
    m_pool->waitForDone();
}

bool VEProxyStore::enabled() const { return m_defaults->boolForKey(kOn, true); }

QString VEProxyStore::proxyPathFor(const QString& source) const
{
    const QFileInfo info(source);
    if (!info.isFile())
        return {};
    const qint64 size = info.size();
    const qint64 mtime = info.lastModified().toMSecsSinceEpoch();
    QString key;
    {
        std::lock_guard lock(m_keysMutex);
        const auto it = m_keys.constFind(source);
        // A changed size or time makes the cached digest stale, and it is computed again.
        if (it != m_keys.cend() && it->size == size && it->mtime == mtime)
            key = it->key;
    }
    if (key.isEmpty()) {
        // The file is read outside the lock, so a slow disk does not hold up other threads. Two
        // threads may digest the same file at once; the later insert simply replaces the earlier.
        key = digestOf(source, size, mtime);
        if (key.isEmpty())
            return {};
        std::lock_guard lock(m_keysMutex);
        m_keys.insert(source, Key{size, mtime, key});
    }
    const int64_t lines = m_defaults->integerForKey(kHeight, 540);
    // The height is part of the name, so changing it from 540 to 720 leads to another file, not to
    // the old proxy.
    return QStringLiteral("%1/%2_%3.mov").arg(m_folder, key).arg(lines);
}

QString VEProxyStore::previewFile(const QString& source) const
{
    if (source.isEmpty() || !enabled())
        return source;
    const QString proxy = proxyPathFor(source);
    // The disk is asked on each call, so a proxy deleted meanwhile falls back to the source.
    return !proxy.isEmpty() && QFileInfo::exists(proxy) ? proxy : source;
}

void VEProxyStore::request(const QString& source)
{
    if (!enabled())
        return;
    const QString target = proxyPathFor(source);
    // Jobs that ended without a proxy stay in the map, and this check is what keeps them from
    // being queued again. An edited source has another target and so passes.
    if (target.isEmpty() || m_jobs.contains(target) || QFileInfo::exists(target))
        return;
    auto job = std::make_shared<Job>();
    m_jobs.insert(target, job);
    QPointer<VEProxyStore> self(this);
    m_pool->start([this, self, source, target, job] {
        if (self)
            make(source, target, job);
    });
}

// Runs on the pool's thread. It leaves m_jobs and job->state alone and posts those changes to the
// main thread.
void VEProxyStore::make(const QString& source, const QString& target, const std::shared_ptr<Job>& job)
{
    dispatch::lowerThreadPriority(kProxyNice);
    // Stands when the job was stopped or proxies were turned off while it waited.
    int result = RDVE_E_STATE;
    if (!job->stop && enabled()) {
        const RDVE_PROXY_RULE rule{int(m_defaults->integerForKey(kMaxWidth, 1920)),
                                   int(m_defaults->integerForKey(kMaxHeight, 1080))};
        const QByteArray src = QFile::encodeName(source);
        const int wanted = rdVEProxyWanted(src.constData(), &rule);
        if (wanted != 1) {
            result = 0; // light enough as it is
        } else if (QDir().mkpath(m_folder)) {
            QPointer<VEProxyStore> self(this);
            struct Context {
                VEProxyStore* store;
                QPointer<VEProxyStore> guard;
                QString source;
                Job* job;
            } context{this, self, source, job.get()};
            // Called by the engine with the fraction made; answering 1 asks it to stop, 0 to go
            // on. This is where a cancel, the setting turned off or the closing editor takes
            // effect.
            auto told = [](void* user, double fraction) -> int {
                auto* c = static_cast<Context*>(user);
                c->job->done = fraction;
                QMetaObject::invokeMethod(
                    c->store,
                    [guard = c->guard, source = c->source, fraction] {
                        if (guard)
                            emit guard->progressChanged(source, fraction);
                    },
                    Qt::QueuedConnection);
                return c->job->stop || !c->store->enabled() || dispatch::applicationClosing() ? 1 : 0;
            };
            // The map is checked again on arrival, since the job may have been stopped or removed
            // by then.
            dispatch::mainAsync([self, target, job] {
                if (self && !job->stop && self->m_jobs.value(target) == job)
                    job->state = State::Making;
            });
            const RDVE_PROXY_OPTIONS o{int(m_defaults->integerForKey(kHeight, 540)), 4, 0, 0};
            result = rdVEMakeProxy(src.constData(), QFile::encodeName(target).constData(), &o, told, &context);
        } else {
            result = RDVE_E_DENIED;
        }
    }
    QPointer<VEProxyStore> self(this);
    // Posted for every outcome, as finish() is what takes a job out of Waiting or Making.
    dispatch::mainAsync([self, source, target, result] {
        if (self)
            self->finish(source, target, result);
    });
}

bool VEProxyStore::making() const
{
    // Ended jobs remain in the map, so a map with entries does not mean work is left. A stopped
    // job still counts until finish() has run.
    for (const auto& job : m_jobs)
        if (job->state == State::Waiting || job->state == State::Making)
            return true;
    return false;
}

void VEProxyStore::finish(const QString& source, const QString& target, int result)
{
    const auto job = m_jobs.value(target);
    if (!job)
        return;
    if (result == RDVE_OK) {
        // Removed before the signal, so a slot that asks state() gets its answer from the file on
        // disk.
        m_jobs.remove(target);
        emit ready(source, target);
        return;
    }
    // Proxies were turned off before this one was made: it may be asked again once on.
    if (!enabled()) {
        // Removed before the signal too, so that request() finds no leftover entry.
        m_jobs.remove(target);
        emit ended(source, State::None);
        return;
    }
    // A light source, a failed one and a stopped one are not tried again this session.
    job->state = result == 0 || job->stop ? State::None : State::Failed;
    emit ended(source, job->state);
}

void VEProxyStore::cancel(const QString& source)
{
    // An unreadable source gives an empty path, which request() never files, so nothing is found.
    const auto job = m_jobs.value(proxyPathFor(source));
    if (!job || job->state == State::None || job->state == State::Failed)
        return;
    // Only raises the flag; the job stays listed until the worker notices and finish() runs.
    job->stop = true;
}

VEProxyStore::State VEProxyStore::state(const QString& source) const
{
    const QString target = proxyPathFor(source);
    if (target.isEmpty())
        return State::None;
    // A stopped job reads as None at once, even while the worker is still winding down.
    if (const auto job = m_jobs.value(target))
        return job->stop && job->state != State::Failed ? State::None : job->state;
    return QFileInfo::exists(target) ? State::Ready : State::None;
}

double VEProxyStore::progress(const QString& source) const
{
    const auto job = m_jobs.value(proxyPathFor(source));
    // A job's own fraction comes first; without a job, a proxy on disk counts as whole.
    return job ? job->done.load() : state(source) == State::Ready ? 1.0 : 0.0;
}

bool VEProxyStore::waitForIdle(int ms) { return m_pool->waitForDone(ms); }
