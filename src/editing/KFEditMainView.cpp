/*
 * Runs one editing visit of a timeline item: builds the pages its type calls for, hands them the
 * live clip, and ends by keeping the changes or undoing them. setMaterialType has to come before
 * setMaterialModel, because the hand-over reaches only pages that already exist. The pages work on
 * the live media and audio, while copies taken at the hand-over serve cancel and the report of
 * done. Values noted before and after the clip is shown let both endings tell an edit from a mere
 * relayout. m_visiting marks a running visit, and done, cancel, endVisit and dismiss each clear
 * it.
 */
#include "KFEditMainView.h"

#include "AudioSetUpView.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "GreenScreenKeyerView.h"
#include "KFEditPage.h"
#include "KFEditTextPage.h"
#include "KFEditVideoDynamicView.h"
#include "KFEditViewManager.h"
#include "KFFont.h"
#include "KFLabel.h"
#include "NotificationCenter.h"
#include "PaletteView.h"
#include "SetUpMainVideoView.h"
#include "SetUpVideoView.h"
#include "SkinMainView.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"
#include "VEPreviewRefresh.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>

#include <algorithm>

namespace {
// Page slots: one page per slot, kept for the panel's life.
enum Slot { SlotVideo, SlotPip, SlotPalette, SlotSkin, SlotBlend, SlotMask, SlotDynamic, SlotGreenScreen,
            SlotAudio, SlotCount };

// Reset and cancel are grey and done is blue at rest, but all three share the blue hover and
// pressed backgrounds. The title colour is set alike for the three states, so only the background
// reacts to the pointer.
void styleBottomButton(KFButton* b, const QString& title, bool done)
{
    b->setFont(kf::systemFont(14));
    b->setAlignment(Qt::AlignHCenter);
    const QColor titleColour = done ? QColor(Qt::white) : QColor(204, 204, 204);
    b->setNormalColor(titleColour);
    b->setHoverColor(titleColour);
    b->setHighlightColor(titleColour);
    b->setBackgroundNormalColor(done ? QColor(38, 135, 255) : QColor(68, 68, 68));
    b->setBackgroundHoverColor(QColor(15, 127, 255));
    b->setBackgroundHighlightColor(QColor(0, 114, 255));
    b->setCornerNormalRadius(2);
    b->setCornerHoverRadius(2);
    b->setCornerHighlightRadius(2);
    b->setCornerSelectedRadius(2);
    b->setTitle(title);
    b->setHasBorder(false);
    b->setButtonState(KFButtonStateNormal);
}

} // namespace

KFEditMainView::KFEditMainView(const QRect& frame, QWidget* parent)
    : KFEditSlotView(frame, parent)
{
    // Gives each slot a null pointer, so pageFor can index the list by slot and see which pages
    // are still to be built.
    m_pages.resize(SlotCount);
    initView();
}

KFEditMainView::~KFEditMainView() = default;

void KFEditMainView::initView()
{
    m_noParameterLabel = KFLabel::labelWithString(QStringLiteral("无可设置参数"), this);
    m_noParameterLabel->setTextColor(QColor(153, 153, 153));
    m_noParameterLabel->setFont(kf::systemFont(16));
    m_noParameterLabel->setAlignment(Qt::AlignHCenter);
    m_noParameterLabel->hide();

    m_segmentView = new KFEditSegmentView(this);
    m_segmentView->mDelegate = this;

    m_tabView = new QStackedWidget(this);

    m_resetButton = new KFButton(this);
    styleBottomButton(m_resetButton, QStringLiteral("重置"), false);
    m_cancelButton = new KFButton(this);
    styleBottomButton(m_cancelButton, QStringLiteral("取消"), false);
    m_doneButton = new KFButton(this);
    styleBottomButton(m_doneButton, QStringLiteral("确定"), true);
    connect(m_resetButton, &KFButton::clicked, this, &KFEditMainView::resetButtonAction);
    connect(m_cancelButton, &KFButton::clicked, this, &KFEditMainView::cancelButtonAction);
    connect(m_doneButton, &KFButton::clicked, this, &KFEditMainView::doneButtonAction);
    // Comes after all the widgets are made, since layoutViews uses them without a null check, the
    // text page excepted.
    layoutViews();
}

// ---- layout ---------------------------------------------------------------------------

