// The clip-animation page against the local material server: its catalogue and cache,
// tile downloads, and what applying, the duration row, reset and cancel send to the
// engine and the preview; a rendered fade-in.
#include "EditPanelFixture.h"

#include "../material/LocalMaterialServer.h"
#include "CustomBtn.h"
#include "KFEditVideoDynamicView.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "MainAPI.h"
#include "MaterialPackage.h"
#include "NotificationCenter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGraphicsOpacityEffect>

using namespace edittest;
using nlohmann::json;
using rwtest::waitUntil;

namespace {

QString net() { return KFFileManager::sharedManager().netMaterialPath(); }

void writeJson(const QString& file, const json& j)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray::fromStdString(j.dump()));
}

QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

struct Dynamic {
    double seek = -1;
    bool play = false;
    double stop = -1;  // where the preview pauses by itself (-1: not said)
};

// The arguments after the handle of the last animation call: path, isEnd, start, duration.
std::vector<std::string> lastAnimation()
{
    const auto all = argsOf("rdVESetMediaAnimation");
    if (all.empty())
        return {};
    return std::vector<std::string>(all.back().begin() + 1, all.back().end());
}

std::string quoted(const QString& s) { return "\"" + s.toStdString() + "\""; }

class DynamicPage : public EditPanel {
protected:
    void SetUp() override
    {
        EditPanel::SetUp();
        QDir(net() + "/mediaAnimate").removeRecursively();
        NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("EditDynamicClickedNotification"),
                                                        [this](const Notification& n) {
            Dynamic d;
            d.seek = n.userInfo.value("seekTime").toDouble();
            d.play = n.userInfo.value("isNeedPlay").toBool();
            d.stop = n.userInfo.value("stopTime", -1.0).toDouble();
            posts.push_back(d);
        });
        KFProjectManager::sharedManager().setIsProjectChanged(false);
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(&owner);
        MainAPI::setServerAddress(QString());
        EditPanel::TearDown();
    }

    bool startServer(const QString& catalogue = QStringLiteral(RW_SAMPLE_CATALOGUE))
    {
        if (!server.start(catalogue))
            return false;
        MainAPI::setServerAddress(server.base());
        return true;
    }
    KFEditVideoDynamicView* page() const
    {
        return static_cast<KFEditVideoDynamicView*>(panel->page(KFEditTabItemTypeDynamic));
    }
    // Opens a main-track clip on the animation tab with its catalogue loaded.
    KFEditVideoDynamicView* openLoaded(const KFTrackMaterialModelPtr& item)
    {
        open(item, KFMaterialTypeVideo);
        clickTab(3);
        EXPECT_TRUE(page() && waitUntil([&] { return page()->isCatalogueLoaded(); }));
        QApplication::processEvents();
        t::clearTrace();
        posts.clear();
        return page();
    }
    // A new panel (and so a new page) over the same library area.
    void newPanel()
    {
        delete panel;
        panel = new KFEditMainView(area->rect());
    }

    json call(const QString& path, bool get)
    {
        json out;
        bool done = false;
        auto ok = [&](const json& r) { out = r; done = true; };
        auto fail = [&](int64_t, const QString&) { done = true; };
        if (get)
            NetManager::getWithURL(server.url(path), {}, ok, fail);
        else
            NetManager::postWithURL(server.url(path), {}, ok, fail);
        waitUntil([&] { return done; });
        return out;
    }
    // The API requests since the last call, as "path id".
    QStringList requests()
    {
        const json r = call("/test/requests", true);
        call("/test/requests/clear", false);
        QStringList out;
        for (const auto& e : r.value("requests", json::array())) {
            const json f = e.value("fields", json::object());
            QString line = QString::fromStdString(e.value("path", "")).section('/', -1);
            if (f.value("type", "") != "mediaAnimate")
                line += " of " + QString::fromStdString(f.value("type", ""));
            if (f.contains("category_id"))
                line += " " + QString::fromStdString(f.value("category_id", ""));
            out << line;
        }
        return out;
    }
    // Puts every package of the loaded tabs into the cache, with its update time as a
    // tile showing it stores it.
    void downloadAll()
    {
        for (int t = 0; t < page()->materialCategoryArray().size(); ++t)
            for (const auto& item : page()->itemsOfTab(t)) {
                KFFileManager::sharedManager().saveMaterialItem(item->cacheName(), "mediaAnimate",
                                                                item->update_time.toStdString());
                bool ended = false, ok = false;
                ASSERT_TRUE(MaterialPackage::download(item, "file", [&](bool good) { ended = true; ok = good; }));
                ASSERT_TRUE(waitUntil([&] { return ended; }));
                ASSERT_TRUE(ok) << item->name.toStdString();
            }
    }
    // A clip at 10 s on the timeline with a source span of 4 s.
    KFTrackMaterialModelPtr clipAt10(double speed = 1)
    {
        auto item = engineClip();
        item->setMediaOriginTime(10);
        item->setMediaLeftTime(0);
        item->setMediaRightTime(4);
        item->media()->setVideoSpeed(speed);
        return item;
    }
    void showTab(int index)
    {
        wt::click(static_cast<QWidget*>(page()->toolView()->buttons().at(index)), QPoint(5, 10));
        ASSERT_EQ(page()->categorIndex(), index);
    }
    void doubleClickTile(int index)
    {
        KFEditVideoDynamicItem* tile = page()->tileAt(index);
        ASSERT_NE(tile, nullptr);
        page()->scrollView()->ensureWidgetVisible(tile);
        wt::doubleClick(tile, QPoint(50, 40));
    }

    QObject owner;
    std::vector<Dynamic> posts;
    rwtest::LocalMaterialServer server;
};

} // namespace

