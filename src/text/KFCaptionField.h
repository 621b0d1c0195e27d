#pragma once
// KFTextField: the caption box of one free caption over the preview.
//
// Least form (stand-in until the free caption boxes land): a QObject with
// the box's bounds and its parameters now (`param`) and as they were before
// the current edit (`orignparam`). disEdit() ends editing of the box; the
// real box also renders it again and re-creates its engine caption. Undo and
// redo of a text edit exchange the parameters and call disEdit(true).
//
// The header is not named after the class: the shared controls already have
// a KFTextField.h (the text field base), and both folders are on the include
// path.
#include "SubtitleParam.h"

#include <QObject>
#include <QRectF>

class KFTextField : public QObject {
public:
    explicit KFTextField(const QRectF& frame, QObject* parent = nullptr) : QObject(parent), m_frame(frame) {}

    QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& r) { m_frame = r; }
    // The box in its own coordinates: origin 0, 0 and the frame's size.
    QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }

    const SubtitleParamPtr& param() const { return m_param; }
    void setParam(const SubtitleParamPtr& p) { m_param = p; }
    const SubtitleParamPtr& orignparam() const { return m_orignparam; }
    void setOrignparam(const SubtitleParamPtr& p) { m_orignparam = p; }

    bool isEditing() const { return m_editing; }
    void setEditing(bool on) { m_editing = on; }

    // Ends editing of the box. `render`: the box's picture and engine caption
    // are to be made again from `param`.
    virtual void disEdit(bool render)
    {
        m_editing = false;
        if (render)
            ++m_renderCount;
    }
    // How often disEdit asked for the box to be rendered again.
    int renderCount() const { return m_renderCount; }

private:
    QRectF m_frame;
    SubtitleParamPtr m_param;
    SubtitleParamPtr m_orignparam;
    bool m_editing = false;
    int m_renderCount = 0;
};