QRect KFEditMainView::tabViewFrame() const
{
    // Both frames end 75 above the panel's bottom, which is 20 above the buttons. A single page
    // shows no tab bar and takes its room: with H = 600, several pages get y 62 and height 463,
    // one page gets y 20 and height 505, and both end at 525.
    const int W = width(), H = height();
    if (m_editTypeArray.size() > 1)
        return QRect(15, 62, W - 30, H - 137);
    return QRect(15, 20, W - 30, H - 95);
}

// Centres a page of fixed width 560 but never starts it left of 30: a panel 800 wide gives x =
// 120, one 600 wide gives 30 in place of 20.
QRect KFEditMainView::textPageFrame() const
{
    const int W = width(), H = height();
    return QRect(std::max(30, (W - 560) / 2), 20, 560, H - 90);
}

void KFEditMainView::layoutViews()
{
    const int W = width(), H = height();
    m_noParameterLabel->setGeometry((W - 160) / 2, H / 2 - 10 - 10, 160, 20);
    m_segmentView->setGeometry(15, 20, W - 30, 32);
    m_tabView->setGeometry(tabViewFrame());
    m_resetButton->setGeometry(15, H - 55, 100, 35);
    m_cancelButton->setGeometry(W - 225, H - 55, 100, 35);
    m_doneButton->setGeometry(W - 115, H - 55, 100, 35);
    if (m_textView)
        m_textView->setGeometry(textPageFrame());
}

void KFEditMainView::resizeEvent(QResizeEvent* e)
{
    KFEditSlotView::resizeEvent(e);
    layoutViews();
}

void KFEditMainView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(25, 25, 25));
    kf::strokeInsideRect(p, QRectF(rect()), 0, 2, QColor(55, 55, 55));
}

void KFEditMainView::mousePressEvent(QMouseEvent* e)
{
    // A press on the panel's background goes no farther.
    e->accept();
}

// ---- pages ------------------------------------------------------------------------------

int KFEditMainView::slotOf(KFEditTabItemType type)
{
    // KFEditTabItemTypeNone falls to the main video slot, so page and pageFor can answer a page
    // for it too. The two kinds of the text panel have no slot and give -1.
    switch (type) {
    case KFEditTabItemTypeVideo:
    case KFEditTabItemTypePhoto:
    case KFEditTabItemTypeNone:
        return SlotVideo;
    case KFEditTabItemTypePipVideo:
    case KFEditTabItemTypePipPhoto:
    case KFEditTabItemTypePipSticker:
        return SlotPip;
    case KFEditTabItemTypePalette: return SlotPalette;
    case KFEditTabItemTypeSkin: return SlotSkin;
    case KFEditTabItemTypeBlend: return SlotBlend;
    case KFEditTabItemTypeMask: return SlotMask;
    case KFEditTabItemTypeDynamic: return SlotDynamic;
    case KFEditTabItemTypeGreenScreen: return SlotGreenScreen;
    case KFEditTabItemTypeAudio: return SlotAudio;
    default: return -1;
    }
}

// Looks without building: the answer is null when the kind has no slot or its page was not made
// yet. The hand-over functions use this one, so pages that no item has needed stay unbuilt.
KFEditPage* KFEditMainView::page(KFEditTabItemType type) const
{
    const int slot = slotOf(type);
    return slot < 0 ? nullptr : m_pages.value(slot).data();
}

KFEditPage* KFEditMainView::pageFor(KFEditTabItemType type)
{
    const int slot = slotOf(type);
    if (slot < 0)
        return nullptr;
    // The QPointer is null before the first use and also after a page was deleted elsewhere; in
    // both cases a page is made here. Its frame is the stack's present size, so setupEditView
    // sizes the stack before it asks for pages.
    if (!m_pages[slot]) {
        const QRect frame = m_tabView ? QRect(QPoint(0, 0), m_tabView->size()) : QRect();
        KFEditPage* p = nullptr;
        switch (slot) {
        case SlotVideo: p = new SetUpMainVideoView(frame, this); break;
        case SlotPip: p = new SetUpVideoView(frame, this); break;
        case SlotPalette: p = new PaletteView(frame, this); break;
        case SlotSkin: p = new SkinMainView(frame, this); break;
        case SlotAudio: p = new AudioSetUpView(frame, this); break;
        case SlotBlend: p = new KFEditBlendView(frame, this); break;
        case SlotMask: p = new KFEditMaskImageView(frame, this); break;
        case SlotGreenScreen: p = new GreenScreenKeyerView(frame, this); break;
        case SlotDynamic: p = new KFEditVideoDynamicView(frame, this); break;
        default: return nullptr;
        }
        // Hidden explicitly so that a page built outside the current list, as visitReport may do
        // with the main video page, does not show up over the panel.
        p->hide();
        m_pages[slot] = p;
    }
    return m_pages[slot];
}

