// Shared main of every test program: an isolated home, the offscreen platform,
// the dummy sound driver and one QApplication.
#include "TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace rwtest {
static QString g_sandbox;

QString sandboxDir() { return g_sandbox; }

QString makeTempDir(const QString& hint)
{
    QString d = g_sandbox + QStringLiteral("/tmp/") + hint + QLatin1Char('_')
                + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(d);
    return d;
}
} // namespace rwtest

int main(int argc, char** argv)
{
    // RW_TEST_SANDBOX names the sandbox to use (and keep): a program started again
    // on the home of one that was killed, as a user starts the editor again.
    const char* given = std::getenv("RW_TEST_SANDBOX");
    char tmpl[] = "/tmp/reelwright-test-XXXXXX";
    const char* dir = given && *given ? given : mkdtemp(tmpl);
    if (!dir)
        return 2;
    const std::string root = dir;
    const std::string home = root + "/home";
    const std::string config = root + "/config";
    const std::string cache = root + "/cache";
    const std::string data = root + "/data";
    for (const auto& d : {home, config, cache, data})
        QDir().mkpath(QString::fromStdString(d));
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    rwtest::g_sandbox = QString::fromStdString(root);
    rwtest::startWatchdog();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("reelwright"));
    QApplication::setOrganizationDomain(QStringLiteral("reelwright.org"));
    QApplication::setApplicationName(QStringLiteral("Reelwright"));
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    if (!std::getenv("RW_KEEP_SANDBOX") && !(given && *given))
        QDir(rwtest::g_sandbox).removeRecursively();
    return rc;
}
