// Timeline items to project-file records and back: every setting through a
// written and re-read file, ordering, archive copies, path forms, skipped and
// cancelled records and text layers.
#include "ColorUtils.h"
#include "EMBookmark.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "ProjectFileReader.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"
#include "StringUtils.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMediaHelper.h"
#include "VESlideRect.h"
#include "rdve_testing.h"

#include <QDir>

#include <cmath>
#include <optional>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Mapping = ProjectItemMapping;

QString netRoot() { return KFFileManager::sharedManager().netMaterialPath(); }

QString makeFile(const QString& path, const QByteArray& data = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(data);
    return path;
}

void expectRect(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    EXPECT_FLOAT_EQ(a.left, b.left);
    EXPECT_FLOAT_EQ(a.top, b.top);
    EXPECT_FLOAT_EQ(a.right, b.right);
    EXPECT_FLOAT_EQ(a.bottom, b.bottom);
}

// The records written into a file's text and read back.
QList<KFPVEMaterialModelPtr> throughFile(const QList<KFPVEMaterialModelPtr>& records, uint64_t lineType)
{
    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = lineType;
    line->MaterialList = records;
    model.TimeLine.append(line);
    const auto result = ProjectFileReader::parse(ProjectFileWriter::toText(model));
    if (!result.ok() || result.model->TimeLine.isEmpty())
        return {};
    return result.model->TimeLine.front()->MaterialList;
}

using rwtest::trackItem;

class ItemMapping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& pm = KFProjectManager::sharedManager();
        pm.setIsCancelOpen(false);
        pm.setProgressCount(0);
        pm.setMaterialCount(0);
        pm.setAspectRationType(KFAspectRationType16x9);
        QDir().mkpath(netRoot());
    }
};

} // namespace

TEST_F(ItemMapping, EverySettingSurvivesAWrittenAndReReadFile)
{
    const QString video = rwtest::makeTestVideo(2, 320, 240);
    const QString reversed = makeFile(rwtest::makeTempDir() + QStringLiteral("/rev.mp4"));
    const QString anim = makeFile(netRoot() + QStringLiteral("/mediaAnimate/12/config.json"));
    const QString fade = makeFile(netRoot() + QStringLiteral("/transition/fade/config.json"));

    auto clip = trackItem(KFMaterialTypeVideo, video, 1, 0.5, 1.5);
    clip->setStrDisplayText(QStringLiteral("视频 clip"));
    clip->setHasAudioTrack(true);
    auto& m = *clip->media();
    m.setMediaSize(QSizeF(320, 240));
    m.setShowRect(ve::slideRect(0.25f, 0, 0.75f, 1));
    m.setVideoSpeed(1.5);
    m.setIsReverse(true);
    m.setReversePath(reversed);
    m.setVideoRotate(90);
    m.setVideoFlip(3);
    m.setAlpha(0.8f);
    m.setBackgroundType(2);
    m.setBackgroundColor(QColor(16, 32, 48));
    m.setBackgroundImagePath(QStringLiteral("/Users/me/bg.png"));
    m.setContrast(-20);
    m.setSaturability(5);
    m.setBrightness(6);
    m.setTonality(7);
    m.setSharpen(8);
    m.setVignetting(10);
    m.setBeautyBlurIntensity(1);
    m.setBeautyBrightIntensity(2);
    m.setBeautyToneIntensity(3);
    m.setBeautyThinFaceIntensity(40);
    m.setBeautyBigEyeIntensity(4);
    m.setAudioMute(true);
    m.setAudioFactor(0.5f);
    m.setAudioFadeIn(1000000);
    m.setAudioFadeOut(250000);
    m.setAudioEffect(2);
    m.setAudioNsLevel(-3);
    m.setMediaBlend(-1);
    m.setMediaMask(QStringLiteral("heart"));
    m.setMaStartTime(0.25);
    m.setMaDurationTime(1.5);
    m.setMaEndAnimation(1);
    m.setMaConfig(anim);
    m.setOriginClipRect(ve::slideRect(0.1f, 0.2f, 0.9f, 0.8f));
    auto zoom = std::make_shared<VEZoomModel>();
    zoom->setOriginRtZoom(ve::slideRect(0.2f, 0.1f, 0.7f, 0.6f));
    zoom->setStartTime(1.0);
    zoom->setDurationTime(2.0);
    m.zoomModelArray().append(zoom);
    auto mosaic = std::make_shared<VEMosaicModel>();
    mosaic->setOriginRtMosaic(ve::slideRect(0.2f, 0.2f, 0.4f, 0.4f));
    m.mosaicModelArray().append(mosaic);
    auto logo = std::make_shared<VEDeLogoModel>();
    logo->setOriginRtDeLogo(ve::slideRect(0.8f, 0, 1, 0.1f));
    m.deLogoModelArray().append(logo);
    auto trans = trackItem(KFMaterialTypeTransition, fade, 0, 0, 5);
    trans->setName(QStringLiteral("淡化"));  // the name the library showed
    clip->setTransitionModel(trans);

    const auto records = Mapping::itemsToRecords({clip}, KFPVELineTypeVideo, false);
    ASSERT_EQ(records.size(), 1);
    const auto& r = *records.front();
    // The record as the file keeps it.
    EXPECT_TRUE(r.HFlip);
    EXPECT_TRUE(r.VFlip);
    EXPECT_EQ(r.MediaBlend, 0);  // "none" is written as the normal blend
    EXPECT_EQ(r.StartTimeLine, 1000000u);
    EXPECT_EQ(r.EndTimeLine, 2500000u);  // start + total
    EXPECT_EQ(r.MaterialPath, reversed);
    EXPECT_EQ(r.MA_Config, QStringLiteral("*mediaAnimate\\12\\config.json"));
    EXPECT_EQ(r.MA_EndAnimation, 1000000);
    EXPECT_EQ(r.MediaMask, QStringLiteral("|Images\\MediaMask\\detail\\heart.png"));
    EXPECT_EQ(r.bkColor, 48u * 65536 + 32 * 256 + 16);
    ASSERT_NE(r.Trans, nullptr);
    EXPECT_EQ(r.Trans->TransFile, QStringLiteral("*transition\\fade\\config.json"));
    EXPECT_EQ(r.Trans->strMaterialType, QStringLiteral("image"));
    EXPECT_EQ(r.Trans->StartTimeLine, 500000u);
    EXPECT_EQ(r.Trans->EndTimeLine, 1500000u);

    KFProjectManager::sharedManager().setIsProjectChanged(false);
    namespace t = rdve::testing;
    t::setTraceEnabled(true);
    t::clearTrace();
    const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypeVideo), KFTrackTypeMain);
    bool reverseJob = false;
    for (const auto& e : t::traceEntries())
        reverseJob = reverseJob || e.function == "rdVEMediaReverseCreate";
    t::setTraceEnabled(false);
    EXPECT_FALSE(reverseJob);  // the reversed copy is there
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
    ASSERT_EQ(items.size(), 1);
    const auto& back = *items.front();
    const auto& b = *back.media();
    EXPECT_EQ(back.materialType(), KFMaterialTypeVideo);
    EXPECT_EQ(back.filePath(), video);
    EXPECT_EQ(b.filePath(), video);
    EXPECT_EQ(back.name(), QStringLiteral("视频 clip"));
    EXPECT_TRUE(back.hasAudioTrack());
    EXPECT_DOUBLE_EQ(back.mediaOriginTime(), 1.0);
    EXPECT_DOUBLE_EQ(back.mediaLeftTime(), 0.5);
    EXPECT_DOUBLE_EQ(back.mediaRightTime(), 1.5);
    EXPECT_DOUBLE_EQ(back.mediaTotalTime(), 1.5);
    EXPECT_EQ(b.mediaSize(), QSizeF(320, 240));
    expectRect(b.showRect(), m.showRect());
    EXPECT_DOUBLE_EQ(b.videoSpeed(), 1.5);
    EXPECT_TRUE(b.isReverse());
    EXPECT_EQ(b.reversePath(), reversed);
    EXPECT_EQ(b.videoRotate(), 90);
    EXPECT_EQ(b.videoFlip(), 3);
    EXPECT_FLOAT_EQ(b.scale(), 0.8888889f);  // rotated: width × shape (0.5 × 16/9) against height ÷ shape
    EXPECT_FLOAT_EQ(b.alpha(), 0.8f);
    EXPECT_EQ(b.backgroundType(), 2);
    EXPECT_EQ(b.backgroundColor(), QColor(16, 32, 48));
    EXPECT_EQ(b.backgroundImagePath(), m.backgroundImagePath());
    EXPECT_EQ(b.contrast(), -20);
    EXPECT_EQ(b.saturability(), 5);
    EXPECT_EQ(b.brightness(), 6);
    EXPECT_EQ(b.tonality(), 7);
    EXPECT_EQ(b.sharpen(), 8);
    EXPECT_EQ(b.vignetting(), 10);
    EXPECT_EQ(b.beautyBlurIntensity(), 1);
    EXPECT_EQ(b.beautyBrightIntensity(), 2);
    EXPECT_EQ(b.beautyToneIntensity(), 3);
    EXPECT_EQ(b.beautyThinFaceIntensity(), 40);
    EXPECT_EQ(b.beautyBigEyeIntensity(), 4);
    EXPECT_TRUE(b.audioMute());
    EXPECT_FLOAT_EQ(b.audioFactor(), 0.5f);
    EXPECT_EQ(b.audioFadeIn(), 1000000);
    EXPECT_EQ(b.audioFadeOut(), 250000);
    EXPECT_EQ(b.audioEffect(), 2);
    EXPECT_EQ(b.audioNsLevel(), -3);
    EXPECT_EQ(b.mediaBlend(), 0);  // read as stored: the first blend mode
    EXPECT_EQ(b.mediaMask(), QStringLiteral("heart"));
    EXPECT_DOUBLE_EQ(b.maStartTime(), 0.25);
    EXPECT_DOUBLE_EQ(b.maDurationTime(), 1.5);
    EXPECT_EQ(b.maEndAnimation(), 1);
    EXPECT_EQ(b.maConfig(), anim);
    expectRect(b.originClipRect(), m.originClipRect());
    ASSERT_EQ(b.zoomModelArray().size(), 1);
    expectRect(b.zoomModelArray()[0]->originRtZoom(), zoom->originRtZoom());
    EXPECT_DOUBLE_EQ(b.zoomModelArray()[0]->startTime(), 1.0);
    EXPECT_DOUBLE_EQ(b.zoomModelArray()[0]->durationTime(), 2.0);
    EXPECT_TRUE(b.zoomModelArray()[0]->isNeedDisplay());  // stored means confirmed: 取消 keeps it
    ASSERT_EQ(b.mosaicModelArray().size(), 1);
    expectRect(b.mosaicModelArray()[0]->originRtMosaic(), mosaic->originRtMosaic());
    ASSERT_EQ(b.deLogoModelArray().size(), 1);
    expectRect(b.deLogoModelArray()[0]->originRtDeLogo(), logo->originRtDeLogo());
    ASSERT_NE(back.transitionModel(), nullptr);
    EXPECT_EQ(back.transitionModel()->filePath(), fade);
    EXPECT_EQ(back.transitionModel()->materialType(), KFMaterialTypeTransition);
    EXPECT_EQ(back.transitionModel()->name(), QStringLiteral("淡化"));  // not the package's file name
}

