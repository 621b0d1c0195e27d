// The bounds a project file holds regions to, asked before a region is added: one past
// them is refused with a reason, one up to them is let in.
#include "KFProjectModel.h"
#include "KFTrackMaterialModel.h"
#include "RegionBounds.h"
#include "VEMedia.h"
#include "VEMosaicModel.h"
#include "VEZoomModel.h"

#include <gtest/gtest.h>

TEST(RegionBounds, TheRegionPastAClipsOrTheProjectsBoundIsRefused)
{
    VEMedia media;
    for (qsizetype i = 0; i < KFPVE::kMaxRegionsPerClip; ++i)
        media.zoomModelArray().append(std::make_shared<VEZoomModel>());
    for (qsizetype i = 0; i + 1 < KFPVE::kMaxRegionsPerClip; ++i)
        media.mosaicModelArray().append(std::make_shared<VEMosaicModel>());
    using K = RegionBounds::Kind;
    const struct {
        K kind;
        qsizetype projectRegions;
        bool refused;
    } cases[] = {
        {K::Zoom, 0, true},                                  // the clip holds the most
        {K::Mosaic, 0, false},                               // one more fits the clip
        {K::DeLogo, KFPVE::kMaxProjectRegions - 1, false},   // and the project
        {K::DeLogo, KFPVE::kMaxProjectRegions, true},        // the project holds the most
        {K::Mosaic, KFPVE::kMaxProjectRegions + 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind) * 100000 + c.projectRegions);
        EXPECT_EQ(!RegionBounds::refusal(media, c.kind, c.projectRegions).isEmpty(), c.refused);
    }

    // What a project carries is counted as the file counts it: regions of every kind
    // and the text layers an item saves.
    auto item = std::make_shared<KFTrackMaterialModel>();
    auto counted = std::make_shared<VEMedia>();
    counted->zoomModelArray().append(std::make_shared<VEZoomModel>());
    counted->mosaicModelArray().append(std::make_shared<VEMosaicModel>());
    counted->deLogoModelArray().append(std::make_shared<VEDeLogoModel>());
    item->setMedia(counted);
    item->subtitlePVEArray().append(nullptr);
    item->subtitlePVEArray().append(nullptr);
    EXPECT_EQ(RegionBounds::regionsIn({{QStringLiteral("0"), {item, item}}}), 10);
}

// A cut copies a clip's mosaic and logo regions and its text layers (not its zooms):
// one that would take the project past its bound is refused.
TEST(RegionBounds, ACopyPastTheProjectsBoundIsRefused)
{
    auto item = std::make_shared<KFTrackMaterialModel>();
    item->setMedia(std::make_shared<VEMedia>());
    for (qsizetype i = 0; i + 5 < KFPVE::kMaxProjectRegions; ++i)
        item->media()->zoomModelArray().append(std::make_shared<VEZoomModel>());
    item->media()->mosaicModelArray().append(std::make_shared<VEMosaicModel>());
    item->subtitlePVEArray().append(nullptr);
    EXPECT_EQ(RegionBounds::regionsCopiedWith(*item), 2);
    RegionBounds::setItemsSource([item] { return KFProjectManager::MaterialDic{{QStringLiteral("0"), {item}}}; });
    // The project holds three short of the bound, its one clip two regions to copy.
    EXPECT_TRUE(RegionBounds::refusalOfMore(1).isEmpty());
    EXPECT_TRUE(RegionBounds::refusalOfMore(RegionBounds::regionsCopiedWith(*item)).isEmpty());
    EXPECT_FALSE(RegionBounds::refusalOfMore(2 * RegionBounds::regionsCopiedWith(*item)).isEmpty());
    RegionBounds::setItemsSource(nullptr);
}