// Builds the text page on first use and reuses it afterwards. The answer can be null when create
// gives nothing, so callers test it.
KFEditTextPage* KFEditMainView::ensureTextView()
{
    if (!m_textView) {
        m_textView = KFEditTextPage::create(textPageFrame(), this);
        if (m_textView)
            m_textView->hide();
    }
    return m_textView;
}

// Asks the shared manager which view is open; m_textMode tells only what this panel was last set
// up for.
bool KFEditMainView::textPanelOpen()
{
    return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeText;
}

// ---- page list ----------------------------------------------------------------------------

void KFEditMainView::setMaterialType(unsigned type, bool withSound)
{
    // Stored before the pages are configured, because setupEditView reads it to tell the audio
    // page whether it edits a music item.
    m_materialType = type;
    // The text page has no tabs, so the page list and index of the last clip item stay as they
    // were. That is why goesOnWith compares m_textMode as well as the lists.
    if (type == 7) {
        setupTextView();
        return;
    }
    m_editTypeArray = KFEditEnum::pageListForMaterialType(type);
    // A type 4 item without sound goes from seven pages to six. A type 12 item has audio alone, so
    // it would be left with an empty list and show the notice.
    if (!withSound)
        m_editTypeArray.removeAll(KFEditTabItemTypeAudio);
    m_currentIndex = 0;
    setupEditView(m_editTypeArray);
}

// Swaps the page views for the notice, or back. Cancel and done are left alone, so the panel of an
// item without pages can still be closed.
void KFEditMainView::setParameterViewsHidden(bool hidden)
{
    m_noParameterLabel->setVisible(hidden);
    m_segmentView->setHidden(hidden);
    m_tabView->setHidden(hidden);
    m_resetButton->setHidden(hidden);
    if (m_textView)
        m_textView->setHidden(hidden);
}

void KFEditMainView::setupEditView(const QList<KFEditTabItemType>& list)
{
    m_textMode = false;
    // Cancel comes back after the text panel, which hides it.
    m_cancelButton->show();
    if (list.isEmpty()) {
        setParameterViewsHidden(true);
        return;
    }
    setParameterViewsHidden(false);
    m_segmentView->setHidden(list.size() == 1);
    m_tabView->setGeometry(tabViewFrame());
    // The call above has just shown the text page too, if one was ever built, so it is hidden
    // again here.
    if (m_textView)
        m_textView->hide();
    m_tabView->show();
    m_resetButton->show();
    m_segmentView->setTitleTypeArray(list);

    // removeWidget does not delete the page: it stays in m_pages and is used again for a later
    // item. Taking index 0 each time empties the stack, as the rest move down.
    while (m_tabView->count() > 0) {
        QWidget* w = m_tabView->widget(0);
        m_tabView->removeWidget(w);
        w->hide();
    }
    // List, tab bar and stack must keep the same order, because editSegmentView uses a tab's index
    // for the stack and resetButtonAction uses it for m_editTypeArray. Two kinds of one slot in a
    // list would break this, since they share a single widget.
    for (KFEditTabItemType type : list) {
        KFEditPage* p = pageFor(type);
        if (!p)
            continue;
        m_tabView->addWidget(p);
        switch (type) {
        // The two clip pages number their modes differently: the main page takes 1 for video and 0
        // for picture, the picture-in-picture page takes 0 for video, 1 for picture and 2 for
        // sticker.
        case KFEditTabItemTypeVideo: p->configData(1); break;
        case KFEditTabItemTypePhoto: p->configData(0); break;
        case KFEditTabItemTypePipVideo: p->configData(0); break;
        case KFEditTabItemTypePipPhoto: p->configData(1); break;
        case KFEditTabItemTypePipSticker: p->configData(2); break;
        case KFEditTabItemTypeSkin:
            // A page already built loads the face model again for the new tab.
            if (KFEditViewManager::sharedManager().editViewShowType() != KFEditViewShowTypeNone)
                p->startVEDlibFace();
            break;
        case KFEditTabItemTypeAudio: p->setIsMusic(m_materialType == KFMaterialTypeAudio); break;
        default: break;
        }
    }
    m_tabView->setCurrentIndex(0);
}

