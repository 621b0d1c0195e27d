// Timeline item and engine parameter models: defaults, the changed flag,
// copies, placement and the JSON record.
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"
#include "VEAudio.h"
#include "VEDeLogoModel.h"
#include "VEMedia.h"
#include "VEMosaicModel.h"
#include "VESlideRect.h"
#include "VEZoomModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

using nlohmann::json;

namespace {

// Turns a small number into a non-null pointer, so that a handle carried over can be told from one
// that was cleared. It points at nothing and must not be dereferenced; the tests compare handles
// with nullptr and go no further.
void* fakeHandle(uintptr_t v) { return reinterpret_cast<void*>(v); }

// The flag is one value in the shared manager and carries over from test to test, so a test that
// checks it has to set it first.
void setChanged(bool v) { KFProjectManager::sharedManager().setIsProjectChanged(v); }
bool changed() { return KFProjectManager::sharedManager().isProjectChanged(); }

// Takes the expected edges in the order left, top, right, bottom; rr is the right edge, since r is
// the rectangle. EXPECT_FLOAT_EQ allows a few units in the last place, which suits stored values
// such as 0.35f. The placement test does not use this helper, because it compares its edges
// exactly.
void expectRect(const SLIDE_RECT& r, float l, float t, float rr, float b)
{
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rr);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

// An item with something other than its default in nearly every field.
KFTrackMaterialModelPtr richItem()
{
    auto item = KFTrackMaterialModel::create();
    item->setMaterialType(KFMaterialTypePIPVideo);
    item->setIndexValue(3);
    item->setFilePath(QStringLiteral("/media/夏天/clip.mp4"));
    item->setMediaOriginTime(12.5);
    // The part from 4 to 24 lies inside the total of 60, so the item is trimmed at both ends and
    // neither edge equals 0 or the total.
    item->setMediaTotalTime(60);
    item->setMediaLeftTime(4);
    item->setMediaRightTime(24);
    item->setName(QStringLiteral("clip.mp4"));
    item->setCover(QStringLiteral("/cache/thumb.jpg"));
    item->setIsVideo(true);
    item->setHasAudioTrack(true);
    item->setHasTextVideo(true);
    item->setVideoEncoder(QStringLiteral("h264"));
    item->setVideoBitRate(4000000);
    item->setFrameRate(29.97f);
    item->setVideoAspect(1.7777778f);
    item->setWidth(1920);
    item->setHeight(1080);
    item->setAudioEncoder(QStringLiteral("aac"));
    item->setNChannels(2);
    item->setAudioBitRate(128000.f);
    // More than 32 bits can hold (4294967295 at most), so a size cut to 32 bits on the way through
    // a copy or a record would show up.
    item->setFileSize(123456789012ULL);
    item->setZoom(0);
    item->setVolume(100);

    // This is the media object the item itself holds, so the setters below fill the item that is
    // returned and not a separate object.
    const VEMediaPtr& m = item->media();
    m->setFilePath(item->filePath());
    m->setReversePath(QStringLiteral("/cache/ReverseTmpDir/r.mp4"));
    m->setMediaSize(QSizeF(1920, 1080));
    m->setIsInPIP(true);
    m->setShowRect(ve::slideRect(0.1f, 0.2f, 0.6f, 0.7f));
    m->setVideoSpeed(2.0);
    m->setIsReverse(true);
    m->setVideoRotate(90);
    m->setVideoFlip(3);
    m->setScale(0.8f);
    m->setPoint_x(12.f);
    m->setPoint_y(-4.f);
    m->setAlpha(0.5f);
    m->setBackgroundType(2);
    m->setBackgroundColor(QColor(10, 20, 30));
    m->setDisplayMode(1);
    m->setBackgroundImagePath(QStringLiteral("/pictures/bg.png"));
    // Neighbouring fields get different values and signs (10, -20, 30, -40), so a copy or a record
    // that mixes two of them up fails the comparison.
    m->setContrast(10);
    m->setSaturability(-20);
    m->setBrightness(30);
    m->setTonality(-40);
    m->setSharpen(50);
    m->setVignetting(60);
    m->setBeautyBlurIntensity(1);
    m->setBeautyBrightIntensity(2);
    m->setBeautyToneIntensity(3);
    m->setBeautyThinFaceIntensity(-4);
    m->setBeautyBigEyeIntensity(5);
    m->setMediaBlend(4);
    m->setMediaMask(QStringLiteral("heart"));
    m->setMaStartTime(0.5);
    m->setMaDurationTime(1.5);
    m->setMaConfig(QStringLiteral("/cache/NetMaterial/mediaAnimate/a/a/config.json"));
    m->setMaEndAnimation(1);
    m->setAudioMute(true);
    m->setAudioFactor(1.5f);
    m->setAudioFadeIn(1000000);
    m->setAudioFadeOut(2000000);
    m->setAudioEffect(7);
    m->setAudioNsLevel(3);
    m->setNEnable(1);
    m->setClrR(1);
    m->setClrG(2);
    m->setClrB(3);
    m->setNAlphaLower(40);
    m->setNAlphaUpper(20);
    m->setNEdgeSize(30);
    m->setStartTime(77);
    // Both crop rectangles differ from the whole rectangle they start with, so losing either of
    // them is seen.
    m->setOriginClipRect(ve::slideRect(0.1f, 0.1f, 0.9f, 0.9f));
    m->setClipRect(ve::slideRect(0.1f, 0.1f, 0.9f, 0.9f));
    m->setIsAspectRatio(false);
    auto zoom = std::make_shared<VEZoomModel>();
    zoom->setStartTime(1.0);
    zoom->setDurationTime(2.0);
    zoom->setIsNeedDisplay(true);
    zoom->setRtZoom(ve::slideRect(0.2f, 0.2f, 0.4f, 0.4f));
    // zoomModelArray() gives access to the media's own list, so the append changes the media
    // directly. The same holds for the mosaic and logo lists below.
    m->zoomModelArray().append(zoom);
    // The index of the region just appended. A media without a selection holds -1, so 0 is a real
    // selection here.
    m->setSelectedZoom(0);
    auto mosaic = std::make_shared<VEMosaicModel>();
    // Set on purpose: a copy clears this field, and the copy test relies on the source having it
    // on to see that.
    mosaic->setIsSeleted(true);
    mosaic->setRtMosaic(ve::slideRect(0.5f, 0.5f, 0.6f, 0.6f));
    m->mosaicModelArray().append(mosaic);
    m->setSelectedMosaic(0);
    m->deLogoModelArray().append(std::make_shared<VEDeLogoModel>());
    m->setSelectedDeLogo(0);

    const VEAudioPtr& a = item->audio();
    // The audio half has fields of the same names as the media half, with other values (factor
    // 0.75 against 1.5, fade-in 500000 against 1000000). A reader or writer that takes one half
    // for the other is caught by that.
    a->setAudioSpeed(1.25);
    a->setAudioFactor(0.75f);
    a->setAudioFadeIn(500000);
    a->setAudioFadeOut(700000);
    a->setAudioEffect(2);
    a->setAudioNsLevel(1);
    return item;
}

} // namespace

