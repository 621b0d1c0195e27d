#pragma once
// OrbitalTextView: the text panel of the clip edit panel, shown instead of the
// clip pages for a text item. It holds a tab bar over the style page, the
// animation page and the text content page, and binds them to what is being
// edited: a layer of a text template (subtitleModel) and, for a free caption,
// its box on the preview (editField) with its record (param). The pages
// write to whichever is bound.
//
// Opening an item binds its selected layer, or no layer when it has none
// there (an earlier item's layer never stays bound), and its last caption box
// with that box's record, or none.

#include "KFEditSegmentView.h"
#include "KFEditTextPage.h"
#include "KFSubtitleModels.h"
#include "SubtitleParam.h"

#include <QPointer>

#include "KFCaptionField.h"
class TextDynamicEffectView;
class TextStyleView;
class VerbalContentView;
class EffectButton;

class OrbitalTextView : public KFEditTextPage, public KFEditSegmentViewDelegate {
    Q_OBJECT
public:
    explicit OrbitalTextView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    // Makes this the edit panel's text page.
    static void install();

    KFSubtitleBaseModelPtr subtitleModel() const { return m_subtitleModel; }
    void setSubtitleModel(const KFSubtitleBaseModelPtr& layer);
    KFTextField* editField() const { return m_editField; }
    void setEditField(KFTextField* box);
    SubtitleParamPtr param() const { return m_param; }
    void setParam(const SubtitleParamPtr& p);
    bool isLeave() const { return m_isLeave; }

    KFEditSegmentView* segmentView() const { return m_segmentView; }
    TextStyleView* styleView() const { return m_styleView; }
    TextDynamicEffectView* effectView() const { return m_effectView; }
    VerbalContentView* contentView() const { return m_contentView; }

    void editSegmentView(KFEditSegmentView* view, int64_t index) override;
    void clickBtn(int64_t index);
    void resetButtonAction();
    // The animation preview of a free caption, for the chosen tile.
    void reloadDataAfterDoubleClicking(EffectButton* sender);

    // The edit panel's text page.
    void doneButtonAction() override;
    void bindTextItem(const KFTrackMaterialModelPtr& model) override;
    void captionBoxPressed(QObject* box) override;
    QString captionText() const override;
    void endCaptionEditing(const KFTrackMaterialModelPtr& model) override;
    void restoreCaptions(const KFTrackMaterialModelPtr& model) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void layoutPages();
    void showStylePage(bool style);
    static void hideCaptionLayerViews();

    KFSubtitleBaseModelPtr m_subtitleModel;
    SubtitleParamPtr m_param;
    QPointer<KFTextField> m_editField;
    bool m_isLeave = false;
    KFEditSegmentView* m_segmentView;
    TextStyleView* m_styleView;
    TextDynamicEffectView* m_effectView;
    QWidget* m_lineView;
    VerbalContentView* m_contentView;
};
