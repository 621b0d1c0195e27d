// Placing items on the rows, attaching transitions, rebuilding the canvas
// from an opened project, and the rows added and removed automatically so
// that every track type keeps one free row.
#include "KFLayerPictures.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "SourceMaterialItem.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VEPreviewRefresh.h"
#include "VEProjectChange.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

bool isEmptyRow(const KFTrackContent::MaterialViewDic& dic, int r)
{
    return dic.value(QString::number(r)).isEmpty();
}

// Sorted by x, ties in stored order.
KFTrackContent::ViewList sortedByX(const KFTrackContent::ViewList& views)
{
    KFTrackContent::ViewList out;
    for (KFTrackMaterialView* v : views) {
        const double x = v->frame().x();
        auto at = std::find_if(out.begin(), out.end(), [x](KFTrackMaterialView* o) { return o->frame().x() > x; });
        out.insert(at, v);
    }
    return out;
}

} // namespace

KFTrackMaterialView* KFTrackContent::placeMaterialView(const KFTrackMaterialModelPtr& item, int r, double x)
{
    KFTrackContentItem* row = m_contentItemArray.at(r);
    auto* view = new KFTrackMaterialView(m_contentView);
    view->setFrame(QRectF(x, row->frame().y(), 10, row->frame().height()));
    item->setMediaOriginTime(x / m_secondWidth);
    view->setMaterialModel(item);
    item->setIndexValue(m_indexValueArray.size());
    m_indexValueArray.append(m_indexValueArray.size());
    view->setSecondWidth(m_secondWidth);
    // The item's zoom regions (a project read from a file) show at once, also
    // on a clip without a filmstrip.
    view->updateZoomView();
    showIfInSight(view);
    m_currentDragView = view;
    view->customUpdateTrackingAreas();
    // A picture item joins the project with its place in the picture (one just made
    // has none): saved, exported and rendered as the preview shows it.
    item->fitMissingPlacement(KFProjectManager::sharedManager().aspectRationValue());
    view->addMaterialToVirualVideo(item);
    view->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
    return view;
}

KFTrackMaterialView* KFTrackContent::addMaterialViewToTrack(const KFTrackMaterialModelPtr& item, int r,
                                                           const KFUndoRows* before)
{
    if (!item || r < 0 || r >= m_contentItemArray.size())
        return nullptr;
    const double w = m_secondWidth * item->durationOnTimeline();
    const double p = m_seekTime * m_secondWidth;
    const QString key = QString::number(r);
    const ViewList sorted = sortedByX(m_materialViewDic.value(key));

    int i = -1;
    for (int k = 0; k < sorted.size(); ++k) {
        if (sorted.at(k)->frame().x() <= p)
            i = k;
    }
    double x = p;
    if (i >= 0) {
        double c = p;
        for (;; ++i) {
            const double end = sorted.at(i)->frame().right();
            if (i == sorted.size() - 1) {
                x = std::max(c, end);
                break;
            }
            c = std::max(c, end);
            if (sorted.at(i + 1)->frame().x() > c + w) {
                x = c;
                break;
            }
        }
    }
    return addMaterialViewToTrackAt(item, r, x, before);
}

// A text template's layers are part of what is added: their records come from
// its package as an export reads them, so that the item is saved with them at
// once, whatever the preview builds of it and whenever.
static void giveLayerRecords(KFTrackMaterialModel& item)
{
    const uint64_t type = item.materialType();
    if ((type != KFMaterialTypeTextTemplate && type != KFMaterialTypeText) || !item.subtitleArray().isEmpty()
        || !item.subtitlePVEArray().isEmpty())
        return;
    const auto layers =
        KFTextCaptionBuilder::recordLayers(item, VEMediaManager::shareVirualVideo().videoFrameSize());
    if (!layers)
        return;
    KFTrackMaterialModel::SubtitleList records;
    for (const KFSubtitleBaseModelPtr& layer : *layers)
        records.append(layer ? KFLayerPictures::asSaved(*layer) : nullptr);
    item.setSubtitlePVEArray(records);
}