TEST_F(DynamicPage, TabsComeFromTheServerOnceAndFromTheCacheWhileTimesMatch)
{
    const QString catalogue = rwtest::catalogueCopy();
    ASSERT_TRUE(startServer(catalogue));
    requests();
    auto item = engineClip();
    openLoaded(item);
    // 入场 first, no tab for the category of all items, each title with its count.
    EXPECT_EQ(page()->toolNameArray(), (QStringList{"入场(2)", "出场(3)", "组合(1)"}));
    EXPECT_EQ(requests(), (QStringList{"category", "material 1301", "material 1302", "material 1303"}));
    EXPECT_EQ(page()->categorIndex(), 0);
    QStringList shown;
    for (const auto& m : page()->dataSourceArray())
        shown << m->name;
    EXPECT_EQ(shown, (QStringList{"无动效", "FadeIn", "ZoomIn"}));
    EXPECT_TRUE(page()->dataSourceArray()[0]->isSelected);
    EXPECT_FALSE(page()->isDurationViewEnabled());

    // A new page with unchanged update times asks only for the categories.
    newPanel();
    openLoaded(item);
    EXPECT_EQ(requests(), QStringList{"category"});
    EXPECT_EQ(page()->toolNameArray(), (QStringList{"入场(2)", "出场(3)", "组合(1)"}));

    // A changed update time asks for that list again and rewrites its saved reply; 入场
    // stays first where the server lists it last.
    const QString saved = net() + "/mediaAnimate/SaveList_1302.json";
    writeJson(saved, {{"data", json::array()}, {"stale", true}});
    writeJson(catalogue + "/mediaAnimate/03_out/category.json",
              {{"id", "1302"}, {"name", "出场"}, {"pid", 1}, {"update_time", "20270101"}});
    ASSERT_TRUE(QDir().rename(catalogue + "/mediaAnimate/02_in", catalogue + "/mediaAnimate/09_in"));
    newPanel();
    openLoaded(item);
    EXPECT_EQ(requests(), (QStringList{"category", "material 1302"}));
    EXPECT_EQ(page()->toolNameArray(), (QStringList{"入场(2)", "出场(3)", "组合(1)"}));
    const json rewritten = KFFileManager::readDictionaryFromJsonFile(saved);
    EXPECT_FALSE(rewritten.contains("stale"));
    EXPECT_EQ(rewritten.value("data", json::array()).size(), 3u);
}

TEST_F(DynamicPage, WithoutAServerThePageStaysEmptyAndInert)
{
    ASSERT_TRUE(server.start());
    MainAPI::setServerAddress(server.base());
    server.stop();  // nothing listens there any more
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    clickTab(3);
    ASSERT_TRUE(waitUntil([&] { return page()->isCatalogueLoaded(); }));
    EXPECT_TRUE(page()->toolNameArray().isEmpty());
    EXPECT_TRUE(page()->dataSourceArray().isEmpty());
    t::clearTrace();
    panel->resetButtonAction();
    panel->cancelButtonAction();
    // Nothing was changed, so cancel has nothing to send back: nothing reaches the engine.
    EXPECT_EQ(count("rdVESetMediaAnimation"), 0u);
}

