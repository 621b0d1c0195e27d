// The cluster render through a real one-node Slurm cluster on this machine
// (scripts/slurm-test-cluster), against a whole render of the same project. Skipped
// where the cluster cannot be started.
#include "RenderTool.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

QString script(const char* name) { return QStringLiteral(RW_SOURCE_DIR "/scripts/") + QLatin1String(name); }

QString clusterDir() { return rwtest::makeTempDir(QStringLiteral("slurm")); }

class RenderOnSlurm : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = clusterDir();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RW_SLURM_DIR"), s_dir);
        p.setProcessEnvironment(env);
        p.start(script("slurm-test-cluster"), {"start"});
        s_started = p.waitForFinished(900000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        s_log = QString::fromLocal8Bit(p.readAllStandardError());
    }
    static void TearDownTestSuite()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RW_SLURM_DIR"), s_dir);
        p.setProcessEnvironment(env);
        p.start(script("slurm-test-cluster"), {"stop"});
        p.waitForFinished(120000);
    }
    void SetUp() override
    {
        if (!s_started)
            GTEST_SKIP() << "the test cluster could not be started: " << s_log.toStdString();
    }
    static Outcome onSlurm(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = commandEnvironment();
        env.insert(QStringLiteral("SLURM_CONF"), s_dir + QStringLiteral("/slurm.conf"));
        env.insert(QStringLiteral("RW_RENDER"), QStringLiteral(RW_RENDER_BIN));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/sbin:") + env.value(QStringLiteral("PATH")));
        p.setProcessEnvironment(env);
        p.start(script("render-on-slurm"), args);
        Outcome r;
        if (!p.waitForFinished(1200000))
            return r;
        r.status = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

    static inline QString s_dir;
    static inline QString s_log;
    static inline bool s_started = false;
};

} // namespace

TEST_F(RenderOnSlurm, FourSegmentsEqualTheWholeRender)
{
    // 20 s with a transition, a caption and music.
    const QString dir = rwtest::makeTempDir(QStringLiteral("cluster"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 20));
    const QString whole = dir + "/whole.mp4";
    const Outcome w = render({"--size", "320x180", project, whole});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();

    const QString output = dir + "/cluster.mp4";
    const Outcome r = onSlurm({project, output, "--segments", "4", "--wait", "--cpus", "1", "--", "--size", "320x180"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("segments ") && r.out.contains("join ")) << r.out.toStdString();
    EXPECT_EQ(streams(output), streams(whole));
    EXPECT_EQ(frameCount(output), frameCount(whole));
    EXPECT_EQ(frameCount(output), 500);
    EXPECT_NEAR(duration(output), duration(whole), 0.001);
    EXPECT_GE(lowestPsnr(output, whole), 40.0);
    EXPECT_EQ(soundDigest(output), soundDigest(whole));
    // The parts went with the join.
    EXPECT_EQ(QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(RenderOnSlurm, AFailedSegmentFailsTheJoinByName)
{
    // The second half's clip is gone once the project is saved: segment 2 of 2 fails.
    const QString dir = rwtest::makeTempDir(QStringLiteral("cluster"));
    const QString clip = dir + "/second.mp4";
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(2, 160, 90, 25, false), clip));
    auto a = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(2, 160, 90, 25, true), 0, 0, 2);
    auto b = rwtest::trackItem(KFMaterialTypeVideo, clip, 2, 0, 2);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                               {{QStringLiteral("0"), {a, b}}})
                    .ok);
    ASSERT_TRUE(QFile::remove(clip));
    const QString output = dir + "/cluster.mp4";
    const Outcome r = onSlurm({project, output, "--segments", "2", "--wait", "--cpus", "1", "--", "--size", "160x90"});
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("segment 1/2") || r.err.contains("segment 2/2")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));
}
