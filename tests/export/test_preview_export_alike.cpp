// One item, two builders: what the preview's composition builder draws of an item
// and what the export's builder makes of the same item agree, block by block, at
// times across the item's span.
#include "CompositionFrames.h"
#include "KFExportCompositionBuilder.h"
#include "KFMaterialType.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VECompositionBuilder.h"
#include "VEMedia.h"
#include "VEMosaicModel.h"
#include "VEZoomModel.h"
#include "VESlideRect.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kW = 320, kH = 180;
// Alike: every 32 x 32 block of the two pictures at least this far above noise.
constexpr double kAlike = 35.0;

// The colour at (x, y) in fractions of the picture: {red, green, blue}.
std::vector<int> colourAt(const rwtest::Picture& p, double x, double y)
{
    const size_t i = (size_t(y * (kH - 1)) * kW + size_t(x * (kW - 1))) * 4;
    return {p[i + 2], p[i + 1], p[i]};
}

bool near(const std::vector<int>& c, int r, int g, int b)
{
    return std::abs(c[0] - r) < 40 && std::abs(c[1] - g) < 40 && std::abs(c[2] - b) < 40;
}

class PreviewAndExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preview.setVideoFrameSize(QSizeF(kW, kH));
        ASSERT_NE(preview.hVirualVideo(), nullptr);
        rdVESetFrameSize(preview.hVirualVideo(), kW, kH);
    }
    void TearDown() override { VEVirualVideo::virtualVideoDestory(preview.hVirualVideo()); }

    // Builds the rows into the preview (one builder per item, as the clip views do).
    void buildPreview(const KFProjectManager::MaterialDic& rows)
    {
        for (const QString& key : KFProjectManager::rowOrder(rows))
            for (const auto& item : rows.value(key)) {
                builders.push_back(std::make_unique<VECompositionBuilder>(preview));
                builders.back()->addMaterialToVirualVideo(item);
            }
    }
    // The preview's picture and the export's at each time, compared; the export's returned.
    std::vector<rwtest::Picture> expectAlike(const KFProjectManager::MaterialDic& rows, const std::vector<double>& times)
    {
        const rwtest::ExportPictures exported = rwtest::exportPictures(rows, times, kW, kH);
        for (size_t k = 0; k < times.size(); ++k) {
            const rwtest::Picture shown = rwtest::compositionPicture(preview.hVirualVideo(), times[k], kW, kH);
            EXPECT_FALSE(shown.empty());
            EXPECT_GE(rwtest::lowestBlockPsnr(shown, exported.pictures[k], kW, kH), kAlike) << "at " << times[k] << " s";
        }
        EXPECT_NEAR(exported.length, double(rdve::testing::compositionDuration(preview.hVirualVideo())) / 1e6, 1e-6);
        return exported.pictures;
    }

    VEVirualVideo preview;
    std::vector<std::unique_ptr<VECompositionBuilder>> builders;
};

} // namespace

// A 4:3 clip slowed to half speed on the 16:9 main track, a photo behind it: the photo
// fills the bands beside the clip for the clip's whole span on the timeline, in the
// export as in the preview (the export showed black bands from the clip's length at
// speed 1 on, the last half of its span).
TEST_F(PreviewAndExport, ASlowedClipKeepsItsBackgroundPictureForItsWholeSpan)
{
    const QString video = rwtest::makeTestVideo(2, 320, 240, 25, false);
    const QString photo = rwtest::makeColorPicture(QStringLiteral("blue"), 64, 48);
    for (double speed : {0.5, 0.25}) {
        SCOPED_TRACE(speed);
        auto clip = rwtest::trackItem(KFMaterialTypeVideo, video, 0, 0, 2);
        clip->setWidth(320);
        clip->setHeight(240);
        clip->media()->setShowRect(VEMedia::showMedia(320, 240, 16, 9));
        clip->media()->setVideoSpeed(speed);
        clip->media()->setBackgroundType(2);
        clip->media()->setBackgroundImagePath(photo);
        const KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {clip}}};
        buildPreview(rows);
        const double span = 2 / speed;
        const std::vector<double> times{0.5, 2.5, span - 0.2};
        const auto exported = expectAlike(rows, times);
        for (size_t k = 0; k < times.size(); ++k)
            EXPECT_TRUE(near(colourAt(exported[k], 0.03, 0.5), 0, 0, 255)) << "the band at " << times[k] << " s";
        for (auto& b : builders)
            b->removeMaterialOfVirualVideo();
        builders.clear();
    }
}

