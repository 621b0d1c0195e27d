#pragma once
// A split view whose owner limits where each divider may be dragged
// (positions in the split view's coordinates, along its orientation).
// Panes never collapse and all of them take part when the view resizes.

#include <QSplitter>
#include <QSplitterHandle>

#include <functional>

class KFSplitView : public QSplitter {
    Q_OBJECT
public:
    // (split view, divider index) -> limit
    using Constraint = std::function<double(KFSplitView*, int)>;

    explicit KFSplitView(Qt::Orientation o, QWidget* parent = nullptr);

    Constraint constrainMinCoordinate;
    Constraint constrainMaxCoordinate;

    // The divider's position (the end of the pane before it).
    int dividerPosition(int index) const;
    // Moves a divider as a drag to `position` would, limits applied.
    void dragDivider(int index, int position);

protected:
    QSplitterHandle* createHandle() override;
};
