// The clip's animations, as the user reaches them in the clip panel: on 动效 a
// category tab (入场, 出场, 组合) and a tile pressed (its package downloaded
// from the material server the first time), the duration row's slider clicked
// or its field typed into, 无动效 or the panel's reset to take the animation
// off. Each ends with 确定, now and then with 取消.
//
// The animations come from a local material server started with the session,
// before the panel first makes its animation page (the page reads its
// catalogue once). Without the server the page lists nothing and these steps
// are skipped.
#include "EditFuzz.h"

#include "../material/LocalMaterialServer.h"
#include "BottomToolView.h"
#include "CustomBtn.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFEditVideoDynamicView.h"
#include "KFLabel.h"
#include "KFMaterialType.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "MainAPI.h"
#include "RDTextField.h"
#include "YZButton.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>

namespace editfuzz {

namespace {

const KindInfo kAnimationKinds[] = {
    {"animation", 4, 3},
    {"animation-duration", 4, 2},
    {"animation-remove", 2, 1},
};

bool cancels(int a)
{
    return a % 4 == 0;
}

// What the user types into a duration field: plain values, values
// past the limits, a fraction, nothing, and no number.
const char* const kDurations[] = {"0.5", "1", "2", "0.3", "10", "0", "-1", "", "x", "1.25", "100"};

} // namespace

std::vector<KindInfo> animationKinds()
{
    return {std::begin(kAnimationKinds), std::end(kAnimationKinds)};
}

std::shared_ptr<void> Session::startMaterialServer()
{
    auto server = std::make_shared<rwtest::LocalMaterialServer>();
    if (!server->start())
        return nullptr;
    // The environment's address counts while the settings name none, and
    // nothing of the run is left in the settings.
    qputenv(MainAPI::kServerAddressVariable, server->base().toUtf8());
    struct Running {
        std::shared_ptr<rwtest::LocalMaterialServer> server;
        ~Running() { qunsetenv(MainAPI::kServerAddressVariable); }
    };
    auto running = std::make_shared<Running>();
    running->server = server;
    return running;
}

bool Session::applyAnimation(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    // Clips with an animation page: every picture, on the main track or above it.
    QList<KFTrackMaterialView*> pictures;
    for (KFTrackMaterialView* v : clips()) {
        const uint64_t t = v->materialModel()->materialType();
        if (t == KFMaterialTypeVideo || t == KFMaterialTypeImage || t == KFMaterialTypePIPVideo
            || t == KFMaterialTypePIPImage || t == KFMaterialTypeSticker || t == KFMaterialTypePIPSticker)
            pictures << v;
    }
    if (s.kind == QLatin1String("animation-remove") || s.kind == QLatin1String("animation-duration"))
        pictures.removeIf([](KFTrackMaterialView* v) {
            return !v->materialModel()->media() || v->materialModel()->media()->maConfig().isEmpty();
        });
    if (pictures.isEmpty())
        return false;
    KFTrackMaterialView* v = pictures.at(arg(0) % pictures.size());

    // The clip's panel on the page of that kind, from the toolbar's edit tool.
    KFEditMainView* panel = openEditPanel(v);
    if (!panel)
        return false;
    const int tab = int(panel->editTypeArray().indexOf(KFEditTabItemTypeDynamic));
    const auto& tabs = panel->segmentView()->buttons();
    if (tab < 0 || tab >= tabs.size() || !tabs.at(tab)->isVisible()) {
        wt::click(panel->cancelButton());
        settle();
        return false;
    }
    wt::click(static_cast<QWidget*>(tabs.at(tab)));
    settle();
    auto end = [&](int a) {
        wt::click(cancels(a) ? panel->cancelButton() : panel->doneButton());
        settle();
        return true;
    };

    auto* page = dynamic_cast<KFEditVideoDynamicView*>(panel->tabView()->currentWidget());
    if (!page || !QTest::qWaitFor([page] { return page->isCatalogueLoaded(); }, 30000)
        || page->dataSourceArray().isEmpty()) {
        end(0);
        return false;
    }
    // The preview demonstrates the animation and stops by itself at its end;
    // the checks look at a still preview.
    KFVideoToolView* player = hub->videoMainView()->toolView();
    auto untilStill = [&] {
        (void)QTest::qWaitFor([player] { return player->trackPlayState() != KFPlayStatePlaying; }, 30000);
        settle();
    };
    // A tile pressed: applied at once, or once its package is downloaded.
    auto press = [&](int index) {
        KFEditVideoDynamicItem* tile = page->tileAt(index);
        if (!tile)
            return;
        page->scrollView()->ensureWidgetVisible(tile);
        QApplication::processEvents();
        if (!inSight(tile))
            return;
        bool ended = false;
        QPointer<KFEditVideoDynamicItem> guard(tile);
        const auto c = QObject::connect(tile, &KFEditVideoDynamicItem::downloadEnded, tile, [&ended](bool) { ended = true; });
        const bool downloading = !tile->isDowned() && page->dataSourceArray().value(index)
                                 && !page->dataSourceArray().value(index)->file_package.isEmpty();
        wt::click(tile, tile->rect().center());
        if (downloading)
            (void)QTest::qWaitFor([&] { return ended || !guard; }, 30000);
        if (guard)
            QObject::disconnect(c);
        untilStill();
    };

    if (s.kind == QLatin1String("animation")) {
        // A category tab, then a tile of it (the first, 无动效, takes the animation off).
        const auto buttons = page->toolView()->buttons();
        if (!buttons.isEmpty()) {
            CustomBtn* b = buttons.at(arg(1) % buttons.size());
            if (inSight(b))
                wt::click(static_cast<QWidget*>(b), QPoint(5, b->height() / 2));
            settle();
        }
        const int count = int(page->dataSourceArray().size());
        if (count > 0)
            press(arg(2) % count);
        // Now and then the duration at once, on the slider.
        if (arg(2) % 3 == 1 && page->isDurationViewEnabled() && inSight(page->durationSlider())) {
            VideoSlider* slider = page->durationSlider();
            wt::click(slider, QPoint(2 + (slider->width() - 4) * (arg(3) % 100) / 100, slider->height() / 2));
            untilStill();
        }
        return end(arg(3));
    }
    if (s.kind == QLatin1String("animation-duration")) {
        if (arg(1) % 2 == 0) {
            VideoSlider* slider = page->durationSlider();
            if (inSight(slider)) {
                const int x = 2 + (slider->width() - 4) * (arg(2) % 100) / 100;
                if (arg(1) % 4 == 0) {
                    wt::click(slider, QPoint(x, slider->height() / 2));
                } else {
                    const QPoint from = slider->mapTo(window, QPoint(slider->width() / 2, slider->height() / 2));
                    drag(from, slider->mapTo(window, QPoint(x, slider->height() / 2)));
                }
            }
        } else {
            RDTextField* field = page->durationTextField();
            if (inSight(field)) {
                if (QWidget* editor = startTyping(field)) {
                    QTest::keyClicks(editor, QString::fromLatin1(kDurations[arg(2) % std::size(kDurations)]));
                    // Ended by Return, or by a click on the page beside the field.
                    if (arg(1) % 4 == 1)
                        QTest::keyClick(editor, Qt::Key_Return);
                    else
                        wt::click(page, QPoint(page->width() / 2, page->height() - 40));
                }
            }
        }
        untilStill();
        return end(arg(3));
    }
    // animation-remove: 无动效, or the panel's reset on the page.
    if (arg(1) % 3 == 0)
        wt::click(panel->resetButton());
    else
        press(0);
    untilStill();
    return end(arg(1) / 3);
}

} // namespace editfuzz