// The canvas background of a clip: drawn behind main-track videos, pictures and
// stickers (the page offers it for them), never for a picture-in-picture clip (the
// page offers none; a file of another tool may hold one). A main-track sticker's
// background, read back from its record, is drawn by the preview as by the export
// (the preview left it out once the sticker was added again); a picture-in-picture
// clip's background colour hides the main track in neither (the export filled the
// whole frame with it).
TEST_F(PreviewAndExport, ACanvasBackgroundIsDrawnForMainTrackItemsOnly)
{
    const QString cyan = rwtest::makeColorPicture(QStringLiteral("cyan"), 160, 90);
    const QString green = rwtest::makeColorPicture(QStringLiteral("green"), 64, 64);
    const QString photo = rwtest::makeColorPicture(QStringLiteral("yellow"), 64, 48);
    struct Case {
        const char* what;
        uint64_t kind;
        int64_t type;
        std::vector<int> band; // the colour beside the item's picture
    } cases[] = {
        {"sticker, colour", KFMaterialTypeSticker, 0, {255, 0, 0}},
        {"sticker, picture", KFMaterialTypeSticker, 2, {255, 255, 0}},
        {"picture-in-picture, colour", KFMaterialTypePIPImage, 0, {0, 255, 255}},
        {"picture-in-picture, picture", KFMaterialTypePIPImage, 2, {0, 255, 255}},
        {"picture-in-picture, blur", KFMaterialTypePIPImage, 1, {0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto under = rwtest::trackItem(KFMaterialTypeImage, cyan, 0, 0, 2);
        under->media()->setShowRect(ve::wholeRect());
        auto item = rwtest::trackItem(c.kind, green, c.kind == KFMaterialTypeSticker ? 2 : 0, 0, 2);
        item->media()->setShowRect(ve::slideRect(0.375f, 0.25f, 0.625f, 0.75f));
        item->media()->setBackgroundType(c.type);
        item->media()->setBackgroundColor(Qt::red);
        item->media()->setBackgroundImagePath(photo);
        KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {under}}};
        if (c.kind == KFMaterialTypeSticker)
            rows[QStringLiteral("0")].append(item);
        else
            rows.insert(QStringLiteral("1"), {item});
        buildPreview(rows);
        const double t = c.kind == KFMaterialTypeSticker ? 3.0 : 1.0;
        const auto exported = expectAlike(rows, {t});
        EXPECT_TRUE(near(colourAt(exported[0], 0.5, 0.5), 0, 128, 0)) << "the item's own picture";
        EXPECT_TRUE(near(colourAt(exported[0], 0.1, 0.5), c.band[0], c.band[1], c.band[2]));
        for (auto& b : builders)
            b->removeMaterialOfVirualVideo();
        builders.clear();
    }
}

namespace {

// The engine calls traced since the trace was cleared, handles without their serials
// and the preview's own transport calls (pause, seek, refresh) left out.
std::vector<std::string> itemCalls()
{
    std::vector<std::string> out;
    for (const auto& e : rdve::testing::traceEntries()) {
        if (e.function.rfind("rdVEPreview", 0) == 0)
            continue;
        std::string line = e.function + "(";
        for (const std::string& a : e.args) {
            const size_t hash = a.find('#');
            line += (hash == std::string::npos ? a : a.substr(0, hash)) + ",";
        }
        out.push_back(line + ")");
    }
    return out;
}

} // namespace

// One routine makes an item for both builders: a clip with every setting of its page
// (look, mask-free sound, animation, crop, regions, colour background, speed, a
// transition) gets the same engine calls, with the same values, from each. What the
// preview does apart (VEItemCalls.h) is the transport's volume: at 0.5 it plays the
// clip at half its own volume, the file at the clip's own.
TEST_F(PreviewAndExport, BothBuildersSendTheSameCallsForAnItem)
{
    namespace t = rdve::testing;
    const QString video = rwtest::makeTestVideo(2, 320, 240, 25, true);
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, video, 1, 0.5, 2);
    clip->setWidth(320);
    clip->setHeight(240);
    const VEMediaPtr& m = clip->media();
    m->setShowRect(VEMedia::showMedia(320, 240, 16, 9));
    m->setVideoRotate(90);
    m->setVideoFlip(2);
    m->setContrast(12);
    m->setBeautyBlurIntensity(30);
    m->setMediaBlend(2);
    m->setAlpha(0.75f);
    m->setVideoSpeed(1.0);
    m->setAudioFactor(0.6f);
    m->setAudioFadeIn(300000);
    m->setAudioEffect(1);
    m->setOriginClipRect(ve::slideRect(0.1f, 0.1f, 0.9f, 0.8f));
    auto zoom = std::make_shared<VEZoomModel>();
    zoom->setOriginRtZoom(ve::slideRect(0.2f, 0.2f, 0.6f, 0.6f));
    zoom->setStartTime(0.2), zoom->setDurationTime(0.5);
    m->setZoomModelArray({zoom});
    m->setMosaicModelArray({std::make_shared<VEMosaicModel>()});
    m->setBackgroundType(0);
    m->setBackgroundColor(QColor(20, 40, 60));
    clip->setTransitionModel(
        rwtest::trackItem(KFMaterialTypeTransition, rwtest::makeColorPicture(QStringLiteral("gray"), 64, 36), 0, 0, 1));
    const KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {clip}}};

    t::setTraceEnabled(true);
    t::clearTrace();
    buildPreview(rows);
    const std::vector<std::string> shown = itemCalls();
    VE_COMPOSITION file = rdVEVirtualVideoCreate();
    t::clearTrace();
    KFExportCompositionBuilder(file, true, QSize(kW, kH)).addRows(rows);
    const std::vector<std::string> exported = itemCalls();
    EXPECT_EQ(shown, exported);
    EXPECT_EQ(std::count_if(exported.begin(), exported.end(),
                            [](const std::string& c) { return c.rfind("rdVEMediaAddZoom", 0) == 0; }),
              1);

    // The transport's volume is the preview's alone.
    for (auto& b : builders)
        b->removeMaterialOfVirualVideo();
    builders.clear();
    preview.setGlobalVolume(0.5);
    t::clearTrace();
    buildPreview(rows);
    const auto factors = rdve::testing::traceEntries();
    std::vector<double> sent;
    for (const auto& e : factors)
        if (e.function == "rdVESetMediaFactor")
            sent.push_back(std::stod(e.args.at(1)));
    EXPECT_EQ(sent.size(), 1u);
    if (!sent.empty())
        EXPECT_NEAR(sent[0], 0.3, 1e-6);
    std::vector<std::string> fileFactor;
    for (const std::string& c : exported)
        if (c.rfind("rdVESetMediaFactor", 0) == 0)
            fileFactor.push_back(c);
    ASSERT_EQ(fileFactor.size(), 1u);
    EXPECT_NEAR(std::stod(fileFactor[0].substr(fileFactor[0].find(',') + 1)), 0.6, 1e-6);
    t::setTraceEnabled(false);
    rdVEVirtualVideoDestory(file);
}

