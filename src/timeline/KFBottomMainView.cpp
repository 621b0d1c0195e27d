/*
 * Joins the toolbar and the tracks as the delegate of both: tool clicks go down to the tracks, and
 * a selection made there comes back as the list of tool codes to enable. It also holds the time
 * scale, m_secondWidthScale, which times kFullScale gives the width of a second in the tracks. The
 * slider, the zoom steps and the fit all set it, and it is stored per project file. Clip pictures
 * are redrawn once a scale change has settled, not at every step of it.
 */
#include "KFBottomMainView.h"

#include "Dispatch.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTrackMaterialView.h"
#include "UserDefaults.h"

#include <QFileInfo>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {
// The zoom each project was last seen at, by project file.
const QString kScalesKey = QStringLiteral("TimelineScales");
constexpr int kScalesKept = 100;
} // namespace

KFBottomMainView::KFBottomMainView(QWidget* parent)
    : QWidget(parent)
    , m_toolView(new BottomToolView(this))
    , m_trackMainView(new KFTrackMainView(this))
{
    m_toolView->mDelegate = this;
    m_toolView->sliderSize()->setPercentage(float(kStartScale));
    m_toolView->sliderSize()->pDelegate = this;
    m_trackMainView->mDelegate = this;
    m_trackMainView->setSecondWidth(kStartScale * kFullScale);
}

KFBottomMainView::~KFBottomMainView() = default;

void KFBottomMainView::refreshBottomView()
{
    auto& pm = KFProjectManager::sharedManager();
    // The tracks are filled first because fitWhole needs their total time, and the playhead is
    // placed last, on the final scale.
    m_trackMainView->refreshUIWithCategoryArray(pm.categoryArray(), pm.materialArrayDic());
    // A project opens as it was left: at its own zoom (fitted whole the first
    // time it is seen here), not the one of the project before, and with the
    // playhead where it was saved.
    if (const QString file = pm.projectFile(); !file.isEmpty()) {
        // Neither the fitted nor the start scale is stored here, so a project whose zoom was never
        // changed by hand is fitted again at its next opening.
        const QVariant kept = UserDefaults::standard().dictionaryForKey(kScalesKey).value(file);
        if (kept.isValid())
            applyScale(std::clamp(kept.toDouble(), 0.0, 1.0));
        else if (!fitWhole())
            applyScale(kStartScale);
    }
    // SeekTime is in microseconds and the tracks take seconds: 2500000 becomes 2.5.
    if (const auto model = pm.projectModel(); model && model->SeekTime > 0)
        m_trackMainView->movePlayheadTo(double(model->SeekTime) / 1000000.0);
}

// Brings the slider, the tracks and the canvas to one scale without storing it. The scroll bar is
// read after the new width is set, so the canvas takes the offset that belongs to that width.
void KFBottomMainView::applyScale(double scale)
{
    m_secondWidthScale = scale;
    m_toolView->sliderSize()->setPercentage(float(scale));
    m_trackMainView->setSecondWidth(scale * kFullScale, 0);
    KFTrackContent* canvas = trackContent();
    canvas->setScrollOffsetX(canvas->scrollView()->horizontalScrollBar()->value());
    canvas->redrawPictures();
}

void KFBottomMainView::rememberScale() const
{
    const QString file = KFProjectManager::sharedManager().projectFile();
    if (file.isEmpty())
        return;
    UserDefaults& d = UserDefaults::standard();
    QVariantMap scales = d.dictionaryForKey(kScalesKey);
    // Room is made before the insert, so the table ends with at most kScalesKept entries. Projects
    // whose files are gone leave first; if that isn't enough, entries go from the front, which in
    // this map is path order. With 100 entries and 30 files gone, 70 stay and the insert makes 71;
    // with none gone, one is dropped and the insert makes 100 again.
    if (scales.size() >= kScalesKept) {
        for (auto it = scales.begin(); it != scales.end();)
            it = QFileInfo::exists(it.key()) ? std::next(it) : scales.erase(it);
        while (scales.size() >= kScalesKept)
            scales.erase(scales.begin());
    }
    scales.insert(file, m_secondWidthScale);
    d.setDictionary(kScalesKey, scales);
}

bool KFBottomMainView::savePVEToDraft()
{
    return m_trackMainView->savePVEToDraft();
}

bool KFBottomMainView::savePVEToDraftInBackground(std::function<void(bool)> done, QObject* context)
{
    return m_trackMainView->savePVEToDraftInBackground(std::move(done), context);
}

void KFBottomMainView::closePopupWindows()
{
    m_trackMainView->closePopupWindows();
}

void KFBottomMainView::resizeEvent(QResizeEvent*)
{
    // The toolbar keeps its fixed height and the tracks take the rest, down to 0 when the view is
    // lower than the toolbar.
    m_toolView->setGeometry(0, 0, width(), BottomToolView::kHeight);
    m_trackMainView->setGeometry(0, BottomToolView::kHeight, width(),
                                 std::max(0, height() - BottomToolView::kHeight));
}