void KFEditMainView::setupTextView()
{
    if (KFEditTextPage* text = ensureTextView()) {
        text->setGeometry(textPageFrame());
        text->show();
        text->raise();
    }
    m_textMode = true;
    m_segmentView->hide();
    m_tabView->hide();
    m_resetButton->hide();
    m_cancelButton->hide();
    // The notice of an item without pages does not stay over the text page.
    m_noParameterLabel->hide();
}

void KFEditMainView::editSegmentView(KFEditSegmentView*, int64_t index)
{
    // An index outside the stack changes nothing, so m_currentIndex and the visible page go on
    // naming the same tab.
    if (index < 0 || index >= m_tabView->count())
        return;
    m_currentIndex = index;
    m_tabView->setCurrentIndex(int(index));
}

// ---- hand-over ------------------------------------------------------------------------------

void KFEditMainView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    // Asked first, because the answer depends on m_visiting, m_materialModel and the visit's page
    // list, which are rewritten further down.
    const bool goesOn = goesOnWith(model);
    leaveFor(model);
    // Showing a clip is no edit of the project: the preview lays the clip out
    // again for its scale and the pages note where its box now is, values of the
    // view the clip already had. A layout that does move the clip (a box stretched
    // out of its picture's shape, laid out anew for its scale) is a change the
    // project then holds, and is marked as one.
    const nlohmann::json before = ve::storedValues(model->media());
    // A new visit notes its starting point after leaveFor, so what ending the previous visit did
    // to the project counts as the state before. A visit that goes on keeps its first values;
    // fresh ones would already contain its edits.
    if (!goesOn) {
        m_changedBeforeOpen = ve::projectChanged();
        m_mediaBeforeOpen = before;
        if (model->media())
            m_showRectBeforeOpen = model->media()->showRect();
    }
    {
        // The keeper lives for this block alone, so the mark further down is made after its end.
        ve::ProjectChangedKeeper unchanged;
        hideOtherViews();
        m_materialModel = model;
        for (KFEditTabItemType t : {KFEditTabItemTypeVideo, KFEditTabItemTypePipVideo, KFEditTabItemTypeAudio,
                                    KFEditTabItemTypeDynamic}) {
            if (KFEditPage* p = page(t))
                p->setMaterialModel(model);
        }
        // A visit that goes on passes its old copies, so cancel still reaches back to the first
        // hand-over; null asks for new ones.
        setMedia(model->media(), goesOn ? m_originMedia : nullptr);
        setAudio(model->audio(), goesOn ? m_originAudio : nullptr);
    }
    const nlohmann::json shown = ve::storedValues(model->media());
    // visitReport compares the clip with these values to see whether anything changed after the
    // layout for showing.
    if (!goesOn)
        m_mediaAfterOpen = shown;
    if (shown != before)
        ve::markProjectChanged();
    m_visiting = true;
    m_visitOnText = m_textMode;
    m_visitPages = m_editTypeArray;
}

void KFEditMainView::setMedia(const VEMediaPtr& media, const VEMediaPtr& origin)
{
    m_media = media;
    // An origin passed in wins, else the live clip is copied, else there is none. The copy is made
    // before the pages get the clip, so it holds the values from before any layout they cause.
    m_originMedia = origin ? origin : media ? media->copy() : nullptr;
    for (KFEditTabItemType t : {KFEditTabItemTypeVideo, KFEditTabItemTypePipVideo}) {
        if (KFEditPage* p = page(t)) {
            p->setMedia(m_media);
            p->setOriginMedia(m_originMedia);
            if (m_media)
                p->setShowRect(m_media->showRect());
        }
    }
    for (KFEditTabItemType t : {KFEditTabItemTypePalette, KFEditTabItemTypeSkin, KFEditTabItemTypeBlend,
                                KFEditTabItemTypeMask}) {
        if (KFEditPage* p = page(t))
            p->setMedia(m_media);
    }
    for (KFEditTabItemType t : {KFEditTabItemTypeGreenScreen, KFEditTabItemTypeAudio}) {
        if (KFEditPage* p = page(t)) {
            p->setMedia(m_media);
            p->setOriginMedia(m_originMedia);
        }
    }
}

