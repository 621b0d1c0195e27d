// Items from the library panel as the user takes them: the user's own files
// imported into the local bin and added by a tile's add buttons; a tile of the
// bin or of an online tab (captions, effects, filters, overlays, stickers,
// downloaded from the local material server by a click first) dragged onto
// the timeline and let go at a chosen row and time, between main-track clips
// too; a transition tile dragged onto a cut of the main track.
//
// A drag starts as the user starts it, with a press and a move on the tile;
// what the platform would carry to the timeline (the drag's data, at the place
// let go) is handed to the timeline's own drop handling.
#include "EditFuzz.h"

#include "KFCollectionView.h"
#include "KFImportPanel.h"
#include "KFMultiSelectCollectionView.h"
#include "SourceLocalView.h"
#include "SourceMainView.h"
#include "SourceMaterialItem.h"
#include "SourceMaterialView.h"
#include "YZButton.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QScrollArea>

namespace editfuzz {

namespace {

const KindInfo kDropKinds[] = {
    {"bin-add", 2, 3},
    {"drop", 3, 4},
    {"transition-drop", 2, 3},
};

// The online tabs a drop takes a tile from: captions, effects, filters, overlays, stickers.
const int kDropTabs[] = {1, 2, 4, 5, 6};
constexpr int kTransitionTab = 3;

} // namespace

std::vector<KindInfo> dropKinds()
{
    return {std::begin(kDropKinds), std::end(kDropKinds)};
}

bool Session::applyDrop(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    SourceMainView* library = hub->sourceMainView();

    // The library's tab, as its row in the left column is clicked.
    auto showTab = [&](int tab) {
        const auto rows = library->menuView()->rows();
        if (tab < rows.size())
            wt::click(rows.at(tab), rows.at(tab)->rect().center());
        settle();
    };
    // The local bin with the run's files in it, imported through its import button.
    auto bin = [&]() -> SourceLocalView* {
        showTab(0);
        SourceLocalView* local = library->tabView()->videoTabView()->localView();
        if (!local || !local->isVisible())
            return nullptr;
        if (local->collectionView()->numberOfItems() == 0) {
            QStringList files;
            for (const Media& m : m_media)
                files << m.path;
            KFImportPanel::setRunner([files](QWidget*) { return files; });
            expectWindows({QStringLiteral("KFProgressWindowController")});
            wt::click(local->importButton());
            (void)QTest::qWaitFor([&] { return local->collectionView()->numberOfItems() >= files.size(); }, 30000);
            KFImportPanel::setRunner([](QWidget*) { return QStringList(); });
            settle();
        }
        return local;
    };
    auto binTile = [&](SourceLocalView* local, int a) -> SourceMaterialItem* {
        const int n = local ? local->collectionView()->numberOfItems() : 0;
        if (n == 0)
            return nullptr;
        auto* tile = qobject_cast<SourceMaterialItem*>(local->collectionView()->itemAt(a % n));
        // The grid is the document of a scroll area: the tile scrolled into sight.
        for (QWidget* p = tile ? tile->parentWidget() : nullptr; p; p = p->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(p)) {
                area->ensureWidgetVisible(tile);
                break;
            }
        settle();
        return inSight(tile) ? tile : nullptr;
    };
    // A tile of an online tab, downloaded first (a click on it) where it is not yet.
    auto onlineTile = [&](int tab, int a) -> SourceMaterialItem* {
        showTab(tab);
        SourceMaterialView* grid = library->tabView()->gridView(tab);
        if (!grid || !QTest::qWaitFor([grid] { return !grid->dataSourceArray().isEmpty(); }, 20000))
            return nullptr;
        settle();
        const int n = int(grid->dataSourceArray().size());
        SourceMaterialItem* tile = grid->tileAt(a % n);
        if (!tile)
            return nullptr;
        grid->scrollView()->ensureWidgetVisible(tile);
        settle();
        if (!inSight(tile))
            return nullptr;
        if (!tile->isDowned()) {
            wt::click(tile, tile->rect().center());
            (void)QTest::qWaitFor([tile] { return tile->isDowned(); }, 30000);
            settle();
        }
        return tile->isDowned() ? tile : nullptr;
    };
    // The tile pressed and moved as a drag starts; its data let go over the
    // timeline at `at` (timeline points), after passing over it from the left.
    auto dragTo = [&](SourceMaterialItem* tile, QPoint at) {
        bool dropped = false;
        SourceMaterialItem::setDragRunner([&](QDrag* d) {
            QMimeData* mime = d->mimeData();
            const QPoint enterAt(2, at.y());
            QDragEnterEvent enter(enterAt, Qt::CopyAction, mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(timeline, &enter);
            for (int k = 1; k <= 3; ++k) {
                QDragMoveEvent move(enterAt + (at - enterAt) * k / 3, Qt::CopyAction, mime, Qt::LeftButton, {});
                QCoreApplication::sendEvent(timeline, &move);
            }
            QDropEvent drop(at, Qt::CopyAction, mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(timeline, &drop);
            dropped = true;
        });
        const QPoint c = tile->rect().center();
        wt::press(tile, c);
        wt::moveTo(tile, c + QPoint(15, 0));
        wt::moveTo(tile, c + QPoint(30, 0));
        wt::release(tile, c + QPoint(30, 0));
        SourceMaterialItem::setDragRunner({});
        settle();
        return dropped;
    };
    // Timeline points of time `t` on row `row` (scrolled into sight).
    auto placeOf = [&](int row, double t) -> std::optional<QPoint> {
        const auto& rows = timeline->contentItemArray();
        if (rows.isEmpty())
            return std::nullopt;
        QWidget* r = rows.at(row % rows.size());
        QScrollArea* area = timeline->scrollView();
        const int x = int(t * timeline->secondWidth());
        area->ensureVisible(x, r->geometry().center().y(), 40, r->height() / 2 + 2);
        settle();
        const QPoint in = r->mapTo(timeline, QPoint(0, r->height() / 2));
        const QPoint at(timeline->contentView()->mapTo(timeline, QPoint(x, 0)).x(), in.y());
        if (!area->viewport()->rect().contains(area->viewport()->mapFrom(timeline, at)))
            return std::nullopt;
        return at;
    };

    if (s.is("bin-add")) {
        SourceLocalView* local = bin();
        SourceMaterialItem* tile = binTile(local, arg(0));
        if (!tile)
            return false;
        // The pointer over the tile brings its add buttons up.
        wt::moveTo(tile, tile->rect().center());
        settle();
        YZButton* pip = tile->pipAddButton();
        YZButton* plain = inSight(tile->centerAddButton()) ? tile->centerAddButton() : tile->leftAddButton();
        YZButton* b = arg(1) % 2 && inSight(pip) ? pip : plain;
        if (!inSight(b))
            return false;
        wt::click(b, b->rect().center());
        settle();
        return true;
    }

    if (s.is("drop")) {
        const int sources = int(std::size(kDropTabs)) + 1;
        const int source = arg(0) % sources;
        SourceMaterialItem* tile = source == 0 ? binTile(bin(), arg(0) / sources)
                                               : onlineTile(kDropTabs[source - 1], arg(0) / sources);
        if (!tile)
            return false;
        // Now and then between two main-track clips; else anywhere up to two seconds past the end.
        const QList<KFTrackMaterialView*> main = mainClips();
        double t = (timeline->maxSeekTime() + 2) * (arg(2) % 100) / 100.0;
        int row = arg(1);
        if (arg(2) % 3 == 0 && main.size() >= 2) {
            const auto m = main.at(arg(2) / 3 % (main.size() - 1))->materialModel();
            t = m->endTimeOnTimeline() + (arg(1) % 2 ? -0.05 : 0.05);
            row = 0;
        }
        const auto at = placeOf(row, t);
        if (!at)
            return false;
        return dragTo(tile, *at);
    }

    if (s.is("transition-drop")) {
        const QList<KFTrackMaterialView*> main = mainClips();
        if (main.isEmpty())
            return false;
        SourceMaterialItem* tile = onlineTile(kTransitionTab, arg(1));
        if (!tile)
            return false;
        // Let go over the clip's last moment, at the cut to the next one.
        const auto m = main.at(arg(0) % main.size())->materialModel();
        const auto at = placeOf(0, m->endTimeOnTimeline() - std::min(0.1, m->durationOnTimeline() / 4));
        if (!at)
            return false;
        return dragTo(tile, *at);
    }
    return false;
}

} // namespace editfuzz
