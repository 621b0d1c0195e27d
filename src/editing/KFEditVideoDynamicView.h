#pragma once
// The clip-animation page of the clip edit panel: entry, exit and combined animations
// from the material server (type "mediaAnimate"), one tab per category over a grid of
// tiles, and a duration row under the grid.
//
// The catalogue is loaded once, when the page is made: the categories, then each tab's
// items one request after the other, from the cache ("SaveList_<id>.json") while the
// category's update time is unchanged and the list came from the server configured now.
// A press on a tile applies it, once its package is downloaded when it was not cached
// (a failed download is said under the grid): the clip's four animation fields are written,
// the engine gets them at once, the project is marked changed and
// "EditDynamicClickedNotification" makes the preview seek where the animation shows and
// play it, pausing by itself at its "stopTime": the animation's end, never past the clip's.
// The first tile, "无动效", clears the animation.
//
// Lengths go by the clip's length on the timeline, (out − in) / speed: a combined
// animation lasts the whole clip and an exit animation starts that far before its end.
#include "KFCollectionView.h"
#include "KFEditPage.h"
#include "KFEditVideoDynamicItem.h"
#include "MaterialModels.h"
#include "RDTextField.h"
#include "Sliders.h"
#include "SourceToolView.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <nlohmann/json.hpp>

class KFLabel;
class QScrollArea;

class KFEditVideoDynamicView : public KFEditPage,
                               public SourceToolViewDelegate,
                               public KFCollectionViewDataSource,
                               public KFEditVideoDynamicItemDelegate,
                               public ProgressSliderDelegate,
                               public RDTextFieldDelegate {
    Q_OBJECT
public:
    explicit KFEditVideoDynamicView(const QRect& frame, QWidget* parent = nullptr);
    ~KFEditVideoDynamicView() override;

    // ---- the panel's calls ----
    void setMaterialModel(const KFTrackMaterialModelPtr& model) override;
    void resetParameters() override;
    void cancelParameters(const VEMediaPtr& originMedia) override;

    // ---- answered for its parts ----
    void sourceToolViewSelectedAtIndex(SourceToolView* bar, int64_t index) override;
    void sourceToolViewRefreshFrame(SourceToolView* bar, const QRect& frame) override;
    int numberOfItemsInCollectionView(KFCollectionView*) override { return int(m_dataSource.size()); }
    QWidget* collectionViewItemAt(KFCollectionView* view, int index, QWidget* reused) override;
    void dynamicItemClicked(KFEditVideoDynamicItem* tile) override;
    quint64 editingSerial() const override { return m_editingSerial; }
    void actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress) override;
    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress) override;
    void actionMouseUpForTextFieldBlock(RDTextField* field) override;

    // ---- state, for tests ----
    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    const QList<MaterialCategoryModelPtr>& materialCategoryArray() const { return m_categories; }
    QStringList toolNameArray() const { return m_toolNames; }
    QList<MaterialItemModelPtr> itemsOfTab(int index) const;
    const QList<MaterialItemModelPtr>& dataSourceArray() const { return m_dataSource; }
    int64_t categorIndex() const { return m_categorIndex; }
    int64_t currentItemIndex() const { return m_currentItemIndex; }
    bool isDurationViewEnabled() const { return m_durationEnabled; }
    // The walk over the categories has ended (or the category request failed).
    bool isCatalogueLoaded() const { return m_loadEnded; }
    SourceToolView* toolView() const { return m_toolView; }
    KFCollectionView* collectionView() const { return m_collectionView; }
    QScrollArea* scrollView() const { return m_scrollView; }
    KFEditVideoDynamicItem* tileAt(int index) const;
    VideoSlider* durationSlider() const { return m_durationSlider; }
    RDTextField* durationTextField() const { return m_durationTextField; }
    KFLabel* durationTitleLabel() const { return m_durationTitleLabel; }
    // Why the last download failed; empty once one succeeds.
    KFLabel* messageLabel() const { return m_messageLabel; }

signals:
    void catalogueLoaded();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void initView();
    void layoutViews();

    // Catalogue (KFEditVideoDynamicView+Catalogue.cpp).
    void readCategoryUpdateTime();
    void saveCategoryUpdateTime(const MaterialCategoryModelPtr& category);
    void requestMaterialCategory();
    void analysisMaterialCategory(const nlohmann::json& reply);
    void requestMaterialItems(int index);
    void analysisMaterialItems(const nlohmann::json& reply, int index);
    void loadEnded();

    // Showing and applying.
    void refreshCollectionView(int64_t index);
    void setDurationViewEnable(bool enable);
    void refreshDurationView(const KFTrackMaterialModelPtr& model);
    void showDuration();
    void doubleClickedAt(int64_t index, KFEditVideoDynamicItem* tile);
    void setMediaAnimation(const MaterialItemModelPtr& item);
    // The duration row changed: the remembered tile, or the clip's own animation when
    // that tile is not the clip's animation in the shown list.
    void applyDuration();
    void applyAnimation(const QString& config, const QString& categoryName);
    void writeAnimation(double start, double duration, const QString& config, int64_t isEnd);
    void postEditDynamicClickedNotification(double seekTime, bool isNeedPlay, double stopTime = -1);
    MaterialCategoryModelPtr shownCategory() const;
    // The clip's length on the timeline (5 s without a clip).
    double clipLength() const;

    KFTrackMaterialModelPtr m_materialModel;
    quint64 m_editingSerial = 0;  // one more with every clip the page is given
    QList<MaterialCategoryModelPtr> m_categories;
    QStringList m_toolNames, m_bareNames;
    QHash<QString, QString> m_updateTimes;
    QHash<QString, QList<MaterialItemModelPtr>> m_allItems;
    int64_t m_categorIndex = -1;
    QList<MaterialItemModelPtr> m_dataSource;
    int64_t m_currentItemIndex = 0;
    double m_currentDuration = 1.0;
    double m_maxDuration = 5.0;
    bool m_durationEnabled = true;
    bool m_loadEnded = false;

    SourceToolView* m_toolView = nullptr;
    QScrollArea* m_scrollView = nullptr;
    KFCollectionView* m_collectionView = nullptr;
    KFLabel* m_durationTitleLabel = nullptr;
    KFLabel* m_durationUnitLabel = nullptr;
    KFLabel* m_messageLabel = nullptr;
    VideoSlider* m_durationSlider = nullptr;
    RDTextField* m_durationTextField = nullptr;
};
