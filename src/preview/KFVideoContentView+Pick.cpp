// Selecting, moving and scaling clips on the timeline picture: the press's hit
// test against what the picture shows at the playhead (the topmost item drawn
// under the pointer, a template's layers from the last), the selection box
// over the hit, and the box's drags turned into the clip's show rectangle or
// the layer's place.
#include "BaseVideoView.h"
#include "KFEditViewManager.h"
#include "KFLayerPictures.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFVideoContentView.h"
#include "NotificationCenter.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A press this close to a clip or layer (points) still hits it.
constexpr double kHitReach = 4;

SLIDE_RECT fractionsOf(const QRectF& box, const QSizeF& picture)
{
    const double W = picture.width(), H = picture.height();
    return SLIDE_RECT{float(box.x() / W), float(box.y() / H), float((box.x() + box.width()) / W),
                      float((box.y() + box.height()) / H)};
}

bool quarterTurn(int64_t rotate)
{
    const int q = VECompositionBuilder::quarterTurn(rotate);
    return q == 90 || q == 270;
}

bool isTextItem(const KFTrackMaterialModel& m)
{
    return m.materialType() == KFMaterialTypeText || m.materialType() == KFMaterialTypeTextTemplate;
}

bool isPictureInPicture(const KFTrackMaterialModel& m)
{
    const uint64_t k = m.materialType();
    return k == KFMaterialTypePIPVideo || k == KFMaterialTypePIPImage || k == KFMaterialTypePIPSticker;
}

// Whether the engine draws the item at `at` (microseconds): the span the
// composition builder gives its scene or its captions, in the engine's whole
// microseconds. Reckoned in seconds, a clip whose end falls a hair past the
// next one's start, or a playhead a hair before a start, would pick a clip the
// picture does not show.
bool shownAt(const KFTrackMaterialModel& m, int64_t at)
{
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(m);
    const int64_t end = isTextItem(m) ? t.nominalEnd : t.timedEnd(m.media() ? m.media()->videoSpeed() : 1.0);
    return t.start <= at && at < end;
}

} // namespace

void KFVideoContentView::pictureMouseDown(QMouseEvent* e, int clickCount)
{
    const KFMaterialViewDic rows = materialViewDic();
    if (rows.isEmpty())
        return;
    if (mDelegate) {
        // The press pauses playback; the pause hides the box of a template's
        // layer, but a press on a paused picture is no pause: a shown box
        // stays, and the grip the press takes with it.
        const bool shown = cropBoxVisible();
        mDelegate->videoContentViewMouseDown(this, e);
        if (shown && !cropBoxVisible() && showsTrackPicture())
            m_cropBoxView->show();
    }
    if (KFEditViewManager::sharedManager().editViewShowType() != KFEditViewShowTypeNone) {
        hiddenCropBox();
        return;
    }
    // A press just outside the shown box, where its grips and edges reach past it, is the
    // box's: its item stays selected, and the box grabs the press (a resize or a move).
    // Inside the box, what the picture shows topmost there is taken, as anywhere else.
    if (cropBoxVisible() && m_materialView) {
        const QPointF inBox = m_cropBoxView->mapFromGlobal(e->globalPosition());
        const QRectF box = m_cropBoxView->clipRect();
        if (!box.contains(inBox) && CropBoxView::touchPositionAt(box, inBox) != CropBoxTouchNone)
            return;
    }
    // The press in picture points, whichever view it came through (the box passes its presses on).
    const QPointF p = m_previewVideoView->mapFrom(this, e->position());
    // The playhead as the engine is seeked to it.
    const int64_t at = KFPVE::secondsToSignedMicros(VEMediaManager::shareVirualVideo().seekTime());
    // What the picture shows, topmost first, in the order the engine draws:
    // captions over every scene; within each, a higher row over a lower (the
    // main track "0" lowest), and on a row a later clip over an earlier one.
    struct Drawn {
        QObject* view;
        bool caption;
        qlonglong row;
        qsizetype place;
    };
    std::vector<Drawn> drawn;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        const qlonglong row = it.key().toLongLong();
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            QObject* view = kfnote::clipView(it.value().at(i));
            const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(view);
            if (m && shownAt(*m, at))
                drawn.push_back({view, isTextItem(*m), row, i});
        }
    }
    std::sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
        return std::tie(a.caption, a.row, a.place) > std::tie(b.caption, b.row, b.place);
    });
    for (const Drawn& d : drawn) {
        if (!clickOnMeida(d.view, p))
            continue;
        if (clickCount < 2) {
            postVideoClickOnMediaNotification(d.view);
        } else {
            postVideoDoubleClickOnMediaNotification(d.view);
            hiddenCropBox();
        }
        return;
    }
}

