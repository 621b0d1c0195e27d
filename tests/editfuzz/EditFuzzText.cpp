// Captions and text templates: their texts, styles, layers moved and resized on the
// preview, their animations.
//
// Every edit goes through what the user touches: the library's notification adds
// a template, the timeline's clip and the toolbar's edit tool open the text
// panel, its pages take clicks and keys, 确定 or 取消 closes it, and the layers
// are picked and dragged on the preview's picture.
#include "EditFuzz.h"

#include "../common/TemplatePackage.h"
#include "BaseVideoView.h"
#include "BottomToolView.h"
#include "CropBoxView.h"
#include "KFButton.h"
#include "KFColorPanel.h"
#include "KFCropImageView.h"
#include "KFCropTextView.h"
#include "KFEditMainView.h"
#include "KFFileManager.h"
#include "KFEditSegmentView.h"
#include "KFMaterialType.h"
#include "KFStepper.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "KFVideoSubtitleView.h"
#include "OrbitalTextView.h"
#include "RDTextField.h"
#include "TextDynamicEffectView.h"
#include "TextStyleView.h"
#include "VerbalContentView.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScrollArea>

namespace editfuzz {

namespace {

// Two titles, one above the other, in a box of half the picture.
const QByteArray kTwoTitles = R"({
  "name": "Two", "width": 0.5, "height": 0.5, "centerX": 0.5, "centerY": 0.4,
  "text": [{"textContent": "First", "fontName": "DejaVu Sans", "fontColor": [255, 220, 0],
            "alignment": "center", "showRect": [0.0, 0.0, 0.0, 0.5], "multiLine": 1},
           {"textContent": "Second line", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
            "alignment": "left", "showRect": [0.0, 0.5, 0.0, 0.0], "multiLine": 1}]})";

// A package made for the run, laid where the library keeps the text packages it
// has downloaded (its "text" folder), as `name`; answers its "config.json".
QString libraryPackage(const QString& name, const QByteArray& description)
{
    const QString made = rwtest::makeTemplatePackage(description);
    if (made.isEmpty())
        return QString();
    const QDir from = QFileInfo(made).absoluteDir();
    const QString to = KFFileManager::sharedManager().netMaterialPath() + QStringLiteral("/text/") + name;
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& f : from.entryList(QDir::Files))
        QFile::copy(from.filePath(f), to + QLatin1Char('/') + f);
    return to + QStringLiteral("/config.json");
}

// The library's text packages of the run, made once.
const QStringList& packages()
{
    static const QStringList made = [] {
        return QStringList{libraryPackage(QStringLiteral("FuzzBar"), rwtest::kCaptionBarTemplate),
                           libraryPackage(QStringLiteral("FuzzTwo"), kTwoTitles),
                           libraryPackage(QStringLiteral("FuzzSample"), rwtest::templateDescription())};
    }();
    return made;
}

bool isText(KFTrackMaterialView* v)
{
    const uint64_t t = v->materialModel()->materialType();
    return t == KFMaterialTypeTextTemplate || t == KFMaterialTypeText;
}

const QStringList kWords = {QStringLiteral("film"), QStringLiteral("片头"), QStringLiteral("A B"),
                            QStringLiteral("Reelwright 2"), QStringLiteral("x")};

// A caption of `length` characters (1 to 200): Chinese, Latin words, or both
// mixed, as `kind` picks; the same numbers give the same text.
QString captionText(int length, int kind)
{
    static const QString chinese = QStringLiteral("这是一段很长很长的字幕文字用来检查它在大字号时是否仍然留在画面之内不会跑出去，。");
    static const QString latin = QStringLiteral("The quick brown fox jumps over a lazy dog, 0123456789. ");
    QString out;
    for (int i = 0; out.size() < length; ++i) {
        const bool han = kind % 3 == 0 || (kind % 3 == 2 && (i / 7) % 2 == 0);
        out += han ? chinese.at((i * 7 + kind) % chinese.size()) : latin.at((i * 5 + kind) % latin.size());
    }
    return out;
}

