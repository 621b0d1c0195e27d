#pragma once
// KFVideoSubtitleView: the overlay of a text template's layers over the
// preview picture while the item is edited. It hides the item's engine
// captions and shows each layer as a box instead (KFCropTextView for a text
// layer, KFCropImageView for a picture, colour or video layer) that the user
// can select, move, resize and type into. Changes are written into the layers
// and announced to the text panel ("SubtitleChangeTextInVideoNotification",
// "SubtitleChangeFrameInVideoNotification", "SubtitleExchangeModelInVideoNotification",
// the layer under "subtitleModel"); the end of the editing renders the text
// layers again and re-creates every layer's caption on the preview composition.
//
// Boxes and layers are aligned by index: a layer without a box keeps an empty
// slot, so a box never reaches another layer. The view's coordinates are the
// picture area's, y growing downward.

#include "KFCropImageView.h"
#include "KFCropTextView.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KFVideoSubtitleView : public QWidget, public KFCropTextViewDelegate, public KFCropImageViewDelegate {
    Q_OBJECT
public:
    explicit KFVideoSubtitleView(QWidget* parent = nullptr);
    ~KFVideoSubtitleView() override;

    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    // Shows the item's layers as boxes (the item shown before gets its
    // captions back first).
    void setMaterialModel(const KFTrackMaterialModelPtr& item);
    // The selected text box takes a layer edited in the text panel.
    void subtitleChangeTextInEdit(const std::shared_ptr<KFSubtitleTextModel>& layer);
    // Renders the text layers whose look changed again and re-creates the
    // item's captions. With a layer (the panel's done) the editing ends: the
    // overlay posts "SubtitleLayersChangedNotification" (the item under
    // "materialModel", copies of its layers before and after under
    // "originSubtitleArray" and "subtitleArray"), lets the item go, and the
    // boxes go 100 ms later.
    void subtitleDoneClickedInEdit(const std::shared_ptr<KFSubtitleBaseModel>& layer);
    // The panel's cancel ("SubtitleCancelClickedInEditNotification", the item
    // under "materialModel"): the item's layers and name go back to what the
    // editing found, their captions are shown again as they were, and the
    // editing ends without an undo step.
    void cancelEditing(const KFTrackMaterialModelPtr& item);
    // Hides the engine captions of the item's layers.
    static void deleteSubtitleCaption(const KFTrackMaterialModelPtr& item);
    // Re-creates one layer's engine caption over the item's place on the timeline.
    static void addSubtitle(KFSubtitleBaseModel& layer, const KFTrackMaterialModel& item);

    // The boxes by layer index (null for a layer without one).
    QList<QWidget*> textViewArray() const;
    qint64 selectedSubtitle() const { return m_selectedSubtitle; }
    qint64 clickedIndex() const { return m_clickedIndex; }

    // A layer's box rectangle from its rtShow, and back.
    QRectF clipRectFor(const SLIDE_RECT& r) const;
    SLIDE_RECT rtShowFor(const QRectF& clip) const;

    // Box reports.
    void cropTextViewClipRectChanged(KFCropTextView* box, const QRectF& rect) override;
    void cropTextViewContentTextChanged(KFCropTextView* box, const QString& text) override;
    void cropTextViewFontChanged(KFCropTextView* box, const QFont& font) override;
    void cropTextViewMouseDown(KFCropTextView* box, QMouseEvent*) override;
    void cropImageViewClipRectChanged(KFCropImageView* box, const QRectF& rect) override;
    void cropImageViewMouseDown(KFCropImageView* box, QMouseEvent*) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // Names the item by the text of its layer `tag` when the user changed it.
    void nameByTyping(qint64 tag, const QString& text);
    void removeBoxes();
    void boxPressed(qint64 tag);
    // The layer a box report is about, or null when the report is to be ignored.
    KFSubtitleBaseModel* layerAt(qint64 tag) const;
    void post(const QString& name, const KFSubtitleBaseModelPtr& layer);
    // Passes a press the boxes did not take on to the view behind.
    void passOn(QMouseEvent* e);

    KFTrackMaterialModelPtr m_materialModel;
    QList<QPointer<QWidget>> m_boxes;
    qint64 m_selectedSubtitle = -1;
    qint64 m_clickedIndex = -1;
    QPointF m_startPoint;
    QRectF m_originRect;
    QSize m_builtSize;
    // The item's layers when the editing took it (m_foundLayers as they were;
    // m_originLayers with the size a layer never drawn takes for its box), and
    // the composition its captions were in then.
    KFTrackMaterialModel::SubtitleList m_foundLayers;
    KFTrackMaterialModel::SubtitleList m_originLayers;
    // The item's name on the timeline when the editing took it: while the user
    // types, the item is named by the text (a draft written meanwhile keeps that
    // name); the editing's undo step renames it from this one.
    QString m_originLabel;
    // Ends the editing of `item`: its undo step, when the layers changed.
    void endEditing(const KFTrackMaterialModelPtr& item);
    VE_COMPOSITION m_composition = nullptr;
};
