/*
 * Answers lookups about the kinds of edit page. One constant table holds the tab title and the tab
 * identifier of a kind, with the kind's number as index, and a switch turns an item's material
 * type into its ordered list of pages. The functions keep no state, so they can be called in any
 * order.
 */
#include "KFEditEnum.h"

#include <array>

namespace {
struct TabInfo {
    const char* identifier;
    const char* title;
};
// Indexed by KFEditTabItemType.
constexpr std::array<TabInfo, 15> kTabs = {{
    {"video", "视频"},
    {"photo", "视频"},
    {"", ""},
    {"pipVideo", "视频"},
    {"pipPhoto", "视频"},
    {"pipSticker", "视频"},
    {"palette", "调色"},
    {"skin", "美颜"},
    {"blend", "混合"},
    {"mask", "蒙版"},
    {"dynamicEffect", "动效"},
    {"greenScreen", "绿屏抠像"},
    {"audio", "音频"},
    {"", "样式"},
    {"", "动效"},
}};
} // namespace

QString KFEditEnum::stringFromTabItemType(unsigned type)
{
    // Type 13 gives 样式; type 15, one past the table's end, gives a null string. The titles are
    // UTF-8 and fromLatin1 would garble them.
    return type < kTabs.size() ? QString::fromUtf8(kTabs[type].title) : QString();
}

QString KFEditEnum::identifierFromTabItemType(unsigned type)
{
    return type < kTabs.size() ? QString::fromLatin1(kTabs[type].identifier) : QString();
}

QList<KFEditTabItemType> KFEditEnum::pageListForMaterialType(unsigned materialType)
{
    // The order of a list is the order of its tabs, and its first entry is the page shown first.
    // Where a list has audio it stands last, so dropping it moves no other page.
    switch (materialType) {
    case 0: // video, main track
    case 2: // sticker, main track
        return {KFEditTabItemTypeVideo, KFEditTabItemTypePalette, KFEditTabItemTypeSkin,
                KFEditTabItemTypeDynamic, KFEditTabItemTypeAudio};
    case 1: // picture, main track: no sound
        return {KFEditTabItemTypePhoto, KFEditTabItemTypePalette, KFEditTabItemTypeSkin,
                KFEditTabItemTypeDynamic};
    case 4:
        return {KFEditTabItemTypePipVideo, KFEditTabItemTypePalette, KFEditTabItemTypeSkin,
                KFEditTabItemTypeBlend, KFEditTabItemTypeMask, KFEditTabItemTypeDynamic,
                KFEditTabItemTypeAudio};
    case 5:
        return {KFEditTabItemTypePipPhoto, KFEditTabItemTypePalette, KFEditTabItemTypeSkin,
                KFEditTabItemTypeBlend, KFEditTabItemTypeMask, KFEditTabItemTypeDynamic};
    case 6:
        return {KFEditTabItemTypePipSticker, KFEditTabItemTypePalette, KFEditTabItemTypeSkin,
                KFEditTabItemTypeBlend, KFEditTabItemTypeMask, KFEditTabItemTypeDynamic,
                KFEditTabItemTypeAudio};
    case 12:
        return {KFEditTabItemTypeAudio};
    default:
        return {};
    }
}