// A layer's box on the preview, in its own points: a box's grips lie on its
// clip rectangle (kept in its parent's points), inside the margin it draws
// them in.
QRect textBoxRect(QWidget* box)
{
    if (auto* text = qobject_cast<KFCropTextView*>(box))
        return text->clipRect().toRect().translated(-box->pos());
    if (auto* picture = qobject_cast<KFCropImageView*>(box))
        return picture->clipRect().toRect().translated(-box->pos());
    return box->rect();
}

} // namespace

bool Session::pickTextClip(KFTrackMaterialView* clip)
{
    // The playhead into the clip (a click on the ruler would put it there), the
    // clip picked on its row.
    timeline->scrollView()->ensureWidgetVisible(clip);
    settle();
    const KFTrackMaterialModelPtr item = clip->materialModel();
    hub->bottomMainView()->trackMainView()->setSeekTime(item->mediaOriginTime() + 0.5 * item->durationOnTimeline());
    return select(clip, 0.5);
}

OrbitalTextView* Session::openTextPanel(KFTrackMaterialView* clip)
{
    if (!pickTextClip(clip))
        return nullptr;
    BottomToolView* tools = hub->bottomMainView()->toolView();
    if (!tools->editButton()->isEnabled())
        return nullptr;
    wt::click(tools->editButton());
    settle();
    KFEditMainView* panel = hub->editMainView();
    if (!panel || !panel->isVisible())
        return nullptr;
    return qobject_cast<OrbitalTextView*>(panel->textView());
}

KFSubtitleTextModelPtr Session::pickTextBox(KFTrackMaterialView* clip, int which)
{
    const KFTrackMaterialModelPtr item = clip->materialModel();
    QList<int> textLayers;
    for (int i = 0; i < item->subtitleArray().size(); ++i)
        if (std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[i]))
            textLayers << i;
    if (textLayers.isEmpty())
        return nullptr;
    const int i = textLayers.at(which % textLayers.size());
    QWidget* box = hub->videoMainView()->contentView()->subtitleView()->textViewArray().value(i);
    if (!box || !box->isVisible() || box->visibleRegion().isEmpty())
        return nullptr;
    wt::click(box, box->visibleRegion().boundingRect().center());
    QTest::qWait(QApplication::doubleClickInterval() + 30);
    settle();
    return std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray().value(i));
}

RDTextField* Session::textStyleField(OrbitalTextView* page, int which)
{
    TextStyleView* style = page->styleView();
    RDTextField* fields[] = {style->sizeTextField(), style->alphaTextField(), style->rotateTextField(),
                             style->strokeTextField()};
    return fields[which % 4];
}

std::vector<KindInfo> textKinds()
{
    return {
        {"caption", 1, 4},       {"text-content", 3, 3}, {"text-style", 4, 4}, {"text-animation", 3, 2},
        {"layer-click", 3, 2},   {"layer-move", 4, 3},   {"layer-resize", 4, 2}, {"text-box", 4, 3},
        {"caption-long", 4, 3},
    };
}

