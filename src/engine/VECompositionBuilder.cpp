/*
 * Builds the engine objects of a timeline item in one composition and later re-times, mutes,
 * restyles or deletes them through handles kept on the item. Adding works out the item's
 * microsecond times, lets VEItemCalls or a text builder make the objects, stores the returned
 * handles and then seeks the preview. The later operations work from those handles, so the item
 * has to be added first. Builders share two process-wide tables: the open batches, which hold
 * preview updates back until the outermost batch ends, and the live builders, through which a
 * finished proxy reaches clips already in the preview.
 */
#include "VECompositionBuilder.h"

#include "EMBookmark.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFSubtitleModels.h"
#include "SaturatingCast.h"
#include "StringUtils.h"
#include "VEItemCalls.h"
#include "VEMediaLook.h"
#include "VEMediaManager.h"
#include "VEPreviewRefresh.h"
#include "VEProxyStore.h"
#include "VESlideRect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cmath>

namespace {

// Used while no other builder is installed, so callers of shared() get a usable reference without
// testing for null.
VETextBuilder g_doNothingText;
// Not owned: whoever installs a builder keeps it alive until another one, or nullptr, is set.
VETextBuilder* g_textBuilder = nullptr;

// Batches alive per composition, and whether a builder skipped a preview update in them.
struct BatchState {
    // The entry is erased when this falls back to zero, so finding a composition in the table
    // means that a batch is open.
    int depth = 0;
    bool skipped = false;
};
QHash<const VEVirualVideo*, BatchState>& batches()
{
    static QHash<const VEVirualVideo*, BatchState> b;
    return b;
}

// Notes a preview update left for the batch's end; true when one is open.
bool deferToBatch(const VEVirualVideo* composition)
{
    // A lookup with operator[] would insert an entry, and the composition would then count as
    // batched from here on.
    auto it = batches().find(composition);
    if (it == batches().end())
        return false;
    // Only the fact is noted, not a position: the batch's end seeks to the composition's seekTime,
    // which callers set themselves.
    it->skipped = true;
    return true;
}

// The live builders, for a proxy made while their clips are in the preview (main thread).
QList<VECompositionBuilder*>& liveBuilders()
{
    // Raw pointers stay valid here because both constructors append and the destructor removes.
    static QList<VECompositionBuilder*> b;
    return b;
}

// Guards the folder list below. resourcePath copies the list under the lock and looks for files
// after releasing it.
QMutex g_resourceMutex;
// Null until setResourceFolders is called; null and an empty list both lead to the default
// folders.
QStringList* g_resourceFolders = nullptr;

// A time in microseconds (held as a double) to a signed 64-bit value,
// fraction dropped; NaN gives 0 and values beyond the type's range clamp.
int64_t truncMicros(double us) { return kf::truncToInt64(us); }

// Seconds to the nearest whole microsecond, as the project file stores them: a
// clip split at 0.6 s holds 0.59999999999 in the model and 600000 in the file,
// and cut down to 599999 the preview and the export of the open project showed
// the frame before the one the same project shows once saved and opened again.
int64_t micros(double seconds) { return KFPVE::secondsToSignedMicros(seconds); }

// Keeps divisions by speed defined: zero, negative, infinite and NaN speeds count as 1.
double validSpeed(double s) { return (std::isfinite(s) && s > 0) ? s : 1.0; }

// The kinds whose scene holds a picture media. Filters, effects and overlays also keep a handle as
// their scene but have no media, so media work tests the kind first.
bool isSceneKind(uint64_t k)
{
    return k == KFMaterialTypeVideo || k == KFMaterialTypeImage || k == KFMaterialTypeSticker
        || k == KFMaterialTypePIPVideo || k == KFMaterialTypePIPImage || k == KFMaterialTypePIPSticker;
}
bool isStickerKind(uint64_t k) { return k == KFMaterialTypeSticker || k == KFMaterialTypePIPSticker; }
bool isTextKind(uint64_t k) { return k == KFMaterialTypeText || k == KFMaterialTypeTextTemplate; }

void startAccess(const QString& path)
{
    if (!path.isEmpty())
        EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
}

} // namespace

// ---- text builder --------------------------------------------------------------

VETextBuilder& VETextBuilder::shared()
{
    return g_textBuilder ? *g_textBuilder : g_doNothingText;
}

void VETextBuilder::setShared(VETextBuilder* builder)
{
    g_textBuilder = builder;
}

// ---- helpers ---------------------------------------------------------------------