// Pins the starting values, which other code can rely on without setting them. The damaged-record
// test expects several of the same values for fields it cannot read.
TEST(Models, NewObjectsStartFromTheirDefaults)
{
    auto item = KFTrackMaterialModel::create();
    // ASSERT and not EXPECT: the lines below dereference both parts, so the test has to stop here
    // if a new item lacks one.
    ASSERT_TRUE(item->media());
    ASSERT_TRUE(item->audio());
    EXPECT_EQ(item->hScene(), nullptr);
    EXPECT_TRUE(item->subtitleArray().isEmpty());
    EXPECT_EQ(item->materialType(), 0u);
    EXPECT_EQ(item->transitionModel(), nullptr);
    // isNull() is stricter than isEmpty(): a path that was set to an empty text would fail here.
    EXPECT_TRUE(item->filePath().isNull());

    const VEMedia& m = *item->media();
    EXPECT_EQ(m.hMedia(), nullptr);
    EXPECT_TRUE(ve::rectIsZero(m.showRect()));  // not placed yet
    EXPECT_EQ(m.videoSpeed(), 1.0);
    EXPECT_EQ(m.scale(), 1.f);
    EXPECT_EQ(m.alpha(), 1.f);
    EXPECT_EQ(m.audioFactor(), 1.f);
    // The resting value is -1 and not 0. setDefaultValue() comes back to the same value, which a
    // later test checks.
    EXPECT_EQ(m.mediaBlend(), -1);
    EXPECT_EQ(m.nAlphaLower(), 50);
    EXPECT_EQ(m.nAlphaUpper(), 25);
    EXPECT_EQ(m.nEdgeSize(), 50);
    EXPECT_TRUE(ve::rectEqual(m.originClipRect(), ve::wholeRect()));
    EXPECT_TRUE(ve::rectEqual(m.clipRect(), ve::wholeRect()));
    EXPECT_TRUE(m.isAspectRatio());
    EXPECT_EQ(m.backgroundColor(), QColor(0, 0, 0, 255));
    EXPECT_EQ(m.selectedZoom(), -1);
    EXPECT_EQ(m.selectedMosaic(), -1);
    EXPECT_EQ(m.selectedDeLogo(), -1);

    EXPECT_EQ(item->audio()->audioSpeed(), 1.0);
    EXPECT_EQ(item->audio()->audioFactor(), 1.f);

    // A new zoom region covers the middle half of the frame in each direction (0.25 to 0.75),
    // while a mosaic and a logo region cover the middle 30 percent (0.35 to 0.65).
    expectRect(VEZoomModel().rtZoom(), 0.25f, 0.25f, 0.75f, 0.75f);
    EXPECT_TRUE(VEZoomModel().isAspectRatio());
    expectRect(VEMosaicModel().originRtMosaic(), 0.35f, 0.35f, 0.65f, 0.65f);
    expectRect(VEDeLogoModel().rtDeLogo(), 0.35f, 0.35f, 0.65f, 0.65f);
}

