// The timeline host's handlers of the panels' done and cancel notifications:
// each done becomes one or more undo records on the canvas. A record names
// the clip whose live media, audio or zoom region the notification carries,
// never merely the canvas's current clip (a blank click clears that while a
// panel is open). Records never share live objects with the timeline: every
// model is copied.
#include "KFProjectModel.h"
#include "KFSubtitleModels.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "NotificationCenter.h"
#include "VEDeLogoModel.h"
#include "VEMediaManager.h"
#include "VEMosaicModel.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"
#include "VEVirualVideo.h"

#include <cmath>

namespace {

VEMediaPtr mediaOf(const Notification& n, const char* key)
{
    return kfnote::value<VEMediaPtr>(n.userInfo, QString::fromLatin1(key));
}

VEAudioPtr audioOf(const Notification& n, const char* key)
{
    return kfnote::value<VEAudioPtr>(n.userInfo, QString::fromLatin1(key));
}

template <class T>
QList<std::shared_ptr<T>> copies(const QList<std::shared_ptr<T>>& list)
{
    QList<std::shared_ptr<T>> out;
    for (const auto& r : list)
        if (r)
            out.append(r->copy());
    return out;
}

} // namespace

void KFTrackMainView::videoCropBoxMouseUpNotification(const Notification& n)
{
    const VEMediaPtr m = mediaOf(n, "media");
    KFTrackMaterialView* v = m_canvas->materialViewOfMedia(m);
    if (!v)
        return;
    SLIDE_RECT after = m->showRect(), before{};
    if (n.userInfo.contains(QStringLiteral("rtShow")))
        after = kfnote::value<SLIDE_RECT>(n.userInfo, QStringLiteral("rtShow"));
    if (n.userInfo.contains(QStringLiteral("originRtShow")))
        before = kfnote::value<SLIDE_RECT>(n.userInfo, QStringLiteral("originRtShow"));
    // The copies carry no engine handle, so setting their place sends nothing.
    auto record = std::make_shared<KFUndoEditMaterialModel>();
    record->materialView = v;
    record->changedMedia = m->copy();
    record->changedMedia->setShowRect(after);
    record->originMedia = m->copy();
    record->originMedia->setShowRect(before);
    m_canvas->registerEditMedia(record);
}

void KFTrackMainView::editVideoDoneNotification(const Notification& n)
{
    updateBottomToolStatus(m_canvas->currentDragView());
    const VEMediaPtr media = mediaOf(n, "trackMedia"), originMedia = mediaOf(n, "originMedia");
    const VEAudioPtr audio = audioOf(n, "changedAudio"), originAudio = audioOf(n, "originAudio");

    KFTrackMaterialView* mediaView = m_canvas->materialViewOfMedia(media);
    // A visit to the panel that changed nothing a save keeps is no step to undo.
    if (media && media->hMedia() && originMedia && mediaView && ve::storedValues(media) != ve::storedValues(originMedia)) {
        auto record = std::make_shared<KFUndoEditMaterialModel>();
        record->materialView = mediaView;
        record->originMedia = originMedia->copy();
        record->changedMedia = media->copy();
        m_canvas->registerEditMedia(record);
    }
    if (audio && audio->hAudio() && originAudio && ve::storedValues(audio) != ve::storedValues(originAudio)) {
        if (KFTrackMaterialView* v = m_canvas->materialViewOfAudio(audio)) {
            auto record = std::make_shared<KFUndoEditMusicModel>();
            record->materialView = v;
            record->originAudio = originAudio->copy();
            record->changedAudio = audio->copy();
            m_canvas->registerEditMusic(record);
        }
    }
}

void KFTrackMainView::subtitleLayersChangedNotification(const Notification& n)
{
    const auto item = kfnote::value<KFTrackMaterialModelPtr>(n.userInfo, QStringLiteral("materialModel"));
    const auto before = kfnote::value<KFTrackMaterialModel::SubtitleList>(n.userInfo, QStringLiteral("originSubtitleArray"));
    const auto after = kfnote::value<KFTrackMaterialModel::SubtitleList>(n.userInfo, QStringLiteral("subtitleArray"));
    if (!item || before.isEmpty() || before.size() != after.size())
        return;
    KFTrackMaterialView* view = nullptr;
    for (const auto& row : m_canvas->materialViewDic())
        for (KFTrackMaterialView* v : row)
            if (v && v->materialModel() == item)
                view = v;
    if (!view)
        return;
    // Text the user typed names the clip on the timeline (and in the project
    // file), where the template's name stood; undo and redo name it as it was.
    auto textOf = [](const KFSubtitleBaseModelPtr& layer) {
        const auto* text = dynamic_cast<const KFSubtitleTextModel*>(layer.get());
        return text ? text->textContent : QString();
    };
    // A layer emptied leaves the name to the text still shown (another
    // layer's), or to the template's name when no text is left.
    bool typedInto = false;
    QString typed;
    for (qsizetype i = 0; i < after.size(); ++i) {
        const QString now = textOf(after[i]);
        if (now == textOf(before[i]))
            continue;
        if (!typedInto)
            typed = now.simplified();
        typedInto = true;
    }
    for (qsizetype i = 0; typedInto && typed.isEmpty() && i < after.size(); ++i)
        typed = textOf(after[i]).simplified();
    const bool renames = typedInto && typed != item->strDisplayText();
    auto record = std::make_shared<KFUndoEditTextModel>();
    record->materialView = view;
    record->originSubtitleArray = before;
    record->changedSubtitleArray = after;
    if (renames) {
        record->renamesClip = true;
        record->originDisplayText = item->strDisplayText();
        record->changedDisplayText = typed;
    }
    m_canvas->registerEditText(record);
    if (renames) {
        item->setStrDisplayText(typed);
        view->showItemName();
    }
}

