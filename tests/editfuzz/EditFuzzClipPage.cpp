// The clip page's own editors, as the user reaches them: the crop, zoom-region
// and mosaic editors of the toolbar (boxes dragged on the still, regions added
// and deleted), zoom segments dragged or deleted on the timeline, numbers typed
// into the page's fields (speed, scale, place, colour, beauty, volume, fades),
// its buttons (rotate, flip, reverse, resets, background, noise reduction), the
// panel's 重置 on any page, the voice effect, the blend and mask tiles, and the clip's box dragged on the
// preview. Each ends with 确定, now and then with 取消.
//
// The animation page is driven in EditFuzzAnimation.cpp.
#include "EditFuzz.h"

#include "BottomToolView.h"
#include "CropBoxView.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFRegionEditors.h"
#include "KFTransferController.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "RDTextField.h"
#include "SetUpMainVideoView.h"
#include "SetUpVideoView.h"
#include "BaseVideoView.h"

#include <QComboBox>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>

namespace editfuzz {

namespace {

// The conversion window (倒放) runs its copy to the end, as the user waits for it.
void runConversionsToTheEnd()
{
    SetUpMainVideoView::setConversionRunnerForTesting([](KFTransferController* c) {
        c->startTransfer();
        (void)QTest::qWaitFor([c] { return c->isFinished(); }, 120000);
    });
}

const KindInfo kClipPageKinds[] = {
    {"crop", 4, 2},  {"zoom", 4, 2},   {"zoom-segment", 3, 1}, {"mosaic", 5, 3}, {"field", 5, 3},
    {"speed", 3, 1}, {"button", 4, 3}, {"reverse", 2, 1},      {"tile", 4, 1},   {"place", 4, 2},
    {"reset", 3, 1},
};

// Ends the editor: 取消 for one value in four, else 确定.
bool cancels(int a)
{
    return a % 4 == 0;
}

bool usable(QWidget* w)
{
    return inSight(w) && w->isEnabled();
}

// What the user types into a field: plain values, values past the limits, a
// fraction, nothing, and no number.
const char* const kTyped[] = {"0", "1", "25", "50", "80", "100", "150", "-40", "0.3", "2", "4.5", "", "x", "1000"};
const char* const kSpeeds[] = {"0.5", "2", "1.5", "4", "0.1", "10", "100", "0", "1"};

// A point on a box's edge or inside it: 0 the middle, 1-8 the handles.
QPoint handleOf(const QRect& r, int which, int inset)
{
    const int l = r.left() + inset, t = r.top() + inset, ri = r.right() - inset, b = r.bottom() - inset;
    const int cx = r.center().x(), cy = r.center().y();
    switch (which % 9) {
    case 1: return {l, t};
    case 2: return {cx, t};
    case 3: return {ri, t};
    case 4: return {ri, cy};
    case 5: return {ri, b};
    case 6: return {cx, b};
    case 7: return {l, b};
    case 8: return {l, cy};
    default: return {cx, cy};
    }
}

QPoint offsetOf(int a)
{
    return {a % 160 - 80, a * 37 % 100 - 50};
}

} // namespace

std::vector<KindInfo> clipPageKinds()
{
    return {std::begin(kClipPageKinds), std::end(kClipPageKinds)};
}

bool Session::applyClipPage(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    BottomToolView* tools = hub->bottomMainView()->toolView();
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    const QList<KFTrackMaterialView*> all = clips();
    auto ofTypes = [&](std::initializer_list<uint64_t> types) {
        QList<KFTrackMaterialView*> out;
        for (KFTrackMaterialView* v : all)
            if (std::find(types.begin(), types.end(), v->materialModel()->materialType()) != types.end())
                out << v;
        return out;
    };
    const QList<KFTrackMaterialView*> pictures =
        ofTypes({KFMaterialTypeVideo, KFMaterialTypeImage, KFMaterialTypePIPVideo, KFMaterialTypePIPImage});
    auto pick = [](const QList<KFTrackMaterialView*>& list, int a) -> KFTrackMaterialView* {
        return list.isEmpty() ? nullptr : list.at(a % list.size());
    };
    // A drag inside one widget, in steps, as a hand moves.
    auto dragIn = [&](QWidget* w, QPoint from, QPoint to) { drag(w->mapTo(window, from), w->mapTo(window, to)); };
    // The clip's panel opened from the toolbar, on the tab of that position.
    auto openPanel = [&](KFTrackMaterialView* v, int tab) -> KFEditMainView* {
        KFEditMainView* panel = openEditPanel(v);
        if (!panel)
            return nullptr;
        const auto& tabs = panel->segmentView()->buttons();
        if (tab >= 0 && !tabs.isEmpty() && panel->segmentView()->isVisible()) {
            KFButton* b = tabs.at(tab % tabs.size());
            if (b->isVisible())
                wt::click(static_cast<QWidget*>(b));
            settle();
        }
        return panel;
    };
    auto endPanel = [&](KFEditMainView* panel, int a) {
        leavePanel(panel, cancels(a));
        settle();
    };
    auto tabOfType = [](KFEditMainView* panel, KFEditTabItemType type) {
        return int(panel->editTypeArray().indexOf(type));
    };

    if (s.kind == QLatin1String("crop") || s.kind == QLatin1String("zoom")) {
        const bool crop = s.kind == QLatin1String("crop");
        KFTrackMaterialView* v = pick(pictures, arg(0));
        if (!v)
            return false;
        const double f = 0.15 + 0.7 * (arg(1) % 100) / 100.0;
        if (!crop) {
            // The zoom tool adds its segment where the playhead stands.
            const auto m = v->materialModel();
            host->setSeekTime(m->mediaOriginTime() + f * m->durationOnTimeline());
        }
        if (!select(v, f))
            return false;
        YZButton* tool = crop ? tools->tailorButton() : tools->zoomButton();
        if (!tool->isEnabled())
            return false;
        wt::click(tool);
        settle();
        KFBoxEditorFrame* editor = crop ? static_cast<KFBoxEditorFrame*>(hub->tailorView())
                                        : static_cast<KFBoxEditorFrame*>(hub->zoomView());
        if (!editor || !editor->isVisible())
            return false;
        // Now and then the box goes free of its shape, or back to the whole picture.
        if (arg(1) % 3 == 1)
            wt::click(editor->aspectRatioButton());
        else if (arg(1) % 7 == 2)
            wt::click(editor->resetButton());
        settle();
        KFCropBoxView* box = editor->cropBoxView();
        if (usable(box)) {
            const QPoint from = handleOf(box->rect(), arg(2) / 7, 4);
            dragIn(box, from, from + offsetOf(arg(2)));
        }
        wt::click(cancels(arg(3)) ? editor->cancelButton() : editor->doneButton());
        settle();
        return true;
    }

    if (s.kind == QLatin1String("zoom-segment")) {
        QList<KFTrackMaterialView*> with;
        for (KFTrackMaterialView* v : all)
            if (!v->zoomViewArray().isEmpty())
                with << v;
        KFTrackMaterialView* v = pick(with, arg(0));
        if (!v)
            return false;
        const auto& zooms = v->zoomViewArray();
        const QRectF z = zooms.at(arg(0) / 7 % zooms.size())->frame();
        if (z.width() < 4)
            return false;
        const int op = arg(1) % 4;
        QPointF at = z.center();
        if (op == 1)
            at.setX(z.left() + std::min(2.0, z.width() / 4));
        else if (op == 2)
            at.setX(z.right() - std::min(2.0, z.width() / 4));
        const QPoint p = v->mapTo(window, at.toPoint());
        if (op == 3) {
            wt::click(window, p);
            settle();
            if (v->zoomSelectedIndex() < 0)
                return false;
            pressKey(Qt::Key_Delete);
            return true;
        }
        drag(p, p + QPoint(arg(2) % 120 - 60, 0));
        return true;
    }

    if (s.kind == QLatin1String("mosaic")) {
        KFTrackMaterialView* v = pick(pictures, arg(0));
        if (!select(v) || !tools->mosaicButton()->isEnabled())
            return false;
        wt::click(tools->mosaicButton());
        settle();
        KFMosaicView* mosaic = hub->mosaicView();
        if (!mosaic || !mosaic->isVisible())
            return false;
        QList<KFMosaicItem*> boxes = mosaic->mosaicItemArray() + mosaic->deLogoItemArray();
        const int op = boxes.isEmpty() ? arg(1) % 2 : arg(1) % 5;
        KFMosaicItem* box = boxes.isEmpty() ? nullptr : boxes.at(arg(2) % boxes.size());
        switch (op) {
        case 0: wt::click(mosaic->addMosaicButton()); break;
        case 1: wt::click(mosaic->addDeLogoButton()); break;
        case 2:  // moved
        case 3:  // resized by a handle
            if (usable(box)) {
                const QPoint from = handleOf(box->rect(), op == 2 ? 0 : 1 + arg(2) / 7 % 8, 4);
                dragIn(box, from, from + offsetOf(arg(3)));
            }
            break;
        default:  // picked and deleted
            if (usable(box)) {
                wt::click(box, box->rect().center());
                settle();
                wt::click(mosaic->deleteButton());
            }
            break;
        }
        settle();
        // A second region now and then, dragged at once.
        if (op <= 1 && arg(3) % 3 == 0) {
            const auto& list = op == 0 ? mosaic->mosaicItemArray() : mosaic->deLogoItemArray();
            if (!list.isEmpty() && usable(list.last())) {
                KFMosaicItem* added = list.last();
                dragIn(added, added->rect().center(), added->rect().center() + offsetOf(arg(3)));
            }
        }
        wt::click(cancels(arg(4)) ? mosaic->cancelButton() : mosaic->doneButton());
        settle();
        return true;
    }

    if (s.kind == QLatin1String("field") || s.kind == QLatin1String("speed")) {
        const bool speed = s.kind == QLatin1String("speed");
        KFTrackMaterialView* v = speed ? pick(ofTypes({KFMaterialTypeVideo, KFMaterialTypePIPVideo}), arg(0))
                                       : pick(all, arg(0));
        KFEditMainView* panel = v ? openPanel(v, speed ? -1 : arg(1)) : nullptr;
        if (!panel)
            return false;
        QWidget* page = panel->tabView()->currentWidget();
        RDTextField* field = nullptr;
        if (speed) {
            if (auto* main = dynamic_cast<SetUpMainVideoView*>(page))
                field = main->speedValueTextField();
            else if (auto* pip = dynamic_cast<SetUpVideoView*>(page))
                field = pip->speedTextField();
        } else if (page) {
            QList<RDTextField*> fields;
            for (RDTextField* f : page->findChildren<RDTextField*>())
                if (f->isVisible() && f->isEnabled())
                    fields << f;
            if (!fields.isEmpty())
                field = fields.at(arg(2) % fields.size());
        }
        if (field && field->isVisible()) {
            wt::bringIntoSight(field);
            const QString shownBefore = field->stringValue();
            if (QWidget* editor = startTyping(field)) {
                const QString typed = QString::fromLatin1(speed ? kSpeeds[arg(1) % std::size(kSpeeds)]
                                                                : kTyped[arg(3) % std::size(kTyped)]);
                QTest::keyClicks(editor, typed);
                // Ended by Return, or by a click on the page beside the fields.
                if (arg(1) % 2 == 0)
                    QTest::keyClick(editor, Qt::Key_Return);
                else
                    wt::click(window, page->mapTo(window, QPoint(page->width() / 2, page->height() - 10)));
                settle();
                // What the field shows once the value is taken is what the file
                // must hold after 确定 (and what it showed before, after 取消).
                QList<RDTextField*> fields;
                for (RDTextField* f : page->findChildren<RDTextField*>())
                    if (f->isVisible() && f->isEnabled())
                        fields << f;
                const auto& tabs = panel->segmentView()->buttons();
                TypedValue note;
                note.typed = typed;
                note.shown = cancels(speed ? arg(2) : arg(4)) && panel->cancelButton()->isVisible() ? shownBefore
                                                                                                    : field->stringValue();
                note.clipIndex = clipsInOrder().indexOf(v);
                note.tab = speed || tabs.isEmpty() ? -1 : arg(1) % int(tabs.size());
                note.field = int(fields.indexOf(field));
                noteTyped(note);
            }
        }
        endPanel(panel, speed ? arg(2) : arg(4));
        return true;
    }

    if (s.kind == QLatin1String("reset")) {
        // The panel's 重置 on a page, whatever the page holds: with nothing
        // changed on it, the project stays as it is.
        KFTrackMaterialView* v = pick(all, arg(0));
        KFEditMainView* panel = v ? openPanel(v, arg(1)) : nullptr;
        if (!panel)
            return false;
        if (usable(panel->resetButton()))
            wt::click(panel->resetButton());
        settle();
        endPanel(panel, arg(2));
        return true;
    }

    if (s.kind == QLatin1String("button")) {
        // The background's colour button opens the colour window.
        expectWindows({QStringLiteral("QColorDialog")});
        KFTrackMaterialView* v = pick(all, arg(0));
        KFEditMainView* panel = v ? openPanel(v, arg(1)) : nullptr;
        if (!panel)
            return false;
        auto targetsOf = [&](QWidget* page) {
            QList<QWidget*> targets{panel->resetButton()};
            if (page)
                for (QWidget* w : page->findChildren<QWidget*>())
                    if ((qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w)) && w->isVisible() && w->isEnabled())
                        targets << w;
            return targets;
        };
        QWidget* page = panel->tabView()->currentWidget();
        QList<QWidget*> targets = targetsOf(page);
        // A page with no button of its own (only 重置, which the reset kind
        // presses): the next tab that has one.
        const auto& tabs = panel->segmentView()->buttons();
        for (int k = 1; targets.size() == 1 && k < tabs.size() && panel->segmentView()->isVisible(); ++k) {
            KFButton* b = tabs.at((arg(1) + k) % tabs.size());
            if (!b->isVisible())
                continue;
            wt::click(static_cast<QWidget*>(b));
            settle();
            page = panel->tabView()->currentWidget();
            targets = targetsOf(page);
        }
        QWidget* w = targets.at(arg(2) % targets.size());
        // 倒放 among them: its conversion window runs its copy to the end, as
        // for the reverse kind.
        if (auto* main = dynamic_cast<SetUpMainVideoView*>(page); main && w == main->reverseBtn())
            runConversionsToTheEnd();
        if (w->isVisible()) {
            wt::bringIntoSight(w);
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                // The voice effect, stepped with the arrow keys.
                const bool down = arg(3) % 2;
                for (int k = 0; k <= arg(3) / 2 % 3; ++k)
                    QTest::keyClick(combo, down ? Qt::Key_Down : Qt::Key_Up);
            } else {
                // The background's picture button asks for a file: one of the
                // run's pictures, or nothing (the chooser cancelled).
                QStringList pictures;
                for (const Media& m : m_media)
                    if (m.type == KFMaterialTypeImage || m.type == KFMaterialTypePIPImage)
                        pictures << m.path;
                const QStringList chosen =
                    arg(3) % 3 == 0 ? QStringList() : QStringList{pictures.at(arg(3) % pictures.size())};
                SetUpMainVideoView::setBackgroundFileChooserForTesting([chosen](QWidget*) { return chosen; });
                wt::click(w, w->rect().center());
                SetUpMainVideoView::setBackgroundFileChooserForTesting({});
            }
            settle();
            // A background colour panel that opened: a colour typed into it, then closed.
            answerColourWindow(arg(3));
        }
        endPanel(panel, arg(3) / 8);
        return true;
    }

    if (s.kind == QLatin1String("reverse")) {
        KFTrackMaterialView* v = pick(ofTypes({KFMaterialTypeVideo}), arg(0));
        KFEditMainView* panel = v ? openPanel(v, -1) : nullptr;
        if (!panel)
            return false;
        auto* page = dynamic_cast<SetUpMainVideoView*>(panel->tabView()->currentWidget());
        if (page && page->reverseBtn()->isVisible()) {
            runConversionsToTheEnd();
            wt::bringIntoSight(page->reverseBtn());
            wt::click(page->reverseBtn(), page->reverseBtn()->rect().center());
            settle();
        }
        endPanel(panel, arg(1));
        return true;
    }

    if (s.kind == QLatin1String("tile")) {
        KFTrackMaterialView* v = pick(ofTypes({KFMaterialTypePIPVideo, KFMaterialTypePIPImage}), arg(0));
        KFEditMainView* panel = v ? openPanel(v, -1) : nullptr;
        if (!panel)
            return false;
        const int tab = tabOfType(panel, arg(1) % 2 ? KFEditTabItemTypeMask : KFEditTabItemTypeBlend);
        const auto& tabs = panel->segmentView()->buttons();
        if (tab >= 0 && tab < tabs.size()) {
            wt::click(static_cast<QWidget*>(tabs.at(tab)));
            settle();
            if (auto* grid = dynamic_cast<KFEditTileGridPage*>(panel->tabView()->currentWidget());
                grid && grid->tileCount() > 0) {
                KFEditBlendItem* tile = grid->tile(arg(2) % grid->tileCount());
                wt::bringIntoSight(tile);
                if (usable(tile))
                    wt::click(tile, tile->rect().center());
                settle();
            }
        }
        endPanel(panel, arg(3));
        return true;
    }

    if (s.kind == QLatin1String("place")) {
        // The clip's box on the preview, moved or resized by a handle; with its
        // panel open now and then.
        KFTrackMaterialView* v = pick(pictures, arg(0));
        if (!v)
            return false;
        const bool withPanel = arg(3) % 3 == 1;
        KFEditMainView* panel = withPanel ? openPanel(v, 0) : nullptr;
        if (withPanel && !panel)
            return false;
        if (!withPanel && !select(v))
            return false;
        KFVideoContentView* picture = hub->videoMainView()->contentView();
        if (picture->cropBoxVisible()) {
            CropBoxView* box = picture->cropBoxView();
            const QRect r = box->clipRect().toRect().intersected(box->rect().adjusted(2, 2, -2, -2));
            if (r.width() > 8 && r.height() > 8) {
                QTest::qWait(QApplication::doubleClickInterval() + 20);
                const QPoint from = handleOf(r, arg(1), 1);
                dragIn(box, from, from + offsetOf(arg(2)));
            }
        }
        if (panel)
            endPanel(panel, arg(3) / 3);
        return true;
    }
    return false;
}

} // namespace editfuzz