void KFBottomMainView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), QColor(31, 31, 31));
}

// ---- toolbar ---------------------------------------------------------------------------------------

void KFBottomMainView::bottomToolViewUndoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr& r)
{
    // The toolbar hands over the step to take back, and the tracks carry it out; no undo state is
    // kept in this class.
    m_trackMainView->undoActionWithModel(r);
}

void KFBottomMainView::bottomToolViewRedoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr& r)
{
    m_trackMainView->redoActionWithModel(r);
}

void KFBottomMainView::bottomToolViewDeleteAction(BottomToolView*, const BottomToolSender&)
{
    // The sender isn't needed, as the tracks know their own selection.
    m_trackMainView->deleteSelectedMaterialView();
}

void KFBottomMainView::bottomToolViewTailorAction(BottomToolView*, const BottomToolSender&)
{
    m_trackMainView->tailorSelectedMaterialView();
}

void KFBottomMainView::bottomToolViewScaleAction(BottomToolView*, const BottomToolSender&)
{
    m_trackMainView->zoomMainTrackMaterialView();
}

void KFBottomMainView::bottomToolViewMosaicAction(BottomToolView*, const BottomToolSender&)
{
    m_trackMainView->mosaicSelectedMaterialView();
}

void KFBottomMainView::bottomToolViewEditAction(BottomToolView*, const BottomToolSender&)
{
    m_trackMainView->editSelectedMaterialView();
}

void KFBottomMainView::bottomToolViewSegmentationAction(BottomToolView*, const BottomToolSender&)
{
    m_trackMainView->segmentationSelectedMaterialView();
}

void KFBottomMainView::bottomToolViewFreezeFrameAction(BottomToolView*, const BottomToolSender&)
{
    m_trackMainView->freezeFrameSelectedMaterialView();
}

void KFBottomMainView::bottomToolViewExportAction(BottomToolView*, const BottomToolSender&)
{
    m_trackMainView->exportAction();
}

// ---- time scale ------------------------------------------------------------------------------------

void KFBottomMainView::scaleDown()
{
    m_secondWidthScale = std::max(m_secondWidthScale - kScaleStep, 0.0);
    m_trackMainView->setSecondWidth(m_secondWidthScale * kFullScale);
    rememberScale();
    // Starts the wait over, so a run of quick steps ends in one redraw of the pictures.
    m_currentTime = 0;
    startSettleTimer();
}

void KFBottomMainView::scaleUp()
{
    m_secondWidthScale = std::min(m_secondWidthScale + kScaleStep, 1.0);
    m_trackMainView->setSecondWidth(m_secondWidthScale * kFullScale);
    rememberScale();
    m_currentTime = 0;
    startSettleTimer();
}

void KFBottomMainView::adapteScale()
{
    // A fit the user asks for is stored, unlike the one made on opening, but not when there was
    // nothing to fit.
    if (fitWhole())
        rememberScale();
}

bool KFBottomMainView::fitWhole()
{
    const double total = m_trackMainView->trackTotalTime();
    KFTrackContent* canvas = trackContent();
    // The width the clips are seen in: without the vertical scroll bar when
    // the rows need one, else the project's end would fall under it.
    const int width = canvas->scrollView()->viewport()->width();
    // An empty timeline would divide by zero. The false tells refreshBottomView to fall back on
    // the start scale and adapteScale to store nothing.
    if (total <= 0 || width < 2)
        return false;
    // A viewport 1200 wide and a project of 60 seconds give 20 a second.
    const double sw = width / total;
    if (sw == m_trackMainView->secondWidth())
        return true;
    m_secondWidthScale = sw / kFullScale;
    m_toolView->sliderSize()->setPercentage(float(m_secondWidthScale));
    // The whole timeline from its start (a zoom step keeps the playhead in
    // place; a fit shows everything): one scroll with the new scale.
    m_trackMainView->setSecondWidth(sw, 0);
    canvas->setScrollOffsetX(canvas->scrollView()->horizontalScrollBar()->value());
    canvas->redrawPictures();
    return true;
}

void KFBottomMainView::startSettleTimer()
{
    // One timer serves a whole run of steps; while it runs, a further step just resets
    // m_currentTime.
    if (m_delayTimer)
        return;
    QPointer<KFBottomMainView> self(this);
    m_delayTimer = dispatch::Timer::schedule(this, 200, true, [self] {
        if (self)
            self->settleTick();
    }, true);
}

void KFBottomMainView::settleTick()
{
    // Counts 2 a tick, so the fifth tick after the last zoom step (2, 4, 6, 8, 10) ends the wait.
    m_currentTime += 2;
    if (m_currentTime < 10)
        return;
    if (m_delayTimer) {
        // This runs inside the timer's own callback, so the timer is deleted later, not at once.
        // The null pointer lets the next zoom step start a new one.
        m_delayTimer->stop();
        m_delayTimer->deleteLater();
        m_delayTimer = nullptr;
    }
    m_trackMainView->redrawPictures();
}

