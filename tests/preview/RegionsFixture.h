/*
 * Sets up a preview of known size over a new engine composition and gives tests the means to drive
 * it and to check what came out. A test puts a clip on the timeline, opens an editor on it through
 * the hub, posts box changes as notifications, and then reads the engine's calls from the trace or
 * the colours from a rendered frame. The managers and the timeline composition are shared by the
 * whole process, so the fixture resets them before it builds the hub. The timeline composition
 * must exist before a clip is added to it.
 */
#pragma once
// The preview with a timeline clip, for the crop, zoom-region and mosaic
// editing tests: engine traces, rectangles and rendered colours.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "BaseVideoView.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "KFVideoMainView.h"
#include "NotificationCenter.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "rdve_testing.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sstream>

namespace regionstest {

// Records engine calls for as long as it lives, starting from an empty trace. Use one at a time:
// the destructor switches recording off outright, even if another is still alive.
struct Trace {
    Trace()
    {
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
    }
    ~Trace() { rdve::testing::setTraceEnabled(false); }
};

inline void post(const char* name, const QVariantMap& info = {})
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

// "{0.1,0.2,0.5,0.6}" as it stands in the trace.
inline SLIDE_RECT rectOf(const std::string& text)
{
    // The char c swallows the brace and the commas: for the text above it takes '{', then 0.1,
    // then ',', then 0.2 and so on, leaving the closing brace unread. Text that breaks off early
    // leaves the remaining edges at 0.
    SLIDE_RECT r{};
    char c = 0;
    std::istringstream in(text);
    in >> c >> r.left >> c >> r.top >> c >> r.right >> c >> r.bottom;
    return r;
}

// Compares edge by edge and, on failure, prints both rectangles, which a plain bool could not do.
// The small tolerance covers single-precision edges that have been through text.
inline ::testing::AssertionResult near(const SLIDE_RECT& a, const SLIDE_RECT& b, double tol = 1e-5)
{
    if (std::abs(a.left - b.left) <= tol && std::abs(a.top - b.top) <= tol && std::abs(a.right - b.right) <= tol &&
        std::abs(a.bottom - b.bottom) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.left << ", " << a.top << ", " << a.right << ", " << a.bottom
                                         << ") vs (" << b.left << ", " << b.top << ", " << b.right << ", "
                                         << b.bottom << ")";
}

// Gives the handle in the form the trace prints, so that it can be compared with a recorded
// argument.
inline std::string handle(VE_HANDLE h)
{
    return rdve::testing::handleText(h);
}

// The engine calls of `fn` made on the handle h (first argument).
inline std::vector<std::vector<std::string>> callsOn(const std::string& fn, VE_HANDLE h)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& args : enginetest::argsOf(fn))
        if (!args.empty() && args[0] == handle(h))
            out.push_back(args);
    return out;
}

// Without a kind the regionKind key is left out altogether, not stored empty, so a receiver can
// tell the two apart.
inline QVariantMap boxChange(const VEMediaPtr& T, QSizeF size, QRectF frame, const char* kind = nullptr)
{
    QVariantMap info{{QStringLiteral("trackMedia"), QVariant::fromValue(T)},
                     {QStringLiteral("mediaSize"), size},
                     {QStringLiteral("clipFrame"), frame}};
    if (kind)
        info.insert(QStringLiteral("regionKind"), QString::fromLatin1(kind));
    return info;
}

inline QVariantMap withMedia(const VEMediaPtr& T, double seek = 0)
{
    return {{QStringLiteral("trackMedia"), QVariant::fromValue(T)}, {QStringLiteral("trackSeekTime"), seek}};
}

// A 160 x 90 picture of four coloured quarters: red, green / blue, white.
inline QString colourGrid(const QTemporaryDir& dir)
{
    // Each quarter is 80 x 45 pixels: pixel (100, 20) has row 20 / 45 = 0 and column 100 / 80 = 1,
    // so it is green. PNG loses nothing, so the colours reach the engine exact.
    QImage grid(160, 90, QImage::Format_RGB32);
    const QColor quarters[2][2] = {{Qt::red, Qt::green}, {Qt::blue, Qt::white}};
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            grid.setPixelColor(x, y, quarters[y / 45][x / 80]);
    const QString path = dir.filePath(QStringLiteral("grid.png"));
    grid.save(path);
    return path;
}

// Renders the frame at 64 x 36 and picks one pixel by its fractions of the width and height, which
// must be at least 0 and below 1 or the index leaves the row or the buffer. For (0.75, 0.25) that
// is column 48, row 9, pixel 624, byte 2496. The bytes run blue, green, red, so red is at i + 2. A
// failed render gives an invalid colour.
inline QColor renderedAt(VE_COMPOSITION c, int64_t t, double fx, double fy)
{
    constexpr int W = 64, H = 36;
    std::vector<uint8_t> bgra(size_t(W * H * 4));
    if (rdve::testing::renderFrame(c, t, W, H, bgra.data()) < 0)
        return QColor();
    const size_t i = size_t((int(fy * H) * W + int(fx * W)) * 4);
    return QColor(bgra[i + 2], bgra[i + 1], bgra[i]);
}

