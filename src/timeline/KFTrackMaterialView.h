#pragma once
// The view of one item on a timeline track, as far as the main window reads
// it (the "materialView" of "videoConfigView"): its item and whether the
// item's transition is the selection.

#include "KFTrackMaterialModel.h"

#include <QWidget>

class KFTrackMaterialView : public QWidget {
    Q_OBJECT
public:
    explicit KFTrackMaterialView(QWidget* parent = nullptr) : QWidget(parent) {}

    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    void setMaterialModel(const KFTrackMaterialModelPtr& model) { m_materialModel = model; }
    // Not 0 while the transition of this clip is the selection.
    double transitionSelected() const { return m_transitionSelected; }
    void setTransitionSelected(double v) { m_transitionSelected = v; }

private:
    KFTrackMaterialModelPtr m_materialModel;
    double m_transitionSelected = 0;
};
