// The recipe steps inside a clip's panel, the region editors of the toolbar and
// the text panel, each as the user reaches it.
#include "CorpusSession.h"

#include "BaseVideoView.h"
#include "BottomToolView.h"
#include "CustomBtn.h"
#include "KFButton.h"
#include "KFColorPanel.h"
#include "KFEditBlendView.h"
#include "KFEditEnum.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFEditVideoDynamicItem.h"
#include "KFEditVideoDynamicView.h"
#include "KFLabel.h"
#include "KFRegionEditors.h"
#include "KFTrackRuler.h"
#include "KFTransferController.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "KFVideoSubtitleView.h"
#include "KFVideoToolView.h"
#include "OrbitalTextView.h"
#include "RDTextField.h"
#include "SetUpMainVideoView.h"
#include "SourceToolView.h"
#include "TextDynamicEffectView.h"
#include "TextStyleView.h"
#include "VerbalContentView.h"

#include <QColorDialog>
#include <QAbstractItemView>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

#include <cmath>

namespace corpus {

namespace {

// A widget scrolled out of its area still counts as visible to Qt, but its visible region is
// empty, and a click on it would miss.
bool inSight(QWidget* w)
{
    return w && w->isVisible() && !w->visibleRegion().isEmpty();
}

// The text a label shows, whichever kind of label it is.
QString labelText(QWidget* w)
{
    // Widgets that are neither kind of label, and null, give an empty text.
    if (auto* l = qobject_cast<KFLabel*>(w))
        return l->stringValue();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return QString();
}

// The control of type T on the same row as the label `title` on `page`: the one
// whose middle lies nearest the label's, to its right.
template <class T>
T* besideLabel(QWidget* page, const QString& title)
{
    // When several visible labels carry the title, the last one found is used.
    QWidget* label = nullptr;
    for (QWidget* w : page->findChildren<QWidget*>())
        if (w->isVisible() && labelText(w) == title)
            label = w;
    if (!label)
        return nullptr;
    // The label and the controls may sit in different containers, so their middles are compared in
    // the page's coordinates.
    const QPoint at = label->mapTo(page, label->rect().center());
    T* best = nullptr;
    int bestDistance = 0;
    for (T* c : page->findChildren<T*>()) {
        if (!c->isVisible())
            continue;
        const QPoint p = c->mapTo(page, c->rect().center());
        if (p.x() < at.x())
            continue;
        // A pixel of height counts eight times a pixel of width, so the row matters more than
        // nearness. A control on the same row 100 to the right scores 100 and beats one 20 lower
        // and 10 to the right, which scores 20 × 8 + 10 = 170. On a tie the first one found stays.
        const int d = std::abs(p.y() - at.y()) * 8 + (p.x() - at.x());
        if (!best || d < bestDistance) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

// A number typed into a field and ended with Return.
bool typeInto(RDTextField* field, const QString& value)
{
    // Null is accepted, so a caller can pass on a failed besideLabel search and get false.
    if (!field || !field->isVisible())
        return false;
    wt::bringIntoSight(field);
    wt::click(field, {5, 5});
    QApplication::processEvents();
    // The editor is asked for only after the click has been processed, because the click is what
    // starts the editing.
    QWidget* editor = field->currentEditor();
    if (!editor)
        return false;
    // The old content is selected and deleted first, so the new value replaces it and is not added
    // to it. True means that the keys were sent, not that the field took the value.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, value);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return true;
}

} // namespace

bool Session::typeIntoField(RDTextField* field, const QString& value)
{
    return typeInto(field, value);
}

// Opens the text panel on a layer, lets the caller's function work on it and closes it again. The
// panel is closed on the failing path too, since openTextPanel can give up with it already open.
QString Session::inTextPanel(const QString& index, int layer, const std::function<QString(OrbitalTextView*)>& edit)
{
    KFTrackMaterialView* v = clip(index);
    OrbitalTextView* page = v ? openTextPanel(v, layer) : nullptr;
    const QString why = page ? edit(page) : QStringLiteral("the text panel did not open on the layer");
    closeTextPanel();
    return why;
}

// Null when no panel is held, which applyPanel reports as no page.
QWidget* Session::currentPage() const
{
    return m_panel ? m_panel->tabView()->currentWidget() : nullptr;
}

// Carries out one step by its verb and answers why it failed, or an empty text. The steps done,
// cancel and tab use m_panel directly, so a panel must have been opened before them; the later
// ones work on the page that was current on entry.
QString Session::applyPanel(const Step& s)
{
    const QStringList& a = s.args;
    KFEditMainView* panel = m_panel;
    QWidget* page = currentPage();
    if (s.verb == QLatin1String("done") || s.verb == QLatin1String("cancel")) {
        wt::click(s.verb == QLatin1String("done") ? panel->doneButton() : panel->cancelButton());
        settle();
        // Forgotten even if the panel stays on the screen; the local pointer still serves for the
        // check below.
        m_panel = nullptr;
        return panel->isVisible() ? QStringLiteral("the panel stayed open") : QString();
    }
    if (s.verb == QLatin1String("tab")) {
        // The tab's place in the list of types is also its place among the buttons. An unknown
        // title gives -1, and a tab that exists but is hidden is refused in the same way.
        const int index = [&] {
            for (int i = 0; i < panel->editTypeArray().size(); ++i)
                if (KFEditEnum::stringFromTabItemType(panel->editTypeArray().at(i)) == a.value(0))
                    return i;
            return -1;
        }();
        const auto& tabs = panel->segmentView()->buttons();
        if (index < 0 || index >= tabs.size() || !tabs.at(index)->isVisible())
            return QStringLiteral("no tab %1").arg(a.value(0));
        wt::click(static_cast<QWidget*>(tabs.at(index)));
        settle();
        return QString();
    }
    if (!page)
        return QStringLiteral("no page is shown");
    if (s.verb == QLatin1String("field")) {
        RDTextField* field = besideLabel<RDTextField>(page, a.value(0));
        // A missing label and a missing field end in the same message, as both arrive here as
        // null.
        if (!typeInto(field, a.value(1)))
            return QStringLiteral("no field beside %1").arg(a.value(0));
        settle();
        return QString();
    }
    if (s.verb == QLatin1String("choose")) {
        auto* list = besideLabel<QComboBox>(page, a.value(0));
        // Stays -1 both when there is no list beside the label and when the list lacks the entry.
        const int wanted = list ? list->findText(a.value(1)) : -1;
        if (wanted < 0)
            return QStringLiteral("no entry %1 beside %2").arg(a.value(1), a.value(0));
        wt::bringIntoSight(list);
        // Its list opened with a click and the entry clicked, as the user picks it.
        wt::click(list, list->rect().center());
        QAbstractItemView* entries = list->view();
        if (!QTest::qWaitFor([entries] { return entries->isVisible(); }, 3000))
            return QStringLiteral("the list did not open");
        // The row is looked up in the column that the list displays, then scrolled to before its
        // rectangle is read, so that the click falls inside the viewport.
        const QModelIndex at = list->model()->index(wanted, list->modelColumn());
        entries->scrollTo(at);
        QApplication::processEvents();
        wt::click(entries->viewport(), entries->visualRect(at).center());
        settle();
        // The choice is confirmed by the list itself, because the click alone does not prove that
        // the entry was taken.
        return list->currentIndex() == wanted ? QString() : QStringLiteral("the entry was not taken");
    }
    if (s.verb == QLatin1String("tile")) {
        // On a page without tiles the cast gives null, the loop does not run and the step ends as
        // an unknown tile.
        auto* grid = dynamic_cast<KFEditTileGridPage*>(page);
        for (int i = 0; grid && i < grid->tileCount(); ++i) {
            KFEditBlendItem* tile = grid->tile(i);
            // The arguments are joined with spaces, so a title of two words such as "Soft Light"
            // can arrive as two arguments.
            if (tile->titleString() != a.join(QLatin1Char(' ')))
                continue;
            wt::bringIntoSight(tile);
            wt::click(tile, tile->rect().center());
            settle();
            return QString();
        }
        return QStringLiteral("no tile %1").arg(a.join(QLatin1Char(' ')));
    }
    if (s.verb == QLatin1String("background") || s.verb == QLatin1String("rotate") || s.verb == QLatin1String("flip")
        || s.verb == QLatin1String("reverse")) {
        auto* video = dynamic_cast<SetUpMainVideoView*>(page);
        if (!video)
            return QStringLiteral("not on the video page");
        // Stays null for a background of an unknown kind, which is then reported as a missing
        // button.
        QWidget* button = nullptr;
        if (s.verb == QLatin1String("rotate"))
            button = video->rightRotateBtn();
        else if (s.verb == QLatin1String("flip"))
            button = video->horMirrorBtn();
        else if (s.verb == QLatin1String("reverse")) {
            // The conversion window runs its copy to the end, as the user waits for it.
            SetUpMainVideoView::setConversionRunnerForTesting([](KFTransferController* c) {
                // Replaces the conversion window's own run; the wait keeps the click on the button
                // from returning before the copy has ended or two minutes have passed.
                c->startTransfer();
                (void)QTest::qWaitFor([c] { return c->isFinished(); }, 120000);
            });
            button = video->reverseBtn();
        } else if (a.value(0) == QLatin1String("colour")) {
            button = video->cunseBgColorBtn();
        } else if (a.value(0) == QLatin1String("blur")) {
            button = video->mohuBgColorBtn();
        } else if (a.value(0) == QLatin1String("picture")) {
            const QString picture = madeMedium(a.value(1));
            // Answers the file question with the prepared picture, so no file dialog has to be
            // worked. It must be in place before the button is clicked.
            SetUpMainVideoView::setBackgroundFileChooserForTesting([picture](QWidget*) { return QStringList{picture}; });
            button = video->imageBgColorBtn();
        }
        if (!button || !button->isVisible())
            return QStringLiteral("no such button");
        wt::bringIntoSight(button);
        wt::click(button, button->rect().center());
        settle();
        // The replacements serve this one click and are emptied after it has settled.
        SetUpMainVideoView::setBackgroundFileChooserForTesting({});
        SetUpMainVideoView::setConversionRunnerForTesting({});
        if (s.verb == QLatin1String("background") && a.value(0) == QLatin1String("colour")) {
            // The colour picked in the shared colour panel.
            KFColorPanel::sharedPanel()->setCurrentColor(QColor(a.value(1)));
            settle();
            KFColorPanel::hide();
        }
        return QString();
    }
    if (s.verb == QLatin1String("animation")) {
        auto* dynamic = dynamic_cast<KFEditVideoDynamicView*>(page);
        // The tabs and tiles are looked for only once the catalogue is there, with up to 30 s for
        // it.
        if (!dynamic || !QTest::qWaitFor([dynamic] { return dynamic->isCatalogueLoaded(); }, 30000))
            return QStringLiteral("the animations did not load");
        CustomBtn* category = nullptr;
        QStringList titles;
        for (CustomBtn* b : dynamic->toolView()->buttons()) {
            // The titles are gathered for the message that names what was there when the wanted
            // tab is not found. The bracket in the comparison keeps "入场" from also matching a
            // longer name that begins with it.
            titles << b->title();
            // A tab shows its count of animations beside its name: "入场(2)".
            if (b->title() == a.value(0) || b->title().startsWith(a.value(0) + QLatin1Char('(')))
                category = b;
        }
        if (!category)
            return QStringLiteral("no animation tab %1 (%2)").arg(a.value(0), titles.join(QLatin1Char(' ')));
        wt::click(static_cast<QWidget*>(category), QPoint(5, category->height() / 2));
        settle();
        for (int i = 0; i < dynamic->dataSourceArray().size(); ++i) {
            const auto& record = dynamic->dataSourceArray().at(i);
            // A record can be named by either its name or its display name. Empty records are
            // passed over without shifting the index, which also picks the tile.
            if (!record || (record->name != a.value(1) && record->displayName() != a.value(1)))
                continue;
            KFEditVideoDynamicItem* tile = dynamic->tileAt(i);
            if (!tile)
                break;
            dynamic->scrollView()->ensureWidgetVisible(tile);
            QApplication::processEvents();
            // An animation that is already downloaded counts as ended from the start, so the wait
            // below is left out for it.
            bool ended = tile->isDowned();
            // The tile may be destroyed while events run. The guard then turns null, which ends
            // the wait and keeps the dead tile from being touched.
            QPointer<KFEditVideoDynamicItem> guard(tile);
            // Connected before the click, so that a download that ends at once is not missed. The
            // signal's own argument is not looked at.
            const auto c = QObject::connect(tile, &KFEditVideoDynamicItem::downloadEnded, tile,
                                            [&ended](bool) { ended = true; });
            wt::click(tile, tile->rect().center());
            if (!ended)
                (void)QTest::qWaitFor([&] { return ended || !guard; }, 30000);
            // The connection writes to a local variable, so it is cut before this scope ends. If
            // the tile is gone, the connection went with it.
            if (guard)
                QObject::disconnect(c);
            if (!ended)
                return QStringLiteral("the animation did not download");
            // The preview demonstrates the animation and stops by itself at its end.
            KFVideoToolView* player = hub->videoMainView()->toolView();
            (void)QTest::qWaitFor([player] { return player->trackPlayState() != KFPlayStatePlaying; }, 30000);
            settle();
            return QString();
        }
        return QStringLiteral("no animation %1").arg(a.value(1));
    }
    // Reached only by a verb that none of the branches above knows.
    return QStringLiteral("no such step in a panel");
}

// Adds or edits a region on a clip with the mosaic, logo, crop or zoom tool. The first argument
// names the clip and the rest are numbers; the zoom step has its seconds in front of the two
// distances.
QString Session::applyRegion(const Step& s)
{
    const QStringList& a = s.args;
    KFTrackMaterialView* v = clip(a.value(0));
    if (!v)
        return QStringLiteral("no clip %1").arg(a.value(0));
    BottomToolView* tools = hub->bottomMainView()->toolView();
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    QList<double> n;
    // Text that is not a number becomes 0 here, so only the count of the numbers is checked later.
    for (qsizetype i = 1; i < a.size(); ++i)
        n << a[i].toDouble();
    if (s.verb == QLatin1String("zoom")) {
        // The zoom tool adds its segment where the playhead stands.
        if (n.size() != 3)
            return QStringLiteral("zoom <clip> <seconds> <dx> <dy>");
        KFTrackRuler* ruler = host->rulerView();
        // Taking the seconds out of the list leaves dx and dy, the same two numbers that a crop
        // has, so both share the code at the end.
        ruler->mDelegate()->trackRulerSeekTimeChanged(ruler, v->materialModel()->mediaOriginTime() + n.takeFirst());
        settle();
    }
    // The place in the clip to pick it at, as a fraction of its length. With the clip starting at
    // 4 s and lasting 6 s, a playhead at 5.5 s gives 0.25. It is read from the timeline after the
    // seek, so it follows where the playhead really stands. The other tools take the middle.
    const double f = s.verb == QLatin1String("zoom")
                         ? (host->seekTime() - v->materialModel()->mediaOriginTime()) / v->materialModel()->durationOnTimeline()
                         : 0.5;
    if (!select(v, f))
        return QStringLiteral("the clip cannot be picked");
    if (s.verb == QLatin1String("mosaic") || s.verb == QLatin1String("delogo")) {
        if (!tools->mosaicButton()->isEnabled())
            return QStringLiteral("the mosaic tool is off");
        wt::click(tools->mosaicButton());
        settle();
        KFMosaicView* mosaic = hub->mosaicView();
        if (!mosaic || !mosaic->isVisible())
            return QStringLiteral("the mosaic editor did not open");
        const bool logo = s.verb == QLatin1String("delogo");
        wt::click(logo ? mosaic->addDeLogoButton() : mosaic->addMosaicButton());
        settle();
        // The region just added is the last in its list; the boxes of the two kinds are kept
        // apart.
        const auto& boxes = logo ? mosaic->deLogoItemArray() : mosaic->mosaicItemArray();
        if (boxes.isEmpty())
            return QStringLiteral("no region was added");
        // Moved from the middle by the given fractions of the picture.
        KFMosaicItem* box = boxes.last();
        // Without exactly two numbers the region stays where the tool put it.
        if (n.size() == 2 && inSight(box)) {
            const QSize still = box->parentWidget()->size();
            const QPoint from = box->mapTo(window, box->rect().center());
            // The fractions are of the box's parent: 0.1 and -0.2 on 640×360 move it 64 right and
            // 72 up. The start is mapped to the window because the drag works in window
            // coordinates.
            drag(from, from + QPoint(int(n[0] * still.width()), int(n[1] * still.height())));
        }
        wt::click(mosaic->doneButton());
        settle();
        return QString();
    }
    // Every verb other than crop is treated as zoom from here on.
    YZButton* tool = s.verb == QLatin1String("crop") ? tools->tailorButton() : tools->zoomButton();
    if (!tool->isEnabled())
        return QStringLiteral("the tool is off");
    wt::click(tool);
    settle();
    // The casts give both editors their common base type, so the steps below need not tell them
    // apart.
    KFBoxEditorFrame* editor = s.verb == QLatin1String("crop") ? static_cast<KFBoxEditorFrame*>(hub->tailorView())
                                                               : static_cast<KFBoxEditorFrame*>(hub->zoomView());
    if (!editor || !editor->isVisible())
        return QStringLiteral("the editor did not open");
    if (n.size() != 2)
        return QStringLiteral("%1 <clip> … <dx> <dy>").arg(s.verb);
    // The box's top-left grip dragged in by the given fractions of the box.
    KFCropBoxView* box = editor->cropBoxView();
    if (!inSight(box))
        return QStringLiteral("the box is not in sight");
    const QPoint from = box->mapTo(window, QPoint(4, 4));
    // These fractions are of the box itself, not of the picture as with a mosaic: 0.25 on a box
    // 400 wide moves the corner 100 to the right.
    drag(from, from + QPoint(int(n[0] * box->width()), int(n[1] * box->height())));
    wt::click(editor->doneButton());
    settle();
    return QString();
}

// Opens the panel for a clip and picks one of its text layers on the preview. Null can come back
// with the panel already open, so callers close it in either case.
OrbitalTextView* Session::openTextPanel(KFTrackMaterialView* v, int layer)
{
    const KFTrackMaterialModelPtr item = v->materialModel();
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    KFTrackRuler* ruler = host->rulerView();
    // The playhead goes to the middle of the item, 12 s for one that starts at 10 s and lasts 4 s,
    // so that the preview stands on the item when its layer is clicked.
    ruler->mDelegate()->trackRulerSeekTimeChanged(ruler, item->mediaOriginTime() + 0.5 * item->durationOnTimeline());
    settle();
    BottomToolView* tools = hub->bottomMainView()->toolView();
    if (!select(v) || !tools->editButton()->isEnabled())
        return nullptr;
    wt::click(tools->editButton());
    settle();
    KFEditMainView* panel = hub->editMainView();
    auto* page = panel && panel->isVisible() ? qobject_cast<OrbitalTextView*>(panel->textView()) : nullptr;
    if (!page)
        return nullptr;
    // The layer's box on the preview clicked, as the user picks the layer to edit.
    QList<int> textLayers;
    // The layer number counts text layers only, while the preview's boxes follow the whole list.
    // With a non-text item followed by two texts, layer 1 is index 2. A number out of range turns
    // into -1, then into a null box, which is refused below.
    for (int i = 0; i < item->subtitleArray().size(); ++i)
        if (std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[i]))
            textLayers << i;
    QWidget* box = hub->videoMainView()->contentView()->subtitleView()->textViewArray().value(textLayers.value(layer, -1));
    if (!inSight(box))
        return nullptr;
    // The middle of the part in sight is clicked, since the middle of the whole box may be clipped
    // away.
    wt::click(box, box->visibleRegion().boundingRect().center());
    // Waits past the double-click time, so that a following click is not joined with this one into
    // a double click.
    QTest::qWait(QApplication::doubleClickInterval() + 30);
    settle();
    return page;
}

void Session::closeTextPanel()
{
    // Asks the hub for the panel and not m_panel, and can be called with none open; it then only
    // lets the editor settle.
    KFEditMainView* panel = hub->editMainView();
    if (panel && panel->isVisible())
        wt::click(panel->doneButton());
    settle();
}

QString Session::applyText(const Step& s)
{
    const QStringList& a = s.args;
    KFTrackMaterialView* v = clip(a.value(0));
    // Checked before anything is opened, so this return has no panel to close.
    if (!v || a.size() < 3)
        return QStringLiteral("%1 <clip> <layer> …").arg(s.verb);
    OrbitalTextView* page = openTextPanel(v, a.value(1).toInt());
    if (!page) {
        closeTextPanel();
        return QStringLiteral("the text panel did not open on the layer");
    }
    // An index without a button gives null and leaves the current tab showing; the callers then
    // find out from the control they need.
    auto showTab = [&](int i) {
        if (KFButton* tab = page->segmentView()->buttons().value(i); tab && tab->isVisible())
            wt::click(static_cast<QWidget*>(tab));
        settle();
    };
    QString why;
    if (s.verb == QLatin1String("text")) {
        QPlainTextEdit* box = page->contentView()->contentTextView();
        if (!box->isVisible()) {
            why = QStringLiteral("no text box");
        } else {
            box->setFocus();
            // The old text is selected so that typing replaces it. The words after the layer
            // number are put together again with single spaces.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            wt::typeText(box, a.mid(2).join(QLatin1Char(' ')));
            settle();
        }
    } else if (s.verb == QLatin1String("text-size")) {
        showTab(0);
        // The size field is on the style view, so its tab is brought up first; typeInto refuses a
        // field that is not visible.
        if (!typeInto(page->styleView()->sizeTextField(), a.value(2)))
            why = QStringLiteral("no size field");
    } else if (s.verb == QLatin1String("text-animation")) {
        showTab(1);
        TextDynamicEffectView* effects = page->effectView();
        const auto tiles = effects->tiles();
        // The tile is given by its number from 0. Text that is not a number becomes 0 and picks
        // the first tile.
        const int i = a.value(2).toInt();
        if (!effects->isVisible() || i < 0 || i >= tiles.size()) {
            why = QStringLiteral("no animation tile %1").arg(i);
        } else {
            // Scrolled into view and settled first, because the click needs the tile at its final
            // place.
            effects->dynamicScrollView()->ensureWidgetVisible(tiles.at(i));
            settle();
            wt::click(tiles.at(i), tiles.at(i)->rect().center());
            settle();
        }
    } else {
        why = QStringLiteral("no such text step");
    }
    // The branches above set why and do not return, so the panel is closed after a failed step as
    // well.
    closeTextPanel();
    return why;
}

} // namespace corpus
