// The engine calls the parameter models make themselves: the scene wrapper,
// media made from a path, and the show rectangle.
#include "../engine/EngineTrace.h"
#include "KFProjectManager.h"
#include "TestMedia.h"
#include "VEAudio.h"
#include "VEMedia.h"
#include "VEScene.h"
#include "VESlideRect.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace t = rdve::testing;

namespace {

using enginetest::calls;

class EngineModels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t::setTraceEnabled(true);
        t::clearTrace();
    }
    void TearDown() override
    {
        t::setTraceEnabled(false);
        t::clearTrace();
    }
};

} // namespace

TEST_F(EngineModels, SceneIsMadeOnlyWhenBothTimesAllowIt)
{
    VEScene early;
    early.setStartTime(1000000);  // no end yet
    EXPECT_EQ(early.hScene(), nullptr);
    EXPECT_TRUE(calls().empty());

    VEScene s;
    s.setEndTime(5000000);  // start 0 is allowed
    ASSERT_NE(s.hScene(), nullptr);
    EXPECT_EQ(calls(), std::vector<std::string>{"rdVECreateScene"});
    EXPECT_EQ(t::traceEntries().front().args, (std::vector<std::string>{"0", "5000000"}));
    EXPECT_EQ(s.startTime(), 0);
    EXPECT_EQ(s.endTime(), 5000000);

    auto made = VEScene::initWithStartTime(2000000, 3000000);
    ASSERT_NE(made->hScene(), nullptr);
    EXPECT_EQ(made->startTime(), 2000000);
    EXPECT_EQ(made->endTime(), 3000000);
}

TEST_F(EngineModels, SettingUpASceneAgainFreesTheOldOne)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120, 25, false);
    ASSERT_FALSE(video.isEmpty());
    const size_t scenesBefore = t::liveHandles("scene");
    const size_t mediaBefore = t::liveHandles("media");

    auto scene = VEScene::initWithStartTime(0, 1000000);
    auto media = VEMedia::initWithPath(video);
    ASSERT_NE(media->hMedia(), nullptr);
    EXPECT_GE(scene->addMedia(media), 0);
    EXPECT_EQ(scene->hmediaSet().count(media), 1u);
    EXPECT_EQ(t::liveHandles("scene"), scenesBefore + 1);

    VE_SCENE old = scene->hScene();
    const std::string oldText = t::handleText(old);
    t::clearTrace();
    scene->setStartTime(500000);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEDeleteScene", "rdVECreateScene"}));
    EXPECT_EQ(t::traceEntries().front().args.front(), oldText);
    EXPECT_NE(scene->hScene(), nullptr);
    EXPECT_EQ(t::liveHandles("scene"), scenesBefore + 1);  // replaced, not piled up
    // The media went with the old scene: no stale handle stays behind.
    EXPECT_EQ(media->hMedia(), nullptr);
    EXPECT_TRUE(scene->hmediaSet().empty());
    EXPECT_EQ(t::liveHandles("media"), mediaBefore);
}

TEST_F(EngineModels, AddAndRemoveFollowTheEnginesAnswer)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120, 25, false);
    auto scene = VEScene::initWithStartTime(0, 1000000);
    auto media = VEMedia::initWithPath(video);
    ASSERT_NE(media->hMedia(), nullptr);

    auto noHandle = std::make_shared<VEMedia>();
    EXPECT_LT(scene->addMedia(noHandle), 0);
    EXPECT_TRUE(scene->hmediaSet().empty());

    EXPECT_GE(scene->addMedia(media), 0);
    EXPECT_EQ(scene->hmediaSet().size(), 1u);
    EXPECT_LT(scene->removeMedia(noHandle), 0);
    EXPECT_EQ(scene->hmediaSet().size(), 1u);
    EXPECT_GE(scene->removeMedia(media), 0);
    EXPECT_TRUE(scene->hmediaSet().empty());
    // The engine freed it; asking again is refused and changes nothing.
    EXPECT_LT(scene->removeMedia(media), 0);
}

TEST_F(EngineModels, MediaFromAPathAndItsShowRectangle)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120, 25, false);
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    auto media = VEMedia::initWithPath(video);
    ASSERT_EQ(calls(), std::vector<std::string>{"rdVESceneCreateMedia"});
    ASSERT_NE(media->hMedia(), nullptr);
    EXPECT_TRUE(media->filePath().isNull());  // the path is not kept
    EXPECT_EQ(media->audioFactor(), 1.f);
    EXPECT_EQ(media->videoSpeed(), 1.0);

    t::clearTrace();
    media->setShowRect(ve::slideRect(0.25f, 0, 0.75f, 1));
    media->setShowRect(ve::slideRect(0, 0, 1, 1));
    const auto entries = t::traceEntries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.function, "rdVESetMediaShowRect");
        EXPECT_EQ(e.args.front(), t::handleText(media->hMedia()));
    }
    EXPECT_NE(entries[0].text().find("0.25"), std::string::npos);
    EXPECT_NE(entries[0].text().find("0.75"), std::string::npos);
    // The place is stored with the clip: a new one marks the project, the same one again does not.
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged());
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    media->setShowRect(ve::slideRect(0, 0, 1, 1));
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
    // The picture's place in the preview's points is the view's, not stored.
    media->setPoint_x(40);
    media->setPoint_y(30);
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());

    // Without a handle it only stores; copies never call the engine.
    t::clearTrace();
    VEMedia unplaced;
    unplaced.setShowRect(ve::slideRect(0.1f, 0.1f, 0.9f, 0.9f));
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    auto copy = media->copy();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(copy->hMedia(), nullptr);
    EXPECT_TRUE(ve::rectEqual(copy->showRect(), media->showRect()));
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());

    // A file the engine cannot open still gives a media, with an empty handle.
    auto missing = VEMedia::initWithPath(QStringLiteral("/nowhere/missing.mp4"));
    EXPECT_EQ(missing->hMedia(), nullptr);
    EXPECT_EQ(missing->videoSpeed(), 1.0);
    t::clearTrace();
    missing->setShowRect(ve::wholeRect());
    EXPECT_TRUE(calls().empty());

    // Audio made from a path touches no engine object.
    t::clearTrace();
    auto audio = VEAudio::initWithPath(video);
    EXPECT_EQ(audio->hAudio(), nullptr);
    EXPECT_TRUE(calls().empty());
}
