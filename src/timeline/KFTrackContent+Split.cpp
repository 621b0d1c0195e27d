// Cutting clips at the playhead: split cuts a clip in two, freeze frame puts
// a two-second picture of the frame under the playhead between the halves.
// On each row the selected clip the playhead lies inside is cut (one per row).
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "RegionBounds.h"
#include "VEMediaHelper.h"
#include "VEMediaManager.h"

#include <QHash>
#include <QScrollArea>

#include <cmath>
#include <utility>

namespace {

constexpr double kInside = 0.5;   // the playhead must lie this far inside the clip
constexpr double kFreeze = 2.0;   // length of a freeze-frame picture

struct Span {
    double o, l, r, v, e;
};

Span spanOf(const KFTrackMaterialModel& m)
{
    const double v = m.playSpeed();
    return {m.mediaOriginTime(), m.mediaLeftTime(), m.mediaRightTime(), v,
            m.mediaOriginTime() + (m.mediaRightTime() - m.mediaLeftTime()) / v};
}

void clearZooms(const KFTrackMaterialModelPtr& m)
{
    m->media()->setZoomModelArray({});
    m->media()->setSelectedZoom(-1);
}

bool freezable(uint64_t type)
{
    return type == KFMaterialTypeVideo || type == KFMaterialTypeSticker || type == KFMaterialTypePIPVideo
           || type == KFMaterialTypePIPSticker;
}

} // namespace

KFTrackMaterialView* KFTrackContent::newMaterialView(const KFTrackMaterialModelPtr& item, double x, const QRectF& row)
{
    auto* view = new KFTrackMaterialView(m_contentView);
    view->setFrame(QRectF(x, row.y(), 10, row.height()));
    item->setMediaOriginTime(x / m_secondWidth);
    view->setMaterialModel(item);
    item->setIndexValue(m_indexValueArray.size());
    m_indexValueArray.append(m_indexValueArray.size());
    view->setSecondWidth(m_secondWidth);
    view->addMaterialToVirualVideo(item);
    view->show();
    view->customUpdateTrackingAreas();
    return view;
}

QList<QPair<QString, KFTrackMaterialView*>> KFTrackContent::cutCandidates() const
{
    QList<QPair<QString, KFTrackMaterialView*>> out;
    for (const QString& key : rowKeysInOrder()) {
        for (KFTrackMaterialView* v : m_materialViewDic.value(key)) {
            if (v->selected() == 0 || !v->materialModel() || v->isHidden())
                continue;
            const Span s = spanOf(*v->materialModel());
            if (s.o < m_seekTime && m_seekTime < s.e) {
                out.append({key, v});
                break;
            }
        }
    }
    return out;
}

// ---- split ----------------------------------------------------------------------------------------

void KFTrackContent::segmentationSelectedMaterialView()
{
    if (selectedMaterialViews().isEmpty()) {
        // Nothing picked: the main-track clip under the playhead.
        KFTrackMaterialView* under = nullptr;
        for (KFTrackMaterialView* v : m_materialViewDic.value(QStringLiteral("0"))) {
            if (!v->materialModel())
                continue;
            const Span s = spanOf(*v->materialModel());
            if (s.o <= m_seekTime && m_seekTime < s.e)
                under = v;
        }
        if (!under) {
            showHint(QStringLiteral("播放头下没有主轨道片段，无法分割：先选中要分割的片段"));
            return;
        }
        splitMaterialViewAtPlayhead(under, QStringLiteral("0"));
        return;
    }
    if (!m_currentDragView)
        return;
    pauseTrackVideo(m_currentDragView);
    const auto candidates = cutCandidates();
    if (candidates.isEmpty()) {
        // On a selected clip's first frame the playhead is on it, too close to its start.
        bool atStart = false;
        for (KFTrackMaterialView* v : selectedMaterialViews())
            if (v->materialModel() && spanOf(*v->materialModel()).o == m_seekTime)
                atStart = true;
        showHint(atStart ? tooCloseToEdgeHint()
                         : QStringLiteral("播放头不在选中的片段上，无法分割：把播放头移到片段上"));
        return;
    }
    bool cut = false;
    for (const auto& [key, view] : candidates) {
        if (key == QStringLiteral("0"))
            cut |= segmentationMainTrackView(view) != nullptr;
        else
            cut |= segmentationCommonTrackView(view, key) != nullptr;
    }
    if (!cut)
        showHint(tooCloseToEdgeHint());
}

QString KFTrackContent::tooCloseToEdgeHint()
{
    return QStringLiteral("播放头离片段的开头或结尾不足 %1 秒，无法分割").arg(kInside);
}