KFTrackMaterialView* KFTrackContent::addMaterialViewToTrackAt(const KFTrackMaterialModelPtr& item, int r, double x,
                                                             const KFUndoRows* before)
{
    if (!item || r < 0 || r >= m_contentItemArray.size())
        return nullptr;
    const QString key = QString::number(r);
    const bool wasEmpty = allMaterialViews().isEmpty();
    auto record = std::make_shared<KFUndoAddMaterialModel>();
    if (r > 0)
        record->rowsBefore = before ? *before : rowsState();
    giveLayerRecords(*item);
    KFTrackMaterialView* view = placeMaterialView(item, r, x);
    for (KFTrackMaterialView* other : allMaterialViews()) {
        other->setSelected(0);
        other->setTransitionSelected(0);
        other->setZoomSelectedIndex(-1);
    }
    m_currentZoomView = nullptr;
    if (wasEmpty) {
        if (VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo()) {
            rdVEPreview(c);
            rdVEPreviewPause(c);
        }
    }
    view->setSelected(1.0);
    m_materialViewDic[key].append(view);
    restackLayeredScenes({view});

    refreshMaxSeekTime(view->frame().right());
    refreshSeekTime(view->frame().x());
    refreshContentFrame(m_maxSeekTime * m_secondWidth);
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, view);
    autoAddTrackWithIndex(r);
    scrollContentView(m_seekTime);

    record->trackMaterialView = view;
    record->trackIndex = r;
    if (r > 0)
        record->rowsAfter = rowsState();
    registerAddMaterial(record);
    return view;
}

KFTrackMaterialView* KFTrackContent::addMaterialViewWithTrackType(const KFTrackMaterialModelPtr& item,
                                                                   int64_t trackType)
{
    if (!item)
        return nullptr;
    for (int r = 0; r < m_dataSourceArray.size(); ++r) {
        if (m_dataSourceArray.at(r)->trackType() == trackType)
            return addMaterialViewToTrack(item, r);
    }
    // The row made for the item is part of the add: its undo takes the row away again.
    const KFUndoRows before = rowsState();
    auto row = KFTrackCategoryModel::create(trackType);
    addContent(row);
    if (m_delegate)
        m_delegate->trackContentAddContent(this, row);
    for (int r = 0; r < m_dataSourceArray.size(); ++r) {
        if (m_dataSourceArray.at(r)->trackType() != trackType)
            continue;
        return addMaterialViewToTrack(item, r, &before);
    }
    return nullptr;
}

bool KFTrackContent::isUnreadableMedia(const KFTrackMaterialModel& item)
{
    switch (item.materialType()) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeImage:
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPImage:
    case KFMaterialTypeAudio:
        return !(item.durationOnTimeline() > 0);
    default:
        return false;
    }
}

QPointer<QMessageBox> KFTrackContent::showUnreadableMedia(const KFTrackMaterialModel& item)
{
    QString name = item.name();
    if (name.isEmpty())
        name = QFileInfo(item.filePath()).fileName();
    return SourceMaterialItem::showUnreadable(name, this);
}

