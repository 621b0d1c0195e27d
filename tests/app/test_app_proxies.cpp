// Light copies in the editor: the preview says when the clip under the playhead is
// getting one, and 预览使用轻量副本 in the playback menu turns them off and on.
#include "AppTestSupport.h"

#include "../engine/EngineTrace.h"
#include "KFMaterialType.h"
#include "KFVideoMainView.h"
#include "MainMenu.h"
#include "SourceLocalView.h"
#include "SourceMainView.h"
#include "SourceMaterialItem.h"
#include "VEProxyStore.h"
#include "rdve_testing.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>

#include <string>
#include <vector>

using namespace apptest;

namespace {

class ProxyShellTest : public MainWindowShellTest {
protected:
    void SetUp() override
    {
        MainWindowShellTest::SetUp();
        UserDefaults::standard().setBool(QStringLiteral("ProxiesOn"), true);
    }
    void TearDown() override
    {
        rdve::testing::setTraceEnabled(false);
        EXPECT_TRUE(VEProxyStore::shared().waitForIdle(60000));
        MainWindowShellTest::TearDown();
        UserDefaults::standard().setBool(QStringLiteral("ProxiesOn"), true);
    }
    // A heavy film no proxy was made for yet: a copy with a time of its own.
    static QString freshHeavyFilm(const char* name, double seconds = 1.0)
    {
        static int made = 0;
        const QString film = QStringLiteral("%1/%2-%3").arg(rwtest::sandboxDir()).arg(++made).arg(QLatin1String(name));
        QFile::remove(film);
        EXPECT_TRUE(QFile::copy(rwtest::makeTestVideo(seconds, 2560, 1440, 25, true), film));
        QFile f(film);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(qint64(QDateTime::currentMSecsSinceEpoch() % 100000)),
                      QFileDevice::FileModificationTime);
        return film;
    }
    QLabel* notice() const { return hub->videoMainView()->findChild<QLabel*>(QStringLiteral("proxyNotice")); }
};

// The files the engine opened as scene media since the trace was cleared.
std::vector<std::string> openedFiles()
{
    std::vector<std::string> out;
    for (const auto& args : enginetest::argsOf("rdVESceneAddMedia"))
        if (args.size() == 2)
            out.push_back(args[1]);
    return out;
}

std::string quoted(const QString& path) { return "\"" + path.toStdString() + "\""; }

bool madeProxy(const QString& film)
{
    VEProxyStore::shared().request(film);
    return QTest::qWaitFor([&] { return VEProxyStore::shared().state(film) == VEProxyStore::State::Ready; },
                           120000);
}

} // namespace

TEST_F(ProxyShellTest, PreviewSaysWhileTheClipAtThePlayheadGetsItsLightCopy)
{
    openNewProject();
    const QString film = freshHeavyFilm("notice.mp4");
    add(KFMaterialTypeVideo, film);
    QLabel* label = notice();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isVisible());

    // Seen at each step of the making, after the preview heard of it; the playhead is
    // moved off the clip and back by the keys once.
    VEProxyStore& store = VEProxyStore::shared();
    int steps = 0, shownSteps = 0;
    bool offClipHidden = false, backShown = false;
    QString text;
    QObject probe;
    QObject::connect(&store, &VEProxyStore::progressChanged, &probe, [&](const QString& source, double) {
        if (source != film)
            return;
        ++steps;
        if (label->isVisible()) {
            ++shownSteps;
            text = label->text();
        }
        if (steps == 1) {
            shot("proxy-notice.png");
            QTest::keyClick(window, Qt::Key_End);
            offClipHidden = !label->isVisible();
            QTest::keyClick(window, Qt::Key_Home);
            backShown = label->isVisible();
        }
    });
    ASSERT_TRUE(madeProxy(film));
    ASSERT_GT(steps, 0);
    EXPECT_EQ(shownSteps, steps);
    EXPECT_TRUE(text.startsWith(QStringLiteral("正在制作轻量副本… "))) << text.toStdString();
    EXPECT_TRUE(offClipHidden);
    EXPECT_TRUE(backShown);
    // Over the picture's corner, inside it.
    const QRectF picture = hub->videoMainView()->contentView()->pictureRect();
    EXPECT_TRUE(picture.contains(label->geometry().topLeft())) << label->x() << "," << label->y();
    // Made: the notice is gone.
    EXPECT_FALSE(label->isVisible());
}

TEST_F(ProxyShellTest, SwitchInThePlaybackMenuTurnsTheLightCopiesOffAndOn)
{
    openNewProject();
    const QString film = freshHeavyFilm("switch.mp4");
    add(KFMaterialTypeVideo, film);
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    ASSERT_TRUE(madeProxy(film));
    const QString proxy = VEProxyStore::shared().proxyPathFor(film);
    ASSERT_TRUE(QTest::qWaitFor([] { return !openedFiles().empty(); }, 10000));
    EXPECT_EQ(openedFiles(), std::vector<std::string>{quoted(proxy)});

    // A heavy film imported into the bin gets its proxy made.
    const QString other = freshHeavyFilm("switch-other.mp4", 4.0);
    auto* bin = hub->sourceMainView()->findChild<SourceLocalView*>();
    ASSERT_TRUE(bin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bin->isVisible(); }, 5000));
    KFImportPanel::setRunner([&](QWidget*) { return QStringList{other}; });
    wt::click(bin->importButton());
    // (The bin may hold files of earlier runs.)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (SourceMaterialItem* tile : bin->findChildren<SourceMaterialItem*>())
                if (tile->materialModel() && tile->materialModel()->filePath() == other)
                    return true;
            return false;
        },
        30000));
    VEProxyStore& store = VEProxyStore::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.state(other) != VEProxyStore::State::None; }, 10000));

    QAction* proxies = delegate()->mainMenu()->action(QStringLiteral("预览使用轻量副本"));
    ASSERT_TRUE(proxies);
    EXPECT_TRUE(proxies->isCheckable());
    EXPECT_TRUE(proxies->isChecked());
    // Off: the clip in the preview plays its original at once, and the bin film's proxy
    // is not made.
    rdve::testing::clearTrace();
    proxies->trigger();
    EXPECT_FALSE(proxies->isChecked());
    EXPECT_EQ(openedFiles(), std::vector<std::string>{quoted(film)});
    ASSERT_TRUE(store.waitForIdle(60000));
    QTest::qWait(50);
    EXPECT_EQ(store.state(other), VEProxyStore::State::None);
    EXPECT_FALSE(QFileInfo::exists(store.proxyPathFor(other)));

    // On again: the clip plays the proxy, and the bin film's proxy is made.
    rdve::testing::clearTrace();
    proxies->trigger();
    EXPECT_TRUE(proxies->isChecked());
    EXPECT_EQ(openedFiles(), std::vector<std::string>{quoted(proxy)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.state(other) == VEProxyStore::State::Ready; }, 120000));
}
