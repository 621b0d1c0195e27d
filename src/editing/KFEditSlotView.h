#pragma once
// Common ground of the views that take the edit-view slot over the material
// library (clip edit panel, crop, zoom-region and mosaic editors): hiding the
// library's own views while one of them is open, and leaving the slot.
//
// A visit of a clip runs from its hand-over to the view's done or cancel.
// However else it ends (another clip handed over, another view taking the
// slot, a tool that closes the slot), it ends as done ends it: what it
// changed is kept, as one step to undo. leaveFor is that one way out.

#include "KFTrackMaterialModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KFEditSlotView : public QWidget {
    Q_OBJECT
public:
    explicit KFEditSlotView(const QRect& frame, QWidget* parent = nullptr);

    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    // The view is to show `next`, or (null) leaves the slot for another view
    // or none: a visit `next` does not go on with ends as done ends it, the
    // playhead left where the view that takes over puts it.
    void leaveFor(const KFTrackMaterialModelPtr& next = nullptr);
    // The project the view edits is closed or replaced: the view leaves the
    // slot, keeping, restoring and reporting nothing (the file holds what the
    // user chose to save).
    virtual void dismiss();

protected:
    // Done's steps: the visit's report (from which the timeline makes one undo
    // record) and the changed mark, then the slot left; `handBackPlayhead`:
    // the playhead goes back to the view's time. Nothing is reported when no
    // visit runs.
    virtual void finish(bool handBackPlayhead) = 0;
    // Whether showing `next` goes on with the visit that runs.
    virtual bool goesOnWith(const KFTrackMaterialModelPtr& next) const { return next == m_materialModel; }
    // The visit ends as at done while the view stays for the next clip.
    virtual void endVisit() { finish(false); }

    // Hides every other child of the superview (remembered for showAgain).
    void hideOtherViews();
    // Shows the hidden views again, sets the show type to 0 and leaves the superview.
    void leaveSlot();
    void paintEvent(QPaintEvent*) override;

    KFTrackMaterialModelPtr m_materialModel;

private:
    QList<QPointer<QWidget>> m_hiddenViews;
};