// Which setters mark the project changed. Every row sets the value the object
// already has: an equal value still marks.
TEST(Models, SettersMarkTheProjectChangedAsListed)
{
    auto item = KFTrackMaterialModel::create();
    // References to the objects the item holds. The rows below capture them by reference, so the
    // item has to stay alive until both loops are done.
    VEMedia& m = *item->media();
    VEAudio& a = *item->audio();
    auto zoom = std::make_shared<VEZoomModel>();
    auto mosaic = std::make_shared<VEMosaicModel>();
    auto logo = std::make_shared<VEDeLogoModel>();

    // One setter call and whether it has to raise the changed flag. The call is stored as a
    // function so that the loop can run it after clearing the flag, and not while the table is
    // being built.
    struct Row {
        const char* name;
        std::function<void()> set;
        bool marks;
    };
    // The rows that mark move their value away from the present one: by adding 1, by flipping a
    // bool, or by storing something other than the default. The getters run when the row runs, so
    // the +1 starts from what the object holds at that moment. A new setter belongs in this table
    // with the answer its code gives.
    const Row rows[] = {
        // item
        {"mediaOriginTime", [&] { item->setMediaOriginTime(item->mediaOriginTime() + 1); }, true},
        {"mediaTotalTime", [&] { item->setMediaTotalTime(item->mediaTotalTime() + 1); }, true},
        {"mediaLeftTime", [&] { item->setMediaLeftTime(item->mediaLeftTime() + 1); }, true},
        {"mediaRightTime", [&] { item->setMediaRightTime(item->mediaRightTime() + 1); }, true},
        {"materialType", [&] { item->setMaterialType(5); }, false},
        {"filePath", [&] { item->setFilePath(QStringLiteral("/a.mp4")); }, false},
        {"name", [&] { item->setName(QStringLiteral("a")); }, false},
        {"width", [&] { item->setWidth(10); }, false},
        // media: marking
        {"videoSpeed", [&] { m.setVideoSpeed(m.videoSpeed() + 1); }, true},
        {"isReverse", [&] { m.setIsReverse(!m.isReverse()); }, true},
        {"videoRotate", [&] { m.setVideoRotate(m.videoRotate() + 1); }, true},
        {"videoFlip", [&] { m.setVideoFlip(m.videoFlip() + 1); }, true},
        {"scale", [&] { m.setScale(m.scale() + 1); }, true},
        {"point_x", [&] { m.setPoint_x(m.point_x() + 1); }, false},  // the view's, not stored
        {"point_y", [&] { m.setPoint_y(m.point_y() + 1); }, false},  // the view's, not stored
        {"alpha", [&] { m.setAlpha(m.alpha() + 1); }, true},
        {"backgroundType", [&] { m.setBackgroundType(m.backgroundType() + 1); }, true},
        {"contrast", [&] { m.setContrast(m.contrast() + 1); }, true},
        {"saturability", [&] { m.setSaturability(m.saturability() + 1); }, true},
        {"brightness", [&] { m.setBrightness(m.brightness() + 1); }, true},
        {"tonality", [&] { m.setTonality(m.tonality() + 1); }, true},
        {"sharpen", [&] { m.setSharpen(m.sharpen() + 1); }, true},
        {"vignetting", [&] { m.setVignetting(m.vignetting() + 1); }, true},
        {"beautyBlurIntensity", [&] { m.setBeautyBlurIntensity(7); }, true},
        {"beautyBrightIntensity", [&] { m.setBeautyBrightIntensity(7); }, true},
        {"beautyToneIntensity", [&] { m.setBeautyToneIntensity(7); }, true},
        {"beautyThinFaceIntensity", [&] { m.setBeautyThinFaceIntensity(7); }, true},
        {"beautyBigEyeIntensity", [&] { m.setBeautyBigEyeIntensity(7); }, true},
        {"audioMute", [&] { m.setAudioMute(!m.audioMute()); }, true},
        {"media audioFactor", [&] { m.setAudioFactor(m.audioFactor() + 1); }, true},
        {"media audioFadeIn", [&] { m.setAudioFadeIn(7); }, true},
        {"media audioFadeOut", [&] { m.setAudioFadeOut(7); }, true},
        {"media audioEffect", [&] { m.setAudioEffect(7); }, true},
        {"media audioNsLevel", [&] { m.setAudioNsLevel(7); }, true},
        {"nEnable", [&] { m.setNEnable(7); }, true},
        {"nAlphaLower", [&] { m.setNAlphaLower(7); }, true},
        {"nAlphaUpper", [&] { m.setNAlphaUpper(7); }, true},
        {"nEdgeSize", [&] { m.setNEdgeSize(7); }, true},
        {"clipRect", [&] { m.setClipRect(ve::slideRect(0.1f, 0, 1, 1)); }, true},
        // media: store only
        {"showRect", [&] { m.setShowRect(ve::slideRect(0, 0, 1, 1)); }, true},  // the place is stored
        {"displayMode", [&] { m.setDisplayMode(1); }, false},
        {"backgroundColor", [&] { m.setBackgroundColor(Qt::red); }, false},
        {"backgroundImagePath", [&] { m.setBackgroundImagePath(QStringLiteral("/b.png")); }, false},
        {"mediaBlend", [&] { m.setMediaBlend(3); }, false},
        {"mediaMask", [&] { m.setMediaMask(QStringLiteral("star")); }, false},
        {"maStartTime", [&] { m.setMaStartTime(1); }, false},
        {"maDurationTime", [&] { m.setMaDurationTime(1); }, false},
        {"maConfig", [&] { m.setMaConfig(QStringLiteral("/c.json")); }, false},
        {"maEndAnimation", [&] { m.setMaEndAnimation(1); }, false},
        {"clrR", [&] { m.setClrR(9); }, false},
        {"clrG", [&] { m.setClrG(9); }, false},
        {"clrB", [&] { m.setClrB(9); }, false},
        {"originClipRect", [&] { m.setOriginClipRect(ve::wholeRect()); }, false},
        {"isAspectRatio", [&] { m.setIsAspectRatio(false); }, false},
        {"isInPIP", [&] { m.setIsInPIP(true); }, false},
        {"mediaSize", [&] { m.setMediaSize(QSizeF(4, 3)); }, false},
        {"zoomModelArray", [&] { m.setZoomModelArray({zoom}); }, false},
        {"selectedZoom", [&] { m.setSelectedZoom(0); }, false},
        {"mosaicModelArray", [&] { m.setMosaicModelArray({mosaic}); }, false},
        {"deLogoModelArray", [&] { m.setDeLogoModelArray({logo}); }, false},
        // audio: all marking
        {"audioSpeed", [&] { a.setAudioSpeed(a.audioSpeed() + 1); }, true},
        {"audio audioFactor", [&] { a.setAudioFactor(a.audioFactor() + 1); }, true},
        {"audio audioFadeIn", [&] { a.setAudioFadeIn(7); }, true},
        {"audio audioFadeOut", [&] { a.setAudioFadeOut(7); }, true},
        {"audio audioEffect", [&] { a.setAudioEffect(7); }, true},
        {"audio audioNsLevel", [&] { a.setAudioNsLevel(7); }, true},
        // regions: never
        {"rtZoom", [&] { zoom->setRtZoom(ve::wholeRect()); }, false},
        {"zoom startTime", [&] { zoom->setStartTime(2); }, false},
        {"rtMosaic", [&] { mosaic->setRtMosaic(ve::wholeRect()); }, false},
        {"isSeleted", [&] { mosaic->setIsSeleted(true); }, false},
        {"rtDeLogo", [&] { logo->setRtDeLogo(ve::wholeRect()); }, false},
    };
    for (const Row& row : rows) {
        // Cleared before every row. Otherwise the first setter that marks would leave the flag up
        // and the rows after it could not be told apart.
        setChanged(false);
        row.set();
        EXPECT_EQ(changed(), row.marks) << row.name;
    }
    // A value set again as it stands is no edit: nothing marks.
    const Row same[] = {
        {"mediaOriginTime", [&] { item->setMediaOriginTime(item->mediaOriginTime()); }, false},
        {"mediaRightTime", [&] { item->setMediaRightTime(item->mediaRightTime()); }, false},
        {"videoSpeed", [&] { m.setVideoSpeed(m.videoSpeed()); }, false},
        {"contrast", [&] { m.setContrast(m.contrast()); }, false},
        {"clipRect", [&] { m.setClipRect(m.clipRect()); }, false},
        {"showRect", [&] { m.setShowRect(m.showRect()); }, false},
        {"audioSpeed", [&] { a.setAudioSpeed(a.audioSpeed()); }, false},
        {"audio audioFactor", [&] { a.setAudioFactor(a.audioFactor()); }, false},
    };
    // Runs after the table above, so the objects no longer hold their defaults. That way a setter
    // that compares with the default instead of with the stored value is found out too.
    for (const Row& row : same) {
        setChanged(false);
        row.set();
        EXPECT_FALSE(changed()) << row.name;
    }
    // Leaves the shared flag down for whatever test runs next in this process.
    setChanged(false);
}