void KFTrackMainView::editVideoCancelNotification(const Notification&)
{
    updateBottomToolStatus(m_canvas->currentDragView());
}

void KFTrackMainView::restoreSeekTimeAfterTailor(const Notification& n)
{
    updateBottomToolStatus(m_canvas->currentDragView());
    const QVariant value = n.userInfo.value(QStringLiteral("trackSeekTime"));
    if (!value.isValid())
        return;
    const double t = value.toDouble();
    setSeekTime(t);
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    if (shared.hVirualVideo())
        rdVEPreviewSeek2(shared.hVirualVideo(), std::isfinite(t) ? KFPVE::secondsToSignedMicros(t) : 0, 0);
    shared.setSeekTime(t);
    postTimelinePointNotification(t);
}

void KFTrackMainView::tailorDoneActionNotification(const Notification& n)
{
    restoreSeekTimeAfterTailor(n);
    const VEMediaPtr after = mediaOf(n, "trackMedia"), before = mediaOf(n, "originMedia");
    KFTrackMaterialView* v = m_canvas->materialViewOfMedia(after);
    if (!v || !before)
        return;
    auto record = std::make_shared<KFUndoTailorMediaModel>();
    record->materialView = v;
    record->showRect = before->showRect();
    record->originClipRect = before->originClipRect();
    record->clipRect = before->clipRect();
    record->isAspectRatio = before->isAspectRatio();
    record->scale = before->scale();
    record->changedShowRect = after->showRect();
    record->changedOriginClipRect = after->originClipRect();
    record->changedClipRect = after->clipRect();
    record->changedIsAspectRatio = after->isAspectRatio();
    record->changedScale = after->scale();
    m_canvas->registerTailorMedia(record);
}

void KFTrackMainView::tailorCancelActionNotification(const Notification& n)
{
    restoreSeekTimeAfterTailor(n);
}

void KFTrackMainView::zoomDoneActionNotification(const Notification& n)
{
    updateBottomToolStatus(m_canvas->currentDragView());
    const VEZoomModelPtr z = kfnote::value<VEZoomModelPtr>(n.userInfo, QStringLiteral("zoomModel"));
    const VEZoomModelPtr o = kfnote::value<VEZoomModelPtr>(n.userInfo, QStringLiteral("originZoomModel"));
    KFTrackMaterialView* v = m_canvas->materialViewOfZoom(z);
    if (!v)
        return;
    if (!z->isNeedDisplay()) {
        // A segment the zoom tool added in this visit.
        m_canvas->zoomDoneActionNotification(v);
        return;
    }
    if (!o)
        return;
    // A visit that leaves the segment's place, time and length as they were
    // changes nothing the file holds: no undo step. The file holds the region
    // as drawn on the unturned picture.
    if (o->startTime() == z->startTime() && o->durationTime() == z->durationTime()
        && ve::rectToJson(o->originRtZoom()) == ve::rectToJson(z->originRtZoom()))
        return;
    // The region's bar: the bars and the media's regions stand in the same
    // order. Not the canvas's current bar: the editor may be left by a click
    // on another clip's segment.
    const qsizetype index = v->materialModel()->media()->zoomModelArray().indexOf(z);
    KFTrackZoomView* bar = nullptr;
    for (KFTrackZoomView* b : v->zoomViewArray())
        if (b && b->zoomModel() == z)
            bar = b;
    if (!bar && index >= 0 && index < v->zoomViewArray().size())
        bar = v->zoomViewArray().at(index);
    auto record = std::make_shared<KFUndoChangeZoomModel>();
    record->materialView = v;
    record->zoomView = bar ? bar : m_canvas->currentZoomView();
    record->zoomIndex = index;
    record->originZoomModel = o->copy();
    record->changedZoomModel = z->copy();
    m_canvas->registerChangeZoom(record);
    // The bar at the time and length the editor's fields may have given the region.
    if (o->startTime() != z->startTime() || o->durationTime() != z->durationTime())
        m_canvas->undoChangeZoom(*record, false);
}

void KFTrackMainView::zoomCancelActionNotification(const Notification&)
{
    m_canvas->zoomCancelActionNotification();
    if (mDelegate)
        mDelegate->trackMainViewClickedOnBlank(this);
    updateBottomToolStatus(m_canvas->currentDragView());
}

void KFTrackMainView::mosaicDoneActionNotification(const Notification& n)
{
    // The playhead, the engine and the transport meet at the editor's time.
    restoreSeekTimeAfterTailor(n);
    const VEMediaPtr after = mediaOf(n, "trackMedia"), before = mediaOf(n, "originMedia");
    KFTrackMaterialView* v = m_canvas->materialViewOfMedia(after);
    if (!v || !before)
        return;
    auto record = std::make_shared<KFUndoMosaicMediaModel>();
    record->materialView = v;
    record->mosaicModelArray = copies(before->mosaicModelArray());
    record->selectedMosaic = before->selectedMosaic();
    record->deLogoModelArray = copies(before->deLogoModelArray());
    record->selectedDeLogo = before->selectedDeLogo();
    record->changedMosaicModelArray = copies(after->mosaicModelArray());
    record->changedSelectedMosaic = after->selectedMosaic();
    record->changedDeLogoModelArray = copies(after->deLogoModelArray());
    record->changedSelectedDeLogo = after->selectedDeLogo();
    m_canvas->registerMosaicMedia(record);
}

void KFTrackMainView::mosaicCancelActionNotification(const Notification& n)
{
    restoreSeekTimeAfterTailor(n);
}
