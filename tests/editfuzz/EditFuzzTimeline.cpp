// Edits on the timeline and of the whole project: clips added, moved, trimmed,
// split, frozen and deleted, transitions added and taken off, a clip's panel
// touched, saving; undo and redo as steps of their own (new edits after them
// drop what could be redone), the project saved and opened again before the
// next edits, play started so that the next step is made while it plays, the
// timeline's scale changed, the window's size changed and given back.
#include "EditFuzz.h"

#include "BottomToolView.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFMaterialType.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "MainWindowController.h"
#include "Sliders.h"

#include <QScrollArea>

namespace editfuzz {

namespace {

const KindInfo kTimelineKinds[] = {
    {"add", 1, 5},        {"move", 2, 3},         {"trim", 3, 3},       {"split", 2, 2},  {"freeze", 2, 1},
    {"delete", 1, 2},     {"transition", 2, 3},   {"untransition", 1, 1}, {"panel", 4, 4}, {"panel-cancel", 4, 1},
    {"save", 0, 1},       {"undo", 2, 3},         {"redo", 2, 2},       {"reopen", 0, 1}, {"play", 2, 2},
    {"scale", 2, 2},      {"window-size", 3, 1},
};

} // namespace

bool isFreezable(uint64_t type)
{
    return type == KFMaterialTypeVideo || type == KFMaterialTypeSticker || type == KFMaterialTypePIPVideo
           || type == KFMaterialTypePIPSticker;
}

std::vector<KindInfo> timelineKinds()
{
    return {std::begin(kTimelineKinds), std::end(kTimelineKinds)};
}

bool Session::applyTimeline(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    const QList<KFTrackMaterialView*> all = clips();
    auto clipAt = [&](int a) -> KFTrackMaterialView* { return all.isEmpty() ? nullptr : all.at(a % all.size()); };
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    BottomToolView* tools = hub->bottomMainView()->toolView();

    if (s.is("add")) {
        const Media& m = m_media.at(arg(0) % m_media.size());
        add(m.type, m.path);
        return true;
    }
    if (s.is("save")) {
        saveProject();
        return true;
    }
    if (s.is("undo") || s.is("redo")) {
        // The tool's button, or the menu's keys.
        const bool undo = s.is("undo");
        for (int k = 0; k <= arg(0) % 3; ++k) {
            if (arg(1) % 2 == 0)
                wt::click(undo ? tools->undoButton() : tools->redoButton());
            else
                pressKey(undo ? Qt::Key_Z : (arg(1) % 4 == 1 ? Qt::Key_Y : Qt::Key_Z),
                         undo || arg(1) % 4 == 1 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            settle();
        }
        return true;
    }
    if (s.is("reopen"))
        return saveAndReopen();
    if (s.is("play")) {
        // From a place of the project, by the transport's button or the space key.
        host->setSeekTime(timeline->maxSeekTime() * (arg(0) % 100) / 100.0);
        settle();
        KFVideoToolView* transport = hub->videoMainView()->toolView();
        if (arg(1) % 2 == 0)
            wt::click(transport->playPauseButton());
        else
            pressKey(Qt::Key_Space);
        QTest::qWait(100 + arg(1) % 400);
        return isPlaying();
    }
    if (s.is("scale")) {
        // The slider clicked at a place, the minus and plus tools, or the fit.
        switch (arg(0) % 4) {
        case 0: {
            VideoSlider* slider = tools->sliderSize();
            wt::click(slider, QPoint(2 + (slider->width() - 4) * (arg(1) % 100) / 100, slider->height() / 2));
            break;
        }
        case 1: wt::click(tools->minishButton()); break;
        case 2: wt::click(tools->amplificationButton()); break;
        default: wt::click(tools->adaptScaleButton()); break;
        }
        settle();
        return true;
    }
    if (s.is("window-size")) {
        // The window maximised by the window menu's zoom, or its edge dragged
        // to another size; the picture laid out again at it; then the window
        // back at its size, where the checks look at the preview. A size is no
        // edit: the project must read the same at the other size.
        const QByteArray before = projectText();
        const QSize was = window->size();
        MainWindowController* main = delegate()->mainWC();
        if (arg(0) % 3 == 0) {
            main->zoom();
        } else {
            window->resize(std::max(480, was.width() + arg(1) % 600 - 200), std::max(400, was.height() + arg(2) % 400 - 150));
        }
        // The preview draws its captions again once its size has settled.
        QTest::qWait(400);
        settle();
        const QSize other = window->size();
        const QByteArray there = projectText();
        if (arg(0) % 3 == 0)
            main->zoom();
        window->resize(was);
        QTest::qWait(400);
        settle();
        if (there != before)
            noteFault(QStringLiteral("window-size"), QStringLiteral("the window at %1x%2 changed the project (%3)")
                                                         .arg(other.width())
                                                         .arg(other.height())
                                                         .arg(firstDifference(before, there)));
        return other != was;
    }
    if (s.is("move")) {
        KFTrackMaterialView* v = clipAt(arg(0));
        if (!v)
            return false;
        timeline->scrollView()->ensureWidgetVisible(v);
        QApplication::processEvents();
        if (v->visibleRegion().isEmpty())
            return false;
        const QPoint from = v->mapTo(window, v->visibleRegion().boundingRect().center());
        const int dx = arg(1) % 400 - 200;
        drag(from, from + QPoint(dx, 0));
        return true;
    }
    if (s.is("trim")) {
        KFTrackMaterialView* v = clipAt(arg(0));
        if (!v || v->width() < 12)
            return false;
        const bool right = arg(1) % 2;
        const QPoint local(right ? v->width() - 3 : 3, v->height() / 2);
        QScrollArea* area = timeline->scrollView();
        const QPoint inArea = v->mapTo(area->widget(), local);
        area->ensureVisible(inArea.x(), inArea.y());
        QApplication::processEvents();
        if (!v->visibleRegion().contains(local))
            return false;
        const QPoint edge = v->mapTo(window, local);
        const int dx = arg(2) % 160 - 80;
        drag(edge, edge + QPoint(dx, 0));
        return true;
    }
    if (s.is("split") || s.is("freeze")) {
        // A freeze frame is cut from a video or a sticker only.
        QList<KFTrackMaterialView*> cuttable;
        for (KFTrackMaterialView* c : all)
            if (s.is("split") || isFreezable(c->materialModel()->materialType()))
                cuttable << c;
        KFTrackMaterialView* v = cuttable.isEmpty() ? nullptr : cuttable.at(arg(0) % cuttable.size());
        if (!v)
            return false;
        const double f = 0.15 + 0.7 * (arg(1) % 100) / 100.0;
        const auto m = v->materialModel();
        // While it plays, the playhead is where play has taken it.
        if (!isPlaying())
            host->setSeekTime(m->mediaOriginTime() + f * m->durationOnTimeline());
        if (!select(v, f))
            return false;
        YZButton* b = s.is("split") ? tools->segmentationButton() : tools->freezeFrameButton();
        if (!b->isEnabled())
            return false;
        wt::click(b);
        settle();
        return true;
    }
    if (s.is("delete")) {
        if (!select(clipAt(arg(0))))
            return false;
        pressKey(Qt::Key_Delete);
        return true;
    }
    if (s.is("transition")) {
        const QList<KFTrackMaterialView*> main = mainClips();
        if (main.isEmpty() || !select(main.at(arg(0) % main.size())))
            return false;
        add(KFMaterialTypeTransition, m_transitions.at(arg(1) % m_transitions.size()));
        return true;
    }
    if (s.is("untransition")) {
        QList<KFTrackMaterialView*> with;
        for (KFTrackMaterialView* v : mainClips())
            if (v->isTransitionBadgeShown())
                with << v;
        if (with.isEmpty())
            return false;
        KFTrackMaterialView* v = with.at(arg(0) % with.size());
        wt::click(window, v->mapTo(window, v->transitionBadgeRect().center()));
        settle();
        if (v->transitionSelected() == 0)
            return false;
        pressKey(Qt::Key_Delete);
        return true;
    }
    if (s.is("panel") || s.is("panel-cancel")) {
        KFEditMainView* panel = openEditPanel(clipAt(arg(0)));
        if (!panel)
            return false;
        const auto& tabs = panel->segmentView()->buttons();
        if (!tabs.isEmpty()) {
            KFButton* tab = tabs.at(arg(1) % tabs.size());
            if (tab->isVisible())
                wt::click(static_cast<QWidget*>(tab));
            settle();
        }
        // A slider or a tile of the page in sight, clicked at a place of its own.
        QList<QWidget*> targets;
        for (QWidget* w : panel->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->visibleRegion().isEmpty())
                continue;
            if (qobject_cast<KFSliderControl*>(w) || dynamic_cast<KFEditBlendItem*>(w))
                targets << w;
        }
        if (!targets.isEmpty()) {
            QWidget* w = targets.at(arg(2) % targets.size());
            const QRect r = w->visibleRegion().boundingRect();
            const int x = r.left() + 2 + (r.width() - 4) * (arg(3) % 100) / 100;
            wt::click(w, QPoint(x, r.center().y()));
            settle();
        }
        leavePanel(panel, !s.is("panel"));
        settle();
        return true;
    }
    return false;
}

} // namespace editfuzz