// The parameter is the state of the flag before the copy. Both values are needed: starting from
// false shows a copy that raises the flag, and starting from true shows one that clears it.
class CopyKeepsChangedFlag : public ::testing::TestWithParam<bool> {};

// A copy gets media, audio and region objects of its own, with null handles. Otherwise it equals
// the source in everything the record holds, apart from the fields that are erased or overridden
// before the comparison.
TEST_P(CopyKeepsChangedFlag, CopiesNeverShareHandlesOrTouchTheFlag)
{
    auto item = richItem();
    // The source has a non-null value in each handle checked below, so a null in the copy proves
    // that the handle was dropped and not that it was never set.
    item->setHScene(fakeHandle(0x10));
    item->media()->setHMedia(fakeHandle(0x20));
    item->media()->setHBackgroundMedia(fakeHandle(0x30));
    item->audio()->setHAudio(fakeHandle(0x40));
    item->media()->zoomModelArray().first()->setHZoom(fakeHandle(0x50));
    item->media()->mosaicModelArray().first()->setHMosaic(fakeHandle(0x60));
    item->media()->mosaicModelArray().first()->setPreMosaic(fakeHandle(0x61));
    item->media()->deLogoModelArray().first()->setHDeLogo(fakeHandle(0x70));
    // From here to the selected subtitle the source gets the fields a copy leaves out. Without
    // values in the source, the checks under "Left out" would pass even if the copy carried these
    // fields over.
    item->setTransitionModel(KFTrackMaterialModel::create());
    item->setStrDisplayText(QStringLiteral("title"));
    // A single null entry is enough, because the checks on the copy ask no more than whether the
    // lists are empty.
    item->setSubtitlePVEArray({nullptr});
    item->setSubtitleArray({nullptr});
    item->setSelectedSubtitle(2);
    item->setThumImage(QImage(4, 4, QImage::Format_RGB32));

    // Set after the item is filled, since many of the setters above raise the flag themselves.
    setChanged(GetParam());
    const auto c = item->copy();
    EXPECT_EQ(changed(), GetParam());

    // Handles
    EXPECT_EQ(c->hScene(), nullptr);
    // Compares the pointers and not the contents: the copy must hold another object. If the two
    // were shared, clearing a handle in one would clear it in the other.
    ASSERT_NE(c->media(), item->media());
    ASSERT_NE(c->audio(), item->audio());
    EXPECT_EQ(c->media()->hMedia(), nullptr);
    EXPECT_EQ(c->media()->hBackgroundMedia(), nullptr);
    EXPECT_EQ(c->audio()->hAudio(), nullptr);
    // ASSERT because first() is called on these lists below, which needs at least one entry.
    ASSERT_EQ(c->media()->zoomModelArray().size(), 1);
    ASSERT_EQ(c->media()->mosaicModelArray().size(), 1);
    ASSERT_EQ(c->media()->deLogoModelArray().size(), 1);
    const auto& zoom = c->media()->zoomModelArray().first();
    const auto& mosaic = c->media()->mosaicModelArray().first();
    const auto& logo = c->media()->deLogoModelArray().first();
    // A list copied entry by entry would have the right size and still share its regions with the
    // source, so the identity of each region is compared as well.
    EXPECT_NE(zoom, item->media()->zoomModelArray().first());
    EXPECT_NE(mosaic, item->media()->mosaicModelArray().first());
    EXPECT_NE(logo, item->media()->deLogoModelArray().first());
    EXPECT_EQ(zoom->hZoom(), nullptr);
    EXPECT_EQ(mosaic->hMosaic(), nullptr);
    EXPECT_EQ(mosaic->preMosaic(), nullptr);
    EXPECT_EQ(logo->hDeLogo(), nullptr);

    // Values: everything the record carries, but for the fields a copy leaves out.
    json expected = item->toJson();
    // Comparing the two records covers the stored fields in one go, including fields added to the
    // record later. Handles are not part of it, which is why they were checked one by one above.
    json actual = c->toJson();
    for (const char* key : {"transitionModel", "strDisplayText", "selectedSubtitle"}) {
        // Erased on both sides, since the source has values here and the copy has none. Erasing a
        // key that is not in the object does nothing, so it does not matter which side wrote it.
        expected.erase(key);
        actual.erase(key);
    }
    expected["media"]["mosaicModelArray"][0]["isSeleted"] = false;  // a copied mosaic is not selected
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(c->media()->audioMute());
    EXPECT_TRUE(zoom->isNeedDisplay());
    EXPECT_EQ(zoom->startTime(), 1.0);
    EXPECT_EQ(zoom->durationTime(), 2.0);
    // The picture is not written to the record, so the comparison above cannot notice if it gets
    // lost.
    EXPECT_EQ(c->thumImage().size(), QSize(4, 4));

    // Left out
    EXPECT_EQ(c->transitionModel(), nullptr);
    EXPECT_TRUE(c->strDisplayText().isNull());
    EXPECT_TRUE(c->subtitlePVEArray().isEmpty());
    EXPECT_TRUE(c->subtitleArray().isEmpty());
    EXPECT_EQ(c->selectedSubtitle(), 0);

    // The parts copy the same way on their own.
    setChanged(GetParam());
    EXPECT_EQ(item->media()->copy()->hMedia(), nullptr);
    EXPECT_EQ(item->audio()->copy()->hAudio(), nullptr);
    EXPECT_EQ(changed(), GetParam());
    setChanged(false);
}

