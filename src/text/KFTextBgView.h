#pragma once
// KFTextBgView: the caption layer laid over a preview picture, the parent of
// the free caption boxes (KFTextField) of a text item. It remembers the box
// being edited and lets the user move that box or resize it by eight grips;
// after every drag step it writes the box's place into the caption's
// parameters as fractions of the picture and moves the engine caption, so the
// picture follows the box while the mouse moves. The layer draws nothing.
//
// Coordinates grow upward from the layer's bottom-left corner. Boxes report
// their presses, drags and releases by notification; presses on the layer
// itself are taken only while the edited box is being edited (otherwise they
// go on to the preview behind). A resize of the layer places the boxes again
// from their captions' fractions.
//
// It also holds a hidden template-layer box (cropTextView) that the text
// panel dresses as the edited caption.

#include "KFCaptionLayerGeometry.h"
#include "KFCaptionField.h"
#include "KFCropTextView.h"

#include <QPointer>
#include <QWidget>

class KFTextBgView : public QWidget {
    Q_OBJECT
public:
    explicit KFTextBgView(QWidget* parent = nullptr);
    ~KFTextBgView() override;

    KFTextField* editTextField() const { return m_editTextField; }
    void setEditTextField(KFTextField* box) { m_editTextField = box; }
    KFCropTextView* cropTextView() const { return m_cropTextView; }
    unsigned mousePoint() const { return m_mousePoint; }

    // The caption boxes the layer holds, in child order.
    QList<KFTextField*> boxes() const;

    // The press and drag steps, with the pointer's global position.
    void mouseDownAt(const QPointF& globalPos);
    void mouseDraggedTo(const QPointF& globalPos);

    // A point of the layer (y upward) from a global position.
    QPointF toLayer(const QPointF& globalPos) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPointer<KFTextField> m_editTextField;
    KFCropTextView* m_cropTextView;
    KFCaptionLayerGeometry::Press m_press;
    unsigned m_mousePoint = 0;
    bool m_layerPress = false;
};
