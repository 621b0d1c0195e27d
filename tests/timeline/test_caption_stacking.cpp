// Captions of text items that overlap in time stack in the preview as the
// export stacks them: rows from the top of the file (the main track first),
// each row's items in order, each item's layers in order, the later above.
// A text item's captions are made before it stands on its row; once there,
// they go where its row puts them.
#include "../controls/WidgetEvents.h"
#include "HostFixtures.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "TemplatePackage.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QColor>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tltest;

namespace {

// A bar across the lower picture in one colour, for a text row or the main track.
QByteArray bar(int r, int g, int b)
{
    return QStringLiteral(R"({"name": "Bar", "width": 0,
      "colorRect": [{"color": [%1, %2, %3], "showRect": [0.0, 0.72, 0.0, 0.08]}]})")
        .arg(r)
        .arg(g)
        .arg(b)
        .toUtf8();
}

struct CaptionStacking : ::testing::Test {
    void SetUp() override
    {
        KFTrackUndoManager::sharedManager().removeAllRecords();
        VETextBuilder::setShared(&KFTextCaptionBuilder::shared());
        tltest::freshPreviewComposition(kW, kH);
        host = std::make_unique<KFTrackMainView>();
        host->resize(1000, 300);
        host->setSecondWidth(50);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        red = rwtest::makeTemplatePackage(bar(220, 20, 20));
        green = rwtest::makeTemplatePackage(bar(20, 220, 20));
        ASSERT_FALSE(red.isEmpty());
        ASSERT_FALSE(green.isEmpty());
    }
    void TearDown() override
    {
        if (host)
            for (KFTrackMaterialView* v : host->contentView()->allMaterialViews()) {
                v->removeMaterialOfVirualVideo();
                v->removeTextMaterialOfVirualVideo();
            }
        host.reset();
        KFTrackUndoManager::sharedManager().removeAllRecords();
        VETextBuilder::setShared(nullptr);
    }
    // What the library posts when the user adds a text item: a caption (kind
    // 7, to a text row) or an opening title (kind 3, to the main track).
    void addFromLibrary(uint64_t kind, const QString& config)
    {
        NotificationCenter::defaultCenter().post(
            QStringLiteral("sourceItemAdd"), nullptr,
            {{QStringLiteral("trackMaterialType"), QVariant::fromValue<qulonglong>(kind)},
             {QStringLiteral("materialItemName"), QStringLiteral("Bar")},
             {QStringLiteral("materialItemPath"), config}});
    }
    // The preview's colour at 0.5 s on the bars.
    static QColor barColour()
    {
        std::vector<uint8_t> bgra(size_t(kW) * kH * 4);
        EXPECT_GE(rdve::testing::renderFrame(VEMediaManager::shareVirualVideo().hVirualVideo(), 500000, kW, kH,
                                             bgra.data()),
                  0);
        const size_t i = (size_t(0.76 * kH) * kW + kW / 2) * 4;
        return QColor(bgra[i + 2], bgra[i + 1], bgra[i]);
    }
    static bool isRed(const QColor& c) { return c.red() > 150 && c.green() < 100; }

    static constexpr int kW = 320, kH = 180;
    std::unique_ptr<KFTrackMainView> host;
    QString red, green;
};

TEST_F(CaptionStacking, ACaptionOnItsTextRowStaysAboveATitleOnTheMainTrackWhicheverCameFirst)
{
    // The title (green) on the main track, the caption (red) on a text row over
    // the same time: the export adds the main track first, so red is on top.
    for (const bool titleFirst : {false, true}) {
        SCOPED_TRACE(titleFirst ? "title added first" : "caption added first");
        TearDown();
        SetUp();
        if (titleFirst) {
            addFromLibrary(KFMaterialTypeText, green);
            addFromLibrary(KFMaterialTypeTextTemplate, red);
        } else {
            addFromLibrary(KFMaterialTypeTextTemplate, red);
            addFromLibrary(KFMaterialTypeText, green);
        }
        ASSERT_EQ(host->contentView()->allMaterialViews().size(), 2);
        QColor c = barColour();
        EXPECT_TRUE(isRed(c)) << c.name().toStdString();

        // Undo and redo of the second add put it back where it was.
        undoOn(host->contentView());
        ASSERT_EQ(host->contentView()->allMaterialViews().size(), 1);
        redoOn(host->contentView());
        c = barColour();
        EXPECT_TRUE(isRed(c)) << "after redo: " << c.name().toStdString();
    }
}