TEST_F(ItemMapping, MusicKeepsItsSoundSettingsInItsAudio)
{
    const QString tone = rwtest::makeTone(3);
    auto music = trackItem(KFMaterialTypeAudio, tone, 2, 0, 3);
    auto& a = *music->audio();
    a.setAudioSpeed(2);
    a.setAudioFactor(0.3f);
    a.setAudioFadeIn(500000);
    a.setAudioFadeOut(700000);
    a.setAudioEffect(4);
    a.setAudioNsLevel(2);

    const auto records = Mapping::itemsToRecords({music}, KFPVELineTypeMusic, false);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.front()->Speed, 2.0);
    EXPECT_FLOAT_EQ(records.front()->Volume, 0.3f);

    const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypeMusic), KFTrackTypeMusic);
    ASSERT_EQ(items.size(), 1);
    const auto& back = *items.front();
    EXPECT_EQ(back.materialType(), KFMaterialTypeAudio);
    EXPECT_DOUBLE_EQ(back.audio()->audioSpeed(), 2.0);
    EXPECT_FLOAT_EQ(back.audio()->audioFactor(), 0.3f);
    EXPECT_EQ(back.audio()->audioFadeIn(), 500000);
    EXPECT_EQ(back.audio()->audioFadeOut(), 700000);
    EXPECT_EQ(back.audio()->audioEffect(), 4);
    EXPECT_EQ(back.audio()->audioNsLevel(), 2);
    // The media's own sound settings stay neutral.
    EXPECT_DOUBLE_EQ(back.media()->videoSpeed(), 1.0);
    EXPECT_FLOAT_EQ(back.media()->audioFactor(), 1.0f);
    EXPECT_DOUBLE_EQ(back.durationOnTimeline(), 1.5);
}

TEST_F(ItemMapping, FlipCodesAndBlendModesMapBothWays)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    struct Case {
        int64_t flip;
        bool h, v;
        int64_t readFlip;
        int64_t blend, written, readBlend;
    } cases[] = {
        // Blend codes are read as stored: 0 is the first mode (the blend page's
        // reset), and a clip with it reopens with it.
        {0, false, false, 0, -1, 0, 0}, {1, true, false, 1, 0, 0, 0},
        {2, false, true, 2, 3, 3, 3},   {3, true, true, 3, 12, 12, 12},
        {7, false, false, 0, -5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flip);
        auto clip = trackItem(KFMaterialTypeVideo, video, 0, 0, 1);
        clip->media()->setVideoFlip(c.flip);
        clip->media()->setMediaBlend(c.blend);
        const auto records = Mapping::itemsToRecords({clip}, KFPVELineTypeVideo, false);
        EXPECT_EQ(records.front()->HFlip, c.h);
        EXPECT_EQ(records.front()->VFlip, c.v);
        EXPECT_EQ(records.front()->MediaBlend, c.written);
        const auto items = Mapping::recordsToItems(records, KFTrackTypeMain);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.front()->media()->videoFlip(), c.readFlip);
        EXPECT_EQ(items.front()->media()->mediaBlend(), c.readBlend);
    }
}