// Chooses its copy as setMedia does, but the audio page is the sole receiver.
void KFEditMainView::setAudio(const VEAudioPtr& audio, const VEAudioPtr& origin)
{
    m_audio = audio;
    m_originAudio = origin ? origin : audio ? audio->copy() : nullptr;
    if (KFEditPage* p = page(KFEditTabItemTypeAudio)) {
        p->setAudio(m_audio);
        p->setOriginAudio(m_originAudio);
    }
}

void KFEditMainView::configText(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    // The hand-over runs first and sets up the visit; the text page is then bound to the same
    // model.
    setMaterialModel(model);
    if (KFEditTextPage* text = ensureTextView())
        text->bindTextItem(model);
}

// ---- buttons --------------------------------------------------------------------------------

void KFEditMainView::resetButtonAction()
{
    // An item without pages has an empty list and ends here, with no refresh of the preview.
    if (m_currentIndex < 0 || m_currentIndex >= m_editTypeArray.size())
        return;
    if (KFEditPage* p = pageFor(m_editTypeArray[m_currentIndex]))
        p->resetParameters();
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFEditMainView::restoreParameters()
{
    // Goes through all pages of the list and not just the visible one, since values may have been
    // changed on several tabs.
    for (KFEditTabItemType t : std::as_const(m_editTypeArray)) {
        KFEditPage* p = pageFor(t);
        if (!p)
            continue;
        // Kinds 0 to 5 are the clip pages, which take the model along with the copy. The audio
        // page picks its copy by item type: an audio item goes back to m_originAudio, the sound of
        // a clip to m_originMedia.
        if (t <= KFEditTabItemTypePipSticker) {
            p->cancelParameters(m_materialModel, m_originMedia);
        } else if (t == KFEditTabItemTypeAudio) {
            if (m_materialType == KFMaterialTypeAudio)
                p->cancelAudioParameters(m_originAudio);
            else
                p->cancelMediaParameters(m_originMedia);
        } else {
            p->cancelParameters(m_originMedia);
        }
    }
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFEditMainView::closePanel(KFButton* sender)
{
    // The same panel and buttons serve the next item, so the pressed look must not stay behind.
    if (sender)
        sender->setButtonState(KFButtonStateNormal);
    leaveSlot();
}

void KFEditMainView::cancelButtonAction()
{
    // Cleared first, so that an endVisit reached during the steps below returns at once and does
    // not report a cancelled visit as done.
    m_visiting = false;
    // Cancel of a visit that changed nothing leaves all as it is: putting the
    // same values back would lay the clip out anew, round its stored place,
    // seek the preview and mark the project changed.
    const bool touched = ve::storedValues(m_media) != ve::storedValues(m_originMedia)
                         || (m_media && m_originMedia && m_media->scale() != m_originMedia->scale())
                         || ve::storedValues(m_audio) != ve::storedValues(m_originAudio);
    if (touched) {
        restoreParameters();
        // Putting the values back lays the clip out anew, which rounds its stored
        // place; the place it had is put back as it was, and a project the visit
        // found unchanged is unchanged again.
        if (m_media && m_originMedia && !ve::rectEqual(m_media->showRect(), m_originMedia->showRect()))
            m_media->setShowRect(m_originMedia->showRect());
    }
    // Both sides matter: a project that was changed before the visit keeps its flag, and so does
    // one whose clip or sound still differs from the start.
    if (!m_changedBeforeOpen && ve::storedValues(m_media) == m_mediaBeforeOpen
        && ve::storedValues(m_audio) == ve::storedValues(m_originAudio))
        ve::clearProjectChanged();
    // restoreParameters covers only the pages of the list, so the captions are put back through
    // the text page itself.
    if (textPanelOpen() && m_materialModel)
        if (KFEditTextPage* text = ensureTextView())
            text->restoreCaptions(m_materialModel);
    closePanel(m_cancelButton);
    NotificationCenter::defaultCenter().post(QStringLiteral("EditVideoCancelNotification"));
}

// Needs m_materialModel to be set, which both callers check, as the reverse case reads its index.
// The order counts: the clip's place is put back first, then the main page and the text page
// finish, and only after that are a clip page's stored values compared with those from before the
// visit.
QVariantMap KFEditMainView::visitReport(KFEditTextPage* text)
{
    m_visiting = false;
    auto& nc = NotificationCenter::defaultCenter();
    // 确定 on a page left as it was shown stores nothing: the place the layout
    // for showing gave the clip goes back to the stored one, as for 取消.
    if (m_media && !m_mediaBeforeOpen.is_null() && ve::storedValues(m_media) == m_mediaAfterOpen
        && m_mediaAfterOpen != m_mediaBeforeOpen && !ve::rectEqual(m_media->showRect(), m_showRectBeforeOpen))
        m_media->setShowRect(m_showRectBeforeOpen);
    // pageFor builds the main video page when it is missing, so the pointer can be used unchecked
    // and doneParameters runs whatever the kind of item.
    pageFor(KFEditTabItemTypeVideo)->doneParameters();
    // Only a direction that differs from the copy's asks for new pictures; reversing a clip twice
    // within one visit asks for none.
    if (m_media && m_originMedia && m_media->isReverse() != m_originMedia->isReverse()) {
        nc.post(QStringLiteral("EditVideoRedrawPicturesNotification"), nullptr,
                {{QStringLiteral("media"), QVariant::fromValue(m_media)},
                 {QStringLiteral("indexValue"), QVariant::fromValue<qint64>(m_materialModel->indexValue())}});
    }
    if (text)
        text->doneButtonAction();
    // Done on a clip page that left what a save keeps of the clip as it was
    // leaves a project the visit found unchanged unchanged.
    if (!text && !m_changedBeforeOpen && ve::storedValues(m_media) == m_mediaBeforeOpen
        && ve::storedValues(m_audio) == ve::storedValues(m_originAudio))
        ve::clearProjectChanged();
    // Live objects and copies go out in pairs, so a receiver can compare new with old. A pair can
    // be null, as the audio is for an item that has none.
    return {{QStringLiteral("trackMedia"), QVariant::fromValue(m_media)},
            {QStringLiteral("originMedia"), QVariant::fromValue(m_originMedia)},
            {QStringLiteral("changedAudio"), QVariant::fromValue(m_audio)},
            {QStringLiteral("originAudio"), QVariant::fromValue(m_originAudio)}};
}

void KFEditMainView::doneButtonAction()
{
    finish(true);
}

bool KFEditMainView::goesOnWith(const KFTrackMaterialModelPtr& next) const
{
    // The clip held handed over again, on the same pages, goes on with its
    // visit (cancel still puts back what it found); anything else ends it.
    return m_visiting && next == m_materialModel && m_textMode == m_visitOnText && m_editTypeArray == m_visitPages;
}

void KFEditMainView::finish(bool)
{
    if (!m_materialModel) {
        // Nothing was handed over: nothing to report, only the slot is left.
        m_visiting = false;
        closePanel(m_doneButton);
        return;
    }
    // The report is built before the panel closes, while the text panel can still count as the
    // open view, and is posted after the panel has left its slot.
    const QVariantMap report = visitReport(textPanelOpen() ? ensureTextView() : nullptr);
    closePanel(m_doneButton);
    NotificationCenter::defaultCenter().post(QStringLiteral("EditVideoDoneNotification"), nullptr, report);
}

void KFEditMainView::endVisit()
{
    // After done, cancel or dismiss the flag is already cleared and there is nothing left to
    // report.
    if (!m_visiting)
        return;
    // The text panel's visit is ended by its overlay, with its own undo step.
    if (m_visitOnText || !m_materialModel) {
        m_visiting = false;
        return;
    }
    // Takes the same steps as done and posts the same notification, but without closePanel; the
    // text page is null because a text visit has returned above.
    const QVariantMap report = visitReport(nullptr);
    NotificationCenter::defaultCenter().post(QStringLiteral("EditVideoDoneNotification"), nullptr, report);
}

void KFEditMainView::dismiss()
{
    // Drops the visit: this override neither restores the copies nor posts a report, and a later
    // endVisit finds nothing to do.
    m_visiting = false;
    KFEditSlotView::dismiss();
}