int64_t VECompositionBuilder::Times::timedEnd(double speed) const
{
    const double s = validSpeed(speed);
    // Only the length is rounded, before the start is added, so a clip keeps its length wherever
    // it is moved. With start 2000000, cut 1000000 to 4000000 and speed 2, the length is 1500000
    // and the end 3500000. Working in doubles avoids signed overflow in the subtraction.
    return truncMicros(std::round((static_cast<double>(cutOut) - static_cast<double>(cutIn)) / s) + static_cast<double>(start));
}

VECompositionBuilder::Times VECompositionBuilder::timesOf(const KFTrackMaterialModel& item)
{
    Times t;
    t.left = item.mediaLeftTime();
    t.right = item.mediaRightTime();
    t.start = micros(item.mediaOriginTime());
    t.cutIn = micros(t.left);
    t.cutOut = micros(t.right);
    // Summed as doubles and clamped on conversion, because extreme times would overflow a signed
    // 64-bit sum.
    t.nominalEnd = truncMicros(static_cast<double>(t.start) + static_cast<double>(t.cutOut) - static_cast<double>(t.cutIn));
    return t;
}

int VECompositionBuilder::quarterTurn(int64_t rotate)
{
    // The remainder in C++ takes the sign of the dividend, so -90 stays -90 until 360 is added,
    // which gives 270.
    const int64_t d = ((rotate % 360) + 360) % 360;
    // Adding 45 before the integer division rounds to the nearest quarter: 44 gives 0 and 45 gives
    // 90. An angle of 315 gives 360, which the last remainder brings back to 0.
    return int(((d + 45) / 90 * 90) % 360);
}

SLIDE_RECT VECompositionBuilder::rotatedRect(const SLIDE_RECT& d, int64_t rotate)
{
    // Edges are fractions of the picture, so 1 minus an edge mirrors it. Each case also swaps
    // edges where needed to keep left below right and top below bottom.
    SLIDE_RECT r = d;
    switch (quarterTurn(rotate)) {
    // Width and height change places: left 0.1, top 0.2, right 0.5, bottom 0.4 becomes left 0.6,
    // top 0.1, right 0.8, bottom 0.5.
    case 90:
        r.left = 1.f - d.bottom;
        r.top = d.left;
        r.right = 1.f - d.top;
        r.bottom = d.right;
        break;
    case 180:
        r.left = 1.f - d.right;
        r.top = 1.f - d.bottom;
        r.right = 1.f - d.left;
        r.bottom = 1.f - d.top;
        break;
    // The same rectangle (0.1, 0.2, 0.5, 0.4) becomes left 0.2, top 0.5, right 0.4, bottom 0.9.
    case 270:
        r.left = d.top;
        r.top = 1.f - d.right;
        r.right = d.bottom;
        r.bottom = 1.f - d.left;
        break;
    default:
        break;
    }
    return r;
}

bool VECompositionBuilder::hasCanvasBackground(uint64_t kind)
{
    return kind == KFMaterialTypeVideo || kind == KFMaterialTypeImage || kind == KFMaterialTypeSticker;
}

int32_t VECompositionBuilder::backgroundDisplayMode(int64_t backgroundType)
{
    return backgroundType == 1 ? 1 : 0;
}

uint32_t VECompositionBuilder::packBackgroundColor(const QColor& color)
{
    // An invalid colour packs to 0, the same value black gets.
    if (!color.isValid())
        return 0;
    auto byte = [](float c) -> uint32_t {
        // NaN would pass through the clamp and make the integer conversion undefined, so it is
        // replaced by 0 first. The fraction is dropped: 127.5 becomes 127.
        const double v = std::isfinite(c) ? static_cast<double>(c) * 255.0 : 0.0;
        return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0));
    };
    const QColor rgb = color.toRgb();
    // Red alone packs to 0x0000FF00 and blue alone to 0xFF000000; the lowest byte stays 0. The
    // components are unsigned, so the shift by 24 cannot run into a sign bit.
    return (byte(rgb.blueF()) << 24) | (byte(rgb.greenF()) << 16) | (byte(rgb.redF()) << 8);
}

void VECompositionBuilder::setResourceFolders(const QStringList& folders)
{
    QMutexLocker lock(&g_resourceMutex);
    if (!g_resourceFolders)
        g_resourceFolders = new QStringList;
    *g_resourceFolders = folders;
}