// Bool() runs the test once with false and once with true.
INSTANTIATE_TEST_SUITE_P(FlagWasSetOrNot, CopyKeepsChangedFlag, ::testing::Bool());

// setDefaultValue() resets a part of the object: speed, alpha, the key's upper bound and the blend
// go back, and the regions and their selections are dropped, while rotation, contrast, mute and
// the place stay. It leaves the changed flag alone even though setVideoSpeed() and setAlpha()
// raise it when called from outside.
TEST(Models, SetDefaultValueResetsOnlyItsFieldsAndDropsRegions)
{
    VEMedia m;
    m.setVideoRotate(90);
    m.setVideoSpeed(3);
    m.setAlpha(0.2f);
    m.setNAlphaUpper(99);
    m.setMediaBlend(2);
    m.setContrast(40);
    m.setAudioMute(true);
    m.setShowRect(ve::slideRect(0.1f, 0.1f, 0.2f, 0.2f));
    m.zoomModelArray() = {std::make_shared<VEZoomModel>(), std::make_shared<VEZoomModel>()};
    // Selects the second of two regions. Once the list is empty, an index left at 1 would point
    // past its end, so the selection has to go back to -1 together with the list.
    m.setSelectedZoom(1);
    m.mosaicModelArray().append(std::make_shared<VEMosaicModel>());
    m.setSelectedMosaic(0);

    // The setters above have raised the flag; without this the check after the reset could not
    // tell who did it.
    setChanged(false);
    m.setDefaultValue();
    EXPECT_FALSE(changed());

    EXPECT_EQ(m.videoRotate(), 90);  // kept
    EXPECT_EQ(m.contrast(), 40);
    EXPECT_TRUE(m.audioMute());
    expectRect(m.showRect(), 0.1f, 0.1f, 0.2f, 0.2f);
    EXPECT_EQ(m.videoSpeed(), 1.0);  // reset
    EXPECT_EQ(m.alpha(), 1.f);
    EXPECT_EQ(m.nAlphaUpper(), 25);
    EXPECT_EQ(m.mediaBlend(), -1);
    EXPECT_TRUE(m.zoomModelArray().isEmpty());
    EXPECT_TRUE(m.mosaicModelArray().isEmpty());
    EXPECT_EQ(m.selectedZoom(), -1);
    EXPECT_EQ(m.selectedMosaic(), -1);

    // The zoom region splits its fields in the same way: start time and visibility are kept, while
    // the aspect setting and the original rectangle go back to their defaults.
    VEZoomModel z;
    z.setStartTime(3);
    z.setIsNeedDisplay(true);
    z.setIsAspectRatio(false);
    z.setOriginRtZoom(ve::wholeRect());
    z.setDefaultValue();
    EXPECT_EQ(z.startTime(), 3.0);
    EXPECT_TRUE(z.isNeedDisplay());
    EXPECT_TRUE(z.isAspectRatio());
    expectRect(z.originRtZoom(), 0.25f, 0.25f, 0.75f, 0.75f);
}

