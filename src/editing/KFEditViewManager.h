#pragma once
// Which edit view is open over the material library. The main window hub
// writes 1..5 when it opens a view; a view writes 0 itself when it closes.

using KFEditViewShowType = unsigned;
enum : KFEditViewShowType {
    KFEditViewShowTypeNone = 0,
    KFEditViewShowTypeEdit = 1,    // clip edit panel
    KFEditViewShowTypeText = 2,    // the same panel on its text page
    KFEditViewShowTypeTailor = 3,  // crop editor
    KFEditViewShowTypeZoom = 4,    // zoom-region editor
    KFEditViewShowTypeMosaic = 5,  // mosaic and logo-removal editor
};

class KFEditViewManager {
public:
    static KFEditViewManager& sharedManager();

    KFEditViewShowType editViewShowType() const { return m_editViewShowType; }
    void setEditViewShowType(KFEditViewShowType type) { m_editViewShowType = type; }

private:
    KFEditViewShowType m_editViewShowType = KFEditViewShowTypeNone;
};
