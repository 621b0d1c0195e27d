#pragma once
// The kinds of edit page (also the item types of a tab bar), their tab
// identifiers and titles, and the page list of each item type.
#include <QList>
#include <QString>

using KFEditTabItemType = unsigned;
enum : KFEditTabItemType {
    KFEditTabItemTypeVideo = 0,        // main-track video page
    KFEditTabItemTypePhoto = 1,        // main-track picture page (same page)
    KFEditTabItemTypeNone = 2,         // no page
    KFEditTabItemTypePipVideo = 3,     // picture-in-picture page: video
    KFEditTabItemTypePipPhoto = 4,     //   picture
    KFEditTabItemTypePipSticker = 5,   //   sticker
    KFEditTabItemTypePalette = 6,      // colour
    KFEditTabItemTypeSkin = 7,         // beauty
    KFEditTabItemTypeBlend = 8,
    KFEditTabItemTypeMask = 9,
    KFEditTabItemTypeDynamic = 10,     // clip animation
    KFEditTabItemTypeGreenScreen = 11, // chroma key (in no page list)
    KFEditTabItemTypeAudio = 12,
    KFEditTabItemTypeTextStyle = 13,   // tabs of the text panel
    KFEditTabItemTypeTextDynamic = 14,
};

class KFEditEnum {
public:
    // "视频", "调色", … ; "" for 2 and for values above 14.
    static QString stringFromTabItemType(unsigned type);
    // "video", "photo", "pipVideo", … ; "" for types without a tab identifier.
    static QString identifierFromTabItemType(unsigned type);
    // The pages of an item of a material type, in tab order; empty for types
    // without pages (text, filters, effects, overlays, transitions).
    static QList<KFEditTabItemType> pageListForMaterialType(unsigned materialType);
};
