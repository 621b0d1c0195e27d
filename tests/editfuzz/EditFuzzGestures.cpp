// Gestures that reach past one clip: a clip dragged onto another row (into a
// row its kind keeps empty, which adds the next one, or out of its row's last
// clip, which takes the row away), clips taken in a marquee or by 全选 and
// deleted together, another clip clicked while a clip's page is open, and a
// region editor's still moved by the preview's transport before 确定.
#include "EditFuzz.h"

#include "BottomToolView.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFMaterialType.h"
#include "KFRegionEditors.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "RDTextField.h"
#include "Sliders.h"

#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>

namespace editfuzz {

namespace {

const KindInfo kGestureKinds[] = {
    {"row-move", 3, 3},    {"marquee-delete", 4, 2}, {"select-all-delete", 1, 1},
    {"switch-clip", 5, 3}, {"region-transport", 5, 2},
};

bool isPicture(uint64_t t)
{
    return t == KFMaterialTypeVideo || t == KFMaterialTypeImage || t == KFMaterialTypePIPVideo
           || t == KFMaterialTypePIPImage;
}

} // namespace

std::vector<KindInfo> gestureKinds()
{
    return {std::begin(kGestureKinds), std::end(kGestureKinds)};
}

bool Session::applyGesture(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    const QList<KFTrackMaterialView*> all = clips();
    BottomToolView* tools = hub->bottomMainView()->toolView();
    QScrollArea* area = timeline->scrollView();

    if (s.is("row-move")) {
        if (all.isEmpty())
            return false;
        KFTrackMaterialView* v = all.at(arg(0) % all.size());
        const auto& rows = timeline->contentItemArray();
        if (rows.isEmpty())
            return false;
        QWidget* row = rows.at(arg(1) % rows.size());
        // The clip grabbed in its middle and let go over the row (both in sight), a
        // little to the side.
        const QPoint clipAt = v->mapTo(area->widget(), v->rect().center());
        const QPoint rowAt = row->mapTo(area->widget(), row->rect().center());
        area->ensureVisible(clipAt.x(), (clipAt.y() + rowAt.y()) / 2, 40, std::abs(clipAt.y() - rowAt.y()) / 2 + 20);
        QApplication::processEvents();
        if (row->visibleRegion().isEmpty() || v->visibleRegion().isEmpty())
            return false;
        const QPoint grab = v->mapTo(window, v->visibleRegion().boundingRect().center());
        const QPoint over(grab.x() + arg(2) % 120 - 60, row->mapTo(window, row->rect().center()).y());
        drag(grab, over);
        return true;
    }

    if (s.is("marquee-delete")) {
        // A press on the canvas where no clip lies, dragged to a place inside
        // the clip the step aims at (scrolled into sight): the marquee takes it
        // and every clip it crosses on the way.
        const QList<KFTrackMaterialView*> every = clipsInOrder();
        if (every.isEmpty())
            return false;
        KFTrackMaterialView* target = every.at(arg(2) % every.size());
        const QPoint centre = target->mapTo(area->widget(), target->rect().center());
        area->ensureVisible(centre.x(), centre.y(), std::min(target->width() / 2, 200), target->height() / 2 + 20);
        QApplication::processEvents();
        if (!inSight(target))
            return false;
        QWidget* viewport = area->viewport();
        const QRect r = viewport->rect();
        // The release: a place inside the target's part in sight, off its edges.
        const QRect shown = QRect(target->mapTo(viewport, target->visibleRegion().boundingRect().topLeft()),
                                  target->visibleRegion().boundingRect().size())
                                .intersected(r)
                                .adjusted(2, 2, -2, -2);
        if (shown.isEmpty())
            return false;
        const QPoint release(shown.left() + shown.width() * (arg(3) % 100) / 100,
                             shown.top() + shown.height() * (arg(3) / 100 % 10 * 10 + 5) / 100);
        // The press: the asked-for place where it is blank, else the first blank
        // place after it, in rows of the viewport, far enough from the release
        // for the marquee to show.
        QList<QRect> taken;
        for (KFTrackMaterialView* v : timeline->allMaterialViews())
            if (v->isVisible())
                taken << QRect(v->mapTo(viewport, QPoint(0, 0)), v->size()).adjusted(-3, -3, 3, 3);
        auto blank = [&](QPoint p) {
            return r.adjusted(2, 2, -2, -2).contains(p)
                   && std::max(std::abs(p.x() - release.x()), std::abs(p.y() - release.y())) > 8
                   && std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.contains(p); });
        };
        constexpr int kStep = 8;
        const int across = std::max(1, r.width() / kStep), down = std::max(1, r.height() / kStep);
        const int first = (arg(1) % 100) * down / 100 * across + (arg(0) % 100) * across / 100;
        std::optional<QPoint> press;
        for (int k = 0; k < across * down && !press; ++k) {
            const int cell = (first + k) % (across * down);
            const QPoint p(r.left() + cell % across * kStep + kStep / 2, r.top() + cell / across * kStep + kStep / 2);
            if (blank(p))
                press = p;
        }
        if (!press)
            return false;
        drag(viewport->mapTo(window, *press), viewport->mapTo(window, release));
        bool any = false;
        for (KFTrackMaterialView* v : timeline->allMaterialViews())
            any = any || v->selected() != 0;
        if (!any)
            return false;
        pressKey(Qt::Key_Delete);
        return true;
    }

    if (s.is("select-all-delete")) {
        if (all.isEmpty())
            return false;
        // 全选 by its keys, then Delete (or the menu's delete by its key).
        pressKey(Qt::Key_A, Qt::ControlModifier);
        pressKey(Qt::Key_Delete);
        Q_UNUSED(arg);
        return true;
    }

    if (s.is("switch-clip")) {
        // A clip's page opened and a value changed on it; then, the page still
        // open, another clip clicked on the timeline; its page (or the text
        // panel) is left with 确定 or 取消.
        if (all.size() < 2)
            return false;
        KFTrackMaterialView* first = all.at(arg(0) % all.size());
        KFEditMainView* panel = openEditPanel(first);
        if (!panel)
            return false;
        const auto& tabs = panel->segmentView()->buttons();
        if (!tabs.isEmpty() && panel->segmentView()->isVisible()) {
            KFButton* tab = tabs.at(arg(1) % tabs.size());
            if (tab->isVisible())
                wt::click(static_cast<QWidget*>(tab));
            settle();
        }
        // A slider of the page clicked at a place, or a number typed into a field.
        QWidget* page = panel->tabView()->currentWidget();
        QList<VideoSlider*> sliders;
        QList<RDTextField*> fields;
        if (page) {
            for (VideoSlider* sl : page->findChildren<VideoSlider*>())
                if (inSight(sl) && sl->isEnabled())
                    sliders << sl;
            for (RDTextField* f : page->findChildren<RDTextField*>())
                if (inSight(f) && f->isEnabled())
                    fields << f;
        }
        if (arg(2) % 2 == 0 && !sliders.isEmpty()) {
            VideoSlider* sl = sliders.at(arg(2) / 2 % sliders.size());
            wt::click(sl, QPoint(2 + (sl->width() - 4) * (arg(3) % 100) / 100, sl->height() / 2));
        } else if (!fields.isEmpty()) {
            if (QWidget* editor = startTyping(fields.at(arg(2) / 2 % fields.size()))) {
                QTest::keyClicks(editor, QString::number(arg(3) % 150));
                QTest::keyClick(editor, Qt::Key_Return);
            }
        }
        settle();
        KFTrackMaterialView* other = all.at((arg(0) + 1 + arg(4) % (all.size() - 1)) % all.size());
        if (other == first)
            return true;
        select(other);
        settle();
        if (KFEditMainView* now = hub->editMainView(); now && now->isVisible())
            leavePanel(now, arg(4) % 3 == 0);
        settle();
        return true;
    }

    if (s.is("region-transport")) {
        // The crop, zoom-region or mosaic editor of a picture; its still moved
        // by the preview's transport (play and pause, a frame on or back, the
        // slider), then its box changed, then 确定 or 取消.
        QList<KFTrackMaterialView*> pictures;
        for (KFTrackMaterialView* v : all)
            if (isPicture(v->materialModel()->materialType()))
                pictures << v;
        if (pictures.isEmpty())
            return false;
        KFTrackMaterialView* v = pictures.at(arg(0) % pictures.size());
        if (!select(v, 0.3))
            return false;
        const int which = arg(1) % 3;
        YZButton* tool = which == 0 ? tools->tailorButton() : which == 1 ? tools->zoomButton() : tools->mosaicButton();
        if (!tool->isEnabled())
            return false;
        wt::click(tool);
        settle();
        KFVideoToolView* transport = hub->videoMainView()->toolView();
        switch (arg(2) % 4) {
        case 0:
            wt::click(transport->playPauseButton());
            QTest::qWait(150 + arg(2) % 300);
            if (isPlaying())
                wt::click(transport->playPauseButton());
            break;
        case 1:
            for (int k = 0; k <= arg(2) / 4 % 4; ++k)
                wt::click(transport->nextFrameButton());
            break;
        case 2:
            for (int k = 0; k <= arg(2) / 4 % 4; ++k)
                wt::click(transport->previousFrameButton());
            break;
        default: {
            VideoSlider* slider = transport->videoSlider();
            if (inSight(slider))
                wt::click(slider, QPoint(2 + (slider->width() - 4) * (arg(3) % 100) / 100, slider->height() / 2));
            break;
        }
        }
        settle();
        stopPlaying();
        const QPoint by(arg(3) % 120 - 60, arg(3) * 7 % 80 - 40);
        KFButton* done = nullptr;
        KFButton* cancel = nullptr;
        if (which < 2) {
            KFBoxEditorFrame* editor = which == 0 ? static_cast<KFBoxEditorFrame*>(hub->tailorView())
                                                  : static_cast<KFBoxEditorFrame*>(hub->zoomView());
            if (!editor || !editor->isVisible())
                return false;
            KFCropBoxView* box = editor->cropBoxView();
            if (inSight(box)) {
                const QPoint from = box->rect().topLeft() + QPoint(4, 4);
                drag(box->mapTo(window, from), box->mapTo(window, from + by));
            }
            done = editor->doneButton();
            cancel = editor->cancelButton();
        } else {
            KFMosaicView* mosaic = hub->mosaicView();
            if (!mosaic || !mosaic->isVisible())
                return false;
            wt::click(mosaic->addMosaicButton());
            settle();
            if (!mosaic->mosaicItemArray().isEmpty() && inSight(mosaic->mosaicItemArray().last())) {
                KFMosaicItem* item = mosaic->mosaicItemArray().last();
                drag(item->mapTo(window, item->rect().center()), item->mapTo(window, item->rect().center() + by));
            }
            done = mosaic->doneButton();
            cancel = mosaic->cancelButton();
        }
        wt::click(arg(4) % 4 == 0 ? cancel : done);
        settle();
        return true;
    }
    return false;
}

} // namespace editfuzz