bool KFTrackContent::splitMaterialViewAtPlayhead(KFTrackMaterialView* view, const QString& key)
{
    if (!view || !view->materialModel())
        return false;
    const Span s = spanOf(*view->materialModel());
    if (!(s.o <= m_seekTime && m_seekTime < s.e)) {
        showHint(QStringLiteral("播放头不在这个片段上，无法分割：把播放头移到片段上"));
        return false;
    }
    pauseTrackVideo(view);
    KFTrackMaterialView* second = key == QStringLiteral("0") ? segmentationMainTrackView(view)
                                                             : segmentationCommonTrackView(view, key);
    if (!second)
        showHint(tooCloseToEdgeHint());
    return second != nullptr;
}

KFTrackMaterialView* KFTrackContent::segmentationCommonTrackView(KFTrackMaterialView* v, const QString& key)
{
    if (!v || !v->materialModel())
        return nullptr;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const QRectF f = v->frame();
    const Span sp = spanOf(*m);
    const double s = m_seekTime;
    if (!(sp.o + kInside < s && s < sp.e - kInside))
        return nullptr;
    const double p = sp.l + (s - sp.o) * sp.v;
    if (const QString why = RegionBounds::refusalOfMore(RegionBounds::regionsCopiedWith(*m)); !why.isEmpty()) {
        RegionBounds::tell(QStringLiteral("分割"), why, this);
        return nullptr;
    }

    KFTrackMaterialModelPtr n = m->copy();
    n->setMediaOriginTime(s);
    n->setMediaLeftTime(p);
    clearZooms(n);

    m->setMediaRightTime(p);
    v->updateSceneTimeline(m, s);
    v->setSelected(0);
    v->setFrame(QRectF(sp.o * m_secondWidth, f.y(), (p - sp.l) / sp.v * m_secondWidth, f.height()));

    KFTrackMaterialView* w = newMaterialView(n, s * m_secondWidth, f);
    w->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    m_materialViewDic[key].append(w);
    restackLayeredScenes({w});
    handOverTransition(v, w);
    w->setSelected(1.0);
    m_currentDragView = w;
    clickedOnMaterialView(w);

    auto record = std::make_shared<KFUndoSegmentationModel>();
    record->materialView = v;
    record->createdMaterialView = w;
    record->trackIndex = key.toInt();
    registerSegmentation(record);
    return w;
}

KFTrackMaterialView* KFTrackContent::segmentationMainTrackView(KFTrackMaterialView* v)
{
    // The times before the split, held where a press keeps its own (given back after).
    std::vector<MainTrackTimes> pressed = std::exchange(m_pressMainTimes, mainTrackTimes());
    KFTrackMaterialView* w = segmentationCommonTrackView(v, QStringLiteral("0"));
    if (!w) {
        m_pressMainTimes = std::move(pressed);
        return nullptr;
    }
    // The second half follows the first at once, whatever else starts there.
    placeAfterInMainTrack(v, {w});
    m_isMainTrackViewChanged = true;
    resetMainTrackMaterialView();
    // The two halves, and any clip the split moved, are timed again in the
    // engine; the rest of the track keeps its times (a long film's thousands).
    retimeScenes(mainTrackChangedSincePress());
    m_pressMainTimes = std::move(pressed);
    resetMaxSeekTime();
    return w;
}

// ---- freeze frame ------------------------------------------------------------------------------------

void KFTrackContent::freezeFrameSelectedMaterialView()
{
    if (!m_currentDragView)
        return;
    pauseTrackVideo(m_currentDragView);
    for (const auto& [key, view] : cutCandidates()) {
        if (key == QStringLiteral("0"))
            freezeFrameMainTrackView(view);
        else
            freezeFrameCommonTrackView(view, key);
    }
}

QString KFTrackContent::freezeFrameFileName(const QString& path, int64_t mediaTime)
{
    return QStringLiteral("%1_%2").arg(qHash(path, 0)).arg(mediaTime / 10000);
}

