/*
 * Edits the mosaic and logo-removal regions of one clip as boxes over its still. The two box lists
 * run parallel to the clip's two region lists: the same index must mean the same region, and the
 * last entry is the one on top. One box is selected across both kinds, and the clip's selected
 * index of the other kind is -1. Changes go out as notifications that carry the clip, and their
 * receivers act on the selected region, so the selection is set before posting. Opening keeps a
 * copy of the clip, which cancel restores from and done compares with.
 */
#include "KFMosaicView.h"

#include "FlippedViews.h"
#include "KFButton.h"
#include "KFEditViewManager.h"
#include "NotificationCenter.h"
#include "RegionBounds.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"

namespace {

// The rectangle of a region, in fractions of the picture the editor shows.
SLIDE_RECT fractionsOf(const VEMosaicModelPtr& m)
{
    return m->originRtMosaic();
}

SLIDE_RECT fractionsOf(const VEDeLogoModelPtr& d)
{
    return d->originRtDeLogo();
}

// The index comes from the box list but is also used on the clip's region list, so it is checked
// against the length of the list at hand; QList::move needs valid positions.
template <class T>
void moveToEnd(QList<T>& list, qsizetype k)
{
    if (k >= 0 && k < list.size())
        list.move(k, list.size() - 1);
}

} // namespace

KFMosaicView::KFMosaicView(const QRect& frame, QWidget* parent)
    : KFRegionEditorFrame(frame, QStringLiteral("ZoomTimeLineChangedNotification"), parent)
    , m_addDeLogoButton(new KFButton(QStringLiteral("+去水印区域"), this))
    , m_addMosaicButton(new KFButton(QStringLiteral("+马赛克区域"), this))
    , m_deleteButton(new KFButton(QStringLiteral("删除"), this))
    , m_cancelButton(new KFButton(QStringLiteral("取消"), this))
    , m_doneButton(new KFButton(QStringLiteral("确定"), this))
{
    setShowsCrop(true);
    for (KFButton* b : {m_addDeLogoButton, m_addMosaicButton, m_deleteButton, m_cancelButton})
        styleButton(b, false);
    styleButton(m_doneButton, true);
    connect(m_addDeLogoButton, &QAbstractButton::clicked, this, [this] { addDeLogoButtonAction(); });
    connect(m_addMosaicButton, &QAbstractButton::clicked, this, [this] { addMosaicButtonAction(); });
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] { deleteButtonAction(); });
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] { cancelButtonAction(); });
    connect(m_doneButton, &QAbstractButton::clicked, this, [this] { doneButtonAction(); });
    // While the base class is being constructed, a virtual call can't reach this class's layout,
    // so the first one is made here, once the buttons exist.
    layoutButtons();
}

void KFMosaicView::layoutButtons()
{
    // The buttons are 100 by 35, 10 apart, 15 from the sides and 20 from the bottom. The left
    // group ends at 335 and the right one starts at W - 225, so they stay apart from a width of
    // 560 on.
    const int W = width(), H = height();
    m_addDeLogoButton->setGeometry(15, H - 55, 100, 35);
    m_addMosaicButton->setGeometry(125, H - 55, 100, 35);
    m_deleteButton->setGeometry(235, H - 55, 100, 35);
    m_cancelButton->setGeometry(W - 225, H - 55, 100, 35);
    m_doneButton->setGeometry(W - 115, H - 55, 100, 35);
}

void KFMosaicView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    // Worked out before m_materialModel is overwritten. Setting the same material again during an
    // open visit goes on with that visit: the entry copy and the earlier changed flag stay, so
    // that cancel still returns to the first entry and not to a half-edited state.
    const bool goesOn = m_isOpen && isOpen() && model == m_materialModel && m_originMedia;
    hideOtherViews();
    m_materialModel = model;
    if (!model || !model->media())
        return;
    m_media = model->media();
    if (!goesOn) {
        // Remembered so that leaving without a change clears the project's changed flag only if it
        // was clear at the entry.
        m_changedBeforeOpen = ve::projectChanged();
        m_originMedia = m_media->copy();
    }
    m_isOpen = true;
    initImageViewFrame(m_media->mediaSize());
    initMosaicItems();
    refreshTailorImage(model, openingTime(model));
}

// Neither restores the entry copy nor posts done or cancel: the clip's region lists stay as edited
// so far.
void KFMosaicView::dismiss()
{
    close();
}