QString VECompositionBuilder::resourcePath(const QString& name, const QString& type)
{
    // The name must be a bare file name: one with a slash or two dots gives an empty result before
    // a folder is searched.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return QString();
    QStringList folders;
    {
        QMutexLocker lock(&g_resourceMutex);
        if (g_resourceFolders)
            folders = *g_resourceFolders;
    }
    if (folders.isEmpty()) {
        // Qt can tell the program's folder only while an application object exists, so without one
        // these two folders are left out.
        if (QCoreApplication::instance()) {
            const QString app = QCoreApplication::applicationDirPath();
            folders << app + QStringLiteral("/resources/Images/MediaMask/detail")
                    << app + QStringLiteral("/../share/reelwright/Images/MediaMask/detail");
        }
        // Then where this build installs the pictures and where its sources hold
        // them: every program linked with these libraries finds the very pictures
        // the render command finds, wherever it lies (a copied binary, a program
        // outside bin/). Without them a stored mask was drawn by the render command
        // and left off, without a word, by the same project's export elsewhere.
        folders << QStringLiteral(RW_INSTALLED_MASK_FOLDER) << QStringLiteral(RW_SOURCE_MASK_FOLDER);
    }
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    // The first folder holding the file wins, so the order of the list decides between copies. A
    // directory of the same name does not count.
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(file);
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QString();
}

// ---- construction -------------------------------------------------------------------

VECompositionBuilder::VECompositionBuilder()
    : m_composition(&VEMediaManager::shareVirualVideo()), m_preview(true)
{
    liveBuilders().append(this);
    // The static's initialiser runs once per process, so the signal is connected once however many
    // preview builders are made. Connecting in each constructor would replay the same clips again
    // for every builder.
    static const bool listening = [] {
        QObject::connect(&VEProxyStore::shared(), &VEProxyStore::ready, &VEProxyStore::shared(),
                         [](const QString& source, const QString&) { previewFileChanged(source); });
        return true;
    }();
    (void)listening;
}

VECompositionBuilder::VECompositionBuilder(VEVirualVideo& composition)
    : m_composition(&composition)
{
    // Listed as well, although previewFileChanged passes it over, so that the destructor can treat
    // both kinds of builder alike.
    liveBuilders().append(this);
}

// Without this, previewFileChanged would follow a pointer to a destroyed builder.
VECompositionBuilder::~VECompositionBuilder() { liveBuilders().removeOne(this); }

bool VECompositionBuilder::buildsPreview() const { return m_preview; }

void VECompositionBuilder::previewFileChanged(const QString& source)
{
    // Several builders may act for one clip (its view's and a page's): each clip once.
    QList<const KFTrackMaterialModel*> done;
    bool changed = false;
    for (VECompositionBuilder* b : std::as_const(liveBuilders())) {
        const KFTrackMaterialModelPtr& item = b->m_materialModel;
        // The null test has to come first because the later tests read the item. Clips are told
        // apart by item, not by builder, since the handles to be replaced live on the item.
        if (!item || !b->buildsPreview() || done.contains(item.get()) || VEItemCalls::playedFile(*item) != source)
            continue;
        // Noted before the attempt, so a clip whose replay fails is not tried again through
        // another builder in the same pass.
        done << item.get();
        // The call stands left of the || on purpose: the other way round, the first success would
        // short-circuit it and the remaining clips would keep their old file.
        changed = b->replayPreviewFile() || changed;
    }
    if (changed)
        VEPreviewRefresh::refreshSharedPreviewLater();
}

// Swaps the clip's media inside its existing scene. The new media is added before the old one is
// deleted, so when the engine refuses the file the clip goes on playing what it had.
bool VECompositionBuilder::replayPreviewFile()
{
    const KFTrackMaterialModelPtr item = m_materialModel;
    VE_SCENE scene = item->hScene();
    const VEMediaPtr& media = item->media();
    VE_MEDIA old = media ? media->hMedia() : nullptr;
    if (!scene || !old || !isSceneKind(item->materialType()))
        return false;
    const QByteArray file = kf::charValue(VEItemCalls::previewFile(*item));
    VE_MEDIA m = rdVESceneAddMedia(scene, kf::cString(file));
    if (!m)
        return false;
    // What a newly built clip gets, on the new media; the old one goes with its regions
    // and the background picture beneath it.
    VEItemCalls::Made made;
    // The record starts with the existing scene and the new media; sendSettings and
    // sendCanvasBackground are handed it too, and keepHandles at the end copies its handles into
    // the model.
    made.scene = scene;
    made.media = m;
    VEItemCalls::sendSettings(m, *item, m_composition->globalVolume(), &made);
    // The picture is deleted and made anew below, together with the media it belongs behind.
    if (VE_MEDIA background = media->hBackgroundMedia())
        rdVESceneDeleteMedia(background);
    media->setHBackgroundMedia(nullptr);
    rdVESceneDeleteMedia(old);
    made.background = VEItemCalls::sendCanvasBackground(scene, m, *item, &made);
    VEItemCalls::timePicture(scene, m, made.background, *item);
    keepHandles(*item, made);
    return true;
}

