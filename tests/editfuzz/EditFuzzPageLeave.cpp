// Leaving an open page without its own buttons: a clip's page (the text panel
// for a text, a picture-in-picture clip's page) with a number typed into it,
// ended by Return or left as typed, or the crop, zoom-region or mosaic editor
// with its box dragged or a region added, left through another tool of the
// toolbar, the edit tool, a click on another clip, or 导出 (its button or
// Ctrl+Shift+E). The visit ends as 确定 ends it: the project holds what the
// page showed (a number typed without Return as Return takes it), the changed
// mark follows the bytes a save would write, Ctrl+S with the next view open
// writes them, the draft holds them, and the export dialog is handed them with
// no page open.
#include "EditFuzz.h"

#include "BottomToolView.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFEditViewManager.h"
#include "KFExportViewController.h"
#include "KFMaterialType.h"
#include "KFRegionEditors.h"
#include "KFTrackUndoManager.h"
#include "OrbitalTextView.h"
#include "RDTextField.h"

#include <QFile>
#include <QStackedWidget>

#include <algorithm>
#include <cstdio>

namespace editfuzz {

namespace {

const KindInfo kPageLeaveKinds[] = {{"page-leave", 5, 3}};

const char* const kTypedBeforeLeaving[] = {"37", "80", "2", "150", "0.5", "12", "-20", "64"};

// The ways out of an open page.
// The split, freeze-frame and delete tools are dimmed while a page is open.
enum class Way { EditTool, CropTool, ZoomTool, MosaicTool, OtherClip, ExportButton, ExportKeys };

QString wayName(Way w)
{
    switch (w) {
    case Way::EditTool: return QStringLiteral("the edit tool");
    case Way::CropTool: return QStringLiteral("the crop tool");
    case Way::ZoomTool: return QStringLiteral("the zoom tool");
    case Way::MosaicTool: return QStringLiteral("the mosaic tool");
    case Way::OtherClip: return QStringLiteral("a click on another clip");
    case Way::ExportButton: return QStringLiteral("导出's button");
    case Way::ExportKeys: return QStringLiteral("Ctrl+Shift+E");
    }
    return QString();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page's number fields a user can type into, in the order checkTyped finds them.
QList<RDTextField*> typableFields(QWidget* page)
{
    QList<RDTextField*> out;
    if (page)
        for (RDTextField* f : page->findChildren<RDTextField*>())
            if (f->isVisible() && f->isEnabled())
                out << f;
    return out;
}

} // namespace

std::vector<KindInfo> pageLeaveKinds()
{
    return {std::begin(kPageLeaveKinds), std::end(kPageLeaveKinds)};
}

bool Session::applyPageLeave(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    BottomToolView* tools = hub->bottomMainView()->toolView();
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    const QList<KFTrackMaterialView*> all = clips();
    if (all.isEmpty())
        return false;
    KFTrackMaterialView* clip = all.at(arg(0) % all.size());
    const KFTrackMaterialModelPtr model = clip->materialModel();
    const uint64_t type = model->materialType();
    if (type == KFMaterialTypeTransition)
        return false;
    const bool text = type == KFMaterialTypeText || type == KFMaterialTypeTextTemplate;
    const bool picture = type == KFMaterialTypeVideo || type == KFMaterialTypeImage || type == KFMaterialTypePIPVideo
                         || type == KFMaterialTypePIPImage;
    // The page: 0 the clip's page (the text panel for a text), 1 the crop, 2 the
    // zoom-region, 3 the mosaic editor (of a picture).
    const int source = picture ? arg(1) % 4 : 0;
    // The playhead inside the clip, where the zoom tool adds its region.
    const double at = 0.15 + 0.7 * (arg(1) / 4 % 100) / 100.0;
    host->setSeekTime(model->mediaOriginTime() + at * model->durationOnTimeline());
    settle();

    // ---- the page opened, and an edit made in it ----
    KFEditSlotView* openView = nullptr;
    std::optional<TypedValue> typed;
    if (source == 0) {
        QWidget* page = nullptr;
        RDTextField* field = nullptr;
        TypedValue note;
        note.clipIndex = clipsInOrder().indexOf(clip);
        if (text) {
            OrbitalTextView* panel = openTextPanel(clip);
            if (!panel)
                return false;
            openView = hub->editMainView();
            if (pickTextBox(clip, arg(2))) {
                if (KFButton* tab = panel->segmentView()->buttons().value(0); tab && tab->isVisible())
                    wt::click(static_cast<QWidget*>(tab));
                settle();
                note.layer = arg(2);
                note.field = arg(2) / 7 % 4;
                field = textStyleField(panel, note.field);
            }
        } else {
            KFEditMainView* panel = openEditPanel(clip);
            if (!panel)
                return false;
            openView = panel;
            const auto& tabs = panel->segmentView()->buttons();
            if (!tabs.isEmpty() && panel->segmentView()->isVisible()) {
                note.tab = arg(2) % int(tabs.size());
                if (tabs.at(note.tab)->isVisible())
                    wt::click(static_cast<QWidget*>(tabs.at(note.tab)));
                settle();
            }
            page = panel->tabView()->currentWidget();
            const QList<RDTextField*> fields = typableFields(page);
            if (!fields.isEmpty()) {
                note.field = arg(2) / 7 % int(fields.size());
                field = fields.at(note.field);
            }
        }
        if (field) {
            wt::bringIntoSight(field);
            note.typed = QString::fromLatin1(kTypedBeforeLeaving[arg(2) % std::size(kTypedBeforeLeaving)]);
            const QString shownBefore = field->stringValue();
            // What Return makes of the typed value is what leaving must make of
            // it: learned first by typing it with Return; where it is to be left
            // as typed, the value shown before is put back and the value typed
            // again without Return.
            if (QWidget* editor = startTyping(field)) {
                QTest::keyClicks(editor, note.typed);
                QTest::keyClick(editor, Qt::Key_Return);
                settle();
                note.shown = field->stringValue();
                const bool withReturn = arg(2) % 3 == 0;
                if (withReturn) {
                    typed = note;
                } else if (QWidget* again = startTyping(field)) {
                    QTest::keyClicks(again, shownBefore);
                    QTest::keyClick(again, Qt::Key_Return);
                    settle();
                    if (QWidget* last = startTyping(field)) {
                        QTest::keyClicks(last, note.typed);
                        typed = note;
                    }
                }
            }
        }
    } else {
        if (!select(clip, at))
            return false;
        YZButton* tool = source == 1 ? tools->tailorButton() : source == 2 ? tools->zoomButton() : tools->mosaicButton();
        if (!tool->customEnabel())
            return false;
        wt::click(tool);
        settle();
        if (source == 3) {
            KFMosaicView* mosaic = hub->mosaicView();
            if (!mosaic || !mosaic->isVisible())
                return false;
            openView = mosaic;
            wt::click(arg(2) % 2 ? mosaic->addDeLogoButton() : mosaic->addMosaicButton());
            settle();
            const auto& list = arg(2) % 2 ? mosaic->deLogoItemArray() : mosaic->mosaicItemArray();
            if (!list.isEmpty() && inSight(list.last())) {
                KFMosaicItem* added = list.last();
                const QPoint from = added->mapTo(window, added->rect().center());
                drag(from, from + QPoint(arg(2) % 120 - 60, arg(2) * 37 % 80 - 40));
            }
        } else {
            KFBoxEditorFrame* editor = source == 1 ? static_cast<KFBoxEditorFrame*>(hub->tailorView())
                                                   : static_cast<KFBoxEditorFrame*>(hub->zoomView());
            if (!editor || !editor->isVisible())
                return false;
            openView = editor;
            KFCropBoxView* box = editor->cropBoxView();
            if (inSight(box)) {
                // A corner pulled in, so that the box leaves the whole picture.
                const QRect r = box->rect();
                const QPoint corner = arg(2) % 2 ? r.topLeft() + QPoint(4, 4) : r.bottomRight() - QPoint(4, 4);
                const int d = 10 + arg(2) % 50;
                const QPoint from = box->mapTo(window, corner);
                drag(from, from + (arg(2) % 2 ? QPoint(d, d / 2) : QPoint(-d, -d / 2)));
            }
        }
    }
    if (!openView || !openView->isVisible())
        return false;

    // ---- the way out ----
    const unsigned shownType = KFEditViewManager::sharedManager().editViewShowType();
    QList<Way> ways;
    auto offer = [&](YZButton* b, Way w) {
        if (b->customEnabel() && inSight(b))
            ways << w;
    };
    // The edit tool does nothing while the page is open; each editor's own tool
    // does nothing while that editor is open.
    if (source != 0)
        offer(tools->editButton(), Way::EditTool);
    if (shownType != KFEditViewShowTypeTailor)
        offer(tools->tailorButton(), Way::CropTool);
    if (shownType != KFEditViewShowTypeZoom)
        offer(tools->zoomButton(), Way::ZoomTool);
    if (shownType != KFEditViewShowTypeMosaic)
        offer(tools->mosaicButton(), Way::MosaicTool);
    QList<KFTrackMaterialView*> others;
    for (KFTrackMaterialView* v : all)
        if (v != clip && v->materialModel()->materialType() != KFMaterialTypeTransition)
            others << v;
    if (!others.isEmpty())
        ways << Way::OtherClip;
    ways << Way::ExportButton << Way::ExportKeys;
    const Way way = ways.at(arg(3) % ways.size());
    // A tool with a key of its own is now and then reached by it: no click
    // outside the field then ends the typing.
    const bool byKey = arg(4) / 2 % 2 == 1 && (way == Way::EditTool || way == Way::CropTool);
    const QString how = wayName(way) + (byKey ? QStringLiteral(" (by its key)") : QString());
    const bool exporting = way == Way::ExportButton || way == Way::ExportKeys;

    // The export dialog, as the editor opens it: looked at as it shows, then closed.
    bool exportShown = false;
    unsigned viewAtExport = KFEditViewManager::sharedManager().editViewShowType();
    QByteArray exportRecords;
    std::optional<apptest::ModalAnswerer> answerer;
    if (exporting) {
        expectWindows({QStringLiteral("KFExportWindowController")});
        KFTrackMainView::setExportOpener([](QWidget* parent, const KFProjectManager::MaterialDic& rows, double, bool) {
            KFExportWindowController::openForTimeline(parent, rows);
        });
        answerer.emplace([&](QWidget* modal) {
            auto* dialog = qobject_cast<KFExportWindowController*>(modal);
            if (!dialog)
                return false;
            exportShown = true;
            viewAtExport = KFEditViewManager::sharedManager().editViewShowType();
            // The dialog exports the timeline's own records: what a save writes now.
            exportRecords = projectText();
            dialog->reject();
            return true;
        });
    }
    struct Restore {
        ~Restore()
        {
            KFTrackMainView::setExportOpener(nullptr);
            KFFilePanels::setSaveRunner([](QWidget*, const QString&, const QString&) { return QString(); });
        }
    } restore;

    activateMainWindow();
    auto use = [&](YZButton* b, Qt::Key key, Qt::KeyboardModifiers mods) {
        if (byKey)
            pressKey(key, mods);
        else
            wt::click(b);
    };
    switch (way) {
    case Way::EditTool: use(tools->editButton(), Qt::Key_E, Qt::ControlModifier); break;
    case Way::CropTool: use(tools->tailorButton(), Qt::Key_C, Qt::AltModifier); break;
    case Way::ZoomTool: wt::click(tools->zoomButton()); break;
    case Way::MosaicTool: wt::click(tools->mosaicButton()); break;
    case Way::OtherClip: (void)select(others.at(arg(4) / 4 % others.size())); break;
    case Way::ExportButton: wt::click(tools->exportBgView()); break;
    case Way::ExportKeys: pressKey(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); break;
    }
    settle();
    if (exporting)
        (void)QTest::qWaitFor([&] { return exportShown; }, 3000);
    answerer.reset();
    settle();

    // Left: the view is gone, or (another clip) shows that clip.
    const bool left = !openView->isVisible() || openView->materialModel() != model;
    if (qEnvironmentVariableIsSet("RW_EDIT_FUZZ_TRACE"))
        std::fprintf(stderr, "TRACE page-leave: page %d of a clip of type %d left through %s: %s\n", source, int(type),
                     qPrintable(how), left ? "left" : "still open");
    if (!left) {
        // Nothing left the page (the tool found nothing to do): the value
        // typed stays in the visit the step's end cancels.
        return false;
    }
    if (typed)
        noteTyped(*typed);

    if (exporting) {
        if (!exportShown) {
            noteFault(QStringLiteral("export-records"), QStringLiteral("%1 with a page open showed no export dialog").arg(how));
        } else if (viewAtExport != KFEditViewShowTypeNone) {
            noteFault(QStringLiteral("export-records"),
                      QStringLiteral("%1: the export dialog opened with an edit view still open (%2)").arg(how).arg(viewAtExport));
        } else if (const QByteArray now = projectText(); now != exportRecords) {
            noteFault(QStringLiteral("export-records"),
                      QStringLiteral("%1: the records the export was handed are not the project after it (%2)")
                          .arg(how, firstDifference(exportRecords, now)));
        }
    }

    // The mark, with the view the way opened still open: set exactly when the
    // bytes a save would write differ from the last save's (or the edit is a
    // step away from the save).
    const auto& undo = KFTrackUndoManager::sharedManager().undoArray();
    const KFTrackUndoModel* top = undo.isEmpty() ? nullptr : undo.last().get();
    const QByteArray now = projectText();
    const bool marked = markNow();
    if ((now != m_savedText) != marked && !(marked && top != m_savedTop))
        noteFault(QStringLiteral("changed-mark"),
                  QStringLiteral("after leaving the page through %1: the mark is %2 but the project %3 the saved file (%4)")
                      .arg(how, marked ? QStringLiteral("set") : QStringLiteral("clear"),
                           marked ? QStringLiteral("equals") : QStringLiteral("differs from"),
                           firstDifference(m_savedText, now)));
    else if (!QTest::qWaitFor([&] { return window->isWindowModified() == marked; }, 1500))
        noteFault(QStringLiteral("changed-mark"),
                  QStringLiteral("after leaving the page through %1: the project is %2 but the title %3")
                      .arg(how, marked ? QStringLiteral("marked changed") : QStringLiteral("unchanged"),
                           marked ? QStringLiteral("shows no mark") : QStringLiteral("shows the mark")));

    // Ctrl+S with the next view open: the file is what the project holds.
    if (arg(4) % 2 == 1) {
        KFFilePanels::setSaveRunner([this](QWidget*, const QString&, const QString&) { return m_projectFile; });
        activateMainWindow();
        pressKey(Qt::Key_S, Qt::ControlModifier);
        settle();
        const QString written = KFProjectManager::sharedManager().projectFile();
        const QByteArray saved = withoutPlayhead(fileBytes(written));
        const QByteArray held = projectText();
        if (written.isEmpty() || saved != held)
            noteLostWork(QStringLiteral("saved after leaving the page through %1, the file is not the project (%2)")
                             .arg(how, firstDifference(held, saved)));
        else if (markNow())
            noteLostWork(QStringLiteral("just saved after leaving the page through %1, the project reads as changed").arg(how));
        if (!written.isEmpty()) {
            m_projectFile = written;
            m_savedText = saved;
            m_savedTop = undo.isEmpty() ? nullptr : undo.last().get();
        }
    }

    // The draft the timer writes now holds it too.
    if (auto f = checkDraft(-1))
        noteFault(f->invariant, QStringLiteral("after leaving the page through %1: %2").arg(how, f->detail));
    return true;
}

} // namespace editfuzz