TEST(Models, PlacementCentresThePictureWithItsAspectKept)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first pair of sizes is the picture's and the second the frame's. The expected edges are
    // fractions of the frame, so 0 to 1 is its full width or height.
    struct Row {
        const char* name;
        double w, h, W, H;
        int variant;  // 0 frame, 1 picture-in-picture, 2 scaled
        // Passed on for variant 2 alone; the other rows carry a 1 that has no effect.
        double scale;
        float l, t, r, b;
    };
    // A 1080 by 1920 picture in a 1920 by 1080 frame is scaled by 1080/1920 = 0.5625 to a width of
    // 607.5. That is 0.31640625 of the frame, so the left edge is (1 - 0.31640625) / 2 =
    // 0.341796875. Picture-in-picture takes half of the fitted size, hence 0.25 to 0.75 for the
    // same shape. The square fits at 0.5625 of the width, and half of that, 0.28125, starts at
    // 0.359375.
    const Row rows[] = {
        {"portrait in landscape", 1080, 1920, 1920, 1080, 0, 1, 0.341796875f, 0, 0.658203125f, 1},
        {"same shape, pip", 1920, 1080, 1920, 1080, 1, 1, 0.25f, 0.25f, 0.75f, 0.75f},
        {"square at half", 1000, 1000, 1920, 1080, 2, 0.5, 0.359375f, 0.25f, 0.640625f, 0.75f},
        {"small wide picture grows to the width", 192, 54, 1920, 1080, 0, 1, 0, 0.25f, 1, 0.75f},
        {"small tall picture grows to the height", 54, 192, 1920, 1080, 0, 1, 0.4208984375f, 0, 0.5791015625f, 1},
        // No size to divide by: never NaN.
        {"zero media size fills the frame", 0, 0, 1920, 1080, 0, 1, 0, 0, 1, 1},
        {"zero media height", 1920, 0, 1920, 1080, 1, 1, 0.25f, 0.25f, 0.75f, 0.75f},
        {"NaN media width", nan, 1080, 1920, 1080, 0, 1, 0, 0, 1, 1},
        {"zero frame", 1080, 1920, 0, 0, 0, 1, 0, 0, 1, 1},
        {"zero frame height (zero aspect)", 1080, 1920, 1920, 0, 1, 1, 0.25f, 0.25f, 0.75f, 0.75f},
        {"NaN scale counts as 1", 1920, 1080, 1920, 1080, 2, nan, 0, 0, 1, 1},
        // The frame's own shape on a preview whose width is a float's rounding of
        // 629⅓ points: the whole frame, not 3.7e-09 short of a side.
        {"same shape, rounded frame", 1920, 1080, double(629.33334f), 354, 0, 1, 0, 0, 1, 1},
        {"same shape, rounded frame, other way", 1920, 1080, 629.3333, 354, 0, 1, 0, 0, 1, 1},
        {"same shape, rounded frame, pip", 1920, 1080, double(629.33334f), 354, 1, 1, 0.25f, 0.25f, 0.75f, 0.75f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SLIDE_RECT r;
        // The variant picks the function or overload: frame, picture-in-picture, or the frame with
        // an extra scale factor.
        if (row.variant == 0)
            r = VEMedia::showMedia(row.w, row.h, row.W, row.H);
        else if (row.variant == 1)
            r = VEMedia::showMediaInPIPVideo(row.w, row.h, row.W, row.H);
        else
            r = VEMedia::showMedia(row.w, row.h, row.W, row.H, row.scale);
        // Tested apart from the edges, so that a NaN or an infinite edge is reported as such and
        // not just as a wrong number.
        EXPECT_TRUE(ve::rectIsFinite(r));
        // The examples are exact to the float.
        EXPECT_EQ(r.left, row.l);
        EXPECT_EQ(r.top, row.t);
        EXPECT_EQ(r.right, row.r);
        EXPECT_EQ(r.bottom, row.b);
    }
}