VECompositionBuilder::Batch::Batch(VEVirualVideo& composition)
    : m_composition(&composition)
{
    // The first batch of a composition creates the entry at depth 0 and raises it to 1; a nested
    // one only counts further.
    ++batches()[m_composition].depth;
}

VECompositionBuilder::Batch::~Batch()
{
    // With two nested batches the inner one lowers the depth from 2 to 1 and returns; the outer
    // one reaches 0 and goes on.
    auto it = batches().find(m_composition);
    if (it == batches().end() || --it->depth > 0)
        return;
    // Read before the erase, which invalidates the iterator.
    const bool skipped = it->skipped;
    batches().erase(it);
    if (!skipped)
        return;
    if (VE_COMPOSITION comp = m_composition->hVirualVideo()) {
        rdVEPreviewPause(comp);
        // Builders store seekTime while they defer, so this shows the position the last of them
        // asked for.
        rdVEPreviewSeek(comp, micros(m_composition->seekTime()));
    }
}

bool VECompositionBuilder::inBatch() const
{
    return batches().contains(m_composition);
}

// ---- adding -------------------------------------------------------------------------

bool VECompositionBuilder::addMaterialToVirualVideo(const KFTrackMaterialModelPtr& item)
{
    if (!item)
        return false;
    startAccess(item->filePath());
    const uint64_t kind = item->materialType();
    // A transition leaves the held clip in place, because addTransition needs that clip's scene.
    if (kind != KFMaterialTypeTransition)
        m_materialModel = item;
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    rdVEPreviewPause(comp);

    const VEMediaPtr& media = item->media();
    const Times t = timesOf(*item);
    media->setMediaSize(QSizeF(item->width(), item->height()));

    // Text and transitions return before the scene handling below: their objects are not stored as
    // this item's scene. Neither reports a refusal, so the result is true.
    if (isTextKind(kind)) {
        (m_textBuilder ? *m_textBuilder : VETextBuilder::shared())
            .setUpText(item->filePath(), item, static_cast<float>(t.start), *m_composition);
        return true;
    }
    if (kind == KFMaterialTypeTransition) {
        addTransition(item);
        return true;
    }
    if (kind == KFMaterialTypeAudio)
        return addAudio(item, t);
    const bool filter = kind == KFMaterialTypeFilter || kind == KFMaterialTypeEffect || kind == KFMaterialTypeOverlay;
    // The item as the export makes it: the one routine both builders share. An
    // offline clip keeps its span (black) without media; a clip whose file the
    // engine refuses becomes offline here, so it is never a silent black span.
    const VEItemCalls::Made made =
        isSceneKind(kind) ? VEItemCalls::addPicture(comp, *item, m_composition->globalVolume(), !item->isOffline(),
                                                    buildsPreview())
        : filter          ? VEItemCalls::addFilter(comp, *item)
                          : VEItemCalls::Made();
    // An item of a kind no branch above handles ends here too, since its record is empty. An item
    // already offline keeps the reason it has.
    if (!made.scene) {
        if (!item->isOffline())
            item->setOffline(KFTrackMaterialModel::Offline::Unreadable);
        return false;
    }
    // The item is drawn where it is placed: the project's reader and the timeline
    // place an item that has no placement, for every consumer alike.
    item->setHScene(made.scene);
    // Filters, effects and overlays have just the one handle stored above, with no media or
    // regions to keep.
    if (isSceneKind(kind)) {
        keepHandles(*item, made);
        // The media keeps the clip's source, whichever file plays: reverse off
        // plays it again, reverse on reverses it, never the reversed copy.
        media->setFilePath(item->filePath());
    }
    if (made.mediaRefused)
        item->setOffline(KFTrackMaterialModel::Offline::Unreadable);
    // Tested after the handles are stored, so a later removal can still delete what the engine did
    // make.
    if (made.sceneRefused)
        return false;
    seekAfterAdd(t.start);
    return !made.mediaRefused;
}