bool KFVideoContentView::clickOnMeida(QObject* view, QPointF p)
{
    const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(view);
    if (!m)
        return false;
    auto select = [&](const QRectF& box) {
        m_cropBoxView->setTurn(0, 0);
        m_cropBoxView->show();
        m_cropBoxView->raise();
        m_cropBoxView->setClipRect(box);
        setMaterialView(view);
    };
    const VEMediaPtr media = m->media();
    if (media && media->hMedia()) {
        const QRectF box = pointsOf(media->showRect());
        if (drawnBox(*m, box).adjusted(-kHitReach, -kHitReach, kHitReach, kHitReach).contains(p)) {
            select(box);
            m_media = media;
            m_hMedia = media->hMedia();
            m_rtShow = media->showRect();
            return true;
        }
    }
    const auto& layers = m->subtitleArray();
    for (qsizetype i = layers.size() - 1; i >= 0; --i) {
        const KFSubtitleBaseModelPtr& layer = layers[i];
        if (!layer)
            continue;
        // Taken where it is drawn: a text layer whose place runs out of the
        // picture is drawn kept inside it.
        const QRectF box = boxOfTurnedRect(pointsOf(KFTextCaptionBuilder::shownPlace(*layer)), layer->angle);
        if (!box.adjusted(-kHitReach, -kHitReach, kHitReach, kHitReach).contains(p))
            continue;
        m->setSelectedSubtitle(i);
        select(layersBox(*m));
        turnBoxAs(*m);
        m_media.reset();
        m_hMedia = nullptr;
        return true;
    }
    return false;
}

QRectF KFVideoContentView::drawnBox(const KFTrackMaterialModel& item, const QRectF& box) const
{
    // The engine fits a picture-in-picture clip's picture (turned, cropped)
    // into its show rectangle, keeping its shape: outside it, the rectangle
    // shows what lies below. A main-track clip fills its rectangle with its
    // background.
    const VEMediaPtr media = item.media();
    if (!isPictureInPicture(item) || !media || !(box.width() > 0 && box.height() > 0))
        return box;
    const QSizeF size = media->mediaSize();
    const SLIDE_RECT c = media->clipRect();
    const bool quarter = quarterTurn(media->videoRotate());
    const double w = (quarter ? size.height() : size.width()) * std::clamp(double(c.right - c.left), 0.0, 1.0);
    const double h = (quarter ? size.width() : size.height()) * std::clamp(double(c.bottom - c.top), 0.0, 1.0);
    if (!(w > 0 && h > 0))
        return box;
    const double a = w / h;
    if (a > box.width() / box.height()) {
        const double fitted = box.width() / a;
        return QRectF(box.x(), box.y() + (box.height() - fitted) / 2, box.width(), fitted);
    }
    const double fitted = box.height() * a;
    return QRectF(box.x() + (box.width() - fitted) / 2, box.y(), fitted, box.height());
}

void KFVideoContentView::turnBoxAs(const KFTrackMaterialModel& item)
{
    const KFSubtitleBaseModelPtr layer = movesAsAWhole(item) ? nullptr : item.selectedLayer();
    const QRectF own = layer ? pointsOf(layer->rtShow) : QRectF();
    m_cropBoxView->setTurn(layer ? layer->angle : 0, own.height() > 0 ? own.width() / own.height() : 0);
}

bool KFVideoContentView::movesAsAWhole(const KFTrackMaterialModel& item)
{
    qsizetype n = 0;
    for (const KFSubtitleBaseModelPtr& layer : item.subtitleArray())
        n += layer ? 1 : 0;
    return n > 1;
}

