#pragma once
// Starts tools/material-server on a free loopback port for one test and stops it after.
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTest>

#include <functional>

#include <sys/prctl.h>
#include <csignal>

namespace rwtest {

class LocalMaterialServer {
public:
    ~LocalMaterialServer() { stop(); }

    // Starts the server with the sample catalogue (or the given folder) and the test
    // routes; waits at most 10 s for it to report its address.
    bool start(const QString& catalogue = QStringLiteral(RW_SAMPLE_CATALOGUE))
    {
        m_process.setProgram(QStringLiteral(RW_MATERIAL_SERVER));
        m_process.setArguments({QStringLiteral("--catalogue"), catalogue, QStringLiteral("--port"),
                                QStringLiteral("0"), QStringLiteral("--test-routes")});
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The server ends with the test process however that ends (a fuzzer's
        // child is killed on purpose): none is left running behind it.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (t.elapsed() < 10000 && !out.contains('\n')) {
            m_process.waitForReadyRead(200);
            out += m_process.readAllStandardOutput();
            if (m_process.state() != QProcess::Running)
                return false;
        }
        const QString line = QString::fromUtf8(out).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!line.startsWith(QLatin1String("listening on ")))
            return false;
        m_base = line.mid(int(qstrlen("listening on ")));
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // "http://127.0.0.1:PORT"
    QString base() const { return m_base; }
    QString url(const QString& path) const { return m_base + path; }

private:
    QProcess m_process;
    QString m_base;
};

// A copy of the sample catalogue (in a fresh temporary folder) that a test may
// change while the server runs.
inline QString catalogueCopy()
{
    const QString dir = makeTempDir(QStringLiteral("catalogue"));
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), QStringLiteral(RW_SAMPLE_CATALOGUE) + QStringLiteral("/."), dir});
    cp.waitForFinished(60000);
    return dir;
}

// Runs the event loop until pred holds or ms have passed.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 10000)
{
    return QTest::qWaitFor(pred, ms);
}

} // namespace rwtest