void VECompositionBuilder::keepHandles(const KFTrackMaterialModel& item, const VEItemCalls::Made& made)
{
    const VEMediaPtr& media = item.media();
    // Both handles are overwritten even when null, which drops those of an earlier media.
    media->setHMedia(made.media);
    media->setHBackgroundMedia(made.background);
    keepRegions(item, made);
}

void VECompositionBuilder::turnCropAndRegions(VEMedia& media)
{
    const int64_t rotate = media.videoRotate();
    // Each turn starts from the origin rectangle, not from the last result, so calling this again
    // at the same rotation changes nothing and turns never add up.
    media.setClipRect(rotatedRect(media.originClipRect(), rotate));
    for (const auto& z : media.zoomModelArray())
        if (z)
            z->setRtZoom(rotatedRect(z->originRtZoom(), rotate));
    for (const auto& r : media.mosaicModelArray())
        if (r)
            r->setRtMosaic(rotatedRect(r->originRtMosaic(), rotate));
    for (const auto& r : media.deLogoModelArray())
        if (r)
            r->setRtDeLogo(rotatedRect(r->originRtDeLogo(), rotate));
}

void VECompositionBuilder::keepRegions(const KFTrackMaterialModel& item, const VEItemCalls::Made& made)
{
    // The crop and regions as sent, turned with the rotation, and the regions' handles.
    const VEMediaPtr& media = item.media();
    turnCropAndRegions(*media);
    const auto& zooms = media->zoomModelArray();
    // Regions and handles are paired by index. Where the engine returned fewer handles than there
    // are regions, the rest are set to null, so no handle from an earlier media stays behind.
    for (qsizetype i = 0; i < zooms.size(); ++i)
        zooms[i]->setHZoom(i < made.zooms.size() ? made.zooms[i] : nullptr);
    const auto& mosaics = media->mosaicModelArray();
    for (qsizetype i = 0; i < mosaics.size(); ++i)
        mosaics[i]->setHMosaic(i < made.mosaics.size() ? made.mosaics[i] : nullptr);
    const auto& logos = media->deLogoModelArray();
    for (qsizetype i = 0; i < logos.size(); ++i)
        logos[i]->setHDeLogo(i < made.deLogos.size() ? made.deLogos[i] : nullptr);
}

void VECompositionBuilder::applyMediaSettings(VE_MEDIA m, const KFTrackMaterialModel& item)
{
    // This record carries region handles only. Passing it to keepHandles would set the clip's
    // media and background handles to null; storing m on the item is left to the caller.
    VEItemCalls::Made made;
    VEItemCalls::sendSettings(m, item, m_composition->globalVolume(), &made);
    keepRegions(item, made);
}

void VECompositionBuilder::seekAfterAdd(int64_t start)
{
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    // In a batch just the seek time is kept, in seconds: after items starting at 0, 5000000 and
    // 9000000 the batch's end shows 9.0.
    if (deferToBatch(m_composition)) {
        m_composition->setSeekTime(static_cast<double>(start) / 1000000.0);
        return;
    }
    rdVEPreviewPause(comp);
    rdVEPreviewSeek(comp, start);
    m_composition->setSeekTime(static_cast<double>(start) / 1000000.0);
    if (start <= 0) {
        rdVEPreviewConintue(comp);
        rdVEPreviewPause(comp);
    }
}

bool VECompositionBuilder::addAudio(const KFTrackMaterialModelPtr& item, const Times& t)
{
    // Counts as success, so the caller does not take a missing file for a new refusal.
    if (item->isOffline())
        return true; // silent for its span: nothing to add
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    // The item's own factor (times the master volume), fades, voice effect and
    // noise level, as the export applies them.
    const VEItemCalls::Made made = VEItemCalls::addAudio(comp, *item, m_composition->globalVolume());
    if (!made.audio) {
        item->setOffline(KFTrackMaterialModel::Offline::Unreadable);
        return false;
    }
    item->audio()->setHAudio(made.audio);
    // Set before the batch test, because the end of the batch seeks to this value.
    m_composition->setSeekTime(static_cast<double>(t.start) / 1000000.0);
    if (deferToBatch(m_composition))
        return true;
    rdVEPreview(comp);
    rdVEPreviewSeek(comp, t.start);
    rdVEPreviewPause(comp);
    return true;
}