// The length on the timeline is the trimmed source length divided by the speed, and the end is the
// start plus that length.
TEST(Models, TimelineLengthUsesTheSpeedOfTheItemsKindAndNeverDividesByZero)
{
    // A new item counts as video here, so (24 - 4) / 2 = 10 is added to the start at 10, which
    // gives 20. With the audio speed of 4 the end would be 15, so taking the wrong speed is
    // noticed.
    auto video = KFTrackMaterialModel::create();
    video->setMediaOriginTime(10);
    video->setMediaLeftTime(4);
    video->setMediaRightTime(24);
    video->media()->setVideoSpeed(2);
    video->audio()->setAudioSpeed(4);
    EXPECT_DOUBLE_EQ(video->endTimeOnTimeline(), 20.0);

    video->setMaterialType(KFMaterialTypeAudio);
    // As an audio item the same trim is divided by the audio speed: 20 / 4 = 5.
    EXPECT_DOUBLE_EQ(video->durationOnTimeline(), 5.0);

    // A speed of 0 or NaN is not a speed: it is stored as 1.
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {0.0, -1.0, std::nan(""), inf}) {
        // Both speeds get the bad value, so both setters are tested. The item is still of the
        // audio kind, so its length follows the audio speed: 20 / 1 = 20.
        video->audio()->setAudioSpeed(bad);
        video->media()->setVideoSpeed(bad);
        EXPECT_EQ(video->audio()->audioSpeed(), 1.0);
        EXPECT_EQ(video->media()->videoSpeed(), 1.0);
        EXPECT_DOUBLE_EQ(video->durationOnTimeline(), 20.0);
    }
    // Times are stored finite.
    video->setMediaOriginTime(std::nan(""));
    video->setMediaRightTime(inf);
    // A time that is NaN or infinite is stored as 0, so no later sum or comparison on the timeline
    // has to deal with one.
    EXPECT_EQ(video->mediaOriginTime(), 0.0);
    EXPECT_EQ(video->mediaRightTime(), 0.0);
    setChanged(false);
}