// A clip's times are what its file keeps (whole microseconds): one the timeline
// reckons from points (a split's in point: 0.996 - 1e-16) reads back as set, so
// an export before a save and one after reopening pick the same source frame
// where a frame's time falls right there.
TEST_F(ItemMapping, TimesReadBackAsTheyWereSet)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    for (const double t : {std::nextafter(0.996, 0.0), 1.0 / 3, 0.1 * 3, 2.0000004999})
    {
        SCOPED_TRACE(t);
        auto clip = trackItem(KFMaterialTypeVideo, video, 0, 0, 1);
        clip->setMediaOriginTime(t);
        clip->setMediaLeftTime(t / 2);
        clip->setMediaRightTime(t + 1);
        clip->setMediaTotalTime(t + 2);
        const auto records = Mapping::itemsToRecords({clip}, KFPVELineTypeVideo, false);
        const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypeVideo), KFTrackTypeMain);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.front()->mediaOriginTime(), clip->mediaOriginTime());
        EXPECT_EQ(items.front()->mediaLeftTime(), clip->mediaLeftTime());
        EXPECT_EQ(items.front()->mediaRightTime(), clip->mediaRightTime());
        EXPECT_EQ(items.front()->mediaTotalTime(), clip->mediaTotalTime());
    }
}

// A clip animation's times are whole microseconds in the file: read and saved again,
// or typed in seconds, they are written as those microseconds, not a float's
// rounding away from them.
TEST_F(ItemMapping, AnimationTimesAreWrittenBackToTheMicrosecond)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    const struct {
        double seconds;  // as the editor holds it
        double micros;   // as the file holds it
    } cases[] = {{497 / 1e6, 497}, {1001 / 1e6, 1001}, {2.01, 2010000}, {0.35, 350000}, {1.0, 1000000}, {0.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.micros);
        auto clip = trackItem(KFMaterialTypeVideo, video, 0, 0, 1);
        clip->media()->setMaStartTime(c.seconds);
        clip->media()->setMaDurationTime(c.seconds);
        const auto records = Mapping::itemsToRecords({clip}, KFPVELineTypeVideo, false);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.front()->MA_StartTime, c.micros);
        EXPECT_EQ(records.front()->MA_DurationTime, c.micros);
        const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypeVideo), KFTrackTypeMain);
        ASSERT_EQ(items.size(), 1);
        const auto again = Mapping::itemsToRecords(items, KFPVELineTypeVideo, false);
        EXPECT_EQ(again.front()->MA_DurationTime, c.micros);
    }
}

// Times are unsigned in the file: a negative start is written as 0, never wrapped, and
// an in point before the source's start as 0 with the out point moved out by as much,
// so the item keeps its length.
TEST_F(ItemMapping, NegativeTimesAreNeverWrappedAndACutKeepsItsLength)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    auto clip = trackItem(KFMaterialTypeVideo, video, -2, -1, 0.5);
    clip->setTransitionModel(trackItem(KFMaterialTypeTransition, QStringLiteral("/t/a.png"), 0, 0, 5));
    auto zoom = std::make_shared<VEZoomModel>();
    zoom->setStartTime(-0.5);
    zoom->setDurationTime(1);
    clip->media()->zoomModelArray().append(zoom);
    const auto r = Mapping::itemsToRecords({clip}, KFPVELineTypeVideo, false).front();
    EXPECT_EQ(r->StartTimeLine, 0u);
    EXPECT_EQ(r->StartCutTime, 0u);
    EXPECT_EQ(r->EndCutTime, 1500000u);
    EXPECT_EQ(r->EndTimeLine, 500000u);
    EXPECT_EQ(r->Trans->StartTimeLine, 0u);
    EXPECT_EQ(r->Scale.front().StartTimeLine, -500000);  // region times are signed
    EXPECT_EQ(r->Scale.front().EndTimeLine, 500000);
}

TEST_F(ItemMapping, ScaleComesFromTheShowRectAndTheProjectsShape)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    struct Case {
        int64_t rotate;
        SLIDE_RECT rect;
        float scale;
    } cases[] = {
        // A full-frame 16:9 clip turned right, as the preview lays it out: still scale 1.
        {90, ve::slideRect(0.21875f, -0.3888889f, 0.78125f, 1.3888888f), 1.f},
        {270, ve::slideRect(0.21875f, -0.3888889f, 0.78125f, 1.3888888f), 1.f},
        // A 4:3 clip at scale 0.5 turned: 0.5 x 9/16 of the width, 0.5 x 4/3 of the height.
        {90, ve::slideRect(0.359375f, 1.f / 6, 0.640625f, 5.f / 6), 0.5f},
        {90, ve::slideRect(0.25f, 0, 0.75f, 1), 0.8888889f},
        {0, ve::slideRect(0.25f, 0, 0.75f, 1), 1.f},
        {0, ve::slideRect(0.25f, 0.25f, 0.75f, 0.5f), 0.5f},
    };
    for (const auto& c : cases) {
        auto rec = Mapping::itemsToRecords({trackItem(KFMaterialTypeVideo, video, 0, 0, 1)}, 0, false).front();
        rec->Angle = c.rotate;
        rec->rcMediaPos = {c.rect.top, c.rect.bottom, c.rect.left, c.rect.right};
        const auto items = Mapping::recordsToItems({rec}, KFTrackTypeMain);
        ASSERT_EQ(items.size(), 1);
        EXPECT_NEAR(items.front()->media()->scale(), c.scale, 1e-5) << c.rotate;
    }
}

