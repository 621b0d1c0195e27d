// The editor as processes: a second start hands its project to the running
// editor and leaves; a stop signal ends the editor with its draft kept; a
// session killed outright leaves its place to the next start.
#include "AppTestSupport.h"

#include "ProjectFileReader.h"
#include "SingleInstance.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>

using namespace apptest;

namespace {
// One user's environment for editors started from the test.
struct UserHome {
    QString root = rwtest::makeTempDir(QStringLiteral("user"));
    QString cache = root + QStringLiteral("/cache");

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        return env;
    }
    QString appFolder() const { return cache + QStringLiteral("/org.reelwright.Reelwright"); }
    QString draft() const { return appFolder() + QStringLiteral("/Draft/draft.pve"); }

    std::unique_ptr<QProcess> start(const QStringList& args) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(RW_EDITOR_BIN), args);
        EXPECT_TRUE(p->waitForStarted(20000));
        return p;
    }
    // True once an editor of this user answers on its socket.
    bool answers(int timeoutMs) const
    {
        const QString server = SingleInstance(appFolder()).serverName();
        return QTest::qWaitFor([&] { return SingleInstance::send(server, {}, 500); }, timeoutMs);
    }
};

int itemsIn(const QString& projectFile)
{
    if (!QFileInfo::exists(projectFile))
        return -1;
    const ProjectFileReader::Result r = ProjectFileReader::readFile(projectFile);
    if (!r.ok())
        return -1;
    int n = 0;
    for (const KFPVETimeLineModelPtr& line : r.model->TimeLine)
        n += int(line->MaterialList.size());
    return n;
}
} // namespace

TEST(EditorProcess, OneEditorPerUserHandsOverStopsOnSignalsAndRecoversFromAKill)
{
    UserHome user;
    const QString dir = rwtest::makeTempDir(QStringLiteral("projects"));
    const QString b = writeProject(dir + QStringLiteral("/b.pve"), 3);
    const QString c = writeProject(dir + QStringLiteral("/c.pve"), 1);

    // The first editor opens b; once loaded, its draft tick writes b's items.
    auto first = user.start({b});
    ASSERT_TRUE(user.answers(30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemsIn(user.draft()) == 3; }, 40000));

    // A second start hands c over and leaves at once.
    auto second = user.start({c});
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    // The running editor opened c: its next draft holds c's one item.
    ASSERT_TRUE(QTest::qWaitFor([&] { return itemsIn(user.draft()) == 1; }, 40000));

    // SIGTERM ends it through its closing path: a normal exit, the draft kept.
    QElapsedTimer t;
    t.start();
    ::kill(pid_t(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(30000));
    std::printf("[ figures ] editor ended %lld ms after SIGTERM\n", static_cast<long long>(t.elapsed()));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_EQ(itemsIn(user.draft()), 1);

    // A session killed outright leaves its lock; the next start owns the
    // folder anyway (and, with a draft left, asks about recovery).
    auto third = user.start({});
    ASSERT_TRUE(user.answers(30000));
    ::kill(pid_t(third->processId()), SIGKILL);
    ASSERT_TRUE(third->waitForFinished(30000));
    auto fourth = user.start({});
    ASSERT_TRUE(user.answers(30000));
    EXPECT_EQ(fourth->state(), QProcess::Running);
    ::kill(pid_t(fourth->processId()), SIGINT);
    ASSERT_TRUE(fourth->waitForFinished(30000));
    EXPECT_EQ(fourth->exitStatus(), QProcess::NormalExit);
    // The recovery question was left unanswered: the draft is still there.
    EXPECT_EQ(itemsIn(user.draft()), 1);
}
