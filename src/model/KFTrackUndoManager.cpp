/*
 * Undo and redo mirror each other, each taking the last record of one list and appending it to the
 * other: A, B undone twice leave B, A to redo, so A comes back first.
 */
#include "KFTrackUndoManager.h"

KFTrackUndoManager& KFTrackUndoManager::sharedManager()
{
    static KFTrackUndoManager manager;
    return manager;
}

void KFTrackUndoManager::registerUndoWithModel(const KFTrackUndoModelPtr& record, const FinishBlock& finish)
{
    // A null record returns before the redo stack is emptied, and without a callback.
    if (!record)
        return;
    m_undoArray.append(record);
    m_redoArray.clear();
    if (finish)
        finish(!m_undoArray.isEmpty(), !m_redoArray.isEmpty(), record);
}

void KFTrackUndoManager::undoWithFinishBlock(const FinishBlock& finish)
{
    if (m_undoArray.isEmpty())
        return;
    // This local pointer keeps the record alive through the callback, even if that clears both
    // stacks.
    KFTrackUndoModelPtr record = m_undoArray.takeLast();
    m_redoArray.append(record);
    if (finish)
        finish(!m_undoArray.isEmpty(), !m_redoArray.isEmpty(), record);
}

void KFTrackUndoManager::redoWithFinishBlock(const FinishBlock& finish)
{
    if (m_redoArray.isEmpty())
        return;
    KFTrackUndoModelPtr record = m_redoArray.takeLast();
    m_undoArray.append(record);
    if (finish)
        finish(!m_undoArray.isEmpty(), !m_redoArray.isEmpty(), record);
}

void KFTrackUndoManager::removeAllRecords()
{
    // No callback reports the emptied stacks; callers must update their undo and redo states
    // themselves.
    m_undoArray.clear();
    m_redoArray.clear();
}