TEST_F(ItemMapping, AbsentOpacityVolumeCropAndPlacementReadAsNeutralAndStoredZerosStay)
{
    // A record written by hand or by another tool may leave keys out: the clip
    // must not come back invisible, silent or cropped to nothing. Stored values
    // (zeros included) are kept.
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    const QString path = QString::fromStdString(nlohmann::json(video.toStdString()).dump());
    struct Case {
        const char* what;
        const char* keys;
        float alpha, volume;
        SLIDE_RECT crop;
    } cases[] = {
        {"keys absent", "", 1.f, 1.f, ve::wholeRect()},
        {"stored zeros", R"(, "VideoTransparency": 0, "Volume": 0,
            "rcCrop": {"Top": 0, "Bottom": 0, "Left": 0, "Right": 0})", 0.f, 0.f, ve::wholeRect()},
        {"stored values", R"(, "VideoTransparency": 0.25, "Volume": 0.5,
            "rcCrop": {"Top": 0.2, "Bottom": 0.6, "Left": 0.1, "Right": 0.5})", 0.25f, 0.5f,
         ve::slideRect(0.1f, 0.2f, 0.5f, 0.6f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray text = QStringLiteral(R"({"TimeLine": [{"LineType": 6, "MaterialList": [{
            "FilePath": %1, "StartTimeLine": 0, "TotalTime": 1000000, "EndCutTime": 1000000,
            "Width": 160, "Height": 120, "Speed": 1%2}]}]})")
                                    .arg(path, QString::fromLatin1(c.keys))
                                    .toUtf8();
        const auto read = ProjectFileReader::parse(text);
        ASSERT_TRUE(read.ok()) << read.errorMessage.toStdString();
        const auto items = Mapping::recordsToItems(read.model->TimeLine.front()->MaterialList, KFTrackTypePIP);
        ASSERT_EQ(items.size(), 1);
        const VEMediaPtr media = items.front()->media();
        EXPECT_FLOAT_EQ(media->alpha(), c.alpha);
        EXPECT_FLOAT_EQ(media->audioFactor(), c.volume);
        expectRect(media->originClipRect(), c.crop);
        // Without rcMediaPos the clip is placed as one added to its row is (half
        // size on a picture-in-picture row), not at scale 0.
        EXPECT_FLOAT_EQ(media->scale(), 0.5f);
    }
}

// A record without a placement (rcMediaPos missing or all zero: a file of another tool
// or an older version) is placed by the reader, for every consumer of the project: the
// picture fitted into the project's shape, at half size on a picture-in-picture row,
// named in the load's notes, and written back placed. A stored placement stays.
TEST_F(ItemMapping, AMissingPlacementIsFittedWhenTheFileIsRead)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    const QString path = QString::fromStdString(nlohmann::json(video.toStdString()).dump());
    struct Case {
        const char* what;
        KFAspectRationType shape;
        double aspect;
        int64_t lineType, trackType;
        const char* place;
        std::optional<SLIDE_RECT> stored; // none: fitted
        float scale;
    } cases[] = {
        {"main, missing, 16:9", KFAspectRationType16x9, 16.0 / 9, 0, KFTrackTypeMain, "", {}, 1.f},
        {"main, zero, 4:3", KFAspectRationType4x3, 4.0 / 3, 0, KFTrackTypeMain,
         R"(, "rcMediaPos": {"Top": 0, "Bottom": 0, "Left": 0, "Right": 0})", {}, 1.f},
        {"picture-in-picture, zero, 16:9", KFAspectRationType16x9, 16.0 / 9, 6, KFTrackTypePIP,
         R"(, "rcMediaPos": {"Top": 0, "Bottom": 0, "Left": 0, "Right": 0})", {}, 0.5f},
        {"picture-in-picture, missing, 9:16", KFAspectRationType9x16, 9.0 / 16, 6, KFTrackTypePIP, "", {}, 0.5f},
        {"main, placed", KFAspectRationType16x9, 16.0 / 9, 0, KFTrackTypeMain,
         R"(, "rcMediaPos": {"Top": 0.1, "Bottom": 0.6, "Left": 0.2, "Right": 0.7})",
         ve::slideRect(0.2f, 0.1f, 0.7f, 0.6f), 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFProjectManager::sharedManager().setAspectRationType(c.shape);
        const double aspect = KFProjectManager::sharedManager().aspectRationValue();
        ASSERT_NEAR(aspect, c.aspect, 1e-6);
        const QByteArray text = QStringLiteral(R"({"TimeLine": [{"LineType": %3, "MaterialList": [{
            "FilePath": %1, "strDisplayText": "clip.mp4", "StartTimeLine": 0, "TotalTime": 1000000,
            "EndCutTime": 1000000, "Width": 160, "Height": 120, "Speed": 1%2}]}]})")
                                    .arg(path, QString::fromLatin1(c.place))
                                    .arg(c.lineType)
                                    .toUtf8();
        const auto read = ProjectFileReader::parse(text);
        ASSERT_TRUE(read.ok()) << read.errorMessage.toStdString();
        MappingNotes notes;
        const auto items =
            Mapping::recordsToItems(read.model->TimeLine.front()->MaterialList, uint64_t(c.trackType), {}, &notes);
        ASSERT_EQ(items.size(), 1);
        const VEMediaPtr media = items.front()->media();
        const SLIDE_RECT expected = c.stored ? *c.stored
                                  : c.trackType == KFTrackTypePIP ? VEMedia::showMediaInPIPVideo(160, 120, aspect, 1)
                                                                  : VEMedia::showMedia(160, 120, aspect, 1);
        expectRect(media->showRect(), expected);
        EXPECT_FLOAT_EQ(media->scale(), c.scale);
        EXPECT_EQ(notes.placed, !c.stored ? QStringList{QStringLiteral("clip.mp4")} : QStringList());
        const auto back = Mapping::itemsToRecords(items, uint64_t(c.lineType), false);
        ASSERT_EQ(back.size(), 1);
        expectRect(SLIDE_RECT{float(back.front()->rcMediaPos.Left), float(back.front()->rcMediaPos.Top),
                              float(back.front()->rcMediaPos.Right), float(back.front()->rcMediaPos.Bottom)},
                   expected);
    }
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
}

TEST_F(ItemMapping, TheMainLineIsOrderedByStartAndOtherLinesAreReversed)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    auto at5 = trackItem(KFMaterialTypeVideo, video, 5, 0, 1);
    auto at0 = trackItem(KFMaterialTypeVideo, video, 0, 0, 1);
    auto at10 = trackItem(KFMaterialTypeVideo, video, 10, 0, 1);
    auto starts = [](const QList<KFPVEMaterialModelPtr>& recs) {
        std::vector<uint64_t> out;
        for (const auto& r : recs)
            out.push_back(r->StartTimeLine);
        return out;
    };
    auto& pm = KFProjectManager::sharedManager();
    MappingProgress run(6);
    std::vector<double> progress;
    auto record = [&](double p) { progress.push_back(p); };
    EXPECT_EQ(starts(Mapping::itemsToRecords({at5, at0, at10}, KFPVELineTypeVideo, false, record, &run)),
              (std::vector<uint64_t>{0, 5000000, 10000000}));
    // A save or draft written in between moves neither this run nor the open's counters.
    pm.setMaterialCount(10);
    pm.setProgressCount(4);
    Mapping::itemsToRecords({at5, at0, at10}, KFPVELineTypeVideo, false, record);
    EXPECT_EQ(run.done(), 3);
    EXPECT_EQ(pm.progressCount(), 4);
    EXPECT_EQ(starts(Mapping::itemsToRecords({at5, at0, at10}, KFPVELineTypeMusic, false, record, &run)),
              (std::vector<uint64_t>{10000000, 0, 5000000}));
    // Writing fills the first half of the progress.
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_DOUBLE_EQ(progress.front(), 1.0 / 6 * 0.5);
    EXPECT_DOUBLE_EQ(progress.back(), 0.5);
    EXPECT_TRUE(Mapping::itemsToRecords({}, 0, false).isEmpty());
}