QRectF KFVideoContentView::layersBox(const KFTrackMaterialModel& item) const
{
    // Each layer where it is drawn (a text layer past the picture's edge is
    // drawn kept inside it): the box shows where the caption really is.
    const auto boxOf = [this](const KFSubtitleBaseModel& layer) {
        return boxOfTurnedRect(pointsOf(KFTextCaptionBuilder::shownPlace(layer)), layer.angle);
    };
    if (!movesAsAWhole(item)) {
        const KFSubtitleBaseModelPtr layer = item.selectedLayer();
        return layer ? boxOf(*layer) : QRectF();
    }
    QRectF all;
    for (const KFSubtitleBaseModelPtr& layer : item.subtitleArray()) {
        if (layer)
            all = all.isNull() ? boxOf(*layer) : all.united(boxOf(*layer));
    }
    return all;
}

// ---- the box's press, drags and release -------------------------------------------------------------

bool KFVideoContentView::boxStandsForLayer() const
{
    // A template's media has no picture of its own: a box over its clip is
    // over one of its layers, whoever selected it.
    return !m_media || !m_media->hMedia();
}

void KFVideoContentView::cropBoxViewMouseDown(CropBoxView*, QMouseEvent*)
{
    m_originRtShow = m_media ? m_media->showRect() : SLIDE_RECT{0, 0, 0, 0};
    const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(m_materialView);
    m_originLayers = boxStandsForLayer() && m ? KFTextCaptionBuilder::snapshotLayers(m->subtitleArray())
                                              : KFTrackMaterialModel::SubtitleList();
    m_originBox = m_cropBoxView->clipRect();
}

void KFVideoContentView::dragWholeTemplate(const KFTrackMaterialModel& item, const QRectF& box, const QSizeF& picture)
{
    const QRectF o = m_originBox;
    if (!(o.width() > 0 && o.height() > 0) || m_originLayers.size() != item.subtitleArray().size())
        return;
    // Every layer keeps its place inside the box; a move (the same size but
    // for rounding) keeps every size exactly.
    const double kx = box.width() / o.width(), ky = box.height() / o.height();
    const bool move = std::abs(kx - 1) <= 1e-4 && std::abs(ky - 1) <= 1e-4;
    VE_COMPOSITION shared = VEMediaManager::shareVirualVideo().hVirualVideo();
    bool shown = false;
    for (qsizetype i = 0; i < m_originLayers.size(); ++i) {
        const KFSubtitleBaseModel* before = m_originLayers[i].get();
        const KFSubtitleBaseModelPtr& layer = item.subtitleArray()[i];
        if (!before || !layer)
            continue;
        const QRectF was = pointsOf(before->rtShow);
        const QRectF now = move ? was.translated(box.topLeft() - o.topLeft())
                                : QRectF(box.x() + (was.x() - o.x()) * kx, box.y() + (was.y() - o.y()) * ky,
                                         was.width() * kx, was.height() * ky);
        layer->setRtShow(fractionsOf(now, picture));
        auto* text = dynamic_cast<KFSubtitleTextModel*>(layer.get());
        const auto* textBefore = dynamic_cast<const KFSubtitleTextModel*>(before);
        if (text && textBefore && textBefore->fontSize > 0)
            text->setFontSize(move ? textBefore->fontSize : textBefore->fontSize * ky);
        if (layer->hCaption && shared) {
            rdVESetCaptionShowRect(shared, layer->hCaption, KFTextCaptionBuilder::captionPlace(*layer));
            shown = true;
        }
    }
    if (shown)
        refreshWhileDragging();
}