void VECompositionBuilder::addTransition(const KFTrackMaterialModelPtr& item)
{
    // The transition belongs to the scene of the clip this builder holds, so that clip must have
    // been added before; without its scene nothing is sent.
    VE_SCENE s = m_materialModel ? m_materialModel->hScene() : nullptr;
    if (!s)
        return;
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    // The clip's own transition model decides the file when there is one; the path of the passed
    // item is the fallback.
    const KFTrackMaterialModelPtr& trans = m_materialModel->transitionModel();
    VEItemCalls::sendTransition(comp, s, trans ? trans->filePath() : item->filePath());
}

// ---- re-timing ----------------------------------------------------------------------

void VECompositionBuilder::updateSceneTimeline(const KFTrackMaterialModelPtr& item, double seekTime)
{
    // Times are read from the passed item while the handles come from the held one, so the two may
    // be different objects.
    if (!item || !m_materialModel)
        return;
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    const Times t = timesOf(*item);
    const int64_t seekUs = micros(seekTime);

    VE_AUDIO a = m_materialModel->audio()->hAudio();
    int64_t end = t.nominalEnd;
    if (a) {
        const double s = validSpeed(m_materialModel->audio()->audioSpeed());
        // The end depends on the speed: cut 2000000 to 8000000 at speed 1.5, starting at 10000000,
        // ends at 14000000. The cut times below stay in source time and are not divided.
        end = t.timedEnd(s);
        rdVESetAudioMediaTimeline(a, t.start, end);
        rdVESetAudioMediaCutTime(a, t.cutIn, t.cutOut);
        rdVESetAudioMediaPlaySpeed(a, s);
    }
    VE_MEDIA m = m_materialModel->media()->hMedia();
    VE_SCENE scene = m_materialModel->hScene();
    if (m && scene) {
        const double s = validSpeed(m_materialModel->media()->videoSpeed());
        const int64_t end2 = t.timedEnd(s);
        rdVEUpdateSceneTimeline(scene, t.start, end2);
        // Media times count from the start of the scene: a scene from 10000000 to 14000000 holds
        // its media from 0 to 4000000.
        rdVESetMediaTimeLine(m, 0, end2 - t.start);
        rdVESetMediaCutTime(m, t.cutIn, t.cutOut);
        rdVESetMediaPlaySpeed(m, s);
        if (isStickerKind(m_materialModel->materialType()))
            rdVESetMediaRepeat(m, 1);
        if (VE_MEDIA bg = hBackgroundMedia()) {
            // The picture behind the clip covers the clip's new length.
            rdVESetMediaTimeLine(bg, 0, end2 - t.start);
            rdVESetMediaCutTime(bg, t.cutIn, t.cutOut);
        }
        if (!deferToBatch(m_composition)) {
            rdVEPreviewSeek(comp, seekUs);
            rdVEPreviewConintue(comp);
            rdVEPreviewPause(comp);
        }
        m_composition->setSeekTime(seekTime);
        return;
    }
    // Reached by scenes without media, such as filters, effects, overlays and offline clips. With
    // no audio either, the end is start plus cut length, with no speed applied.
    if (scene)
        rdVEUpdateSceneTimeline(scene, t.start, end);
    if (isTextKind(item->materialType())) {
        const int64_t length = micros(item->mediaRightTime() - item->mediaLeftTime());
        for (const auto& layer : item->subtitleArray()) {
            if (!layer)
                continue;
            // Stored even when the layer has no caption handle, so the model's start stays in step
            // with the item.
            layer->nTimelineStart = t.start;
            if (layer->hCaption)
                rdVESetCaptionTimeLine(comp, layer->hCaption, t.start, t.start + length);
        }
    }
    if (!deferToBatch(m_composition))
        rdVEPreviewSeek(comp, seekUs);
    m_composition->setSeekTime(seekTime);
}

// ---- removing -------------------------------------------------------------------------

void VECompositionBuilder::removeMaterialOfVirualVideo()
{
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    if (m_materialModel) {
        if (VE_AUDIO a = m_materialModel->audio()->hAudio())
            rdVEDeleteAudioMedia(a);
        if (VE_SCENE s = m_materialModel->hScene())
            rdVEDeleteScene(s);
        // Comes after both deletions, which still need the handles.
        clearHandles();
    }
    if (!deferToBatch(m_composition))
        rdVEPreviewRefresh(comp);
}

