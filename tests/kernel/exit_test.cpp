// A host that exits while a composition still previews (no pause, no destroy): exit()
// runs the static destructors while the engine's threads render. The part that exits
// runs in a child process, the test program itself started again on one test.
#include "../../kernel/src/source.h"
#include "KernelMedia.h"
#include "TestEnv.h"
#include "rdve.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr int64_t S = 1000000;
const char* const kMediaVar = "RDVE_EXIT_CHILD_MEDIA";
const char* const kReturnVar = "RDVE_EXIT_CHILD_RETURNS";
const char* const kChildTest = "KernelExit.DISABLED_Child";

} // namespace

// The child: previews and exits from the middle of playback, either at once or by
// returning from main (the application object goes first). Run by the test below only.
TEST(KernelExit, DISABLED_Child)
{
    const char* media = std::getenv(kMediaVar);
    ASSERT_NE(media, nullptr);
    const bool returns = std::getenv(kReturnVar) != nullptr;
    // exit() skips the test program's own clean-up of its sandbox.
    if (!returns)
        QDir(rwtest::sandboxDir()).removeRecursively();
    for (int i = 0; i < 2; ++i) {
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        rdVESetFrameSize(c, 320, 180);
        rdVEPreviewInit(c);
        // The view as the editor has it: frames published while the application goes.
        EXPECT_NE(rdVEGetPreview(c), nullptr);
        // A host's own clean-up at exit takes its time (a toolkit's statics, files
        // flushed). Registered after the previews are set up and before the first frame,
        // it runs after the statics made by the renderers are gone and before the
        // previews are stopped.
        if (i == 0) {
            std::atexit([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
            // One decoder open at a time: the layers of every frame close and open decoders
            // again, so the renderers use the engine's shared state until the very end.
            rdve::MediaSource::setDecoderBudget(1, 0);
        }
        VE_SCENE s = rdVECreateScene(0, 60 * S);
        for (int layer = 0; layer < 3; ++layer) {
            VE_MEDIA m = rdVESceneAddMedia(s, media);
            // A blend mode that reads a table the renderers build on their first frame.
            if (layer > 0)
                rdVESetMediaBlendMode(m, 6);
        }
        rdVEAddScene(c, s);
        rdVEPreview(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!returns)
        std::exit(0);
}

// In the AddressSanitizer variant, a use after free in the child fails it too. (Not in the
// ThreadSanitizer one: a process that forks cannot start threads after that there.)
TEST(KernelExit, WhilePreviewingIsClean)
{
    const std::string media = kmedia::seconds();
    ASSERT_FALSE(media.empty());
    for (const bool returns : {false, true}) {
        QProcessEnvironment env = rwtest::childEnvironment();
        env.insert(QString::fromLatin1(kMediaVar), QString::fromStdString(media));
        if (returns)
            env.insert(QString::fromLatin1(kReturnVar), QStringLiteral("1"));
        // Each run ends while the renderers are at a different point.
        for (int run = 0; run < 8; ++run) {
            SCOPED_TRACE(testing::Message() << (returns ? "return from main" : "exit()") << ", run " << run);
            QProcess p;
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=%1").arg(kChildTest)});
            ASSERT_TRUE(p.waitForFinished(120000));
            const std::string out = p.readAll().toStdString();
            ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << out;
            ASSERT_EQ(p.exitCode(), 0) << out;
        }
    }
}
