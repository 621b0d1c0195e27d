#pragma once
// The clip edit panel (also the text panel, on its text page) as the main
// window hosts it in the edit-view slot. The pages come with the clip editing
// work; this view keeps the panel's place, size and calls.

#include "KFEditSlotView.h"
#include "KFMaterialType.h"

class KFEditMainView : public KFEditSlotView {
    Q_OBJECT
public:
    explicit KFEditMainView(const QRect& frame, QWidget* parent = nullptr);

    unsigned materialType() const { return m_materialType; }
    // Stores the type and rebuilds the page tabs for it.
    void setMaterialType(unsigned type);
    // Hides the other views of the superview and takes the item's settings.
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    // Opens the text page on the item's selected caption.
    void configText(const KFTrackMaterialModelPtr& model);
    // As the done button: announces the edit, shows the other views again and
    // leaves the slot (show type 0).
    void removeEditView();

    bool isTextPage() const { return m_textPage; }

private:
    unsigned m_materialType = 0;
    bool m_textPage = false;
};
