#pragma once
// The undo and redo stacks of timeline edits, one pair for the whole process.
// The stacks change nothing in the timeline themselves: an undo or redo moves
// the top record to the other stack and hands it to the callback, whose
// caller passes it on to the canvas that carries it out.
//
// Every call here is synchronous and on the main thread. The callback gets
// (undo stack not empty, redo stack not empty, the record moved or pushed),
// both flags taken after the stacks changed; an undo or redo on an empty
// stack does nothing and does not call back.
#include "KFTrackUndoRecord.h"

#include <QList>

#include <functional>

class KFTrackUndoManager {
public:
    using FinishBlock = std::function<void(bool undoStatus, bool redoStatus, const KFTrackUndoModelPtr& record)>;

    static KFTrackUndoManager& sharedManager();

    // Pushes the record and empties the redo stack.
    void registerUndoWithModel(const KFTrackUndoModelPtr& record, const FinishBlock& finish = {});
    void undoWithFinishBlock(const FinishBlock& finish = {});
    void redoWithFinishBlock(const FinishBlock& finish = {});

    // Oldest first; the last element is the top.
    const QList<KFTrackUndoModelPtr>& undoArray() const { return m_undoArray; }
    const QList<KFTrackUndoModelPtr>& redoArray() const { return m_redoArray; }

    // Drops every record of both stacks (another project replaces the
    // timeline: its records name clip views that are gone).
    void removeAllRecords();

private:
    QList<KFTrackUndoModelPtr> m_undoArray;
    QList<KFTrackUndoModelPtr> m_redoArray;
};
