#pragma once
// A stand-in for a list of delegates: a call made through it reaches every
// live delegate that answers it, in list order.
//
// Delegates are QObjects held weakly; one "answers" a method when its meta
// object has an invokable (Q_INVOKABLE or slot) with that name and argument
// types. A destroyed delegate leaves an empty entry until the list is
// compacted (by removeDelegate() or by forwarding a call).

#include <QList>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

// Raised when a call reaches no delegate and the proxy is not silent.
class UnrecognizedSelectorError : public std::logic_error {
public:
    explicit UnrecognizedSelectorError(const QByteArray& signature)
        : std::logic_error("unrecognized selector: " + signature.toStdString()) {}
};

class MultiDelegate : public QObject {
public:
    static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();

    MultiDelegate();
    explicit MultiDelegate(const QList<QObject*>& delegates);

    void setSilentWhenEmpty(bool silent) { m_silentWhenEmpty = silent; }

    // The entries, including empty ones (destroyed delegates) not yet compacted.
    QList<QObject*> delegates() const;
    qsizetype count() const { return m_delegates.size(); }
    QList<QObject*> liveDelegates() const;

    void addDelegate(QObject* delegate);  // appends; duplicates allowed; null ignored
    qsizetype indexOfDelegate(QObject* delegate) const;  // identity; NotFound when absent
    // At the existing one's index; at the end when it is absent.
    void addDelegateBefore(QObject* delegate, QObject* existing);
    // Right after the existing one; at the front when it is absent.
    void addDelegateAfter(QObject* delegate, QObject* existing);
    void removeDelegate(QObject* delegate);  // the first entry that is it; then compacts
    void removeAllDelegates();
    void compact();  // drops empty entries

    // True when the proxy itself or any live delegate has the invokable
    // `signature`, e.g. "getFileWithTrackInfo(QVariant,int)".
    bool respondsToSelector(const char* signature) const;

    // Calls `name(args...)` on every live delegate that answers it, in list
    // order. When the proxy itself answers it, only the proxy is called.
    // Answers how many were called. Throws UnrecognizedSelectorError when
    // none was and silentWhenEmpty() is false.
    template <class... Args>
    int forward(const char* name, Args... args)
    {
        static_assert(sizeof...(Args) <= 10, "at most 10 arguments");
        const QByteArray sig = signatureOf<Args...>(name);
        return forwardImpl(sig, QGenericReturnArgument(),
                           makeArgs(std::index_sequence_for<Args...>{}, args...));
    }

    // As forward(), answering the last called delegate's result.
    template <class R, class... Args>
    std::optional<R> forwardWithResult(const char* name, Args... args)
    {
        static_assert(sizeof...(Args) <= 10, "at most 10 arguments");
        const QByteArray sig = signatureOf<Args...>(name);
        R result{};
        int called = forwardImpl(sig,
                                 QGenericReturnArgument(QMetaType::fromType<R>().name(), &result),
                                 makeArgs(std::index_sequence_for<Args...>{}, args...));
        if (called == 0)
            return std::nullopt;
        return result;
    }

private:
    using ArgArray = std::array<QGenericArgument, 10>;

    template <class... Args>
    static QByteArray signatureOf(const char* name)
    {
        QByteArray sig(name);
        sig += '(';
        bool first = true;
        ((sig += (first ? "" : ","), sig += QMetaType::fromType<Args>().name(), first = false), ...);
        sig += ')';
        return QMetaObject::normalizedSignature(sig.constData());
    }

    template <std::size_t... I, class... Args>
    static ArgArray makeArgs(std::index_sequence<I...>, Args&... args)
    {
        ArgArray a{};
        ((a[I] = QGenericArgument(QMetaType::fromType<Args>().name(), &args)), ...);
        return a;
    }

    int forwardImpl(const QByteArray& signature, QGenericReturnArgument ret, const ArgArray& args);
    static bool invokeOn(QObject* target, const QMetaMethod& method, QGenericReturnArgument ret,
                         const ArgArray& args);

    QList<QPointer<QObject>> m_delegates;
    bool m_silentWhenEmpty = false;
};

// A shared hub over one silent MultiDelegate.
//
// Delegates answer `getFileWithTrackInfo(QVariant info, int PointStatus)` as
// an invokable.
class Manager {
public:
    static Manager& shareManager();

    Manager();
    MultiDelegate& multiDelegate() { return *m_multiDelegate; }

    // Ignored for null and for an object already among the live delegates.
    void addDelegate(QObject* delegate);
    void deleteDelegate(QObject* delegate);
    void clearAllDelegates();

    // Sends getFileWithTrackInfo(info, status) to every delegate that answers it.
    void reciveTrackInfo(const QVariant& info, int PointStatus);

    // Appends `text` and a line feed (UTF-8) to "RootDir/log.text" in the
    // user's Movies folder, making the folder and file when missing. Nothing
    // for empty text; failures are ignored.
    static void writeLog(const QString& text);
    // The file writeLog() appends to.
    static QString logFilePath();

private:
    std::unique_ptr<MultiDelegate> m_multiDelegate;
};