void KFMosaicView::post(const char* name, QVariantMap info)
{
    // Added here so that each notification of the editor names its clip; the map is taken by value
    // and callers pass only what is special to theirs.
    info.insert(QStringLiteral("trackMedia"), QVariant::fromValue(m_media));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

// ---- boxes ----------------------------------------------------------------------------------------

void KFMosaicView::clearItems()
{
    // The joined list is a temporary, so deleting the boxes doesn't disturb the loop. The members
    // still hold the dead pointers until they are cleared just below.
    for (KFMosaicItem* item : std::as_const(m_mosaicItems) + std::as_const(m_deLogoItems))
        delete item;
    m_mosaicItems.clear();
    m_deLogoItems.clear();
}

void KFMosaicView::initMosaicItems()
{
    clearItems();
    if (!m_media)
        return;
    const qsizetype mosaics = m_media->mosaicModelArray().size();
    const qsizetype deLogos = m_media->deLogoModelArray().size();
    // Each region is announced selected, so the preview adds it to the engine.
    for (qsizetype i = 0; i < mosaics; ++i) {
        // Box, then selection, then notification, for each region in turn. With two mosaics and
        // one logo region the selected mosaic goes 0, 1 and the selected logo region 0; afterwards
        // the mosaic index is set to -1, leaving the logo region alone.
        addMosaicItemWithModel(m_media->mosaicModelArray()[i]);
        m_media->setSelectedMosaic(i);
        post("MosaicAddActionNotification", {{QStringLiteral("trackSeekTime"), seekTime()}});
    }
    for (qsizetype j = 0; j < deLogos; ++j) {
        addDelogoItemWithModel(m_media->deLogoModelArray()[j]);
        m_media->setSelectedDeLogo(j);
        post("DeLogoAddActionNotification", {{QStringLiteral("trackSeekTime"), seekTime()}});
    }
    // The selection follows the box drawn selected: the last one added.
    if (deLogos > 0)
        m_media->setSelectedMosaic(-1);
    else if (mosaics > 0)
        m_media->setSelectedDeLogo(-1);
}

KFMosaicItem* KFMosaicView::addItem(const SLIDE_RECT& r, QList<KFMosaicItem*>& list)
{
    const QSizeF pic = pictureSize();
    // A child of the still's view, so the box is measured in that view's points and held inside it
    // while dragged.
    auto* item = new KFMosaicItem(QRectF(), tailorImageView());
    item->setClipRect(boxOfFractions(r));
    item->setIsCenterTransparent(false);
    item->setIsSeleted(true);
    item->setFreedom(true);
    // Read before the append, so it is the box's index in its list.
    item->viewTag = list.size();
    item->mDelegate = this;
    // Has no effect while the box is free; 0 stands for no ratio when the picture has no height.
    item->setAspectRatio(pic.height() > 0 ? pic.width() / pic.height() : 0);
    // A child widget made after its parent is on screen stays hidden until it is shown.
    item->show();
    item->raise();
    list.append(item);
    updateSelectedIndex(list, list.size() - 1);
    return item;
}

void KFMosaicView::addMosaicItemWithModel(const VEMosaicModelPtr& model)
{
    if (model)
        addItem(fractionsOf(model), m_mosaicItems);
}

void KFMosaicView::addDelogoItemWithModel(const VEDeLogoModelPtr& model)
{
    if (model)
        addItem(fractionsOf(model), m_deLogoItems);
}

void KFMosaicView::updateSelectedIndex(QList<KFMosaicItem*>& list, int64_t index)
{
    // An index out of range leaves the selection as it is. deleteButtonAction relies on this when
    // it passes -1 for an empty list.
    if (index < 0 || index >= list.size())
        return;
    // Both lists are cleared, not just the one given, which keeps a single box selected across the
    // two kinds.
    for (KFMosaicItem* item : std::as_const(m_mosaicItems) + std::as_const(m_deLogoItems))
        item->setIsSeleted(false);
    list[qsizetype(index)]->setIsSeleted(true);
}

void KFMosaicView::updateMosaicSelectedIndex(int64_t index)
{
    updateSelectedIndex(m_mosaicItems, index);
}

void KFMosaicView::updateDeLogoSelectedIndex(int64_t index)
{
    updateSelectedIndex(m_deLogoItems, index);
}

// ---- buttons --------------------------------------------------------------------------------------

void KFMosaicView::addMosaicButtonAction()
{
    if (!m_media)
        return;
    // Asked before anything is made, so a refused region leaves neither a box nor a list entry
    // behind.
    if (const QString why = RegionBounds::refusal(*m_media, RegionBounds::Kind::Mosaic); !why.isEmpty()) {
        RegionBounds::tell(QStringLiteral("马赛克"), why, this);
        return;
    }
    auto region = std::make_shared<VEMosaicModel>();
    // The box takes the rectangle a new region starts with. Box and region are both appended, so
    // they get the same index.
    addMosaicItemWithModel(region);
    m_media->mosaicModelArray().append(region);
    m_media->setSelectedDeLogo(-1);
    m_media->setSelectedMosaic(m_media->mosaicModelArray().size() - 1);
    post("MosaicAddActionNotification", {{QStringLiteral("trackSeekTime"), seekTime()}});
}

void KFMosaicView::addDeLogoButtonAction()
{
    if (!m_media)
        return;
    if (const QString why = RegionBounds::refusal(*m_media, RegionBounds::Kind::DeLogo); !why.isEmpty()) {
        RegionBounds::tell(QStringLiteral("马赛克"), why, this);
        return;
    }
    auto region = std::make_shared<VEDeLogoModel>();
    // The mirror of addMosaicButtonAction: here the mosaic selection is dropped and the new logo
    // region becomes the selected one.
    addDelogoItemWithModel(region);
    m_media->deLogoModelArray().append(region);
    m_media->setSelectedMosaic(-1);
    m_media->setSelectedDeLogo(m_media->deLogoModelArray().size() - 1);
    post("DeLogoAddActionNotification", {{QStringLiteral("trackSeekTime"), seekTime()}});
}

// Removes only the box. The clip's region list and selected index are not touched here and still
// name the deleted region when the notification goes out, which is why that one also says the
// kind. With no box selected nothing happens.
void KFMosaicView::deleteButtonAction()
{
    // The selected box of the logo-removal list first, then of the mosaic list.
    struct Kind {
        QList<KFMosaicItem*>* items;
        QList<KFMosaicItem*>* others;
        const char* name;
    };
    for (const Kind& k : {Kind{&m_deLogoItems, &m_mosaicItems, "deLogo"}, Kind{&m_mosaicItems, &m_deLogoItems, "mosaic"}}) {
        const auto it = std::find_if(k.items->begin(), k.items->end(), [](KFMosaicItem* i) { return i->isSeleted(); });
        if (it == k.items->end())
            continue;
        KFMosaicItem* item = *it;
        // Taken out of the list before the delete, since updateSelectedIndex below calls every box
        // still listed.
        k.items->erase(it);
        delete item;
        // The topmost box left of the same kind is selected next, or of the other kind once this
        // one has run out.
        if (!k.items->isEmpty())
            updateSelectedIndex(*k.items, k.items->size() - 1);
        else
            updateSelectedIndex(*k.others, k.others->size() - 1);
        // The preview removes the selected region of this kind from the clip.
        post("MosaicDeleteActionNotification", {{QStringLiteral("trackSeekTime"), seekTime()},
                                                {QStringLiteral("regionKind"), QString::fromLatin1(k.name)}});
        return;
    }
}

void KFMosaicView::cancelButtonAction()
{
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    if (m_isOpen && m_media && m_originMedia) {
        // The entry copy's lists go back into the clip. Closing ends the visit, so the next
        // opening makes a fresh copy.
        m_media->setMosaicModelArray(m_originMedia->mosaicModelArray());
        m_media->setDeLogoModelArray(m_originMedia->deLogoModelArray());
        // The selection as at the entry: the last region, logo removal first.
        const qsizetype mosaics = m_media->mosaicModelArray().size(), deLogos = m_media->deLogoModelArray().size();
        // With 1 logo region and 3 mosaics this selects logo region 0 and mosaic -1; with no logo
        // region, -1 and 2; with neither, -1 and -1.
        m_media->setSelectedDeLogo(deLogos - 1);
        m_media->setSelectedMosaic(deLogos > 0 ? -1 : mosaics - 1);
        post("MosaicCancelActionNotification", {{QStringLiteral("trackSeekTime"), seekTime()}});
        // Edits made to the project before this visit must stay marked, so the flag is cleared
        // only if it was clear at the entry and the regions match the copy again.
        if (!m_changedBeforeOpen && !changedRegions())
            ve::clearProjectChanged();
    }
    m_cancelButton->setButtonState(0u);
    close();
}

// Compares by value, because the entry copy is a separate object. Order counts: a press moves its
// region to the end of the list, so pressing the first of two different regions is a change even
// if no box was dragged.
bool KFMosaicView::changedRegions() const
{
    // What the file keeps of the regions: each one's place on the unturned
    // picture, in list order (the selection is the editor's).
    auto places = [](const VEMediaPtr& m) {
        nlohmann::json mosaics = nlohmann::json::array(), logos = nlohmann::json::array();
        // A null region gets a null entry instead of being skipped, so that the others keep their
        // positions in the comparison.
        for (const VEMosaicModelPtr& r : m->mosaicModelArray())
            mosaics.push_back(r ? ve::rectToJson(r->originRtMosaic()) : nlohmann::json());
        for (const VEDeLogoModelPtr& r : m->deLogoModelArray())
            logos.push_back(r ? ve::rectToJson(r->originRtDeLogo()) : nlohmann::json());
        return nlohmann::json::array({mosaics, logos});
    };
    return m_media && m_originMedia && places(m_media) != places(m_originMedia);
}

void KFMosaicView::doneButtonAction()
{
    finish(true);
}

// Ends the visit with the edits kept. The playhead time is put into the notification only on
// request; doneButtonAction asks for it.
void KFMosaicView::finish(bool handBackPlayhead)
{
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    if (m_isOpen && m_media) {
        // A visit that left the regions as they were hands over no entry
        // values: there is nothing to record.
        const bool changed = changedRegions();
        QVariantMap info{{QStringLiteral("originMedia"), QVariant::fromValue(changed ? m_originMedia : VEMediaPtr())}};
        if (handBackPlayhead)
            info.insert(QStringLiteral("trackSeekTime"), seekTime());
        post("MosaicDoneActionNotification", info);
        // The region lists are stored with the project.
        if (changed)
            ve::markProjectChanged();
        else if (!m_changedBeforeOpen)
            ve::clearProjectChanged();
    }
    m_doneButton->setButtonState(0u);
    close();
}

// Ends the visit for done, cancel and dismiss alike. With m_isOpen false, the next
// setMaterialModel starts a new visit even for the same material.
void KFMosaicView::close()
{
    // The clip stays (a closed editor still follows seeks); a second done or
    // cancel has nothing to hand over.
    m_isOpen = false;
    leaveSlot();
}

// ---- presses and drags ----------------------------------------------------------------------------

void KFMosaicView::kf_cropBoxViewMouseDown(KFCropBoxView* box, const QRectF&)
{
    // The cast holds because addItem makes this view the delegate of KFMosaicItem boxes.
    auto* item = static_cast<KFMosaicItem*>(box);
    if (!m_media)
        return;
    // Drags are ignored on an unselected box, so selecting it at the press lets the same press go
    // on to move it.
    item->setIsSeleted(true);
    item->raise();
    // The index is taken before the box moves and then used on the region list too, which keeps
    // both in step. With logo boxes A, B, C, a press on A gives k 0, both lists become B, C, A,
    // and the selected index is 2.
    if (const qsizetype k = m_deLogoItems.indexOf(item); k >= 0) {
        moveToEnd(m_deLogoItems, k);
        updateDeLogoSelectedIndex(m_deLogoItems.size() - 1);
        moveToEnd(m_media->deLogoModelArray(), k);
        m_media->setSelectedMosaic(-1);
        m_media->setSelectedDeLogo(m_media->deLogoModelArray().size() - 1);
    } else if (const qsizetype k = m_mosaicItems.indexOf(item); k >= 0) {
        moveToEnd(m_mosaicItems, k);
        updateMosaicSelectedIndex(m_mosaicItems.size() - 1);
        moveToEnd(m_media->mosaicModelArray(), k);
        m_media->setSelectedDeLogo(-1);
        m_media->setSelectedMosaic(m_media->mosaicModelArray().size() - 1);
    }
    // Moving one box to the end shifts those after it, so the tags are renumbered to match the
    // indexes again.
    for (qsizetype i = 0; i < m_mosaicItems.size(); ++i)
        m_mosaicItems[i]->viewTag = i;
    for (qsizetype i = 0; i < m_deLogoItems.size(); ++i)
        m_deLogoItems[i]->viewTag = i;
}

void KFMosaicView::kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r)
{
    // A drag step is announced just like a release, so receivers can follow the box while it
    // moves.
    kf_cropBoxViewMouseUp(box, r);
}

void KFMosaicView::kf_cropBoxViewMouseUp(KFCropBoxView* box, const QRectF& r)
{
    auto* item = static_cast<KFMosaicItem*>(box);
    // Membership decides the kind, since boxes of both kinds have the same class; one not in the
    // logo list counts as a mosaic.
    const QString kind = m_deLogoItems.contains(item) ? QStringLiteral("deLogo") : QStringLiteral("mosaic");
    // The box goes out in the still's points together with the picture's size, which a receiver
    // needs to turn it into fractions. The region itself is not written here.
    post("MosaicCropBoxChangedNotification", {{QStringLiteral("mediaSize"), pictureSize()},
                                              {QStringLiteral("clipFrame"), r},
                                              {QStringLiteral("regionKind"), kind}});
}