// Writes two items to text, reads the text back and compares the records. Going through real text,
// and not just through the json object, brings escaping and number formatting into the test.
TEST(Models, AnItemSurvivesTheBinRecord)
{
    auto item = richItem();
    auto transition = KFTrackMaterialModel::create();
    transition->setMaterialType(KFMaterialTypeTransition);
    transition->setFilePath(QStringLiteral("/cache/NetMaterial/transition/x/x/a.frag"));
    transition->setMediaTotalTime(1);
    // The transition is itself an item, so the record nests one item inside another and the reader
    // has to build both.
    item->setTransitionModel(transition);
    // Non-ASCII letters, quotes and a line break all have to survive the escaping in the JSON
    // text.
    item->setStrDisplayText(QStringLiteral("标题 \"quoted\"\n"));
    // With non-null handles in the item, the missing key names below show that the writer leaves
    // handles out, not that there was nothing to write.
    item->setHScene(fakeHandle(0x99));
    item->media()->setHMedia(fakeHandle(0x98));
    // A second item of another kind shows that the list keeps its length and order.
    auto second = KFTrackMaterialModel::create();
    second->setMaterialType(KFMaterialTypeAudio);
    second->setName(QStringLiteral("song.mp3"));

    const std::string text = KFTrackMaterialModel::toDataRecord({item, second}).dump(2);
    // No engine handle travels in a record.
    EXPECT_EQ(text.find("hScene"), std::string::npos);
    EXPECT_EQ(text.find("hMedia"), std::string::npos);
    EXPECT_EQ(text.find("thumImage"), std::string::npos);

    // Filling the items raised the flag, so it is cleared just before the read that must leave it
    // down.
    setChanged(false);
    const auto back = KFTrackMaterialModel::fromDataRecord(json::parse(text));
    EXPECT_FALSE(changed());  // reading a record is no change to the project
    ASSERT_EQ(back.size(), 2);
    // Equal records mean that the stored fields came through. Handles are not in the record and
    // are checked on their own below.
    EXPECT_EQ(back[0]->toJson(), item->toJson());
    EXPECT_EQ(back[1]->toJson(), second->toJson());
    EXPECT_EQ(back[0]->hScene(), nullptr);
    EXPECT_EQ(back[0]->media()->hMedia(), nullptr);
    ASSERT_TRUE(back[0]->transitionModel());
    EXPECT_EQ(back[0]->transitionModel()->filePath(), transition->filePath());
    EXPECT_EQ(back[0]->strDisplayText(), item->strDisplayText());
    EXPECT_EQ(back[0]->media()->mosaicModelArray().size(), 1);

    // The drag record is the same object as text.
    const auto dragged = KFTrackMaterialModel::fromJsonString(item->toJsonString());
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->toJson(), item->toJson());
}

TEST(Models, DamagedRecordsReadAsDefaults)
{
    // A text and the number of items that have to come out of it. The texts are valid JSON; what
    // is wrong is their shape or the types in them.
    struct Row {
        const char* name;
        const char* text;
        size_t items;
    };
    // A field with a wrong type or a value out of range falls back to its default and leaves the
    // rest of the item alone: a width of 1e300 does not fit an int and reads as 0, a file size of
    // -5 reads as 0, and a speed of 0 reads as 1. Entries that are no objects drop out of the
    // list, so of four entries the empty object alone remains.
    const Row rows[] = {
        {"not an object", "[1,2]", 0},
        {"no data", "{\"other\":[]}", 0},
        {"data not an array", "{\"data\":{}}", 0},
        {"entries that are not objects are skipped", "{\"data\":[1,\"x\",null,{}]}", 1},
        {"wrong types", R"({"data":[{"materialType":"video","mediaOriginTime":"soon","name":7,
            "media":{"videoSpeed":0,"showRect":{"left":"a"},"zoomModelArray":[3,{}]},
            "audio":[],"width":1e300,"fileSize":-5,"nChannels":4294967296,"isVideo":"yes"}]})",
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto items = KFTrackMaterialModel::fromDataRecord(json::parse(row.text));
        ASSERT_EQ(size_t(items.size()), row.items);
        // One set of expectations fits all rows, because each item that survives has these fields
        // either absent or unusable.
        for (const auto& item : items) {
            EXPECT_EQ(item->materialType(), 0u);
            EXPECT_EQ(item->mediaOriginTime(), 0.0);
            EXPECT_TRUE(item->name().isNull());
            EXPECT_EQ(item->width(), 0);
            EXPECT_EQ(item->fileSize(), 0u);
            EXPECT_EQ(item->nChannels(), 0);
            EXPECT_FALSE(item->isVideo());
            ASSERT_TRUE(item->media());
            // The last row gives "audio" as an array. The item still has to come with an audio
            // object, since callers use it without asking.
            ASSERT_TRUE(item->audio());
            EXPECT_EQ(item->media()->videoSpeed(), 1.0);
            EXPECT_TRUE(ve::rectIsZero(item->media()->showRect()));
        }
    }
    // A text that is not JSON gives a null pointer and lets no exception out.
    EXPECT_EQ(KFTrackMaterialModel::fromJsonString(QStringLiteral("{broken")), nullptr);
}

TEST(Models, ARecordThatRefersToItselfIsWrittenOnce)
{
    auto item = KFTrackMaterialModel::create();
    // The item now points at itself, so a writer that simply followed the transition would never
    // come to an end.
    item->setTransitionModel(item);  // a fault elsewhere must not hang the writer
    // The item is written, then its transition, which is the same item, and there the writer
    // stops. So the key appears at the outer level and is absent one level down.
    const json j = item->toJson();
    ASSERT_TRUE(j.contains("transitionModel"));
    EXPECT_FALSE(j["transitionModel"].contains("transitionModel"));
    // Breaks the ring, which would otherwise keep the item alive for good, since it holds a
    // pointer to itself.
    item->setTransitionModel(nullptr);
}