TEST_F(ItemMapping, ArchivingCopiesEachLocalFileOnceAndNamesTheCopies)
{
    const QString archive = rwtest::makeTempDir(QStringLiteral("archive"));
    KFProjectManager::sharedManager().setArchiveDirectory(archive);
    const QString src = rwtest::makeTempDir(QStringLiteral("src"));
    const QString clip = makeFile(src + QStringLiteral("/clip.final.mp4"), "video bytes");
    const QString cover = makeFile(src + QStringLiteral("/clip.jpeg"), "cover bytes");
    const QString readme = makeFile(src + QStringLiteral("/README"), "plain");
    const QString network = makeFile(netRoot() + QStringLiteral("/sticker/star/star.png"));

    auto a = trackItem(KFMaterialTypePIPVideo, clip, 0, 0, 1);
    a->setCover(cover);
    auto b = trackItem(KFMaterialTypePIPVideo, clip, 2, 0, 1);
    b->setCover(cover);
    auto c = trackItem(KFMaterialTypePIPVideo, readme, 4, 0, 1);
    auto n = trackItem(KFMaterialTypePIPImage, network, 6, 0, 1);

    const auto records = Mapping::itemsToRecords({a, b, c, n}, KFPVELineTypePictureInVideo, true);
    ASSERT_EQ(records.size(), 4);
    const QString copyName = Mapping::archiveCopyName(clip);
    const QString hash = QString::number(EMBookmark::pathHash(clip));
    EXPECT_EQ(copyName, QStringLiteral("clip_%1.mp4").arg(hash));
    EXPECT_EQ(Mapping::archiveCopyName(readme),
              QStringLiteral("README_%1.README").arg(EMBookmark::pathHash(readme)));
    // Records come out in the reverse of the items' order off the main line.
    EXPECT_EQ(records[0]->FilePath, QStringLiteral("*sticker\\star\\star.png"));  // network: kept, not copied
    EXPECT_EQ(records[1]->FilePath, QStringLiteral("?Material\\README_%1.README").arg(EMBookmark::pathHash(readme)));
    EXPECT_EQ(records[2]->FilePath, QStringLiteral("?Material\\") + copyName);
    EXPECT_EQ(records[3]->FilePath, records[2]->FilePath);
    EXPECT_EQ(records[3]->MaterialCover, QStringLiteral("?Material\\clip_%1.png").arg(hash));

    const QDir material(archive + QStringLiteral("/Material"));
    EXPECT_EQ(material.entryList(QDir::Files).size(), 3);  // clip, its cover, README
    QFile copy(material.filePath(copyName));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("video bytes"));
    copy.close();

    // Opened from the archive's project file, the records find the copies.
    KFProjectManager::sharedManager().setProjectFile(archive + QStringLiteral("/archive.pve"));
    const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypePictureInVideo), KFTrackTypePIP);
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->filePath(), network);
    EXPECT_EQ(items[1]->filePath(), material.filePath(Mapping::archiveCopyName(readme)));
    EXPECT_EQ(items[2]->filePath(), material.filePath(copyName));
    EXPECT_EQ(items[3]->filePath(), material.filePath(copyName));

    // Into a folder that already holds the copies nothing is copied again.
    makeFile(material.filePath(copyName), "kept");
    Mapping::itemsToRecords({a}, KFPVELineTypePictureInVideo, true);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("kept"));
}

TEST_F(ItemMapping, OnlineMusicInAnArchiveIsNamedAfterItsPackageAndFoundAgain)
{
    const QString folder = netRoot() + QStringLiteral("/cloud_music");
    const QString song = folder + QStringLiteral("/song/song.mp3");
    QDir().mkpath(folder + QStringLiteral("/song"));
    QFile::remove(song);
    ASSERT_TRUE(QFile::copy(rwtest::makeTone(2), song));
    const QString address = QStringLiteral("http://music.example/m/song.mp3");
    makeFile(folder + QStringLiteral("/list.json"),
             QStringLiteral(R"({"data":[{"name":"song","file":"%1?v=3"}]})").arg(address).toUtf8());
    KFProjectManager::sharedManager().setArchiveDirectory(rwtest::makeTempDir(QStringLiteral("musicarchive")));

    auto music = trackItem(KFMaterialTypeAudio, song, 0, 0, 2);
    const auto records = Mapping::itemsToRecords({music}, KFPVELineTypeMusic, true);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->FilePath, QStringLiteral("*Music\\%1.mp3").arg(kf::MD5ForLower16Bate(address)));
    EXPECT_EQ(records[0]->MaterialCover, QStringLiteral("|Images\\imgMusic.png"));
    EXPECT_FALSE(QFileInfo::exists(KFProjectManager::sharedManager().archiveDirectory() + QStringLiteral("/Material")));

    const auto items = Mapping::recordsToItems(throughFile(records, KFPVELineTypeMusic), KFTrackTypeMusic);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->filePath(), song);
}

TEST_F(ItemMapping, ArchivePathsResolveBesideTheProjectFileAndNeverOutsideTheirRoot)
{
    const QString project = rwtest::makeTempDir(QStringLiteral("p"));
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    QDir().mkpath(project + QStringLiteral("/Material"));
    QFile::copy(video, project + QStringLiteral("/Material/a_1.mp4"));
    QFile::copy(video, project + QStringLiteral("/outside.mp4"));
    KFProjectManager::sharedManager().setProjectFile(project + QStringLiteral("/p.pve"));

    auto rec = [](const QString& path) {
        auto r = std::make_shared<KFPVEMaterialModel>();
        r->FilePath = path;
        r->EndCutTime = 1000000;
        r->Speed = 1;
        return r;
    };
    const auto items = Mapping::recordsToItems(
        {rec(QStringLiteral("?Material\\a_1.mp4")), rec(QStringLiteral("?Material\\..\\..\\outside.mp4")),
         rec(QStringLiteral("*..\\..\\..\\etc\\passwd")), rec(QString()), rec(QStringLiteral("/no/such/file.mp4"))},
        KFTrackTypeMain);
    // The archive path that leads out, the record that names no file and the missing
    // local file are kept offline (never opened), the second named by its place; the
    // escaping network path is left out.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items.front()->filePath(), project + QStringLiteral("/Material/a_1.mp4"));
    EXPECT_EQ(items.front()->media()->filePath(), items.front()->filePath());
    EXPECT_FALSE(items[0]->isOffline());
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(items[i]->offline(), KFTrackMaterialModel::Offline::Missing) << i;
    EXPECT_EQ(items[2]->name(), QStringLiteral("a clip without a file, at 0.00 s"));
}