KFTrackMaterialView* KFTrackContent::addMaterialView(const KFTrackMaterialModelPtr& item, double seekTime)
{
    if (!item)
        return nullptr;
    if (isUnreadableMedia(*item)) {
        showUnreadableMedia(*item);
        return nullptr;
    }
    KFTrackMaterialView* view = nullptr;
    switch (item->materialType()) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeImage:
    case KFMaterialTypeSticker:
    case KFMaterialTypeText:
        setSeekTime(seekTime);
        view = addMaterialViewWithTrackType(item, KFTrackTypeMain);
        // Every main-track item joins the ordered list at once, so the
        // transition and zoom commands find stickers and text clips too.
        refreshMainTrackMaterialArray();
        break;
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker:
        view = addMaterialViewWithTrackType(item, KFTrackTypePIP);
        break;
    case KFMaterialTypeTextTemplate:
        view = addMaterialViewWithTrackType(item, KFTrackTypeText);
        break;
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
        view = addMaterialViewWithTrackType(item, KFTrackTypeEffect);
        break;
    case KFMaterialTypeTransition:
        addTransitionMaterialView(item);
        break;
    case KFMaterialTypeOverlay:
        view = addMaterialViewWithTrackType(item, KFTrackTypeOverlay);
        break;
    case KFMaterialTypeAudio:
        view = addMaterialViewWithTrackType(item, KFTrackTypeMusic);
        break;
    default:
        break;
    }
    return view;
}

void KFTrackContent::addTransitionMaterialView(const KFTrackMaterialModelPtr& transition)
{
    if (!transition)
        return;
    const double p = m_seekTime * m_secondWidth;
    KFTrackMaterialView* target = nullptr;
    for (KFTrackMaterialView* v : std::as_const(m_mainTrackMaterialArray)) {
        if (v->frame().x() <= p && p <= v->frame().right())
            target = v;
        if (v->selected() != 0) {
            target = v;
            break;
        }
    }
    if (!target)
        return;
    addTransitionMaterialView(transition, target);
    if (m_delegate)
        m_delegate->trackContentClickedOnTransition(this, m_currentDragView);
    scrollContentView(m_seekTime);
}

void KFTrackContent::addTransitionMaterialView(const KFTrackMaterialModelPtr& transition, KFTrackMaterialView* view)
{
    if (!transition || !view || !view->materialModel())
        return;
    // One undo step, recorded before anything changes: the clip's transition
    // before (none, or the one this replaces) and after.
    auto record = std::make_shared<KFUndoTransitionModel>();
    record->materialView = view;
    record->originTransition = view->materialModel()->transitionModel();
    record->changedTransition = transition;
    // The same transition again changes nothing: no step to undo.
    const bool same = record->originTransition && record->originTransition->filePath() == transition->filePath();
    {
        // The new transition is no part of the project yet: it marks the
        // project when it takes the clip's place (below), not the same one again.
        ve::ProjectChangedKeeper notYet;
        transition->setMediaRightTime(1.0);
        transition->setMediaTotalTime(1.0);
    }
    view->setTransitionSelected(1.0);
    for (KFTrackMaterialView* v : allMaterialViews()) {
        v->setSelected(0);  // keeps the transition selection
        v->setZoomSelectedIndex(-1);
    }
    const QRectF f = view->frame();
    refreshSeekTime(f.right() - std::min(m_secondWidth, f.width() - 4));
    if (same) {
        view->refreshTransitionImageView(record->originTransition);
        return;
    }
    setTransitionOfView(view, transition);
    registerUndoWithModel(record);
}

