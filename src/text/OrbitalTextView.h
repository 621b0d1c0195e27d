#pragma once
// OrbitalTextView: the text panel of the clip edit panel, shown instead of the
// clip pages for a text item. It holds a tab bar over the style page, the
// animation page and the text content page, and binds them to the layer of a
// text template being edited (subtitleModel); the pages write to it.
//
// Opening an item binds its selected layer, or no layer when it has none
// there (an earlier item's layer never stays bound).

#include "KFEditSegmentView.h"
#include "KFEditTextPage.h"
#include "KFSubtitleModels.h"

class TextDynamicEffectView;
class TextStyleView;
class VerbalContentView;

class OrbitalTextView : public KFEditTextPage, public KFEditSegmentViewDelegate {
    Q_OBJECT
public:
    explicit OrbitalTextView(const QRect& frame = QRect(), QWidget* parent = nullptr);

    // Makes this the edit panel's text page.
    static void install();

    KFSubtitleBaseModelPtr subtitleModel() const { return m_subtitleModel; }
    void setSubtitleModel(const KFSubtitleBaseModelPtr& layer);

    KFEditSegmentView* segmentView() const { return m_segmentView; }
    TextStyleView* styleView() const { return m_styleView; }
    TextDynamicEffectView* effectView() const { return m_effectView; }
    VerbalContentView* contentView() const { return m_contentView; }

    void editSegmentView(KFEditSegmentView* view, int64_t index) override;
    void clickBtn(int64_t index);
    void resetButtonAction();

    // The edit panel's text page.
    void doneButtonAction() override;
    void bindTextItem(const KFTrackMaterialModelPtr& model) override;
    void restoreCaptions(const KFTrackMaterialModelPtr& model) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void layoutPages();
    void showStylePage(bool style);

    KFSubtitleBaseModelPtr m_subtitleModel;
    KFEditSegmentView* m_segmentView;
    TextStyleView* m_styleView;
    TextDynamicEffectView* m_effectView;
    QWidget* m_lineView;
    VerbalContentView* m_contentView;
};