// A file of the user's own added as the library adds its items (its path in the
// notification) names a cover a project reading it gives back: saved, read and
// saved again, the records are the same, and the cover named is a file.
TEST_F(ItemMapping, AUsersFileAddedAsALibraryItemKeepsItsCoverThroughAFile)
{
    const QString folder = rwtest::makeTempDir();
    auto own = [&](const QString& made, const QString& name) {
        const QString path = folder + QLatin1Char('/') + name;
        QFile::copy(made, path);
        return path;
    };
    const QString fade = makeFile(folder + QStringLiteral("/fade.frag"), "vec4 transition(vec2 uv) { return vec4(0); }\n");
    struct Case {
        const char* name;
        uint64_t type, line;
        int64_t track;
        QString path;
    } cases[] = {
        {"video", KFMaterialTypeVideo, KFPVELineTypeVideo, KFTrackTypeMain, own(rwtest::makeTestVideo(2, 160, 120), QStringLiteral("clip.mp4"))},
        {"picture-in-picture video", KFMaterialTypePIPVideo, KFPVELineTypePictureInVideo, KFTrackTypePIP,
         own(rwtest::makeTestVideo(1, 96, 64, 25, false), QStringLiteral("small.mp4"))},
        {"sound", KFMaterialTypeAudio, KFPVELineTypeMusic, KFTrackTypeMusic, own(rwtest::makeTone(2), QStringLiteral("tone.mp3"))},
        {"picture", KFMaterialTypeImage, KFPVELineTypeVideo, KFTrackTypeMain,
         own(rwtest::makeColorPicture(QStringLiteral("red"), 64, 48), QStringLiteral("red.png"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = VEMediaHelper::getNetworkMediaInfo(c.path);
        item->setMaterialType(c.type);
        if (c.line == KFPVELineTypeVideo) {
            auto t = VEMediaHelper::getNetworkMediaInfo(fade);
            t->setMaterialType(KFMaterialTypeTransition);
            item->setTransitionModel(t);
        }
        const auto saved = Mapping::itemsToRecords({item}, c.line, false);
        ASSERT_EQ(saved.size(), 1);
        const QString cover = saved.front()->MaterialCover;
        EXPECT_FALSE(cover.endsWith(QLatin1String("\\thumb"))) << cover.toStdString();
        const auto items = Mapping::recordsToItems(throughFile(saved, c.line), c.track);
        ASSERT_EQ(items.size(), 1);
        const auto again = Mapping::itemsToRecords(items, c.line, false);
        ASSERT_EQ(again.size(), 1);
        EXPECT_EQ(again.front()->MaterialCover, cover);
        if (c.line == KFPVELineTypeVideo) {
            ASSERT_TRUE(saved.front()->Trans && again.front()->Trans);
            EXPECT_EQ(again.front()->Trans->TransCover, saved.front()->Trans->TransCover);
        }
        // The cover named is a file (a sound without a picture has none).
        if (c.type == KFMaterialTypeAudio)
            EXPECT_TRUE(cover.isEmpty()) << cover.toStdString();
        else
            EXPECT_TRUE(QFileInfo(QString(cover).replace(QLatin1Char('\\'), QLatin1Char('/'))).isFile()) << cover.toStdString();
    }

    // A file an earlier version wrote names "<folder>/thumb", a cover never made:
    // it still reads, and the cover written next is the one that reading gives,
    // which then comes back as saved.
    auto video = VEMediaHelper::getNetworkMediaInfo(cases[0].path);
    video->setMaterialType(KFMaterialTypeVideo);
    auto earlier = Mapping::itemsToRecords({video}, KFPVELineTypeVideo, false);
    ASSERT_EQ(earlier.size(), 1);
    earlier.front()->MaterialCover = QString(folder + QStringLiteral("/thumb")).replace(QLatin1Char('/'), QLatin1Char('\\'));
    const auto read = Mapping::recordsToItems(throughFile(earlier, KFPVELineTypeVideo), KFTrackTypeMain);
    ASSERT_EQ(read.size(), 1);
    EXPECT_FALSE(read.front()->isOffline());
    const auto next = Mapping::itemsToRecords(read, KFPVELineTypeVideo, false);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next.front()->MaterialCover, Mapping::itemsToRecords({video}, KFPVELineTypeVideo, false).front()->MaterialCover);
    const auto third = Mapping::itemsToRecords(
        Mapping::recordsToItems(throughFile(next, KFPVELineTypeVideo), KFTrackTypeMain), KFPVELineTypeVideo, false);
    ASSERT_EQ(third.size(), 1);
    EXPECT_EQ(third.front()->MaterialCover, next.front()->MaterialCover);
}

// A library package added before its thumbnail was on disk names "<folder>/thumb";
// once the thumbnail is there, a save names it, as an opening does: a save, an
// opening and a save write the same cover.
TEST_F(ItemMapping, APackagesCoverIsNamedByTheThumbnailThatArrivedSince)
{
    const QString folder = rwtest::makeTempDir() + QStringLiteral("/text/Caption");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString config = makeFile(folder + QStringLiteral("/config.json"), "{}");
    auto item = VEMediaHelper::getNetworkMediaInfo(config);
    item->setMaterialType(KFMaterialTypeTextTemplate);
    ASSERT_EQ(item->coverPath(), folder + QStringLiteral("/thumb"));
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("red"), 32, 32), folder + QStringLiteral("/thumb.png")));

    const auto saved = Mapping::itemsToRecords({item}, KFPVELineTypeText, false);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.front()->MaterialCover.endsWith(QLatin1String("\\thumb.png"))) << saved.front()->MaterialCover.toStdString();
    const auto again = Mapping::itemsToRecords(Mapping::recordsToItems(throughFile(saved, KFPVELineTypeText), KFTrackTypeText),
                                               KFPVELineTypeText, false);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again.front()->MaterialCover, saved.front()->MaterialCover);
}