// Reads the held item without a test; the caller has made sure there is one.
void VECompositionBuilder::clearHandles()
{
    // Deleting the scene deleted its media, the background picture and the
    // regions on them: none of these handles may reach the engine again.
    m_materialModel->audio()->setHAudio(nullptr);
    m_materialModel->setHScene(nullptr);
    const VEMediaPtr& media = m_materialModel->media();
    media->setHMedia(nullptr);
    media->setHBackgroundMedia(nullptr);
    for (const auto& z : media->zoomModelArray())
        z->setHZoom(nullptr);
    for (const auto& r : media->mosaicModelArray())
        r->setHMosaic(nullptr);
    for (const auto& r : media->deLogoModelArray())
        r->setHDeLogo(nullptr);
    media->setHBackgroundMedia(nullptr);
}

void VECompositionBuilder::removeTextMaterialOfVirualVideo()
{
    // A text builder set on this object takes precedence over the shared one.
    if (!m_materialModel)
        return;
    const uint64_t type = m_materialModel->materialType();
    if (type != KFMaterialTypeText && type != KFMaterialTypeTextTemplate)
        return;
    (m_textBuilder ? *m_textBuilder : VETextBuilder::shared()).removeTextMaterialOfVirualVideo(m_materialModel, *m_composition);
}

void VECompositionBuilder::restackTextMaterialOfVirualVideo()
{
    if (!m_materialModel || !isTextKind(m_materialModel->materialType()))
        return;
    (m_textBuilder ? *m_textBuilder : VETextBuilder::shared()).restackText(m_materialModel, *m_composition);
    if (!deferToBatch(m_composition))
        rdVEPreviewRefresh(m_composition->hVirualVideo());
}

void VECompositionBuilder::removeTransitionMaterialOfVirualVideo()
{
    // Calling an empty std::function throws, hence the test. The badge is hidden even when there
    // is no scene to take a transition from.
    if (m_hideTransitionBadge)
        m_hideTransitionBadge();
    if (m_materialModel && m_materialModel->hScene())
        rdVEDeleteSceneTransition(m_composition->hVirualVideo(), m_materialModel->hScene());
}

// ---- showing, hiding, volume --------------------------------------------------------------

void VECompositionBuilder::isShowMaterialOfVirualVideo(bool show)
{
    if (!m_materialModel)
        return;
    const double g = m_composition->globalVolume();
    VE_SCENE s = m_materialModel->hScene();
    VE_MEDIA m = m_materialModel->media()->hMedia();
    VE_AUDIO a = m_materialModel->audio()->hAudio();
    if (s)
        rdVESetSceneStatus(s, show ? 1 : 0);
    // The model's own factor is not touched, so showing the item again restores its sound: a
    // factor of 0.5 under a master volume of 0.8 sends 0.4.
    if (m)
        rdVESetMediaFactor(m, show ? static_cast<float>(m_materialModel->media()->audioFactor() * g) : 0.f);
    if (a)
        rdVESetAudioMediaVolFactor(a, show ? g * m_materialModel->audio()->audioFactor() : 0.0);
}

void VECompositionBuilder::globalVolumeChanged(double volume)
{
    // The new volume comes in as an argument and is not read back from the composition, so the
    // result does not depend on when the caller stores it there.
    if (!m_materialModel)
        return;
    VE_MEDIA m = m_materialModel->media()->hMedia();
    if (m && m_materialModel->hasAudioTrack())
        rdVESetMediaFactor(m, static_cast<float>(m_materialModel->media()->audioFactor() * volume));
    if (VE_AUDIO a = m_materialModel->audio()->hAudio())
        rdVESetAudioMediaVolFactor(a, m_materialModel->audio()->audioFactor() * volume);
}

// ---- canvas background ----------------------------------------------------------------------

void VECompositionBuilder::configMediaBackground(const VEMediaPtr& media)
{
    // A picture-in-picture clip draws none (an undo step puts back what its record holds).
    if (!media || (m_materialModel && !hasCanvasBackground(m_materialModel->materialType())))
        return;
    // May be null for a clip without engine media. The colour and blur cases still store the
    // display mode in the model then.
    VE_MEDIA h = media->hMedia();
    switch (media->backgroundType()) {
    case 0:
        removeBackgroundImageMedia();
        media->setDisplayMode(backgroundDisplayMode(0));
        if (h) {
            rdVESetMediaDisplayMode(h, backgroundDisplayMode(0));
            rdVESetMediaBkColor(h, packBackgroundColor(media->backgroundColor()));
        }
        break;
    case 1:
        removeBackgroundImageMedia();
        media->setDisplayMode(backgroundDisplayMode(1));
        if (h) {
            // The canvas is first brought to mode 0 with colour 0, so no earlier background colour
            // remains when the blur mode is set.
            rdVESetMediaDisplayMode(h, 0);
            rdVESetMediaBkColor(h, 0);
            rdVESetMediaDisplayMode(h, backgroundDisplayMode(1));
        }
        break;
    case 2:
        if (h)
            rdVESetMediaDisplayMode(h, 0);
        removeBackgroundImageMedia();
        // With an empty path this does nothing, which leaves the clip without a picture since the
        // previous one is already removed.
        addBackgroundImageMedia(media, media->backgroundImagePath());
        break;
    default:
        break;
    }
}

