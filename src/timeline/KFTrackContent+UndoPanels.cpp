// Undo and redo of the edits made in the panels: crops, mosaic and
// logo-removal regions, caption text and music settings; finding the clip a
// panel's notification is about; and the notifications a re-applied edit
// posts. Clip parameters (kind 12) are in KFTrackContent+UndoMedia.cpp.
#include "KFTextCaptionBuilder.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "NotificationCenter.h"
#include "VEDeLogoModel.h"
#include "VEMediaManager.h"
#include "VEMosaicModel.h"
#include "VENotificationValues.h"
#include "VEPreviewRefresh.h"
#include "VEVirualVideo.h"

// ---- the clip a notification names ---------------------------------------------------------------

namespace {

// Returns the first view whose clip model satisfies match, or null when none does. Match gets the
// model by reference, so it runs only after the view and its model are known to exist, and the
// lambdas below need no check of their own for that.
template <class Match>
KFTrackMaterialView* findView(const KFTrackContent::MaterialViewDic& dic, Match match)
{
    for (auto it = dic.cbegin(); it != dic.cend(); ++it)
        for (KFTrackMaterialView* v : it.value())
            if (v && v->materialModel() && match(*v->materialModel()))
                return v;
    return nullptr;
}

} // namespace

KFTrackMaterialView* KFTrackContent::materialViewOfMedia(const VEMediaPtr& media) const
{
    // A null media has to stop here. The search compares pointers, so null would equal the media
    // of any clip that has none, and the caller would get an unrelated view.
    if (!media)
        return nullptr;
    return findView(m_materialViewDic, [&](const KFTrackMaterialModel& m) { return m.media() == media; });
}

KFTrackMaterialView* KFTrackContent::materialViewOfAudio(const VEAudioPtr& audio) const
{
    // Same guard as for media: a clip without audio would otherwise match a null argument.
    if (!audio)
        return nullptr;
    return findView(m_materialViewDic, [&](const KFTrackMaterialModel& m) { return m.audio() == audio; });
}

KFTrackMaterialView* KFTrackContent::materialViewOfZoom(const VEZoomModelPtr& zoom) const
{
    if (!zoom)
        return nullptr;
    // A region belongs to a clip when the clip's live media lists it. Clips without media are
    // passed over before their list is read, since they can share the dictionary with clips that
    // have one.
    return findView(m_materialViewDic, [&](const KFTrackMaterialModel& m) {
        return m.media() && m.media()->zoomModelArray().contains(zoom);
    });
}

// ---- notifications -----------------------------------------------------------------------------------

namespace {

// Reads the item without a check, so callers test the item and its media first. The index is
// stored explicitly as qint64, which fixes the type an observer finds in the variant.
QVariantMap mediaInfo(const KFTrackMaterialModelPtr& item)
{
    return {{QStringLiteral("media"), QVariant::fromValue(item->media())},
            {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(item->indexValue())}};
}

QVariantMap audioInfo(const KFTrackMaterialModelPtr& item)
{
    return {{QStringLiteral("audio"), QVariant::fromValue(item->audio())},
            {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(item->indexValue())}};
}

// The sender is always null, so an observer can tell which clip is meant only from the info map.
// The name is read as Latin-1 and must stay plain ASCII to match on the observers' side.
void post(const char* name, const QVariantMap& info)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

} // namespace

void KFTrackContent::postEditVideoSpeedChangedNotification(const KFTrackMaterialModelPtr& item)
{
    if (!item || !item->media())
        return;
    // A re-applied speed has no drag behind it, so the change and the mouse-up that ends it are
    // posted back to back, in that order, with the same info.
    post("EditVideoSpeedChangedNotification", mediaInfo(item));
    post("EditVideoSpeedMouseUpNotification", mediaInfo(item));
}

void KFTrackContent::postEditVideoRedrawPicturesNotification(const KFTrackMaterialModelPtr& item)
{
    if (!item || !item->media())
        return;
    post("EditVideoRedrawPicturesNotification", mediaInfo(item));
}

void KFTrackContent::postEditDynamicClickedNotification(const KFTrackMaterialModelPtr& item, double seekTime,
                                                        bool isNeedPlay)
{
    // The seek time is put on the shared video before posting, so an observer that reads it there
    // finds the same value as in the info map.
    VEMediaManager::shareVirualVideo().setSeekTime(seekTime);
    post("EditDynamicClickedNotification", {{QStringLiteral("materialModel"), QVariant::fromValue(item)},
                                            {QStringLiteral("seekTime"), seekTime},
                                            {QStringLiteral("isNeedPlay"), isNeedPlay}});
}