// A library package takes the size of its thumbnail when its item is made: none when
// the thumbnail is not on disk yet (it arrives later, fetched apart from the package).
// Added to the composition, the item's media takes that size and a save writes it.
// An opening keeps the size the file holds, whether the thumbnail arrived since or is
// gone: a save, an opening and a save write the same size.
TEST_F(ItemMapping, APackageKeepsTheSizeItsFileHoldsWhateverThumbnailIsOnDiskNow)
{
    struct Case {
        const char* name;
        const char* file;   // the package's description in the library, %1 its item's folder
        const char* thumb;  // where the library keeps its thumbnail
        uint64_t type, line;
        int64_t track;
    } cases[] = {
        {"caption", "text/%1/config.json", "text/%1/thumb.png", KFMaterialTypeTextTemplate, KFPVELineTypeText,
         KFTrackTypeText},
        {"title on the main track", "text/%1/config.json", "text/%1/thumb.png", KFMaterialTypeText, KFPVELineTypeVideo,
         KFTrackTypeMain},
        {"filter", "filter/%1/warm.frag", "filter/%1/thumb.png", KFMaterialTypeEffect, KFPVELineTypeFilter,
         KFTrackTypeEffect},
        {"effect", "effect/%1/7_Shake/shake.frag", "effect/%1/thumb.png", KFMaterialTypeFilter, KFPVELineTypeFilter,
         KFTrackTypeEffect},
    };
    const QString picture = rwtest::makeColorPicture(QStringLiteral("red"), 160, 90);
    for (const Case& c : cases) {
        for (const bool thumbArrives : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (thumbArrives ? ", thumbnail arriving after the save" : ", thumbnail gone"));
            const QString folder = QFileInfo(rwtest::makeTempDir()).fileName();
            const QString path = makeFile(netRoot() + QLatin1Char('/') + QString::fromLatin1(c.file).arg(folder), "{}");
            const QString thumb = netRoot() + QLatin1Char('/') + QString::fromLatin1(c.thumb).arg(folder);
            if (!thumbArrives)
                ASSERT_TRUE(QFile::copy(picture, thumb));
            auto item = VEMediaHelper::getNetworkMediaInfo(path);
            item->setMaterialType(c.type);
            // As the composition sets the media's size when the item is added.
            item->media()->setMediaSize(QSizeF(item->width(), item->height()));
            const auto saved = Mapping::itemsToRecords({item}, c.line, false);
            ASSERT_EQ(saved.size(), 1);
            EXPECT_EQ(saved.front()->Width, thumbArrives ? 0 : 160);
            EXPECT_EQ(saved.front()->Height, thumbArrives ? 0 : 90);

            if (thumbArrives)
                ASSERT_TRUE(QFile::copy(picture, thumb));
            else
                ASSERT_TRUE(QFile::remove(thumb));
            const auto opened = Mapping::recordsToItems(throughFile(saved, c.line), c.track);
            ASSERT_EQ(opened.size(), 1);
            opened.front()->media()->setMediaSize(QSizeF(opened.front()->width(), opened.front()->height()));
            const auto again = Mapping::itemsToRecords(opened, c.line, false);
            ASSERT_EQ(again.size(), 1);
            EXPECT_EQ(again.front()->Width, saved.front()->Width);
            EXPECT_EQ(again.front()->Height, saved.front()->Height);
        }
    }
}

// A project opened before its library package's thumbnail is on disk (a fresh
// profile: thumbnails come when the library shows its catalogue) saves the cover
// its file names, before the thumbnail arrives and after: the arrival changes
// nothing a save writes.
TEST_F(ItemMapping, APackagesSavedCoverIsWrittenBackBeforeAndAfterItsThumbnailArrives)
{
    struct Case {
        const char* name;
        const char* file;   // the package's description in the library, %1 its item's folder
        const char* thumb;  // where the library keeps its thumbnail
        uint64_t type, line;
        int64_t track;
    } cases[] = {
        {"caption", "text/%1/config.json", "text/%1/thumb.png", KFMaterialTypeTextTemplate, KFPVELineTypeText,
         KFTrackTypeText},
        {"effect", "effect/%1/7_Shake/shake.frag", "effect/%1/thumb.png", KFMaterialTypeFilter, KFPVELineTypeFilter,
         KFTrackTypeEffect},
    };
    const QString picture = rwtest::makeColorPicture(QStringLiteral("red"), 160, 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = QFileInfo(rwtest::makeTempDir()).fileName();
        const QString path = makeFile(netRoot() + QLatin1Char('/') + QString::fromLatin1(c.file).arg(folder), "{}");
        const QString thumb = netRoot() + QLatin1Char('/') + QString::fromLatin1(c.thumb).arg(folder);
        // The project as saved where the thumbnail was there.
        ASSERT_TRUE(QFile::copy(picture, thumb));
        auto item = VEMediaHelper::getNetworkMediaInfo(path);
        item->setMaterialType(c.type);
        const auto file = throughFile(Mapping::itemsToRecords({item}, c.line, false), c.line);
        ASSERT_EQ(file.size(), 1);
        ASSERT_TRUE(file.front()->MaterialCover.endsWith(QLatin1String("\\thumb.png")))
            << file.front()->MaterialCover.toStdString();

        // Opened where the thumbnail is not (yet).
        ASSERT_TRUE(QFile::remove(thumb));
        const auto opened = Mapping::recordsToItems(file, c.track);
        ASSERT_EQ(opened.size(), 1);
        const auto before = Mapping::itemsToRecords(opened, c.line, false);
        ASSERT_EQ(before.size(), 1);
        EXPECT_EQ(before.front()->MaterialCover.toStdString(), file.front()->MaterialCover.toStdString()) << "before the thumbnail arrives";
        ASSERT_TRUE(QFile::copy(picture, thumb));
        const auto after = Mapping::itemsToRecords(opened, c.line, false);
        ASSERT_EQ(after.size(), 1);
        EXPECT_EQ(after.front()->MaterialCover.toStdString(), file.front()->MaterialCover.toStdString()) << "after the thumbnail arrived";
    }
}

TEST_F(ItemMapping, MissingFilesAreKeptOfflineWhileProgressCountsEveryRecord)
{
    const QString video = rwtest::makeTestVideo(1, 160, 120);
    const QString gone = rwtest::makeTempDir() + QStringLiteral("/deleted.mp4");
    const auto records = Mapping::itemsToRecords(
        {trackItem(KFMaterialTypeVideo, video, 0, 0, 1), trackItem(KFMaterialTypeVideo, gone, 1, 0, 1),
         trackItem(KFMaterialTypeVideo, video, 2, 0, 1)},
        KFPVELineTypeVideo, false);
    auto& pm = KFProjectManager::sharedManager();
    pm.setProgressCount(0);
    pm.setMaterialCount(3);
    std::vector<double> progress;
    const auto items =
        Mapping::recordsToItems(records, KFTrackTypeMain, [&](double p) { progress.push_back(p); });
    // The missing one is kept offline at its place.
    ASSERT_EQ(items.size(), 3);
    EXPECT_DOUBLE_EQ(items[0]->mediaOriginTime(), 0.0);
    EXPECT_DOUBLE_EQ(items[1]->mediaOriginTime(), 1.0);
    EXPECT_TRUE(items[1]->isOffline());
    EXPECT_DOUBLE_EQ(items[2]->mediaOriginTime(), 2.0);
    EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));

    // A cancelled open reads nothing.
    pm.setIsCancelOpen(true);
    EXPECT_TRUE(Mapping::recordsToItems(records, KFTrackTypeMain).isEmpty());
    pm.setIsCancelOpen(false);

    // A reversed copy that is missing is made again by the engine (whatever copy an
    // earlier test left in the reverse folder for the same source).
    namespace t = rdve::testing;
    records[0]->ReverseFile = rwtest::makeTempDir() + QStringLiteral("/again.mp4");
    QFile::remove(KFFileManager::sharedManager().reversedCopyPath(video));
    t::setTraceEnabled(true);
    t::clearTrace();
    Mapping::recordsToItems({records[0]}, KFTrackTypeMain);
    bool reverseJob = false;
    for (const auto& e : t::traceEntries())
        reverseJob = reverseJob || e.function == "rdVEMediaReverseCreate";
    t::setTraceEnabled(false);
    EXPECT_TRUE(reverseJob);
}