bool KFTrackContent::freezeFrameCut(KFTrackMaterialView* v, const QString& key, FreezeViews& out)
{
    if (!v || !v->materialModel() || !freezable(v->materialModel()->materialType()))
        return false;
    const KFTrackMaterialModelPtr m = v->materialModel();
    const QRectF f = v->frame();
    const Span sp = spanOf(*m);
    const double s = m_seekTime;
    if (!(sp.o + kInside < s && s < sp.e - kInside))
        return false;
    const double p = sp.l + (s - sp.o) * sp.v;
    // The picture and the tail each carry the clip's regions.
    if (const QString why = RegionBounds::refusalOfMore(2 * RegionBounds::regionsCopiedWith(*m)); !why.isEmpty()) {
        RegionBounds::tell(QStringLiteral("定格"), why, this);
        return false;
    }

    // The frame comes from the file the clip plays (the reversed one when it
    // is reversed); when it cannot be read or written nothing is cut.
    const VEMediaPtr& media = m->media();
    const QString played = media->isReverse() && !media->reversePath().isEmpty() ? media->reversePath()
                                                                                  : m->filePath();
    const int64_t t = KFPVE::secondsToSignedMicros(p);
    const QImage frame = VEMediaHelper::snapshotFrameOfMedia(played, t, QSizeF(m->width(), m->height()),
                                                             double(m->height()));
    if (frame.isNull())
        return false;
    const QString name = freezeFrameFileName(m->filePath(), t);
    const QString picture =
        KFFileManager::saveThumbImage(frame, KFFileManager::sharedManager().freezeFramePath(), name);
    if (picture.isEmpty())
        return false;

    KFTrackMaterialModelPtr pic = m->copy();
    pic->setMediaOriginTime(s);
    pic->setMediaLeftTime(0);
    pic->setMediaRightTime(kFreeze);
    pic->setMediaTotalTime(kFreeze);
    pic->media()->setVideoSpeed(1.0);
    if (m->materialType() == KFMaterialTypeVideo)
        pic->setMaterialType(KFMaterialTypeImage);
    else if (m->materialType() == KFMaterialTypePIPVideo)
        pic->setMaterialType(KFMaterialTypePIPImage);
    clearZooms(pic);
    // A picture's facts: the preview and the export show the frozen frame, silent.
    pic->setIsVideo(false);
    pic->setIsImage(true);
    pic->setHasAudioTrack(false);
    pic->media()->setIsReverse(false);
    pic->media()->setReversePath(QString());
    pic->setThumImage(frame);
    pic->setCover(picture);
    pic->setFilePath(picture);
    pic->media()->setFilePath(picture);
    pic->setName(name);

    KFTrackMaterialModelPtr tail = m->copy();
    tail->setMediaOriginTime(s + kFreeze);
    tail->setMediaLeftTime(p);
    clearZooms(tail);

    m->setMediaRightTime(p);
    v->updateSceneTimeline(m, s);
    v->setSelected(0);
    v->setFrame(QRectF(sp.o * m_secondWidth, f.y(), (p - sp.l) / sp.v * m_secondWidth, f.height()));

    out.picture = newMaterialView(pic, s * m_secondWidth, f);
    out.tail = newMaterialView(tail, (s + kFreeze) * m_secondWidth, f);
    out.tail->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    m_materialViewDic[key].append(out.picture);
    m_materialViewDic[key].append(out.tail);
    restackLayeredScenes({out.picture, out.tail});
    handOverTransition(v, out.tail);
    return true;
}

void KFTrackContent::freezeFrameFinish(KFTrackMaterialView* v, const QString& key, const FreezeViews& cut)
{
    resetMaxSeekTime();
    // The playhead goes to the tail's start once the length includes the picture.
    const double t = cut.tail->materialModel()->mediaOriginTime();
    setSeekTime(t);
    refreshSeekTime(t * m_secondWidth);
    cut.tail->setSelected(1.0);
    m_currentDragView = cut.tail;
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    if (VE_COMPOSITION c = shared.hVirualVideo())
        rdVEPreviewSeek(c, KFPVE::secondsToSignedMicros(t));
    shared.setSeekTime(t);

    auto record = std::make_shared<KFUndoFreezeFrameModel>();
    record->materialView = v;
    record->pictureMaterialView = cut.picture;
    record->createdMaterialView = cut.tail;
    record->trackIndex = key.toInt();
    registerFreezeFrame(record);
}

void KFTrackContent::freezeFrameCommonTrackView(KFTrackMaterialView* v, const QString& key)
{
    FreezeViews cut;
    if (!freezeFrameCut(v, key, cut))
        return;
    freezeFrameFinish(v, key, cut);
}

void KFTrackContent::freezeFrameMainTrackView(KFTrackMaterialView* v)
{
    FreezeViews cut;
    if (!freezeFrameCut(v, QStringLiteral("0"), cut))
        return;
    // First half, picture, tail, then the clips that followed: set explicitly,
    // since sorting by x would put the next clip before the tail when less
    // than the picture's length was left.
    placeAfterInMainTrack(v, {cut.picture, cut.tail});
    m_isMainTrackViewChanged = true;
    resetMainTrackMaterialView();
    resetMainTrackSceneTime();
    freezeFrameFinish(v, QStringLiteral("0"), cut);
}

void KFTrackContent::placeAfterInMainTrack(KFTrackMaterialView* v, const ViewList& views)
{
    for (KFTrackMaterialView* w : views)
        m_mainTrackMaterialArray.removeAll(w);
    int at = int(m_mainTrackMaterialArray.indexOf(v));
    if (at < 0) {
        m_mainTrackMaterialArray += views;
        return;
    }
    for (KFTrackMaterialView* w : views)
        m_mainTrackMaterialArray.insert(++at, w);
}

void KFTrackContent::handOverTransition(KFTrackMaterialView* from, KFTrackMaterialView* to)
{
    if (!from || !to || !from->materialModel() || !to->materialModel())
        return;
    const KFTrackMaterialModelPtr t = from->materialModel()->transitionModel();
    if (!t)
        return;
    // The engine plays it over the last second of the part, or over the whole
    // part when that is shorter, as on any short clip; the badge is drawn so.
    setTransitionOfView(from, nullptr);
    setTransitionOfView(to, t);
}
