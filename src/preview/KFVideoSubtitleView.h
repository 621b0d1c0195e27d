#pragma once
// The overlay of a text template's layers over the preview. This version is a
// transparent view that keeps its frame, visibility and text item; the layer
// boxes arrive with the text tools, which replace it.
#include "KFTrackMaterialModel.h"

#include <QWidget>

#include <memory>

class KFSubtitleBaseModel;
class KFSubtitleTextModel;

class KFVideoSubtitleView : public QWidget {
    Q_OBJECT
public:
    explicit KFVideoSubtitleView(QWidget* parent = nullptr) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    // One box per layer of the text item.
    void setMaterialModel(const KFTrackMaterialModelPtr& model) { m_materialModel = model; }
    // The selected box takes the edited layer's text.
    void subtitleChangeTextInEdit(const std::shared_ptr<KFSubtitleTextModel>&) {}
    // Text layers rendered again and their timeline captions rebuilt.
    void subtitleDoneClickedInEdit(const std::shared_ptr<KFSubtitleBaseModel>&) {}

private:
    KFTrackMaterialModelPtr m_materialModel;
};
