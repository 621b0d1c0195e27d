#pragma once
// The base of the undo records of timeline edits and their type codes: what
// the undo stacks (KFTrackUndoManager) and the panels that pass records on
// need. The records themselves hold the timeline's clip views and live with
// the timeline (KFTrackUndoModel.h), which carries them out.
#include <cstdint>
#include <memory>

enum KFUndoType : uint64_t {
    KFUndoTypeAddMaterial = 1,
    KFUndoTypeDeleteMaterial = 2,
    KFUndoTypeChangeTrack = 3,
    KFUndoTypeChangeContent = 4,
    KFUndoTypeSegmentation = 5,
    KFUndoTypeFreezeFrame = 6,
    KFUndoTypeTailorMedia = 7,
    KFUndoTypeAddZoom = 8,
    KFUndoTypeDeleteZoom = 9,
    KFUndoTypeChangeZoom = 10,
    KFUndoTypeMosaicMedia = 11,
    KFUndoTypeEditMaterial = 12,
    KFUndoTypeEditText = 13,
    KFUndoTypeEditMusic = 14,
    KFUndoTypeTransition = 15,
};

class KFTrackUndoModel {
public:
    explicit KFTrackUndoModel(uint64_t type = 0) : undoType(type) {}
    virtual ~KFTrackUndoModel() = default;
    uint64_t undoType = 0;  // a KFUndoType code
};
using KFTrackUndoModelPtr = std::shared_ptr<KFTrackUndoModel>;