namespace {

// 4 s at 30 fps, kW x kH: frame n shows n in binary as eight stripes (bit 0 on the
// left), white for 1. H.264 with B-frames.
QString numberedVideo()
{
    const QString out = rwtest::sandboxDir() + QStringLiteral("/numbered30.mp4");
    const QString f = QStringLiteral("color=c=black:s=%1x%2:r=30:d=4,format=gray,"
                                     "geq=lum='255*mod(floor(N/pow(2\\,floor(X/%3)))\\,2)',format=yuv420p")
                          .arg(kW).arg(kH).arg(kW / 8);
    if (QFileInfo::exists(out) || rwtest::runFfmpeg({"-f", "lavfi", "-i", f, "-c:v", "libx264", "-preset", "medium",
                                                      "-bf", "3", "-g", "40", "-pix_fmt", "yuv420p"},
                                                     out))
        return out;
    return {};
}

// The number a picture of that video shows, -1 where a stripe is neither black nor white.
int numberOf(const rwtest::Picture& p)
{
    int n = 0;
    for (int b = 0; b < 8; ++b) {
        const int g = p[(size_t(kH / 2) * kW + size_t(b * (kW / 8) + kW / 16)) * 4 + 1];
        if (g > 170)
            n |= 1 << b;
        else if (g > 85)
            return -1;
    }
    return n;
}

} // namespace

// A clip of numbered frames at speeds 0.5, 0.25, 1 and 2, starting late on the
// timeline and cut in at an odd time: at the export's frame times and at odd times
// (4.85 s into a clip at half speed among them), the preview shows the source frame
// the export shows, the last one at or before the clip's source time.
TEST_F(PreviewAndExport, AClipAtAnySpeedShowsTheSameSourceFrame)
{
    const QString video = numberedVideo();
    ASSERT_FALSE(video.isEmpty());
    struct Case {
        double origin, left, speed;
    } cases[] = {{0, 0, 0.5}, {0.344, 0.3, 0.5}, {0.21, 0.47, 0.25}, {1.0, 0.83, 1}, {0.2, 0.1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("from %1 s, in at %2 s, speed %3").arg(c.origin).arg(c.left).arg(c.speed).toStdString());
        auto clip = rwtest::trackItem(KFMaterialTypeVideo, video, c.origin, c.left, 4);
        clip->setWidth(kW);
        clip->setHeight(kH);
        clip->media()->setShowRect(ve::wholeRect());
        clip->media()->setVideoSpeed(c.speed);
        const KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {clip}}};
        buildPreview(rows);
        const double end = clip->endTimeOnTimeline();
        std::vector<double> times;
        for (double at = c.origin; at < end - 0.05; at += 0.7)
            for (double step : {0.0, 1.0 / 30, 0.5 / 30, 0.0123})
                times.push_back(std::round((at + step) * 30 * 1000) / 30000);
        times.push_back(c.origin + 4.85);
        times.erase(std::remove_if(times.begin(), times.end(), [&](double t) { return t >= end; }), times.end());
        const rwtest::ExportPictures exported = rwtest::exportPictures(rows, times, kW, kH);
        int apart = 0;
        for (size_t k = 0; k < times.size(); ++k) {
            const int shown = numberOf(rwtest::compositionPicture(preview.hVirualVideo(), times[k], kW, kH));
            const int written = numberOf(exported.pictures[k]);
            const int want = int(std::floor(((times[k] - c.origin) * c.speed + c.left) * 30 + 1e-6));
            if ((shown != written || shown != want) && ++apart <= 5)
                ADD_FAILURE() << "at " << times[k] << " s the preview shows frame " << shown << ", the export " << written
                              << ", the source time's " << want;
        }
        EXPECT_EQ(apart, 0);
        for (auto& b : builders)
            b->removeMaterialOfVirualVideo();
        builders.clear();
    }
}