// Without a catalogue (none comes here, as none has come yet on a slow line),
// the length row shows the clip's own and takes no length for a clip without
// an animation.
TEST_F(DynamicPage, WithoutTheCatalogueTheLengthRowFollowsTheClipsAnimation)
{
    auto plain = engineClip();
    open(plain, KFMaterialTypeVideo);
    clickTab(3);
    ASSERT_TRUE(page()->dataSourceArray().isEmpty());
    EXPECT_FALSE(page()->isDurationViewEnabled());
    typeInto(page()->durationTextField(), page()->durationTitleLabel(), "-40");
    EXPECT_EQ(page()->durationTextField()->stringValue(), "1.00");
    EXPECT_TRUE(plain->media()->maConfig().isEmpty());

    auto animated = engineClip();
    animated->media()->setMaConfig(QStringLiteral("mediaAnimate/ZoomOut"));
    animated->media()->setMaDurationTime(2);
    panel->setMaterialModel(animated);
    EXPECT_TRUE(page()->isDurationViewEnabled());
    EXPECT_EQ(page()->durationTextField()->stringValue(), "2.00");
}

TEST_F(DynamicPage, OnePressDownloadsAndAppliesATile)
{
    ASSERT_TRUE(startServer());
    auto item = engineClip();
    openLoaded(item);
    KFEditVideoDynamicItem* tile = page()->tileAt(1);
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->isDowned());
    EXPECT_TRUE(tile->isBadgeShown());
    // Under the pointer the badge gives way to the download hint, and comes back after.
    wt::moveTo(tile, QPoint(50, 40));
    EXPECT_TRUE(tile->isHintShown());
    EXPECT_FALSE(tile->isBadgeShown());
    EXPECT_TRUE(tile->isHovered());
    wt::moveTo(page()->durationTitleLabel(), QPoint(3, 3));
    EXPECT_FALSE(tile->isHintShown());
    EXPECT_TRUE(tile->isBadgeShown());

    // One press downloads and unpacks into the item folder, then applies the animation.
    int ended = 0;
    QObject::connect(tile, &KFEditVideoDynamicItem::downloadEnded, tile, [&](bool) { ++ended; });
    wt::click(tile, QPoint(50, 40));
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }));
    EXPECT_TRUE(tile->isDowned());
    EXPECT_FALSE(tile->isBadgeShown());
    const QString folder = net() + "/mediaAnimate/1301_FadeIn";
    EXPECT_TRUE(filesBelow(folder).contains("1301_FadeIn/config.json")) << filesBelow(folder).join(", ").toStdString();
    EXPECT_EQ(tile->itemModel()->materialItemPath, folder + "/1301_FadeIn/config.json");
    EXPECT_EQ(lastAnimation(), (std::vector<std::string>{quoted(folder + "/1301_FadeIn/config.json"), "0", "0", "1000000"}));
    EXPECT_EQ(item->media()->maConfig(), folder + "/1301_FadeIn/config.json");
    EXPECT_TRUE(tile->isSelected());
    EXPECT_FALSE(page()->dataSourceArray()[0]->isSelected);
    EXPECT_EQ(posts.size(), 1u);

    // On a cached tile one press applies; a double click applies once, not twice.
    KFEditVideoDynamicItem* none = page()->tileAt(0);
    wt::click(none, QPoint(50, 40));
    EXPECT_TRUE(item->media()->maConfig().isEmpty());
    t::clearTrace();
    doubleClickTile(1);
    EXPECT_EQ(count("rdVESetMediaAnimation"), 1u);
    EXPECT_EQ(item->media()->maConfig(), folder + "/1301_FadeIn/config.json");

    // A download that fails says so under the grid and applies nothing.
    KFEditVideoDynamicItem* zoom = page()->tileAt(2);
    ASSERT_NE(zoom, nullptr);
    zoom->itemModel()->file_package = server.url("/files/mediaAnimate/02_in/Gone/package.zip");
    bool failed = false;
    QObject::connect(zoom, &KFEditVideoDynamicItem::downloadEnded, zoom, [&](bool ok) { failed = !ok; });
    EXPECT_FALSE(page()->messageLabel()->isVisible());
    page()->scrollView()->ensureWidgetVisible(zoom);
    wt::click(zoom, QPoint(50, 40));
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_TRUE(page()->messageLabel()->isVisible());
    const QString said = page()->messageLabel()->stringValue();
    EXPECT_TRUE(said.contains(zoom->itemModel()->displayName()) && said.contains("404")) << said.toStdString();
    EXPECT_EQ(item->media()->maConfig(), folder + "/1301_FadeIn/config.json");
    EXPECT_FALSE(zoom->isDowned());

    // A package the server does not have leaves the tile not cached, its badge shown; a
    // second press while a transfer runs starts no second writer.
    auto missing = std::make_shared<MaterialItemModel>();
    missing->name = "Gone";
    missing->category_id = "1301";
    missing->categoryName = "mediaAnimate";
    missing->setMaterialType(SourceMaterialTypeMediaAnimate);
    missing->file_package = server.url("/files/mediaAnimate/02_in/Gone/package.zip?delay_ms=300");
    KFEditVideoDynamicItem lone;
    lone.setItemModel(missing);
    int results = 0;
    bool lastOk = true;
    QObject::connect(&lone, &KFEditVideoDynamicItem::downloadEnded, &lone, [&](bool ok) { ++results; lastOk = ok; });
    lone.downPackage(missing);
    lone.downPackage(missing);
    ASSERT_TRUE(waitUntil([&] { return results >= 1; }));
    QTest::qWait(400);
    EXPECT_EQ(results, 1);
    EXPECT_FALSE(lastOk);
    EXPECT_FALSE(lone.isDowned());
    EXPECT_TRUE(lone.isBadgeShown());
    EXPECT_TRUE(missing->materialItemPath.isEmpty());
}

