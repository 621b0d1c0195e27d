#pragma once
// Item and track type codes of the timeline.
#include <cstdint>

// Kind of a timeline item (KFTrackMaterialModel::materialType).
enum KFMaterialType : uint64_t {
    KFMaterialTypeVideo = 0,          // video on the main track
    KFMaterialTypeImage = 1,          // picture on the main track
    KFMaterialTypeSticker = 2,        // sticker on the main track
    KFMaterialTypeText = 3,           // text clip
    KFMaterialTypePIPVideo = 4,       // video on a picture-in-picture track
    KFMaterialTypePIPImage = 5,       // picture on a picture-in-picture track
    KFMaterialTypePIPSticker = 6,     // sticker on a picture-in-picture track
    KFMaterialTypeTextTemplate = 7,   // text template on a text track
    KFMaterialTypeFilter = 8,
    KFMaterialTypeTransition = 9,
    KFMaterialTypeEffect = 10,
    KFMaterialTypeOverlay = 11,
    KFMaterialTypeAudio = 12,
};

// Kind of a timeline row (track).
enum KFTrackType : int64_t {
    KFTrackTypeMain = 0,              // main video
    KFTrackTypePIP = 1,               // picture-in-picture
    KFTrackTypeText = 2,
    KFTrackTypeEffect = 3,            // effects and filters
    KFTrackTypeOverlay = 4,
    KFTrackTypeMusic = 5,
};
