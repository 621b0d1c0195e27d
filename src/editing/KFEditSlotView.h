#pragma once
// Common ground of the views that take the edit-view slot over the material
// library (clip edit panel, crop, zoom-region and mosaic editors): hiding the
// library's own views while one of them is open, and leaving the slot.

#include "KFTrackMaterialModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KFEditSlotView : public QWidget {
    Q_OBJECT
public:
    explicit KFEditSlotView(const QRect& frame, QWidget* parent = nullptr);

    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    // The project the view edits is closed or replaced: the view leaves the
    // slot, keeping, restoring and reporting nothing (the file holds what the
    // user chose to save).
    virtual void dismiss();

protected:
    // Hides every other child of the superview (remembered for showAgain).
    void hideOtherViews();
    // Shows the hidden views again, sets the show type to 0 and leaves the superview.
    void leaveSlot();
    void paintEvent(QPaintEvent*) override;

    KFTrackMaterialModelPtr m_materialModel;

private:
    QList<QPointer<QWidget>> m_hiddenViews;
};
