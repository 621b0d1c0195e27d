// Clicks on clips, transitions and zoom segments, and the edit requests of
// the canvas: which panel opens (by the edit view that is open and the
// clip's type), where the playhead goes and whether the preview frames the
// clip.
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "VEMedia.h"
#include "VEMediaManager.h"
#include "rdve.h"

#include <algorithm>
#include <cmath>

namespace {

// Values of editViewShowType() that the click handlers below compare against. openEditor also
// takes them as its `kind`.
enum Editor { Tailor = 3, Zoom = 4, Mosaic = 5 };

// Asked afresh on each click, so the routing follows the editor that is open at that moment.
unsigned editView()
{
    return KFEditViewManager::sharedManager().editViewShowType();
}

bool isText(uint64_t t)
{
    return t == KFMaterialTypeText || t == KFMaterialTypeTextTemplate;
}

// A picture item the crop and mosaic editors work on.
bool isPictureItem(uint64_t t)
{
    // Both tests are ranges, so they depend on the numeric order of the material types: a type
    // inserted between the bounds becomes a picture item here.
    return t <= KFMaterialTypeSticker || (t >= KFMaterialTypePIPVideo && t <= KFMaterialTypePIPSticker);
}

// Start of the clip in timeline seconds. A clip without a model counts as starting at 0, and
// span() gives it no length.
double origin(KFTrackMaterialView* v)
{
    return v->materialModel() ? v->materialModel()->mediaOriginTime() : 0.0;
}

// The clip's span on the timeline, at its speed.
double span(KFTrackMaterialView* v)
{
    return v->materialModel() ? v->materialModel()->durationOnTimeline() : 0.0;
}

uint64_t typeOf(KFTrackMaterialView* v)
{
    // All bits set stands for "no model". It is not 0, which would pass the `<=` test of
    // isPictureItem.
    return v->materialModel() ? v->materialModel()->materialType() : ~uint64_t(0);
}

} // namespace

// True when the clip has media with a live engine handle, or at least one subtitle. The click
// handlers hide the crop box for anything else.
bool KFTrackMainView::hasSomethingToFrame(KFTrackMaterialView* v)
{
    if (!v || !v->materialModel())
        return false;
    const KFTrackMaterialModelPtr m = v->materialModel();
    return (m->media() && m->media()->hMedia()) || !m->subtitleArray().isEmpty();
}

// Keeps the playhead if it is on the clip but not in its last 0.05 s; otherwise moves it to 0.05 s
// after the start. For a clip at 10 lasting 4, 13.9 stays while 13.97 becomes 10.05. The caller
// must go on with the returned time, since its own copy may be out of date.
double KFTrackMainView::ruleA(KFTrackMaterialView* v, double t)
{
    const double o = origin(v);
    if (t < o || t > o + span(v) - 0.05) {
        t = o + 0.05;
        setSeekTime(t);
    }
    return t;
}

// Like ruleA, but the whole span counts, both ends included: for a clip at 10 lasting 4, 13.97 and
// 14 stay and 14.1 becomes 10.05.
double KFTrackMainView::ruleB(KFTrackMaterialView* v, double t)
{
    const double o = origin(v);
    if (t < o || t > o + span(v)) {
        t = o + 0.05;
        setSeekTime(t);
    }
    return t;
}

// The delegate hears of every click first, a null clip included. The open editor then decides
// where the playhead goes and which panel is asked for, and the crop box is settled last, using
// the time chosen on the way.
void KFTrackMainView::trackContentClickedOnMaterial(KFTrackContent*, KFTrackMaterialView* v)
{
    if (mDelegate)
        mDelegate->trackMainViewClickedOnMaterial(this, v);
    double t = m_canvas->seekTime();
    const double d = m_canvas->maxSeekTime();
    setSeekTime(t);
    const unsigned e = editView();
    const uint64_t type = v ? typeOf(v) : 0;
    if (v) {
        switch (e) {
        case KFEditViewShowTypeEdit:
        case KFEditViewShowTypeText:
            // With these panels the playhead jumps even when it is already on the clip: a clip at
            // 12 is shown at 12.05.
            t = origin(v) + 0.05;
            setSeekTime(t);
            if (isText(type))
                postShowTextSetsNotification(v);
            else
                postVideoConfigView(v);
            break;
        case Tailor:
        case Mosaic:
            t = ruleA(v, t);
            if (isPictureItem(type)) {
                if (e == Tailor)
                    postTailorViewShowNotification(v);
                else
                    postMosaicViewShowNotification(v);
                // The editor takes over from here: no click notification goes out, the crop box is
                // left alone and m_currentSelectedView keeps its old value.
                return;
            }
            if (type == KFMaterialTypeTextTemplate)
                postShowTextSetsNotification(v);
            else
                postVideoConfigView(v);
            break;
        case Zoom:
            return;
        default:
            break;
        }
    }
    postTrackMaterialClickedNotification(t, d);
    if (!v || !hasSomethingToFrame(v)) {
        postTrackMaterialHiddenCropBoxNotification();
        m_currentSelectedView = nullptr;
        return;
    }
    m_currentSelectedView = v;
    // The clip is recorded as selected either way, but a text clip gets its crop box only while no
    // edit view is open.
    if (e != KFEditViewShowTypeNone && isText(type))
        postTrackMaterialHiddenCropBoxNotification();
    else
        postTrackMaterialShowCropBoxNotification(v, t, d);
}

