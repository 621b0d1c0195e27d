/*
 * Keeps an ordered list of weakly held QObjects and calls a method, found by its signature text,
 * on those that have it. The templates in the header build the signature and the argument array,
 * then forwardImpl() chooses the targets and invokeOn() makes each call. Entries whose object has
 * been destroyed stay in the list as nulls until compact() runs, so indexes and counts can change
 * across a forward or a removal. Manager wraps one such list that stays silent when nobody
 * answers, and separately appends lines to a log file.
 */
#include "MultiDelegate.h"

#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

MultiDelegate::MultiDelegate() = default;

MultiDelegate::MultiDelegate(const QList<QObject*>& delegates)
{
    for (QObject* d : delegates)
        addDelegate(d);
}

QList<QObject*> MultiDelegate::delegates() const
{
    QList<QObject*> out;
    out.reserve(m_delegates.size());
    for (const auto& d : m_delegates)
        out.append(d.data());
    return out;
}

QList<QObject*> MultiDelegate::liveDelegates() const
{
    QList<QObject*> out;
    for (const auto& d : m_delegates) {
        if (d)
            out.append(d.data());
    }
    return out;
}

void MultiDelegate::addDelegate(QObject* delegate)
{
    if (delegate)
        m_delegates.append(QPointer<QObject>(delegate));
}

qsizetype MultiDelegate::indexOfDelegate(QObject* delegate) const
{
    // Entries of destroyed delegates also read as null, so without this test a null argument would
    // match one of them.
    if (!delegate)
        return NotFound;
    for (qsizetype i = 0; i < m_delegates.size(); ++i) {
        if (m_delegates[i].data() == delegate)
            return i;
    }
    return NotFound;
}

void MultiDelegate::addDelegateBefore(QObject* delegate, QObject* existing)
{
    if (!delegate)
        return;
    const qsizetype at = indexOfDelegate(existing);
    if (at == NotFound)
        m_delegates.append(QPointer<QObject>(delegate));
    else
        m_delegates.insert(at, QPointer<QObject>(delegate));
}

void MultiDelegate::addDelegateAfter(QObject* delegate, QObject* existing)
{
    if (!delegate)
        return;
    const qsizetype at = indexOfDelegate(existing);
    // NotFound is the largest qsizetype, so it has to be tested before adding 1, which would
    // overflow. For an existing entry at index 2 the new one lands at 3.
    m_delegates.insert(at == NotFound ? 0 : at + 1, QPointer<QObject>(delegate));
}

void MultiDelegate::removeDelegate(QObject* delegate)
{
    const qsizetype at = indexOfDelegate(delegate);
    if (at != NotFound)
        m_delegates.removeAt(at);
    // Runs even when the delegate was not found, so a call with null still clears out the dead
    // entries.
    compact();
}

void MultiDelegate::removeAllDelegates()
{
    for (qsizetype i = m_delegates.size() - 1; i >= 0; --i)
        m_delegates.removeAt(i);
}

void MultiDelegate::compact()
{
    m_delegates.removeIf([](const QPointer<QObject>& p) { return p.isNull(); });
}

bool MultiDelegate::respondsToSelector(const char* signature) const
{
    // indexOfMethod() compares text, so the spelling must be normalized first: "f(const QString
    // &)" becomes "f(QString)".
    const QByteArray sig = QMetaObject::normalizedSignature(signature);
    if (metaObject()->indexOfMethod(sig.constData()) >= 0)
        return true;
    for (const auto& d : m_delegates) {
        if (d && d->metaObject()->indexOfMethod(sig.constData()) >= 0)
            return true;
    }
    return false;
}

bool MultiDelegate::invokeOn(QObject* target, const QMetaMethod& method, QGenericReturnArgument ret,
                             const ArgArray& a)
{
    // A direct call runs in the caller's thread and finishes before returning, so the pointers to
    // the caller's arguments and result stay valid throughout. Unused argument slots are
    // default-constructed, which Qt takes as the end of the arguments.
    return method.invoke(target, Qt::DirectConnection, ret, a[0], a[1], a[2], a[3], a[4], a[5],
                         a[6], a[7], a[8], a[9]);
}

int MultiDelegate::forwardImpl(const QByteArray& signature, QGenericReturnArgument ret,
                               const ArgArray& args)
{
    const int own = metaObject()->indexOfMethod(signature.constData());
    // Methods inherited from QObject count as the proxy's own, so forwarding such a name never
    // reaches the delegates.
    if (own >= 0)
        return invokeOn(this, metaObject()->method(own), ret, args) ? 1 : 0;

    compact();
    // A copy: a delegate may add or remove delegates while it is called.
    const QList<QPointer<QObject>> targets = m_delegates;
    int called = 0;
    for (const auto& d : targets) {
        // An earlier delegate in this round may have destroyed this one. One merely removed from
        // the list is still called, and one added now waits for the next forward.
        if (!d)
            continue;
        const int index = d->metaObject()->indexOfMethod(signature.constData());
        if (index < 0)
            continue;
        // Every call writes to the same result storage, so the last delegate to return a value
        // decides what forwardWithResult() answers.
        if (invokeOn(d.data(), d->metaObject()->method(index), ret, args))
            ++called;
    }
    if (called == 0 && !m_silentWhenEmpty)
        throw UnrecognizedSelectorError(signature);
    return called;
}

Manager& Manager::shareManager()
{
    static Manager manager;
    return manager;
}

Manager::Manager()
    : m_multiDelegate(std::make_unique<MultiDelegate>())
{
    // Without this, reciveTrackInfo() would throw whenever no delegate is registered.
    m_multiDelegate->setSilentWhenEmpty(true);
}

void Manager::addDelegate(QObject* delegate)
{
    if (!delegate)
        return;
    if (m_multiDelegate->liveDelegates().contains(delegate))
        return;
    m_multiDelegate->addDelegate(delegate);
}

void Manager::deleteDelegate(QObject* delegate)
{
    m_multiDelegate->removeDelegate(delegate);
}

void Manager::clearAllDelegates()
{
    m_multiDelegate->removeAllDelegates();
}

void Manager::reciveTrackInfo(const QVariant& info, int PointStatus)
{
    // The argument types form the signature "getFileWithTrackInfo(QVariant,int)", which a
    // delegate's invokable has to match.
    m_multiDelegate->forward("getFileWithTrackInfo", info, PointStatus);
}

QString Manager::logFilePath()
{
    QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (movies.isEmpty())
        movies = QDir::homePath() + QStringLiteral("/Videos");
    return movies + QStringLiteral("/RootDir/log.text");
}

void Manager::writeLog(const QString& text)
{
    if (text.isEmpty())
        return;
    static std::mutex mutex;  // keeps lines from different threads whole
    std::lock_guard lock(mutex);

    const QString path = logFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) {
        AtomicFile::write(path, QByteArray());
    }
    QFile file(path);
    // Append mode could create the file itself; the existence test makes the call give up if the
    // creation above did not succeed.
    if (!file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write((text + QLatin1Char('\n')).toUtf8());
    file.close();
}