void KFVideoContentView::cropBoxViewMouseDragged(CropBoxView* box, QMouseEvent*)
{
    const QRectF b = box->clipRect();
    // The box was drawn from fractions of the picture's own size (pointsOf), not
    // of the box widget's, whose edges are rounded to whole points: the box goes
    // back to fractions by the same size, or the clip would not be where the box
    // is and its scale would not be what the file gives back.
    const QSizeF picture = m_trackVideoView->frameF().size();
    if (!(picture.width() > 0 && picture.height() > 0))
        return;
    SLIDE_RECT r = fractionsOf(b, picture);
    const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(m_materialView);
    if (!m)
        return;
    const VEMediaPtr clipMedia = m->media();
    if (clipMedia && clipMedia->hMedia() && m_media) {
        // Fractions outside 0..1 (a clip partly off the picture) go as they are;
        // the media sends them to the engine.
        clipMedia->setShowRect(r);
        if (m_media != clipMedia)
            m_media->setShowRect(r);
        m_rtShow = r;
        refreshWhileDragging();
        postCropboxLocationNotification();
        return;
    }
    if (movesAsAWhole(*m)) {
        dragWholeTemplate(*m, b, picture);
        return;
    }
    const KFSubtitleBaseModelPtr layer = m->selectedLayer();
    if (!layer)
        return;
    const int64_t index = m->selectedSubtitle();
    auto* text = dynamic_cast<KFSubtitleTextModel*>(layer.get());
    if (text && text->angle != 0) {
        // The box bounds the turned layer: the layer's own rectangle about the same centre.
        const double rad = text->angle * M_PI / 180.0;
        const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad)), k = text->aspectRatio;
        const double w0 = k > 0 ? b.width() / (s / k + c) : b.width();
        const double h0 = k > 0 ? b.height() / (k * s + c) : b.height();
        const QPointF centre = b.center();
        r = fractionsOf(QRectF(centre.x() - w0 / 2, centre.y() - h0 / 2, w0, h0), picture);
    }
    layer->setRtShow(r);
    // The layer's size grows with its place, from the size it had at the press.
    const auto* before = index < m_originLayers.size()
                             ? dynamic_cast<const KFSubtitleTextModel*>(m_originLayers[qsizetype(index)].get())
                             : nullptr;
    const double oldHeight = before ? double(before->rtShow.bottom - before->rtShow.top) : 0.0;
    if (text && before && before->fontSize > 0 && oldHeight > 0) {
        // A move (its height the same but for rounding) keeps the size exactly.
        const double k = double(r.bottom - r.top) / oldHeight;
        text->setFontSize(std::abs(k - 1) > 1e-4 ? before->fontSize * k : before->fontSize);
    }
    if (layer->hCaption) {
        VE_COMPOSITION shared = VEMediaManager::shareVirualVideo().hVirualVideo();
        rdVESetCaptionShowRect(shared, layer->hCaption, KFTextCaptionBuilder::captionPlace(*layer));
        rdVESetCaptionAngle(shared, layer->hCaption, int(layer->angle));
        refreshWhileDragging();
    }
}

void KFVideoContentView::refreshWhileDragging()
{
    // Soon, not 100 ms later: the picture follows the pointer.
    if (m_dragRefreshQueued)
        return;
    m_dragRefreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_dragRefreshQueued = false;
        if (VE_COMPOSITION h = VEMediaManager::shareVirualVideo().hVirualVideo())
            rdVEPreviewRefresh(h);
    });
}

void KFVideoContentView::redrawResizedLayers(const KFTrackMaterialModelPtr& item,
                                             const KFTrackMaterialModel::SubtitleList& before)
{
    // While the box is dragged, a layer's picture is only stretched to its new
    // place. Once it is let go, a picture drawn for the layer's size (a text at
    // the font size of its new height, its lines laid out anew) takes its place,
    // drawn as the export draws it from the layer's record: the preview shows
    // what is exported, and the undo step keeps the picture with the place.
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    const QSizeF frame = shared.pictureSize();
    if (!shared.hVirualVideo() || frame.isEmpty())
        return;
    bool redrawn = false;
    for (qsizetype i = 0; i < before.size() && i < item->subtitleArray().size(); ++i) {
        const KFSubtitleBaseModelPtr& was = before[i];
        const KFSubtitleBaseModelPtr& layer = item->subtitleArray()[i];
        if (!was || !layer || !KFLayerPictures::isDrawn(*layer) || !layer->hCaption)
            continue;
        const bool sameSize = layer->rtShow.right - layer->rtShow.left == was->rtShow.right - was->rtShow.left
                              && layer->rtShow.bottom - layer->rtShow.top == was->rtShow.bottom - was->rtShow.top;
        // A text's picture holds its box where the box falls between whole pixels:
        // moved, it is drawn again for its new place, as the export draws it.
        const bool placedInPixels = !layer->pictureFrame.isEmpty();
        if (sameSize && !placedInPixels && QFileInfo::exists(layer->filePath))
            continue;
        const QString drawn = KFLayerPictures::draw(*layer, frame);
        if (drawn.isEmpty() || drawn == layer->filePath)
            continue;
        layer->filePath = drawn;
        KFTextCaptionBuilder::shared().addSubtitle(*layer, *item, shared);
        redrawn = true;
    }
    if (redrawn)
        rdVEPreviewRefresh(shared.hVirualVideo());
}