// Follows the same course as a click on a clip, except that the playhead goes to one second before
// the clip's end: 13 for a clip at 10 lasting 4.
void KFTrackMainView::trackContentClickedOnTransition(KFTrackContent*, KFTrackMaterialView* v)
{
    if (mDelegate)
        mDelegate->trackMainViewClickedOnTransition(this, v);
    double t = m_canvas->seekTime();
    const double d = m_canvas->maxSeekTime();
    setSeekTime(t);
    if (v) {
        const unsigned e = editView();
        if (e == KFEditViewShowTypeEdit || e == KFEditViewShowTypeText) {
            t = origin(v) + span(v) - 1.0;
            setSeekTime(t);
            postVideoConfigView(v);
        } else if (e == Tailor || e == Mosaic) {
            // `t` is not updated because this branch returns before anything reads it.
            setSeekTime(origin(v) + span(v) - 1.0);
            postVideoConfigView(v);
            return;
        } else if (e == Zoom) {
            return;
        }
    }
    postTrackMaterialClickedNotification(t, d);
    if (!v || !hasSomethingToFrame(v)) {
        postTrackMaterialHiddenCropBoxNotification();
        m_currentSelectedView = nullptr;
        return;
    }
    m_currentSelectedView = v;
    postTrackMaterialShowCropBoxNotification(v, t, d);
}

// Opens the zoom panel only when some edit view is already open; otherwise the delegate alone
// learns of the click.
void KFTrackMainView::trackContentClickedOnZoomView(KFTrackContent*, KFTrackMaterialView* v)
{
    if (mDelegate)
        mDelegate->trackMainViewClickedOnZoomView(this, v);
    if (editView() == KFEditViewShowTypeNone || !v)
        return;
    const double t = m_canvas->seekTime();
    setSeekTime(t);
    ruleB(v, t);
    postZoomViewShowNotification(v);
}

void KFTrackMainView::trackContentDoubleClickedOnMaterial(KFTrackContent* c, KFTrackMaterialView* v)
{
    trackContentEditMaterialView(c, v);
}

// Text clips have the playhead placed before their panel is requested, other clips after. Filters,
// effects and overlays leave it where it is.
void KFTrackMainView::trackContentEditMaterialView(KFTrackContent*, KFTrackMaterialView* v)
{
    if (!v)
        return;
    const double t = m_canvas->seekTime();
    const double d = m_canvas->maxSeekTime();
    setSeekTime(t);
    const uint64_t type = typeOf(v);
    if (type == KFMaterialTypeFilter || type == KFMaterialTypeEffect || type == KFMaterialTypeOverlay) {
        postVideoConfigView(v);
    } else if (isText(type)) {
        ruleB(v, t);
        // The picture and the time shown go where the playhead went (a double
        // click puts it at the caption's start) before the panel opens there.
        postTrackMaterialClickedNotification(m_seekTime, d);
        postShowTextSetsNotification(v);
        postTrackMaterialHiddenCropBoxNotification();
        return;
    } else {
        postVideoConfigView(v);
        ruleB(v, t);
    }
    updateBottomToolStatus(m_canvas->currentDragView());
    // m_seekTime rather than `t`, which was read before ruleB could move the playhead.
    postTrackMaterialClickedNotification(m_seekTime, d);
    if (hasSomethingToFrame(v)) {
        m_currentSelectedView = v;
        postTrackMaterialShowCropBoxNotification(v, t, d);
    } else {
        postTrackMaterialHiddenCropBoxNotification();
        m_currentSelectedView = nullptr;
    }
}

// Shared by the three requests below. The playhead is brought onto the clip before the editor is
// asked for, and a `kind` other than Tailor or Zoom means the mosaic editor.
void KFTrackMainView::openEditor(KFTrackMaterialView* v, int kind)
{
    if (!v)
        return;
    const double t = m_canvas->seekTime();
    setSeekTime(t);
    ruleB(v, t);
    if (kind == Tailor)
        postTailorViewShowNotification(v);
    else if (kind == Zoom)
        postZoomViewShowNotification(v);
    else
        postMosaicViewShowNotification(v);
    if (kind == Zoom && mDelegate)
        mDelegate->trackMainViewZoomMaterialView(this, v);
    updateBottomToolStatus(m_canvas->currentDragView());
}

void KFTrackMainView::trackContentTailorMaterialView(KFTrackContent*, KFTrackMaterialView* v)
{
    openEditor(v, Tailor);
}