// An offline item read again: nothing while its file is away; once it is back, the item
// its record makes at the times the timeline gave it since (moved, trimmed), whatever
// an earlier open's cancel left set, and the open's progress left as it was.
TEST_F(ItemMapping, AnOfflineItemIsReadAgainAtItsTimelineTimesOnceItsFileIsBack)
{
    const QString dir = rwtest::makeTempDir();
    const QString file = dir + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(3, 160, 120), file));
    const auto records = Mapping::itemsToRecords({trackItem(KFMaterialTypeVideo, file, 0, 0, 3)},
                                                 KFPVELineTypeVideo, false);
    ASSERT_TRUE(QFile::rename(file, dir + QStringLiteral("/away.mp4")));
    const auto read = Mapping::recordsToItems(records, KFTrackTypeMain);
    ASSERT_EQ(read.size(), 1);
    const KFTrackMaterialModelPtr offline = read.front();
    ASSERT_EQ(offline->offline(), KFTrackMaterialModel::Offline::Missing);
    // Moved to 4 s and trimmed to 0.5 .. 2 s on the timeline while away.
    offline->setMediaOriginTime(4);
    offline->setCutPoints(0.5, 2);

    EXPECT_EQ(Mapping::readAgain(*offline, KFTrackTypeMain), nullptr) << "still away";
    EXPECT_EQ(Mapping::readAgain(*trackItem(KFMaterialTypeVideo, file, 0, 0, 3), KFTrackTypeMain), nullptr)
        << "an item read from no record";

    ASSERT_TRUE(QFile::rename(dir + QStringLiteral("/away.mp4"), file));
    auto& pm = KFProjectManager::sharedManager();
    pm.setIsCancelOpen(true);
    pm.setProgressCount(7);
    const KFTrackMaterialModelPtr back = Mapping::readAgain(*offline, KFTrackTypeMain);
    EXPECT_TRUE(pm.isCancelOpen());
    EXPECT_EQ(pm.progressCount(), 7);
    pm.setIsCancelOpen(false);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isOffline());
    EXPECT_EQ(back->materialType(), uint64_t(KFMaterialTypeVideo));
    EXPECT_EQ(back->filePath(), file);
    EXPECT_NEAR(back->mediaOriginTime(), 4, 1e-6);
    EXPECT_NEAR(back->mediaLeftTime(), 0.5, 1e-6);
    EXPECT_NEAR(back->mediaRightTime(), 2, 1e-6);
    EXPECT_NEAR(back->mediaTotalTime(), 3, 0.05);
}

TEST_F(ItemMapping, TextLayersChooseTheirClassByType)
{
    auto text = std::make_shared<KFSubtitleTextModel>();
    text->subtitleType = KFSubtitleTypeText;
    text->textContent = QStringLiteral("第一行\n second");
    text->fontName = QStringLiteral("黑体");
    text->textColor = QColor(255, 0, 0);
    text->fontSize = 36.7;
    text->bold = true;
    text->textAlignment = 5;  // written modulo 3
    text->alpha = 0.5;
    text->strokeWidth = 2.9;
    text->borderColor = QColor(0, 0, 255);
    text->shadow = true;
    text->rtShow = ve::slideRect(0.1f, 0.2f, 0.9f, 0.4f);
    text->angle = 15;
    text->motion = 3;
    text->motionTime = 1.8;
    auto empty = std::make_shared<KFSubtitleTextModel>();
    empty->subtitleType = KFSubtitleTypeText;
    auto colour = std::make_shared<KFSubtitleColorModel>();
    colour->subtitleType = KFSubtitleTypeColor;
    colour->rgbColor = QColor(255, 0, 0);
    auto image = std::make_shared<KFSubtitleImageModel>();
    image->subtitleType = KFSubtitleTypeImage;
    image->rtShow = ve::slideRect(0.5f, 0.5f, 0.6f, 0.6f);
    image->angle = 30;

    const auto records = Mapping::layersToRecords({text, empty, colour, image});
    ASSERT_EQ(records.size(), 4);
    EXPECT_EQ(records[0]->TextAlignment, 2);
    EXPECT_EQ(records[0]->FontSize, 36);
    EXPECT_EQ(records[0]->MotionTime, 1);
    EXPECT_EQ(records[2]->clrRect, 255);

    // Through a file, on the item of a text line.
    const QString title = makeFile(netRoot() + QStringLiteral("/text/7/config.json"));
    auto item_ = trackItem(KFMaterialTypeTextTemplate, title, 0, 0, 3);
    item_->setSubtitleArray({text, empty, colour, image});
    const auto items =
        Mapping::recordsToItems(throughFile(Mapping::itemsToRecords({item_}, KFPVELineTypeText, false), 1),
                                KFTrackTypeText);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.front()->materialType(), KFMaterialTypeTextTemplate);
    const auto layers = items.front()->subtitlePVEArray();
    ASSERT_EQ(layers.size(), 4);
    auto t0 = std::dynamic_pointer_cast<KFSubtitleTextModel>(layers[0]);
    ASSERT_NE(t0, nullptr);
    EXPECT_EQ(t0->textContent, QStringLiteral("第一行\r\n second"));
    EXPECT_EQ(t0->fontName, QStringLiteral("黑体"));
    EXPECT_EQ(t0->textColor, QColor(255, 0, 0));
    EXPECT_EQ(t0->fontSize, 36.0);
    EXPECT_TRUE(t0->bold);
    EXPECT_EQ(t0->textAlignment, 2u);
    EXPECT_EQ(t0->alpha, 0.5);
    EXPECT_EQ(t0->strokeWidth, 2.0);
    EXPECT_EQ(t0->borderColor, QColor(0, 0, 255));
    EXPECT_TRUE(t0->shadow);
    expectRect(t0->rtShow, text->rtShow);
    EXPECT_EQ(t0->angle, 15.0);
    EXPECT_EQ(t0->motion, 3);
    EXPECT_EQ(t0->motionTime, 1.0);
    auto t1 = std::dynamic_pointer_cast<KFSubtitleTextModel>(layers[1]);
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->textContent, QString()) << "a text layer saved empty reads back empty";
    auto c2 = std::dynamic_pointer_cast<KFSubtitleColorModel>(layers[2]);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->rgbColor, QColor(255, 0, 0));
    EXPECT_EQ(std::dynamic_pointer_cast<KFSubtitleTextModel>(layers[3]), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<KFSubtitleColorModel>(layers[3]), nullptr);
    EXPECT_EQ(layers[3]->subtitleType, static_cast<uint64_t>(KFSubtitleTypeImage));
    expectRect(layers[3]->rtShow, image->rtShow);
    EXPECT_EQ(layers[3]->angle, 30.0);
}