// A tile pressed, and the panel left with 确定 before its package arrived: the
// clip keeps what it had (applied then, the animation would come with no undo
// step, after the panel's editing had ended).
TEST_F(DynamicPage, APackageArrivingAfterThePanelWasLeftAppliesNothing)
{
    ASSERT_TRUE(startServer());
    auto item = engineClip();
    openLoaded(item);
    KFEditVideoDynamicItem* tile = page()->tileAt(1);
    ASSERT_NE(tile, nullptr);
    ASSERT_FALSE(tile->isDowned());
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    QString& package = tile->itemModel()->file_package;
    package += (package.contains('?') ? QStringLiteral("&") : QStringLiteral("?")) + QStringLiteral("delay_ms=600");
    bool ended = false;
    QObject::connect(tile, &KFEditVideoDynamicItem::downloadEnded, tile, [&](bool) { ended = true; });
    wt::click(tile, QPoint(50, 40));
    // 确定 in the main window takes the panel away.
    wt::click(panel->doneButton());
    panel->hide();
    ASSERT_FALSE(page()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(tile->isDowned()) << "the package is in the cache for the next press";
    EXPECT_TRUE(item->media()->maConfig().isEmpty());
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
}

TEST_F(DynamicPage, ApplyingSendsTheClipsLengthsAndSeeksWhereTheAnimationShows)
{
    ASSERT_TRUE(startServer());
    const QString in = net() + "/mediaAnimate/1301_FadeIn/1301_FadeIn/config.json";
    const QString out = net() + "/mediaAnimate/1302_FadeOut/1302_FadeOut/config.json";
    const QString both = net() + "/mediaAnimate/1303_FadeInOut/1303_FadeInOut/config.json";
    struct Case {
        const char* name;
        double speed;
        int tab, tile;
        QString field;  // typed into the duration field afterwards ("-": nothing typed)
        std::vector<std::string> engine;  // path, isEnd, start, duration
        double seek;
        bool play;
        double stop;  // the preview plays the animation only, never past the clip's end
    };
    const QList<Case> cases = {
        {"no animation", 1, 0, 0, "-", {"\"\"", "0", "0", "0"}, 10, false, -1},
        {"entry at the default", 1, 0, 1, "-", {quoted(in), "0", "0", "1000000"}, 10, true, 11},
        {"exit of 1.5 s", 1, 1, 1, "1.5", {quoted(out), "1", "0", "1500000"}, 12.5, true, 14},
        {"exit of 1.5 s at speed 2", 2, 1, 1, "1.5", {quoted(out), "1", "0", "1500000"}, 10.5, true, 12},
        {"combined at speed 2", 2, 2, 1, "-", {quoted(both), "0", "0", "2000000"}, 10, true, 12},
        {"combined, field emptied", 1, 2, 1, "", {quoted(both), "0", "0", "4000000"}, 10, true, 14},
    };
    bool cached = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = clipAt10(c.speed);
        newPanel();
        openLoaded(item);
        if (!cached) {
            downloadAll();
            cached = true;
            newPanel();
            openLoaded(item);
        }
        showTab(c.tab);
        KFProjectManager::sharedManager().setIsProjectChanged(false);
        doubleClickTile(c.tile);
        if (c.field != "-")
            typeInto(page()->durationTextField(), page()->durationTitleLabel(), c.field);
        EXPECT_EQ(lastAnimation(), c.engine);
        ASSERT_FALSE(posts.empty());
        EXPECT_DOUBLE_EQ(posts.back().seek, c.seek);
        EXPECT_EQ(posts.back().play, c.play);
        EXPECT_DOUBLE_EQ(posts.back().stop, c.stop);
        EXPECT_DOUBLE_EQ(VEMediaManager::shareVirualVideo().seekTime(), c.seek);
        EXPECT_EQ(page()->isDurationViewEnabled(), c.tile > 0);
        // The fields hold what the engine got, and the project knows it changed (the
        // clip had no animation before, so clearing it changes nothing).
        const VEMediaPtr m = item->media();
        EXPECT_EQ(quoted(m->maConfig()), c.engine[0]);
        EXPECT_EQ(std::to_string(m->maEndAnimation()), c.engine[1]);
        EXPECT_EQ(std::to_string(int64_t(m->maDurationTime() * 1000000.0 + 0.5)), c.engine[3]);
        EXPECT_EQ(KFProjectManager::sharedManager().isProjectChanged(), c.tile > 0);
    }
}