void KFVideoContentView::cropBoxViewMouseUp(CropBoxView*, QMouseEvent*)
{
    if (boxStandsForLayer()) {
        // A layer moved or resized is one undo step of its template; a press
        // that moved nothing is none.
        const KFTrackMaterialModelPtr m = kfnote::materialModelOfView(m_materialView);
        const KFTrackMaterialModel::SubtitleList before = std::exchange(m_originLayers, {});
        if (!m || before.size() != m->subtitleArray().size())
            return;
        bool moved = false;
        for (qsizetype i = 0; i < before.size(); ++i) {
            const KFSubtitleBaseModelPtr& a = before[i];
            const KFSubtitleBaseModelPtr& b = m->subtitleArray()[i];
            if (a && b
                && (a->rtShow.left != b->rtShow.left || a->rtShow.top != b->rtShow.top
                    || a->rtShow.right != b->rtShow.right || a->rtShow.bottom != b->rtShow.bottom))
                moved = true;
        }
        if (moved)
            redrawResizedLayers(m, before);
        if (moved)
            NotificationCenter::defaultCenter().post(
                QStringLiteral("SubtitleLayersChangedNotification"), nullptr,
                {{QStringLiteral("materialModel"), QVariant::fromValue(m)},
                 {QStringLiteral("originSubtitleArray"), QVariant::fromValue(before)},
                 {QStringLiteral("subtitleArray"),
                  QVariant::fromValue(KFTextCaptionBuilder::snapshotLayers(m->subtitleArray()))}});
        return;
    }
    if (!m_media)
        return;
    // A click on the box (no drag) changes nothing: no step to undo.
    const SLIDE_RECT now = m_media->showRect();
    if (now.left == m_originRtShow.left && now.top == m_originRtShow.top && now.right == m_originRtShow.right
        && now.bottom == m_originRtShow.bottom)
        return;
    NotificationCenter::defaultCenter().post(QStringLiteral("VideoCropBoxMouseUpNotification"), nullptr,
                                             {{QStringLiteral("rtShow"), QVariant::fromValue(m_media->showRect())},
                                              {QStringLiteral("originRtShow"), QVariant::fromValue(m_originRtShow)},
                                              {QStringLiteral("media"), QVariant::fromValue(m_media)}});
}

// ---- location report -------------------------------------------------------------------------------

QSizeF KFVideoContentView::fittedSize(const VEMediaPtr& media) const
{
    if (!media)
        return {};
    const SLIDE_RECT c = media->originClipRect();
    const double pw = media->mediaSize().width() * double(c.right - c.left);
    const double ph = media->mediaSize().height() * double(c.bottom - c.top);
    const QSizeF area = m_trackVideoView->frameF().size();
    const double W = area.width(), H = area.height();
    if (!(pw > 0 && ph > 0 && W > 0 && H > 0))
        return {};
    return pw / ph >= W / H ? QSizeF(W, W * ph / pw) : QSizeF(H * pw / ph, H);
}

double KFVideoContentView::scaleOfBox(const VEMediaPtr& media, const QRectF& box) const
{
    const QSizeF f = fittedSize(media);
    const double across = media && quarterTurn(media->videoRotate()) ? f.height() : f.width();
    const double scale = across > 0 ? box.width() / across : 0.0;
    return std::isfinite(scale) && scale > 0 ? scale : 0.0;
}

void KFVideoContentView::postCropboxLocationNotification()
{
    const QRectF box = m_cropBoxView->clipRect();
    // Whole numbers, never "-0" for a box a hair left of or above the edge.
    const QVariantMap report{{QStringLiteral("x"), QString::number(std::lround(box.x()))},
                             {QStringLiteral("y"), QString::number(std::lround(box.y()))},
                             {QStringLiteral("scale"), [&]() -> double {
                                  const double scale = scaleOfBox(m_media, box);
                                  // A clip without a size has no scale to report: it keeps its own.
                                  if (!(scale > 0))
                                      return m_media ? double(m_media->scale()) : 1.0;
                                  m_media->setScale(float(scale));
                                  return scale;
                              }()}};
    NotificationCenter::defaultCenter().post(QStringLiteral("cropboxLocationNoti"), nullptr,
                                             {{kNotificationObjectKey, report}});
}

void KFVideoContentView::editVideoChangeRtShow(const VEMediaPtr& media)
{
    if (media)
        m_cropBoxView->setClipRect(pointsOf(media->showRect()));
}