TEST_F(CaptionStacking, ACaptionDraggedToALowerRowComesOnTopAndItsUndoPutsItBack)
{
    // Three text rows as a project opens them: red and green over the same
    // time on the first two, blue later on the third. Green's row is lower in
    // the file, so green is on top.
    host->resize(1000, 600);
    auto text = [](const QString& config, double at) {
        return rwtest::trackItem(KFMaterialTypeTextTemplate, config, at, 0, 3);
    };
    const QString blue = rwtest::makeTemplatePackage(bar(20, 20, 220));
    ASSERT_FALSE(blue.isEmpty());
    host->refreshUIWithCategoryArray(rows({0, 2, 2, 2}), {{QStringLiteral("1"), {text(red, 0)}},
                                                          {QStringLiteral("2"), {text(green, 0)}},
                                                          {QStringLiteral("3"), {text(blue, 5)}}});
    KFTrackContent* canvas = host->contentView();
    ASSERT_EQ(canvas->allMaterialViews().size(), 3);
    KFTrackMaterialView* redClip = canvas->materialViewDic().value(QStringLiteral("1")).value(0);
    ASSERT_TRUE(redClip);
    QColor c = barColour();
    ASSERT_TRUE(c.green() > 150 && c.red() < 100) << c.name().toStdString();

    // The red clip dragged down onto the third text row, before the blue one.
    const QPoint from = redClip->mapTo(canvas, redClip->rect().center());
    const QPoint to(from.x(), int(canvas->rowY(3) + 10));
    wt::press(canvas, from);
    wt::moveTo(canvas, (from + to) / 2);
    wt::moveTo(canvas, to);
    wt::release(canvas, to);
    bool onLowest = false;
    for (const QString& key : canvas->materialViewDic().keys())
        onLowest = onLowest || (canvas->materialViewDic().value(key).contains(redClip)
                                && canvas->materialViewDic().value(key).size() == 2);
    ASSERT_TRUE(onLowest) << "red now shares the blue clip's row";
    c = barColour();
    EXPECT_TRUE(isRed(c)) << "after the move: " << c.name().toStdString();

    undoOn(canvas);
    c = barColour();
    EXPECT_TRUE(c.green() > 150 && c.red() < 100) << "after undo: " << c.name().toStdString();
    redoOn(canvas);
    c = barColour();
    EXPECT_TRUE(isRed(c)) << "after redo: " << c.name().toStdString();
}

TEST_F(CaptionStacking, AProjectOpensRowTenAboveRowNine)
{
    // Eleven text rows: red on row 10 over green on row 9, the rows before
    // them holding blue captions later on.
    const QString blue = rwtest::makeTemplatePackage(bar(20, 20, 220));
    ASSERT_FALSE(blue.isEmpty());
    KFTrackContent::CategoryList textRows = rows({0});
    KFProjectManager::MaterialDic items;
    for (int r = 1; r <= 10; ++r) {
        textRows.append(KFTrackCategoryModel::create(2));
        const QString config = r == 10 ? red : r == 9 ? green : blue;
        items.insert(QString::number(r), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, r >= 9 ? 0 : 5, 0, 3)});
    }
    host->refreshUIWithCategoryArray(textRows, items);
    ASSERT_EQ(host->contentView()->allMaterialViews().size(), 10);
    const QColor c = barColour();
    EXPECT_TRUE(isRed(c)) << c.name().toStdString();
}

} // namespace
