// Proxies are the preview's alone: once a heavy clip's proxy is made the preview plays it
// (a clip already in the preview switches to it), while every export reads the source,
// so a film is the same whether proxies were made or not. A changed source gets a new
// proxy; with proxies off none is made or played.
#include "CompositionFrames.h"
#include "KFMaterialType.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "UserDefaults.h"
#include "VECompositionBuilder.h"
#include "VEMedia.h"
#include "VEMediaManager.h"
#include "VEProxyStore.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace t = rdve::testing;

constexpr int kW = 320, kH = 180;

// The files the engine opened as scene media since the trace was cleared.
std::vector<std::string> openedFiles()
{
    std::vector<std::string> out;
    for (const auto& e : t::traceEntries())
        if (e.function == "rdVESceneAddMedia" && e.args.size() == 2)
            out.push_back(e.args[1]);
    return out;
}

std::string quoted(const QString& path) { return "\"" + path.toStdString() + "\""; }

QString heavyFilm() { return rwtest::makeTestVideo(1.0, 2560, 1440, 25, true); }

// Asks for the proxy of `source` and waits until it is made.
bool madeProxy(VEProxyStore& store, const QString& source)
{
    store.request(source);
    return QTest::qWaitFor([&] { return store.state(source) == VEProxyStore::State::Ready; }, 120000);
}

} // namespace

TEST(ProxyPreview, PreviewPlaysTheProxyOnceMadeTheExportTheSource)
{
    const QString film = heavyFilm();
    ASSERT_FALSE(film.isEmpty());
    auto item = rwtest::trackItem(KFMaterialTypeVideo, film, 0, 0, 1.0);
    item->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    const KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {item}}};
    const std::vector<double> times{0.0, 0.52, 0.96};
    const rwtest::ExportPictures before = rwtest::exportPictures(rows, times, kW, kH);

    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    shared.setVideoFrameSize(QSizeF(kW, kH));
    rdVESetFrameSize(shared.hVirualVideo(), kW, kH);
    t::setTraceEnabled(true);
    t::clearTrace();
    VECompositionBuilder preview;
    ASSERT_TRUE(preview.addMaterialToVirualVideo(item));
    EXPECT_EQ(openedFiles(), std::vector<std::string>{quoted(film)}); // no proxy yet: the source

    VEProxyStore& store = VEProxyStore::shared();
    t::clearTrace();
    ASSERT_TRUE(madeProxy(store, film));
    const QString proxy = store.proxyPathFor(film);
    // The clip in the preview switched to the proxy; its records still name the source.
    ASSERT_TRUE(QTest::qWaitFor([] { return !openedFiles().empty(); }, 10000));
    EXPECT_EQ(openedFiles(), std::vector<std::string>{quoted(proxy)});
    EXPECT_EQ(item->filePath(), film);
    EXPECT_EQ(item->media()->filePath(), film);
    // It shows the source's frames at the same times.
    for (size_t k = 0; k < times.size(); ++k) {
        const rwtest::Picture shown = rwtest::compositionPicture(shared.hVirualVideo(), times[k], kW, kH);
        EXPECT_GE(rwtest::lowestBlockPsnr(shown, before.pictures[k], kW, kH), 30.0) << "at " << times[k];
    }
    // A clip built after the proxy was made plays it from the start.
    auto second = rwtest::trackItem(KFMaterialTypePIPVideo, film, 0, 0, 1.0);
    t::clearTrace();
    VECompositionBuilder secondPreview;
    ASSERT_TRUE(secondPreview.addMaterialToVirualVideo(second));
    EXPECT_EQ(openedFiles(), std::vector<std::string>{quoted(proxy)});
    secondPreview.removeMaterialOfVirualVideo();

    // The export reads the source and makes the same pictures as before the proxy.
    t::clearTrace();
    const rwtest::ExportPictures after = rwtest::exportPictures(rows, times, kW, kH);
    EXPECT_EQ(openedFiles(), std::vector<std::string>{quoted(film)});
    ASSERT_EQ(after.pictures.size(), before.pictures.size());
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_TRUE(after.pictures[k] == before.pictures[k]) << "at " << times[k];
    EXPECT_EQ(after.length, before.length);
    t::setTraceEnabled(false);
    preview.removeMaterialOfVirualVideo();
}

TEST(ProxyPreview, ChangedSourceGetsANewProxyAndNoneWhenOff)
{
    const QString dir = rwtest::sandboxDir() + QStringLiteral("/proxy-store");
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    UserDefaults defaults(dir + QStringLiteral("/settings.ini"));
    VEProxyStore store(dir + QStringLiteral("/proxies"), &defaults);

    const QString film = dir + QStringLiteral("/film.mp4");
    ASSERT_TRUE(QFile::copy(heavyFilm(), film));
    const QString light = rwtest::makeTestVideo(1.0, 640, 360, 25, true);
    EXPECT_EQ(store.previewFile(film), film);
    ASSERT_TRUE(madeProxy(store, film));
    const QString first = store.proxyPathFor(film);
    EXPECT_EQ(store.previewFile(film), first);

    // A new modification time is a changed source: its old proxy is not played.
    QFile f(film);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    const QString second = store.proxyPathFor(film);
    EXPECT_NE(second, first);
    EXPECT_EQ(store.previewFile(film), film);
    ASSERT_TRUE(madeProxy(store, film));
    EXPECT_EQ(store.previewFile(film), second);

    // A light film gets none.
    store.request(light);
    ASSERT_TRUE(store.waitForIdle(60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.state(light) == VEProxyStore::State::None; }, 5000));
    EXPECT_FALSE(QFileInfo::exists(store.proxyPathFor(light)));

    // Off: the source plays, and nothing is made.
    defaults.setBool(QStringLiteral("ProxiesOn"), false);
    EXPECT_EQ(store.previewFile(film), film);
    const QString other = dir + QStringLiteral("/other.mp4");
    ASSERT_TRUE(QFile::copy(heavyFilm(), other));
    store.request(other);
    ASSERT_TRUE(store.waitForIdle(60000));
    QTest::qWait(50);
    EXPECT_EQ(store.state(other), VEProxyStore::State::None);
    EXPECT_FALSE(QFileInfo::exists(store.proxyPathFor(other)));
    EXPECT_EQ(QDir(dir + QStringLiteral("/proxies")).entryList(QDir::Files).size(), 2);
}