void KFTrackContent::setTransitionOfView(KFTrackMaterialView* view, const KFTrackMaterialModelPtr& transition)
{
    if (!view || !view->materialModel())
        return;
    // The clip's record (what the file writer and the export read), its badge
    // and the preview's scene change together, so the preview shows what is saved.
    if (transition) {
        view->refreshTransitionImageView(transition);
        view->addMaterialToVirualVideo(transition);
    } else {
        view->removeTransitionMaterialOfVirualVideo();
        view->materialModel()->setTransitionModel(nullptr);
        view->setTransitionSelected(0);
    }
    ve::markProjectChanged();
    view->update();
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFTrackContent::refreshUIWithCategoryArray(const CategoryList& rows,
                                                const QMap<QString, QList<KFTrackMaterialModelPtr>>& items)
{
    // The whole project is built with one preview refresh at the end (below), not
    // one pause and seek per clip.
    std::optional<VECompositionBuilder::Batch> batch(std::in_place, VEMediaManager::shareVirualVideo());
    // The views of the previous project go with their engine objects, their
    // text layers' captions too (a template's captions are not the scene's).
    for (KFTrackMaterialView* v : allMaterialViews()) {
        v->removeMaterialOfVirualVideo();
        v->removeTextMaterialOfVirualVideo();
        delete v;
    }
    m_materialViewDic.clear();
    m_mainTrackMaterialArray.clear();
    m_currentDragView = nullptr;
    m_currentZoomView = nullptr;
    m_dataSourceArray.clear();
    setDataSourceArray(rows);
    m_maxSeekTime = 0;

    // Every item at its stored start on its stored row: the rows were saved
    // in the order clips were added, so searching for gaps here would move
    // clips (a split's second half, overlapping picture-in-picture clips).
    // Rows in the order the export adds them (row 10 after row 9), so what
    // stacks in the engine by the order it is added stacks as exported.
    for (const QString& key : KFProjectManager::rowOrder(items)) {
        bool ok = false;
        const int r = key.toInt(&ok);
        if (!ok || r < 0 || r >= m_contentItemArray.size())
            continue;
        for (const KFTrackMaterialModelPtr& item : items.value(key)) {
            if (!item)
                continue;
            KFTrackMaterialView* view = placeMaterialView(item, r, item->mediaOriginTime() * m_secondWidth);
            view->setSelected(0);
            m_materialViewDic[key].append(view);
            refreshMaxSeekTime(view->frame().right());
            if (KFTrackMaterialModelPtr t = item->transitionModel()) {
                t->setMediaRightTime(1.0);
                t->setMediaTotalTime(1.0);
                view->refreshTransitionImageView(t);
                view->addMaterialToVirualVideo(t);
            }
        }
    }
    VEMediaManager::shareVirualVideo().setSeekTime(0);
    batch.reset(); // shows the start
    m_currentDragView = nullptr;
    m_currentKey.clear();
    refreshMainTrackMaterialArray();
    refreshContentFrame(m_maxSeekTime * m_secondWidth);
    resetMaxSeekTime();
    setSeekTime(0);
    refreshSeekTime(0);
    if (VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo()) {
        rdVEPreviewPause(c);
        rdVEPreviewSeek(c, 0);
        VEMediaManager::shareVirualVideo().setSeekTime(0);
    }
    scrollTo(0, 0);
    redrawPictures();
    // From the event loop, once the opening is done: the clips on screen ask
    // for their covers when they are painted.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<KFTrackContent>(this)] {
            if (self)
                self->prepareCovers();
        },
        Qt::QueuedConnection);

    // Records of the previous project name clip views that are gone.
    KFTrackUndoManager::sharedManager().removeAllRecords();
    NotificationCenter::defaultCenter().post(QStringLiteral("UndoRedoStateChangedNotification"), nullptr,
                                             {{QStringLiteral("undoStatus"), false},
                                              {QStringLiteral("redoStatus"), false}});
    // The pictures of the previous project's captions go with it.
    removeUnusedCaptionPictures();
}

void KFTrackContent::prepareCovers()
{
    // Nearest the visible part first: a scroll reaches those first.
    const double middle = documentVisibleRect().center().x();
    ViewList waiting;
    for (KFTrackMaterialView* v : allMaterialViews())
        if (v->isCoverPending())
            waiting.append(v);
    std::stable_sort(waiting.begin(), waiting.end(), [middle](KFTrackMaterialView* a, KFTrackMaterialView* b) {
        return std::abs(a->frame().center().x() - middle) < std::abs(b->frame().center().x() - middle);
    });
    for (KFTrackMaterialView* v : std::as_const(waiting))
        v->prepareCover();
}

// ---- automatic rows ------------------------------------------------------------------------------

