#pragma once
// The mosaic and logo-removal editor: a still of the clip, cut to its crop,
// with one box (KFMosaicItem) per region of either kind. "+去水印区域" and
// "+马赛克区域" add a region, a press selects one, "删除" deletes the selected
// one, "取消" restores the regions of the entry and "确定" keeps them for the
// timeline to record. Every change is announced at once and the preview
// applies it to the engine (which also removes a deleted region from the
// clip's list).
//
// The k-th box of a list belongs to the k-th region of the clip's list of
// that kind. At most one region is selected, its box alone drawn selected,
// and it is always the last of its list: the preview removes the last region
// when it deletes the selected one.

#include "KFRegionEditorFrame.h"
#include "regions/KFCropBoxView.h"

#include <QList>

class KFMosaicItem : public KFCropBoxView {
    Q_OBJECT
public:
    using KFCropBoxView::KFCropBoxView;
};

class KFMosaicView : public KFRegionEditorFrame, public KFCropBoxViewDelegate {
    Q_OBJECT
public:
    explicit KFMosaicView(const QRect& frame, QWidget* parent = nullptr);

    // Opens the editor on the clip's regions (the seek time is set first);
    // nil does nothing more than forget the clip. The clip held again, while
    // the editor is open, goes on with its visit.
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    void dismiss() override;

    VEMediaPtr originMedia() const { return m_originMedia; }
    const QList<KFMosaicItem*>& mosaicItemArray() const { return m_mosaicItems; }
    const QList<KFMosaicItem*>& deLogoItemArray() const { return m_deLogoItems; }
    KFButton* addDeLogoButton() const { return m_addDeLogoButton; }
    KFButton* addMosaicButton() const { return m_addMosaicButton; }
    KFButton* deleteButton() const { return m_deleteButton; }
    KFButton* cancelButton() const { return m_cancelButton; }
    KFButton* doneButton() const { return m_doneButton; }

    // Builds the boxes of every region of the clip and announces each.
    void initMosaicItems();
    void addMosaicItemWithModel(const VEMosaicModelPtr& model);
    void addDelogoItemWithModel(const VEDeLogoModelPtr& model);
    // Draws the box at that index of the list selected and every other box
    // unselected; an index outside the list changes nothing.
    void updateMosaicSelectedIndex(int64_t index);
    void updateDeLogoSelectedIndex(int64_t index);

    void addDeLogoButtonAction();
    void addMosaicButtonAction();
    void deleteButtonAction();
    void cancelButtonAction();
    void doneButtonAction();

    // KFCropBoxViewDelegate
    void kf_cropBoxViewMouseDown(KFCropBoxView* box, const QRectF& r) override;
    void kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r) override;
    void kf_cropBoxViewMouseUp(KFCropBoxView* box, const QRectF& r) override;

protected:
    void finish(bool handBackPlayhead) override;
    void layoutButtons() override;

private:
    KFMosaicItem* addItem(const SLIDE_RECT& fractions, QList<KFMosaicItem*>& list);
    void updateSelectedIndex(QList<KFMosaicItem*>& list, int64_t index);
    void clearItems();
    void post(const char* name, QVariantMap info = {});
    void close();
    // Whether the regions differ from the entry's in what the file keeps.
    bool changedRegions() const;

    VEMediaPtr m_originMedia;
    bool m_isOpen = false;
    bool m_changedBeforeOpen = false;
    QList<KFMosaicItem*> m_mosaicItems;
    QList<KFMosaicItem*> m_deLogoItems;
    KFButton* m_addDeLogoButton;
    KFButton* m_addMosaicButton;
    KFButton* m_deleteButton;
    KFButton* m_cancelButton;
    KFButton* m_doneButton;
};