void VECompositionBuilder::addBackgroundImageMedia(const VEMediaPtr& media, const QString& path)
{
    if (path.isEmpty() || !media)
        return;
    startAccess(path);
    if (VE_MEDIA old = media->hBackgroundMedia()) {
        rdVESceneDeleteMedia(old);
        // Cleared at once because the steps below can return early; a refused new picture then
        // leaves a null handle, not one to a deleted media.
        media->setHBackgroundMedia(nullptr);
    }
    VE_SCENE scene = m_materialModel ? m_materialModel->hScene() : nullptr;
    // Without a scene there is nothing to hold the picture, so only the clip's own canvas is
    // cleared.
    if (!scene) {
        if (VE_MEDIA h = media->hMedia())
            clearCanvasForPicture(h);
        return;
    }
    VE_MEDIA b = addBackgroundPicture(scene, media->hMedia(), *m_materialModel, path);
    if (!b)
        return;
    // The scene keeps the clip's length at its speed.
    const Times t = timesOf(*m_materialModel);
    rdVEUpdateSceneTimeline(scene, t.start, t.timedEnd(m_materialModel->media()->videoSpeed()));
    media->setHBackgroundMedia(b);
}

void VECompositionBuilder::clearCanvasForPicture(VE_MEDIA m)
{
    rdVESetMediaDisplayMode(m, 0);
    rdVESetMediaBkColor(m, 0);
    rdVESetMediaDisplayMode(m, 0);
}

VE_MEDIA VECompositionBuilder::addBackgroundPicture(VE_SCENE scene, VE_MEDIA m, const KFTrackMaterialModel& item,
                                                    const QString& path)
{
    // Done before the tests below, so the canvas is cleared even when no picture can be added and
    // null is returned.
    if (m)
        clearCanvasForPicture(m);
    if (!scene || path.isEmpty())
        return nullptr;
    const QByteArray cpath = kf::charValue(path);
    VE_MEDIA b = rdVESceneAddMedia(scene, kf::cString(cpath));
    if (!b)
        return nullptr;
    rdVESetMediaShowRect(b, ve::wholeRect());
    rdVESetMediaDisplayMode(b, 3);
    // The picture is added after the clip's media, so it is moved to the bottom of the scene to
    // lie behind it.
    rdSetMediaScenceBottomMost(scene, b);
    // Behind the clip for as long as the clip shows: its length at its speed
    // (at speed 1 a slowed clip lost its picture for the rest of its span).
    const Times t = timesOf(item);
    const int64_t end = t.timedEnd(item.media()->videoSpeed());
    // The range is relative to the scene: a clip cut to 6000000 at speed 0.5 shows its picture
    // from 0 to 12000000.
    rdVESetMediaTimeLine(b, 0, end - t.start);
    rdVESetMediaCutTime(b, t.cutIn, t.cutOut);
    return b;
}

void VECompositionBuilder::removeBackgroundImageMedia()
{
    VE_MEDIA bg = hBackgroundMedia();
    if (!bg)
        return;
    rdVESceneDeleteMedia(bg);
    // With the handle gone, a second call returns at the test above instead of deleting the
    // picture twice.
    m_materialModel->media()->setHBackgroundMedia(nullptr);
    const Times t = timesOf(*m_materialModel);
    const int64_t end = t.timedEnd(m_materialModel->media()->videoSpeed());
    // Scene and clip media are given the clip's length at its speed again once the picture is
    // gone, with the same times updateSceneTimeline would send.
    if (VE_SCENE scene = m_materialModel->hScene())
        rdVEUpdateSceneTimeline(scene, t.start, end);
    if (VE_MEDIA m = m_materialModel->media()->hMedia()) {
        rdVESetMediaTimeLine(m, 0, end - t.start);
        rdVESetMediaCutTime(m, t.cutIn, t.cutOut);
    }
}
