#pragma once
// Timeline views keep their frame in points as doubles (a clip at 3.33 s and
// 17.5 pt/s starts at 58.275 pt). All arithmetic reads that frame; the
// widget's integer geometry is only its rounding for display, and nothing is
// ever read back from it.
#include <QRect>
#include <QRectF>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kftl {

// Each edge rounded on its own, so two frames that touch show touching.
inline QRect displayRect(const QRectF& f)
{
    auto r = [](double v) {
        if (!std::isfinite(v))
            return 0;
        return int(std::lround(std::clamp(v, -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX))));
    };
    const int left = r(f.left());
    const int top = r(f.top());
    const int right = std::max(left, r(f.right()));
    const int bottom = std::max(top, r(f.bottom()));
    return QRect(left, top, std::min(right - left, QWIDGETSIZE_MAX), std::min(bottom - top, QWIDGETSIZE_MAX));
}

// For the many small widgets of clips: when shown, the widget's area is
// marked for the next paint at once, where Qt would post the widget an update
// event of its own (waking the event loop for each). Showing hundreds of clips
// at once (a zoom out, a fit) then posts no event per widget; the widget is
// painted, updated and hit as any other. This uses the attribute for what Qt 6
// does with it on a child widget (its show marks the area instead of posting),
// not for its documented purpose on windows: a Qt upgrade must keep the clip
// tests and a look at the timeline after a fit green.
inline void showWithoutPosting(QWidget* w)
{
    w->setAttribute(Qt::WA_DontShowOnScreen);
}

// Shows a hidden widget and its children as showWithoutPosting does, for this
// show only: its area is painted in the paint already asked for, where each
// of them would post itself an update that repaints it all once more. Moves
// and resizes afterwards invalidate as usual (the attribute is gone again).
inline void showAllWithoutPosting(QWidget* w)
{
    QList<QWidget*> marked;
    const auto mark = [&](QWidget* x) {
        if (!x->testAttribute(Qt::WA_DontShowOnScreen)) {
            x->setAttribute(Qt::WA_DontShowOnScreen);
            marked.append(x);
        }
    };
    mark(w);
    for (QObject* o : w->children())
        if (o->isWidgetType())
            mark(static_cast<QWidget*>(o));
    w->show();
    for (QWidget* x : std::as_const(marked))
        x->setAttribute(Qt::WA_DontShowOnScreen, false);
}

// The canvas's content names the canvas under this property: its rows paint
// the borders of the narrow clips in it (KFTrackMaterialView::isDrawnByRow),
// and it lays out again the filmstrips of the clips an edit moved. A clip
// view anywhere else paints itself at every width and fetches its filmstrip
// only when asked.
inline constexpr char kClipCanvas[] = "kftlClipCanvas";

} // namespace kftl

// A view whose frame is the double rectangle above.
class KFFramedView {
public:
    virtual ~KFFramedView() = default;
    QRectF frame() const { return m_frame; }

protected:
    // The frame alone, the widget left where it is (to be placed later).
    void keepFrame(const QRectF& f) { m_frame = f; }

    void storeFrame(QWidget* self, const QRectF& f)
    {
        m_frame = f;
        const QRect before = self->geometry();
        const QRect after = kftl::displayRect(f);
        // The attribute of a view shown without posting has done its work once
        // the view is shown. Kept, Qt neither repaints the view after a change
        // of its geometry (a picture stretched to the left stayed drawn at its
        // old place) nor what the view uncovers (a clip dragged along a row left
        // a copy at every step, until the timeline scrolled).
        if (before != after && self->isVisible() && self->testAttribute(Qt::WA_DontShowOnScreen))
            self->setAttribute(Qt::WA_DontShowOnScreen, false);
        self->setGeometry(after);
        if (before != after && self->testAttribute(Qt::WA_DontShowOnScreen))
            self->update();
    }

private:
    QRectF m_frame;
};