void KFTrackContent::typeRange(int r, int& first, int& last) const
{
    const int64_t type = m_dataSourceArray.at(r)->trackType();
    first = 1;
    last = int(m_dataSourceArray.size()) - 1;
    while (first <= last) {
        if (m_dataSourceArray.at(first)->trackType() != type)
            ++first;
        else if (m_dataSourceArray.at(last)->trackType() != type)
            --last;
        else
            break;
    }
}

void KFTrackContent::autoAddTrackWithIndex(int r)
{
    if (r <= 0 || r >= m_dataSourceArray.size())
        return;
    int f = 0, l = 0;
    typeRange(r, f, l);
    if (f > l)
        return;
    for (int k = f; k <= l; ++k) {
        if (isEmptyRow(m_materialViewDic, k))
            return;
    }
    const int n = l - f + 1;
    const int64_t type = m_dataSourceArray.at(r)->trackType();
    if ((type == KFTrackTypePIP || type == KFTrackTypeText || type == KFTrackTypeMusic) && n >= 10)
        return;
    if ((type == KFTrackTypeEffect || type == KFTrackTypeOverlay) && n >= 2)
        return;
    KFTrackCategoryModelPtr copy = m_dataSourceArray.at(l)->copy();
    addContent(copy);
    if (m_delegate)
        m_delegate->trackContentAddContent(this, copy);
    redrawContentAndMaterials();
}

void KFTrackContent::autoAddDefaultTrack()
{
    bool pip = false, text = false, music = false;
    for (int r = 0; r < m_dataSourceArray.size(); ++r) {
        autoAddTrackWithIndex(r);
        const int64_t t = m_dataSourceArray.at(r)->trackType();
        pip |= t == KFTrackTypePIP;
        text |= t == KFTrackTypeText;
        music |= t == KFTrackTypeMusic;
    }
    if (!pip)
        addContent(KFTrackCategoryModel::create(KFTrackTypePIP));
    if (!text)
        addContent(KFTrackCategoryModel::create(KFTrackTypeText));
    if (!music)
        addContent(KFTrackCategoryModel::create(KFTrackTypeMusic));
    if ((!pip || !text || !music) && m_delegate)
        m_delegate->trackContentCategoryArray(this, m_dataSourceArray);
}

int KFTrackContent::autoDeleteTrackWithIndex(int r)
{
    if (r < 0 || r >= m_dataSourceArray.size() || !isEmptyRow(m_materialViewDic, r))
        return r;
    int f = 0, l = 0;
    typeRange(r, f, l);
    if (f < l) {
        int d = f, s = f + 1;
        int previous = s;
        do {
            if (isEmptyRow(m_materialViewDic, d) && !isEmptyRow(m_materialViewDic, s)) {
                m_materialViewDic.insert(QString::number(d), m_materialViewDic.take(QString::number(s)));
                ++d;
            } else if (!isEmptyRow(m_materialViewDic, d)) {
                ++d;
            }
            previous = s;
            ++s;
        } while (previous < l && d < l);
    }
    const int oldCount = int(m_dataSourceArray.size());
    int removed = 0;
    for (int k = l; k >= f; --k) {
        if (!isEmptyRow(m_materialViewDic, k))
            continue;
        m_materialViewDic.remove(QString::number(k));
        m_dataSourceArray.removeAt(k);
        if (k < m_contentItemArray.size())
            delete m_contentItemArray.takeAt(k);
        ++removed;
    }
    if (removed > 0) {
        for (int k = l + 1; k < oldCount; ++k) {
            const QString from = QString::number(k);
            if (m_materialViewDic.contains(from))
                m_materialViewDic.insert(QString::number(k - removed), m_materialViewDic.take(from));
        }
    }
    redrawContentAndMaterials();
    return f;
}

void KFTrackContent::autoDeleteTrackWithArray(QList<int> rows)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    int limit = int(m_dataSourceArray.size());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (*it < limit)
            limit = autoDeleteTrackWithIndex(*it);
    }
}