bool Session::applyText(const Step& s)
{
    const bool done = [&]() -> bool {
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    const QStringList& pkgs = packages();

    if (s.kind == QLatin1String("caption")) {
        const int a = arg(0);
        const QString config = pkgs.at(a % pkgs.size());
        if (config.isEmpty())
            return false;
        // Mostly a caption on a text row; now and then an opening title on the main track.
        const bool title = (a / pkgs.size()) % 4 == 3;
        NotificationCenter::defaultCenter().post(
            QStringLiteral("sourceItemAdd"), nullptr,
            {{QStringLiteral("trackMaterialType"),
              QVariant::fromValue<qulonglong>(title ? KFMaterialTypeText : KFMaterialTypeTextTemplate)},
             {QStringLiteral("materialItemName"), title ? QStringLiteral("片头") : QStringLiteral("字幕")},
             {QStringLiteral("materialItemPath"), config}});
        settle();
        return true;
    }

    QList<KFTrackMaterialView*> texts;
    for (KFTrackMaterialView* v : clips())
        if (isText(v))
            texts << v;
    if (texts.isEmpty())
        return false;
    KFTrackMaterialView* clip = texts.at(arg(0) % texts.size());
    const KFTrackMaterialModelPtr item = clip->materialModel();
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    BaseVideoView* picture = canvas->trackVideoView();

    auto pickClip = [&] { return pickTextClip(clip); };
    // Where layer `i` lies on the picture, in window points.
    auto layerRect = [&](const KFSubtitleBaseModelPtr& layer) {
        const QRectF f = picture->frameF();
        const SLIDE_RECT r = layer->rtShow;
        const QRectF in(f.x() + r.left * f.width(), f.y() + r.top * f.height(), (r.right - r.left) * f.width(),
                        (r.bottom - r.top) * f.height());
        return QRect(picture->mapTo(window, in.topLeft().toPoint()), in.size().toSize());
    };
    auto pickLayerOnPicture = [&](int which) -> KFSubtitleBaseModelPtr {
        const auto& layers = item->subtitleArray();
        if (layers.isEmpty())
            return nullptr;
        const KFSubtitleBaseModelPtr layer = layers.at(which % layers.size());
        const QRect r = layerRect(layer);
        if (r.width() < 6 || r.height() < 6)
            return nullptr;
        wt::click(window, r.center());
        QTest::qWait(QApplication::doubleClickInterval() + 30);
        settle();
        return layer;
    };
    auto openPanel = [&] { return openTextPanel(clip); };
    // The text panel has only 确定. Now and then the user leaves it another way
    // first: a click on another clip of the timeline hands the panel that clip.
    auto close = [&](int how) {
        KFEditMainView* panel = hub->editMainView();
        if (how % 4 == 3) {
            const QList<KFTrackMaterialView*> all = clips();
            if (!all.isEmpty()) {
                KFTrackMaterialView* other = all.at((how / 4) % all.size());
                timeline->scrollView()->ensureWidgetVisible(other);
                settle();
                select(other, 0.5);
            }
        }
        if (panel && panel->isVisible())
            wt::click(panel->doneButton());
        settle();
    };
    auto showTab = [&](OrbitalTextView* page, int i) {
        if (KFButton* tab = page->segmentView()->buttons().value(i); tab && tab->isVisible())
            wt::click(static_cast<QWidget*>(tab));
        settle();
    };
    auto typeInto = [&](RDTextField* field, const QString& text) {
        QWidget* editor = startTyping(field);
        if (!editor)
            return false;
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        return true;
    };

    if (s.kind == QLatin1String("text-content")) {
        OrbitalTextView* page = openPanel();
        if (!page)
            return false;
        if (!pickTextBox(clip, arg(1))) {
            close(0);
            return false;
        }
        // The content box stands beside the style page.
        QPlainTextEdit* box = page->contentView()->contentTextView();
        if (!box->isVisible()) {
            close(0);
            return false;
        }
        box->setFocus();
        const int c = arg(2);
        const QString word = kWords.at(c % kWords.size());
        switch ((c / kWords.size()) % 3) {
        case 0:
            box->moveCursor(QTextCursor::End);
            wt::typeText(box, QLatin1Char(' ') + word);
            break;
        case 1:
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            wt::typeText(box, word);
            break;
        default:
            box->moveCursor(QTextCursor::End);
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClick(box, Qt::Key_Backspace);
            break;
        }
        settle();
        close(c / (3 * kWords.size()));
        return true;
    }

    if (s.kind == QLatin1String("text-style")) {
        OrbitalTextView* page = openPanel();
        if (!page)
            return false;
        if (!pickTextBox(clip, arg(1))) {
            close(0);
            return false;
        }
        showTab(page, 0);
        TextStyleView* style = page->styleView();
        auto ensure = [&](QWidget* w) {
            if (auto* scroll = style->findChild<QScrollArea*>())
                scroll->ensureWidgetVisible(w);
            settle();
        };
        constexpr int kControls = 19;
        const int control = arg(2) % kControls;
        const int v = arg(3);
        // The colour buttons open the shared colour panel.
        expectWindows({QStringLiteral("QColorDialog")});
        static const QColor colours[] = {Qt::red, Qt::yellow, QColor(20, 200, 90), Qt::black, Qt::white};
        auto slide = [&](VideoSlider* slider) {
            ensure(slider);
            if (slider->isVisible())
                wt::click(slider, QPoint(2 + (slider->width() - 4) * (v % 100) / 100, slider->height() / 2));
        };
        // A number typed into a style field: what the field shows once it is
        // taken must be what the saved project shows there.
        auto typeStyle = [&](int which, const QString& text) {
            RDTextField* field = textStyleField(page, which);
            ensure(field);
            if (!typeInto(field, text))
                return;
            TypedValue note;
            note.typed = text;
            note.shown = field->stringValue();
            note.clipIndex = clipsInOrder().indexOf(clip);
            note.layer = arg(1);
            note.field = which;
            noteTyped(note);
        };
        auto press = [&](QWidget* b) {
            ensure(b);
            if (b->isVisible() && !b->visibleRegion().isEmpty())
                wt::click(b, b->rect().center());
        };
        switch (control) {
        case 0:
            typeStyle(0, QString::number(8 + v % 120));
            break;
        case 1:
            ensure(style->boldBtn());
            wt::click(style->boldBtn());
            break;
        case 2:
            ensure(style->italicBtn());
            wt::click(style->italicBtn());
            break;
        case 3:
            ensure(style->underlineBtn());
            wt::click(style->underlineBtn());
            break;
        case 4: {
            TextImageButton* b = style->alignmentButton(800 + v % 6);
            if (!b)
                break;
            ensure(b);
            wt::click(b);
            break;
        }
        case 5: {
            ensure(style->fontColorBtn());
            wt::click(style->fontColorBtn());
            settle();
            // The colour picked in the shared colour panel.
            KFColorPanel::sharedPanel()->setCurrentColor(colours[v % 5]);
            break;
        }
        case 12: slide(style->alphaSlider()); break;
        case 13: slide(style->rotateSlider()); break;
        case 14: press(style->alphaRefreshBtn()); break;
        case 15: press(style->rotateRefreshBtn()); break;
        case 16: {
            ensure(style->strokeStepper());
            KFStepper* stepper = style->strokeStepper();
            wt::click(stepper, {stepper->width() / 2, v % 2 ? 2 : stepper->height() - 3});
            break;
        }
        case 17:
        case 18: {
            // The outline's or the shadow's colour (the shadow turned on first where it is off).
            if (control == 18 && !style->shadowBtn()->isChecked()) {
                ensure(style->shadowBtn());
                wt::click(style->shadowBtn(), {5, style->shadowBtn()->height() / 2});
                settle();
            }
            QWidget* button = control == 17 ? static_cast<QWidget*>(style->strokeColorBtn())
                                            : static_cast<QWidget*>(style->shadowColorBtn());
            press(button);
            settle();
            if (KFColorPanel::sharedPanel()->isVisible())
                KFColorPanel::sharedPanel()->setCurrentColor(colours[v % 5]);
            break;
        }
        case 6:
            typeStyle(1, QString::number(v % 101));
            break;
        case 7:
            typeStyle(2, QString::number(v % 360 - 180));
            break;
        case 8:
            typeStyle(3, QString::number(v % 10));
            break;
        case 9:
            ensure(style->shadowBtn());
            wt::click(style->shadowBtn(), {5, style->shadowBtn()->height() / 2});
            break;
        case 10: {
            ensure(style->sizeStepper());
            KFStepper* stepper = style->sizeStepper();
            // Its upper or lower half.
            wt::click(stepper, {stepper->width() / 2, v % 2 ? 2 : stepper->height() - 3});
            break;
        }
        default: {
            QComboBox* fonts = style->fontComBox();
            if (fonts->count() < 2)
                break;
            ensure(fonts);
            // Picked with the keys while the list has the focus.
            fonts->setFocus();
            QTest::keyClick(fonts, v % 2 ? Qt::Key_Down : Qt::Key_Up);
            break;
        }
        }
        settle();
        TextStyleView::closeColorPanel();
        close(arg(2) / kControls);
        return true;
    }

    if (s.kind == QLatin1String("text-animation")) {
        OrbitalTextView* page = openPanel();
        if (!page)
            return false;
        pickTextBox(clip, arg(1));
        showTab(page, 1);
        TextDynamicEffectView* effects = page->effectView();
        const auto tiles = effects->tiles();
        if (!effects->isVisible() || tiles.isEmpty()) {
            close(0);
            return false;
        }
        // Another animation than the layer has: a press on its own tile
        // plays it in the preview and changes nothing.
        int t = arg(1) % int(tiles.size());
        if (const KFSubtitleBaseModelPtr layer = effects->subtitleModel();
            layer && tiles.size() > 1 && tiles.at(t)->tag() == layer->motion)
            t = (t + 1) % int(tiles.size());
        EffectButton* tile = tiles.at(t);
        effects->dynamicScrollView()->ensureWidgetVisible(tile);
        settle();
        wt::click(tile, tile->rect().center());
        settle();
        close(arg(2));
        return true;
    }

    if (s.is("text-box")) {
        // With the text panel open, a layer's box on the picture moved by its
        // middle or resized by a corner, then the panel left.
        if (!openPanel())
            return false;
        const QList<QWidget*> boxes = canvas->subtitleView()->textViewArray();
        QList<QWidget*> shown;
        for (QWidget* b : boxes)
            if (b && b->isVisible() && !b->visibleRegion().isEmpty())
                shown << b;
        if (shown.isEmpty()) {
            close(0);
            return false;
        }
        QWidget* box = shown.at(arg(1) % shown.size());
        wt::click(box, box->visibleRegion().boundingRect().center());
        QTest::qWait(QApplication::doubleClickInterval() + 30);
        settle();
        const QRect r = textBoxRect(box);
        const int corner = arg(2) % 5;
        const QPoint from = corner == 0   ? r.center()
                            : corner == 1 ? r.topLeft() + QPoint(2, 2)
                            : corner == 2 ? r.topRight() + QPoint(-2, 2)
                            : corner == 3 ? r.bottomLeft() + QPoint(2, -2)
                                          : r.bottomRight() + QPoint(-2, -2);
        const QPoint by(arg(3) % 100 - 50, arg(3) * 7 % 60 - 30);
        drag(box->mapTo(window, from), box->mapTo(window, from + by));
        close(arg(2) / 5);
        return true;
    }

    if (s.is("caption-long")) {
        // A caption's text of 1 to 200 characters typed into its panel, at the
        // largest size the panel offers (now and then a smaller one, with an
        // outline or a shadow), then its box on the picture resized by a corner
        // and moved, the text in it. The text typed is what the layer keeps.
        OrbitalTextView* page = openPanel();
        if (!page)
            return false;
        // The layer the click picked is the one drawn on top there, which the
        // panel then edits: not always the one whose box was aimed at.
        const KFSubtitleTextModelPtr aimed = pickTextBox(clip, arg(1));
        const auto picked = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->selectedLayer());
        const KFSubtitleTextModelPtr layer = aimed && picked ? picked : aimed;
        QPlainTextEdit* content = page->contentView()->contentTextView();
        if (!layer || !content->isVisible()) {
            close(0);
            return false;
        }
        const QString text = captionText(1 + arg(1) % 200, arg(1) / 200);
        content->setFocus();
        QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
        wt::typeText(content, text);
        settle();
        showTab(page, 0);
        TextStyleView* style = page->styleView();
        const int largest = int(style->sizeStepper()->maxValue());
        const int size = arg(2) % 4 == 3 ? 12 + arg(2) % std::max(1, largest - 12) : largest;
        RDTextField* sizeField = style->sizeTextField();
        if (auto* scroll = style->findChild<QScrollArea*>())
            scroll->ensureWidgetVisible(sizeField);
        typeInto(sizeField, QString::number(size));
        if (arg(2) % 5 == 1 || arg(2) % 5 == 2) {
            QWidget* b = arg(2) % 5 == 1 ? static_cast<QWidget*>(style->strokeStepper())
                                         : static_cast<QWidget*>(style->shadowBtn());
            if (auto* scroll = style->findChild<QScrollArea*>())
                scroll->ensureWidgetVisible(b);
            settle();
            if (inSight(b))
                wt::click(b, arg(2) % 5 == 1 ? QPoint(b->width() / 2, 2) : QPoint(5, b->height() / 2));
            settle();
        }
        // The layer's box on the picture: a corner pulled in or out, then the box moved.
        const int i = int(item->subtitleArray().indexOf(layer));
        QWidget* box = canvas->subtitleView()->textViewArray().value(i);
        if (inSight(box)) {
            const QRect r = textBoxRect(box);
            const int corner = arg(3) % 4;
            const QPoint from = corner == 0   ? r.topLeft() + QPoint(2, 2)
                                : corner == 1 ? r.topRight() + QPoint(-2, 2)
                                : corner == 2 ? r.bottomLeft() + QPoint(2, -2)
                                              : r.bottomRight() + QPoint(-2, -2);
            const int by = arg(3) / 4 % 80 - 40;
            drag(box->mapTo(window, from), box->mapTo(window, from + QPoint(by, by / 2)));
            if (inSight(box)) {
                const QPoint mid = textBoxRect(box).center();
                drag(box->mapTo(window, mid), box->mapTo(window, mid + QPoint(arg(3) % 90 - 45, arg(3) * 7 % 50 - 25)));
            }
        }
        close(0);
        const auto kept = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray().value(i));
        if (kept && kept->textContent != text)
            noteLostWork(QStringLiteral("%1 characters typed into a caption, its layer keeps %2: “%3”")
                             .arg(text.size())
                             .arg(kept->textContent.size())
                             .arg(kept->textContent.left(60)));
        return true;
    }

    if (s.kind == QLatin1String("layer-click")) {
        if (arg(2) % 3 == 0) {
            if (!pickClip())
                return false;
            return bool(pickLayerOnPicture(arg(1)));
        }
        if (!openPanel())
            return false;
        pickTextBox(clip, arg(1));
        close(arg(2) / 3);
        return true;
    }

    if (s.kind == QLatin1String("layer-move") || s.kind == QLatin1String("layer-resize")) {
        if (!pickClip())
            return false;
        const KFSubtitleBaseModelPtr layer = pickLayerOnPicture(arg(1));
        if (!layer || !canvas->cropBoxVisible())
            return false;
        const QRect r = layerRect(layer);
        const int dx = arg(2) % 120 - 60, dy = arg(3) % 80 - 40;
        if (s.kind == QLatin1String("layer-move")) {
            drag(r.center(), r.center() + QPoint(dx, dy));
        } else {
            // A corner's grip of the box drawn over the layer (inside it: the
            // box may reach the picture's edge, where the grip's outer half
            // lies off the picture).
            CropBoxView* grips = canvas->cropBoxView();
            const QRect b = grips->clipRect().toRect();
            const int corner = arg(2) % 4;
            const QPoint at = corner == 0   ? b.topLeft() + QPoint(2, 2)
                              : corner == 1 ? b.topRight() + QPoint(-2, 2)
                              : corner == 2 ? b.bottomLeft() + QPoint(2, -2)
                                            : b.bottomRight() + QPoint(-2, -2);
            drag(grips->mapTo(window, at), grips->mapTo(window, at + QPoint(dy, dy / 2)));
        }
        return true;
    }
    return false;
    }();
    // RW_EDIT_FUZZ_TRACE=1: which text steps found something to act on.
    if (qEnvironmentVariableIntValue("RW_EDIT_FUZZ_TRACE")) {
        qInfo().noquote() << s.text() << (done ? "done" : "skipped");
        for (KFTrackMaterialView* v : clips()) {
            if (!isText(v))
                continue;
            const auto& layers = v->materialModel()->subtitleArray();
            for (int i = 0; i < layers.size(); ++i) {
                const SLIDE_RECT r = layers[i]->rtShow;
                const auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layers[i]);
                qInfo().noquote() << "   " << v->materialModel()->mediaOriginTime() << i << r.left << r.top << r.right
                                  << r.bottom << (text ? text->textContent + QLatin1Char(' ') + QString::number(text->fontSize) + QLatin1Char(' ') + text->textColor.name() + QLatin1Char(' ') + QString::number(text->motion) : QString())
                                  << (i == v->materialModel()->selectedSubtitle() ? "*" : "");
            }
        }
    }
    return done;
}

} // namespace editfuzz