void KFTrackContent::postEditVideoChangeRtShowNotification(const VEMediaPtr& media)
{
    // The media travels under the shared object key here, not under "media" as in mediaInfo, and
    // without an index. Observers have to read it by that key.
    post("EditVideoChangeRtShowNotification", {{kNotificationObjectKey, QVariant::fromValue(media)}});
}

void KFTrackContent::postEditTextChangeRtShowNotification(const KFTrackMaterialModelPtr& item)
{
    post("EditTextChangeRtShowNotification", {{QStringLiteral("materialModel"), QVariant::fromValue(item)}});
}

void KFTrackContent::postAudioSpeedChangedNotification(const KFTrackMaterialModelPtr& item, double speed)
{
    if (!item || !item->audio())
        return;
    // This does more than notify: it writes the speed to the clip's audio. The info map carries no
    // speed, so observers can take it only from the audio, and it must be stored before the post.
    item->audio()->setAudioSpeed(speed);
    post("EditAudioSpeedChangedNotification", audioInfo(item));
}

void KFTrackContent::postAudioSpeedMouseUpNotification(const KFTrackMaterialModelPtr& item)
{
    if (!item || !item->audio())
        return;
    post("EditAudioSpeedMouseUpNotification", audioInfo(item));
}

// ---- 7: crop -----------------------------------------------------------------------------------------

void KFTrackContent::undoTailorMedia(KFUndoTailorMediaModel& r, bool undo)
{
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel() || !v->materialModel()->media())
        return;
    const VEMediaPtr& m = v->materialModel()->media();
    VE_MEDIA h = m->hMedia();
    // Without an engine handle nothing is restored, not even the stored values, so the model and
    // the engine picture do not drift apart.
    if (!h)
        return;
    // Every value comes from the same side of the record: the plain fields hold the state before
    // the crop, the changed ones the state after it.
    m->setOriginClipRect(undo ? r.originClipRect : r.changedOriginClipRect);
    m->setClipRect(undo ? r.clipRect : r.changedClipRect);
    m->setIsAspectRatio(undo ? r.isAspectRatio : r.changedIsAspectRatio);
    m->setScale(undo ? r.scale : r.changedScale);
    // Sends the rectangle stored just above, so it must follow setClipRect. The origin rectangle
    // is only kept in the model.
    rdVESetMediaClip(h, m->clipRect());
    m->setShowRect(undo ? r.showRect : r.changedShowRect);  // sends it to the engine
    VEPreviewRefresh::refreshSharedPreviewLater();
    postEditVideoChangeRtShowNotification(m);
}

// ---- 11: mosaic and logo-removal regions -------------------------------------------------------------

void KFTrackContent::resetMosaic(const VEMediaPtr& media, const QList<VEMosaicModelPtr>& regions, int64_t selected)
{
    if (!media || !media->hMedia())
        return;
    // The engine's regions are cleared and added again rather than matched one by one, because the
    // snapshot may hold more or fewer of them than the clip does now. For example, undoing the
    // removal of one region out of three clears two and adds three.
    rdVEMediaClearMosaic(media->hMedia());
    // Copies: the record keeps its own regions for the next undo or redo.
    QList<VEMosaicModelPtr> live;
    for (const VEMosaicModelPtr& r : regions) {
        if (!r)
            continue;
        VEMosaicModelPtr c = r->copy();
        // Adding gives a new engine handle, and it is kept on the live copy. Later updates, such
        // as those after a rotation, reach the region through this handle and skip a region that
        // has none.
        c->setHMosaic(rdVEMediaAddMosaic(media->hMedia(), c->rtMosaic()));
        live.append(c);
    }
    // The list is replaced only once every copy has its handle, so the old models, whose handles
    // ended with the clear, are dropped together.
    media->setMosaicModelArray(live);
    media->setSelectedMosaic(selected);
}

void KFTrackContent::resetDeLogo(const VEMediaPtr& media, const QList<VEDeLogoModelPtr>& regions, int64_t selected)
{
    // Works as resetMosaic does, on the logo-removal list with its own clear and add calls: live
    // copies get the new handles and the record stays untouched.
    if (!media || !media->hMedia())
        return;
    rdVEMediaClearDeLogo(media->hMedia());
    QList<VEDeLogoModelPtr> live;
    for (const VEDeLogoModelPtr& r : regions) {
        if (!r)
            continue;
        VEDeLogoModelPtr c = r->copy();
        c->setHDeLogo(rdVEMediaAddDeLogo(media->hMedia(), c->rtDeLogo()));
        live.append(c);
    }
    media->setDeLogoModelArray(live);
    media->setSelectedDeLogo(selected);
}