void KFTrackMainView::trackContentZoomMaterialView(KFTrackContent*, KFTrackMaterialView* v)
{
    openEditor(v, Zoom);
}

void KFTrackMainView::trackContentMosaicMaterialView(KFTrackContent*, KFTrackMaterialView* v)
{
    openEditor(v, Mosaic);
}

// Nothing is removed here; the delegate is told of a blank click, as when a zoom edit is
// cancelled.
void KFTrackMainView::trackContentDeleteMaterialView(KFTrackContent*)
{
    if (mDelegate)
        mDelegate->trackMainViewClickedOnBlank(this);
}

void KFTrackMainView::trackContentSelectAllMaterial(KFTrackContent*, QObject*)
{
    if (mDelegate)
        mDelegate->trackMainViewSelectAll(this);
}

// ---- playhead moves of the playback menu -----------------------------------------------------------

double KFTrackMainView::playheadTarget(PlayheadMove move) const
{
    const double now = m_canvas->seekTime();
    // Never below 0, because std::clamp requires its upper bound not to be less than its lower
    // one.
    const double end = std::max(0.0, m_canvas->maxSeekTime());
    // Closer than this counts as being on the point already.
    constexpr double kNear = 0.001;
    // The clip that ClipStart and ClipEnd refer to: the current drag view if selected, else the
    // first selected clip, else the one under the playhead.
    auto clipOf = [this, now]() -> KFTrackMaterialView* {
        KFTrackMaterialView* drag = m_canvas->currentDragView();
        if (drag && drag->selected() > 0 && drag->materialModel())
            return drag;
        for (KFTrackMaterialView* v : m_canvas->allMaterialViews()) {
            if (v->selected() > 0 && v->materialModel())
                return v;
        }
        // None selected: the main row's clip under the playhead.
        for (KFTrackMaterialView* v : m_canvas->materialViewDic().value(QStringLiteral("0"))) {
            // The end is excluded, so at a cut shared by two clips the later one is taken.
            if (v->materialModel() && origin(v) <= now && now < origin(v) + span(v))
                return v;
        }
        return nullptr;
    };
    switch (move) {
    case PlayheadMove::PreviousEdit:
    case PlayheadMove::NextEdit: {
        const bool back = move == PlayheadMove::PreviousEdit;
        // Stays `now` when no edge lies in that direction, which movePlayhead treats as no move.
        double best = now;
        bool found = false;
        for (KFTrackMaterialView* v : m_canvas->allMaterialViews()) {
            if (!v->materialModel())
                continue;
            for (double p : {origin(v), origin(v) + span(v)}) {
                p = std::clamp(p, 0.0, end);
                const bool ahead = back ? p < now - kNear : p > now + kNear;
                // Keeps the nearest edge on the wanted side. With edges at 2, 5 and 9 and the
                // playhead at 4.9995, NextEdit gives 9, as 5 is within kNear.
                if (ahead && (!found || (back ? p > best : p < best))) {
                    best = p;
                    found = true;
                }
            }
        }
        return best;
    }
    case PlayheadMove::SecondBack:
    case PlayheadMove::SecondOn: {
        // Onto the frame grid the frame steps keep, whatever the time was.
        const double fps = rdVEGetPreviewFrameRate(VEMediaManager::shareVirualVideo().hVirualVideo());
        const double t = KFPVE::nearestFrameTime(now + (move == PlayheadMove::SecondOn ? 1.0 : -1.0), fps);
        // Clamped after snapping, so a step past the end lands on the end itself, even if that is
        // off the frame grid.
        return std::clamp(t, 0.0, end);
    }
    case PlayheadMove::ClipStart:
    case PlayheadMove::ClipEnd: {
        KFTrackMaterialView* v = clipOf();
        if (!v)
            return now;
        const double t = move == PlayheadMove::ClipStart ? origin(v) : origin(v) + span(v);
        return std::clamp(t, 0.0, end);
    }
    case PlayheadMove::ProjectStart:
        return 0.0;
    case PlayheadMove::ProjectEnd:
        return end;
    }
    return now;
}

void KFTrackMainView::movePlayhead(PlayheadMove move)
{
    // As for the transport's keys: only the active window's timeline moves.
    if (!window() || !window()->isActiveWindow())
        return;
    const double t = playheadTarget(move);
    // A move that changes nothing, such as ProjectStart at 0, sends nothing on.
    if (std::abs(t - m_canvas->seekTime()) < 1e-9)
        return;
    // The same way as a click on the ruler: ruler, canvas, engine, transport
    // and an open editor's limits.
    trackRulerSeekTimeChanged(m_ruler, t);
}

// Unlike movePlayhead, this neither checks for the active window nor skips an unchanged time; it
// only limits `t` to the project.
void KFTrackMainView::movePlayheadTo(double t)
{
    t = std::clamp(t, 0.0, std::max(0.0, m_canvas->maxSeekTime()));
    trackRulerSeekTimeChanged(m_ruler, t);
}