// Each channel may be up to 39 away, so a full 255 is matched from 216 up; scaling and colour
// conversion can shift a value that much without making it another quarter's colour.
inline bool isColour(const QColor& c, Qt::GlobalColor expected)
{
    const QColor e(expected);
    return std::abs(c.red() - e.red()) < 40 && std::abs(c.green() - e.green()) < 40 &&
           std::abs(c.blue() - e.blue()) < 40;
}

// The hub is a child of the window and is deleted with it; canvas only points at the hub's own
// view, so neither is deleted here.
class Regions : public ::testing::Test {
protected:
    QWidget window;
    KFVideoMainView* hub = nullptr;
    KFVideoContentView* canvas = nullptr;
    QTemporaryDir dir;

    void SetUp() override
    {
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
        VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
        // The old composition is destroyed and its handle cleared before the hub exists, and the
        // ratio of 0 marks the preview as not built, so createTrackVirualVideo below makes a new
        // one.
        if (vv.hVirualVideo())
            rdVEVirtualVideoDestory(vv.hVirualVideo());
        vv.setHVirualVideo(nullptr);
        vv.setDisplayRatio(0);
        window.resize(800, 600);
        hub = new KFVideoMainView(&window);
        // A canvas of 640 x 360: the picture fills it.
        hub->setGeometry(0, 0, 640 + 36, 360 + 118);
        ASSERT_TRUE(wt::showActive(window));
        canvas = hub->contentView();
        canvas->createTrackVirualVideo();
        // Stops the test here if the picture is not 640 x 360, since the box rectangles in the
        // tests count on it. The height has the wider tolerance because it is worked out from a
        // single-precision 16:9.
        ASSERT_NEAR(canvas->trackVideoView()->frameF().width(), 640, 1e-6);
        ASSERT_NEAR(canvas->trackVideoView()->frameF().height(), 360, 1e-3);
        // A timeline of ten seconds with the playhead at its start; a canvas whose total time is 0
        // shows no box.
        post("timelineSlider", {{QStringLiteral("trackTotalTime"), 10.0}});
        post("timelinePoint", {{QStringLiteral("trackSeekTime"), 0.0}});
    }

    // A clip of `path` on the timeline from 0 to 4 s, with its media in the
    // timeline composition.
    KFTrackMaterialModelPtr timelineClip(const QString& path, QSize size)
    {
        auto m = rwtest::trackItem(0, path, 0, 0, 4);
        m->setWidth(size.width());
        m->setHeight(size.height());
        const VEMediaPtr T = m->media();
        T->setMediaSize(QSizeF(size));
        // The engine counts in microseconds, so 4000000 is the clip's 4 s and the seek to 1000000
        // below is 1 s.
        VE_SCENE s = rdVECreateScene(0, 4000000);
        VE_MEDIA h = rdVESceneAddMedia(s, path.toUtf8().constData());
        rdVESetMediaShowRect(h, SLIDE_RECT{0, 0, 1, 1});
        rdVESetMediaTimeLine(h, 0, 4000000);
        VE_COMPOSITION timeline = VEMediaManager::shareVirualVideo().hVirualVideo();
        rdVEAddScene(timeline, s);
        // The scene has to be in the composition before the preview starts; pausing then keeps the
        // picture standing at the 1 s mark.
        rdVEPreview(timeline);
        rdVEPreviewPause(timeline);
        rdVEPreviewSeek(timeline, 1000000);
        // Ties the model's media to the engine's, so calls made for this clip can be found in the
        // trace by this handle.
        T->setHMedia(h);
        return m;
    }

    // The default of 1 s is where timelineClip leaves the preview, so an editor opens on the frame
    // already showing.
    Notification opening(const char* name, const KFTrackMaterialModelPtr& m, double seek = 1.0)
    {
        return Notification{QString::fromLatin1(name), nullptr,
                            {{QStringLiteral("materialModel"), QVariant::fromValue(m)},
                             {QStringLiteral("seekTime"), seek}}};
    }
    // The three open helpers call the hub's handler directly instead of posting, so no other
    // observer hears the notification.
    void openCrop(const KFTrackMaterialModelPtr& m) { hub->tailorViewShowNotification(opening("TailorViewShowNotification", m)); }
    void openZoom(const KFTrackMaterialModelPtr& m) { hub->zoomViewShowNotification(opening("ZoomViewShowNotification", m)); }
    void openMosaic(const KFTrackMaterialModelPtr& m) { hub->mosaicViewShowNotification(opening("MosaicViewShowNotification", m)); }
    // Null while the canvas has no item in its preview.
    VE_MEDIA itemHandle() const { return canvas->previewMedia() ? canvas->previewMedia()->hMedia() : nullptr; }
};


// The original and the current rectangle start out equal, so the mosaic counts as not yet moved.
inline VEMosaicModelPtr mosaicAt(SLIDE_RECT r)
{
    auto m = std::make_shared<VEMosaicModel>();
    m->setOriginRtMosaic(r);
    m->setRtMosaic(r);
    return m;
}

// As with the mosaic, both rectangles are set, or the original would keep its default.
inline VEDeLogoModelPtr deLogoAt(SLIDE_RECT r)
{
    auto d = std::make_shared<VEDeLogoModel>();
    d->setOriginRtDeLogo(r);
    d->setRtDeLogo(r);
    return d;
}


} // namespace regionstest

using namespace regionstest;