void KFTrackContent::undoMosaicMedia(KFUndoMosaicMediaModel& r, bool undo)
{
    KFTrackMaterialView* v = r.materialView;
    // The engine handle is checked here as well as in the two resets, so that without one no
    // preview refresh is requested for an edit that was not applied.
    if (!v || !v->materialModel() || !v->materialModel()->media() || !v->materialModel()->media()->hMedia())
        return;
    const VEMediaPtr& m = v->materialModel()->media();
    // Both kinds of region are restored on each undo or redo, even if the edit touched just one,
    // since the record holds a snapshot of both.
    resetMosaic(m, undo ? r.mosaicModelArray : r.changedMosaicModelArray,
                undo ? r.selectedMosaic : r.changedSelectedMosaic);
    resetDeLogo(m, undo ? r.deLogoModelArray : r.changedDeLogoModelArray,
                undo ? r.selectedDeLogo : r.changedSelectedDeLogo);
    VEPreviewRefresh::refreshSharedPreviewLater();
}

// ---- 13: caption text --------------------------------------------------------------------------------

void KFTrackContent::undoEditText(KFUndoEditTextModel& r, bool undo)
{
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel())
        return;
    // A template's layers come back as they were, each caption made again
    // from the picture it showed then.
    if (KFTextCaptionBuilder::shared().restoreLayers(v->materialModel(),
                                                     undo ? r.originSubtitleArray : r.changedSubtitleArray,
                                                     VEMediaManager::shareVirualVideo())) {
        VEPreviewRefresh::refreshSharedPreviewLater();
        // The boxes over the layers follow them.
        postEditTextChangeRtShowNotification(v->materialModel());
    }
    // Independent of the layers above: a clip whose layers were not restored can still get its
    // name back. The view is told afterwards because it shows the stored text.
    if (r.renamesClip) {
        v->materialModel()->setStrDisplayText(undo ? r.originDisplayText : r.changedDisplayText);
        v->showItemName();
    }
}

// ---- 14: music ---------------------------------------------------------------------------------------

void KFTrackContent::undoEditMusic(KFUndoEditMusicModel& r, bool undo)
{
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel() || !v->materialModel()->audio())
        return;
    // The snapshots swap roles with the direction. If an edit took the speed from 1 to 2, undo
    // passes 1 as target and 2 as current, and redo the reverse.
    if (undo)
        changeMusic(v, r.originAudio, r.changedAudio);
    else
        changeMusic(v, r.changedAudio, r.originAudio);
}

void KFTrackContent::changeMusic(KFTrackMaterialView* v, const VEAudioPtr& target, const VEAudioPtr& current)
{
    if (!v || !target || !current || !v->materialModel() || !v->materialModel()->audio())
        return;
    const KFTrackMaterialModelPtr item = v->materialModel();
    const VEAudioPtr& a = item->audio();
    // May be null. The settings below are then still stored on the audio, and only the direct
    // engine calls are left out.
    VE_AUDIO h = a->hAudio();
    if (current->audioSpeed() != target->audioSpeed()) {
        a->setAudioSpeed(target->audioSpeed());
        // The engine learns the speed through the observers of these two.
        postAudioSpeedChangedNotification(item, target->audioSpeed());
        postAudioSpeedMouseUpNotification(item);
    }
    // The clip keeps its own factor, while the engine gets it multiplied by the global volume.
    // With a factor of 0.5 and a global volume of 0.8, 0.5 is stored and 0.4 is sent.
    if (current->audioFactor() != target->audioFactor()) {
        a->setAudioFactor(target->audioFactor());
        if (h)
            rdVESetAudioMediaVolFactor(
                h, VEMediaManager::shareVirualVideo().globalVolume() * double(target->audioFactor()));
    }
    if (current->audioFadeIn() != target->audioFadeIn() || a->audioFadeOut() != target->audioFadeOut()) {
        a->setAudioFadeIn(target->audioFadeIn());
        a->setAudioFadeOut(target->audioFadeOut());
        if (h)
            rdVESetAudioMediaFadeTime(h, target->audioFadeIn(), target->audioFadeOut());
    }
    // Compared between the two snapshots, not with the live audio, so a setting the edit did not
    // change is neither stored nor sent again.
    if (current->audioEffect() != target->audioEffect()) {
        a->setAudioEffect(target->audioEffect());
        if (h)
            rdVESetAudioMediaEffect(h, target->audioEffect());
    }
    if (current->audioNsLevel() != target->audioNsLevel()) {
        a->setAudioNsLevel(target->audioNsLevel());
        if (h)
            rdVESetAudioMediaNsLevel(h, target->audioNsLevel());
    }
}