void KFBottomMainView::setScaleFromSlider(float p)
{
    // The slider is where the value comes from, so unlike applyScale this doesn't set it.
    m_secondWidthScale = p;
    m_trackMainView->setSecondWidth(double(p * float(kFullScale)));
}

void KFBottomMainView::actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p)
{
    setScaleFromSlider(p);
}

void KFBottomMainView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p)
{
    setScaleFromSlider(p);
    // Drawing clip pictures at every move would slow the drag, so they are held off until the
    // button is released.
    m_trackMainView->setCanDrawPictures(false);
}

void KFBottomMainView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p)
{
    setScaleFromSlider(p);
    // Stored on release, so a drag writes the settings once and not at every move.
    rememberScale();
    m_trackMainView->redrawPictures();
}

// ---- tools -----------------------------------------------------------------------------------------

QList<int> KFBottomMainView::toolsForMaterial(uint64_t type, bool transitionSelected, bool inside)
{
    // With its transition selected, a clip offers the same two codes as a transition clicked by
    // itself. The test goes by the numeric value of the type, so it depends on the order of the
    // material types.
    if (transitionSelected && type <= KFMaterialTypeTextTemplate)
        return {0, 1};
    // Codes 2 and 6 need the playhead inside the clip: in every case below they are missing from
    // the list used when it is outside. Texts have neither code, so their list doesn't depend on
    // the playhead. An unknown type enables nothing.
    switch (type) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeSticker:
        return inside ? QList<int>{0, 1, 2, 3, 4, 5, 6} : QList<int>{0, 1, 3, 4, 5};
    case KFMaterialTypeImage:
        return inside ? QList<int>{0, 1, 2, 3, 4, 5} : QList<int>{0, 1, 3, 4, 5};
    case KFMaterialTypeText:
    case KFMaterialTypeTextTemplate:
        return {0, 1};
    case KFMaterialTypePIPVideo:
        return inside ? QList<int>{0, 1, 2, 3, 5, 6} : QList<int>{0, 1, 3, 5};
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker:
        return inside ? QList<int>{0, 1, 2, 3, 5} : QList<int>{0, 1, 3, 5};
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
    case KFMaterialTypeOverlay:
    case KFMaterialTypeAudio:
        return inside ? QList<int>{0, 1, 2} : QList<int>{0, 1};
    default:
        return {};
    }
}

void KFBottomMainView::trackMainViewClickedOnMaterial(KFTrackMainView* host, KFTrackMaterialView* v)
{
    if (!v || !v->materialModel()) {
        m_toolView->setEnableArray({});
        return;
    }
    const uint64_t type = v->materialModel()->materialType();
    // Transitions have their own callback, trackMainViewClickedOnTransition, so the tools are left
    // as they are.
    if (type == KFMaterialTypeTransition)
        return;
    // Turns the playhead's time into a position to compare with the clip's frame: 4 seconds at 20
    // a second is 80, inside a clip from 60 to 100. Both edges count as inside.
    const double s = host->seekTime() * host->secondWidth();
    const QRectF f = v->frame();
    const bool inside = f.x() <= s && s <= f.x() + f.width();
    m_toolView->setEnableArray(toolsForMaterial(type, v->transitionSelected() != 0, inside));
    // While an edit view is open, codes 0, 2 and 6 are taken out again: a video under the playhead
    // keeps 1, 3, 4 and 5, and a text keeps just 1.
    if (KFEditViewManager::sharedManager().editViewShowType() != KFEditViewShowTypeNone) {
        QList<int> kept;
        for (int code : m_toolView->enableArray())
            if (code != 0 && code != 2 && code != 6)
                kept.append(code);
        m_toolView->setEnableArray(kept);
    }
}

void KFBottomMainView::trackMainViewClickedOnTransition(KFTrackMainView*, KFTrackMaterialView*)
{
    // Follows the rule for clips, where code 0 is withheld while an edit view is open.
    if (KFEditViewManager::sharedManager().editViewShowType() != KFEditViewShowTypeNone)
        m_toolView->setEnableArray({1});
    else
        m_toolView->setEnableArray({0, 1});
}

void KFBottomMainView::trackMainViewClickedOnZoomView(KFTrackMainView* host, KFTrackMaterialView* v)
{
    // A zoom offers the same tools as a transition, so both zoom callbacks share that handler and
    // its edit view check.
    trackMainViewClickedOnTransition(host, v);
}

void KFBottomMainView::trackMainViewZoomMaterialView(KFTrackMainView* host, KFTrackMaterialView* v)
{
    trackMainViewClickedOnTransition(host, v);
}

void KFBottomMainView::trackMainViewClickedOnBlank(KFTrackMainView*)
{
    m_toolView->setEnableArray({});
}

void KFBottomMainView::trackMainViewSelectAll(KFTrackMainView*)
{
    m_toolView->setEnableArray({0});
}