TEST_F(DynamicPage, TheDurationRowClampsItsValuesAndFollowsTheClip)
{
    ASSERT_TRUE(startServer());
    auto item = clipAt10();
    openLoaded(item);
    downloadAll();
    newPanel();
    openLoaded(item);
    doubleClickTile(1);  // an entry animation
    struct Case {
        const char* typed;
        const char* shown;
        const char* micros;
    };
    const Case cases[] = {{"", "1.00", "1000000"}, {"99", "4.00", "4000000"}, {"0", "0.01", "10000"},
                          {"2.5", "2.50", "2500000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(page()->durationTextField(), page()->durationTitleLabel(), c.typed);
        EXPECT_EQ(page()->durationTextField()->stringValue(), c.shown);
        EXPECT_EQ(lastAnimation().at(3), c.micros);
    }
    // The slider at its left end gives 0.10 and applies it on release, once.
    t::clearTrace();
    VideoSlider* slider = page()->durationSlider();
    wt::press(slider, QPoint(0, slider->height() / 2));
    wt::moveTo(slider, QPoint(1, slider->height() / 2));
    EXPECT_EQ(count("rdVESetMediaAnimation"), 0u);
    wt::release(slider, QPoint(0, slider->height() / 2));
    EXPECT_EQ(page()->durationTextField()->stringValue(), "0.10");
    EXPECT_EQ(count("rdVESetMediaAnimation"), 1u);
    EXPECT_EQ(lastAnimation().at(3), "100000");

    // "无动效" turns the row inert at 0.7 and puts the length back to 1.00.
    doubleClickTile(0);
    EXPECT_FALSE(page()->isDurationViewEnabled());
    EXPECT_FALSE(slider->slideable());
    EXPECT_FALSE(page()->durationTextField()->isEditable());
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(slider->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.7);
    EXPECT_EQ(page()->durationTextField()->stringValue(), "1.00");
}

TEST_F(DynamicPage, BindingShowsTheClipsTabAndALengthChangeKeepsTheClipsOwnAnimation)
{
    ASSERT_TRUE(startServer());
    auto other = clipAt10();
    openLoaded(other);
    downloadAll();
    // The third tile of the second tab (ZoomOut) is the clip's animation.
    const MaterialItemModelPtr zoomOut = page()->itemsOfTab(1).at(2);
    ASSERT_EQ(zoomOut->name, "ZoomOut");
    auto item = clipAt10();
    item->media()->setMaConfig(zoomOut->materialItemPath);
    item->media()->setMaEndAnimation(1);
    item->media()->setMaDurationTime(2);
    panel->setMaterialModel(item);
    EXPECT_EQ(page()->categorIndex(), 1);
    EXPECT_EQ(page()->currentItemIndex(), 3);
    EXPECT_TRUE(page()->dataSourceArray().at(3)->isSelected);
    EXPECT_FALSE(page()->dataSourceArray().at(0)->isSelected);
    EXPECT_TRUE(page()->isDurationViewEnabled());
    EXPECT_EQ(page()->durationTextField()->stringValue(), "2.00");

    // Shown another tab, a new length still goes to the clip's own exit animation.
    showTab(0);
    t::clearTrace();
    typeInto(page()->durationTextField(), page()->durationTitleLabel(), "1.5");
    EXPECT_EQ(lastAnimation(), (std::vector<std::string>{quoted(zoomOut->materialItemPath), "1", "0", "1500000"}));
    ASSERT_FALSE(posts.empty());
    EXPECT_DOUBLE_EQ(posts.back().seek, 12.5);

    // An entry applied from the first tab unmarks the exit of the second.
    doubleClickTile(1);
    EXPECT_FALSE(zoomOut->isSelected);
    EXPECT_EQ(lastAnimation().at(1), "0");

    // Cancel writes the four fields back, sends them and seeks to the clip's start
    // without playing.
    posts.clear();
    t::clearTrace();
    panel->cancelButtonAction();
    EXPECT_EQ(lastAnimation(), (std::vector<std::string>{quoted(zoomOut->materialItemPath), "1", "0", "2000000"}));
    EXPECT_DOUBLE_EQ(item->media()->maDurationTime(), 2.0);
    ASSERT_FALSE(posts.empty());
    EXPECT_DOUBLE_EQ(posts.back().seek, 10);
    EXPECT_FALSE(posts.back().play);
}

TEST_F(DynamicPage, ACachedAnimationIsMarkedTheFirstTimeANewPageShowsTheClip)
{
    ASSERT_TRUE(startServer());
    openLoaded(clipAt10());
    downloadAll();
    const QString zoomOut = page()->itemsOfTab(1).at(2)->materialItemPath;
    ASSERT_FALSE(zoomOut.isEmpty());

    // As after reopening a project: a new page, its packages in the cache, and a clip
    // that carries the exit animation of the second tab's third tile.
    newPanel();
    auto item = clipAt10();
    item->media()->setMaConfig(zoomOut);
    item->media()->setMaEndAnimation(1);
    item->media()->setMaDurationTime(2);
    open(item, KFMaterialTypeVideo);
    clickTab(3);
    ASSERT_TRUE(page() && waitUntil([&] { return page()->isCatalogueLoaded(); }));
    QApplication::processEvents();
    EXPECT_EQ(page()->categorIndex(), 1);
    EXPECT_EQ(page()->currentItemIndex(), 3);
    ASSERT_GT(page()->dataSourceArray().size(), 3);
    EXPECT_TRUE(page()->dataSourceArray().at(3)->isSelected);
    EXPECT_FALSE(page()->dataSourceArray().at(0)->isSelected);
    EXPECT_TRUE(page()->isDurationViewEnabled());
    EXPECT_EQ(page()->durationTextField()->stringValue(), "2.00");
    // Nothing was applied by showing it.
    EXPECT_EQ(count("rdVESetMediaAnimation"), 0u);
}

TEST_F(DynamicPage, AFadeInStartsHiddenAndIsCompleteAtItsLength)
{
    ASSERT_TRUE(startServer());
    auto item = engineClip(KFMaterialTypeVideo, 2);
    openLoaded(item);
    downloadAll();
    VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
    const int w = 160, h = 120;
    auto frame = [&](int64_t t) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        EXPECT_EQ(t::renderFrame(comp, t, w, h, px.data()), 1);
        double sum = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            sum += px[i] + px[i + 1] + px[i + 2];
        return sum / (double(w) * h * 3);
    };
    const double plainStart = frame(0), plainEnd = frame(1000000);
    ASSERT_GT(plainStart, 20.0);
    newPanel();
    openLoaded(item);
    doubleClickTile(1);  // 淡入, 1.00 s
    ASSERT_EQ(lastAnimation().at(3), "1000000");
    EXPECT_LT(frame(0), 2.0);                           // hidden at the clip's start
    const double half = frame(500000);
    EXPECT_GT(half, plainStart * 0.2);                  // partly shown half way
    EXPECT_LT(half, plainStart * 0.8);
    EXPECT_NEAR(frame(1000000), plainEnd, 1.0);         // complete at its length
}
