#pragma once
// Unix signals (SIGINT, SIGTERM) turned into a Qt signal on the main thread,
// so that they end the application through its own closing path. A second
// signal of the same kind while the first is still being handled ends the
// process at once, as if nothing were watching.

#include <QList>
#include <QObject>

class QSocketNotifier;

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Watches `signals` until destroyed; the previous handlers come back then.
    explicit SignalWatcher(const QList<int>& signalNumbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void signalled(int signalNumber);

private:
    void readPending();

    QList<int> m_signals;
    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};
