#pragma once
// The online grids: a category bar over a scrolling grid of tiles, with a context menu.
// A grid fills itself once, when it first gets its material type: it asks for the
// categories, then walks them one after the other, taking each category's items from
// the catalogue cache ("SaveList_<id>.json") when the category's update time is
// unchanged, else from the server. Every reply is stored in the type's cache folder.
//
// When the catalogue cannot be had from the server, the grid says so in a line under
// its category bar (with the server's own message when it sent one, and a link to try
// again) and shows the catalogue last kept in the cache, marked offline; the packages
// already in the cache stay usable. While a server address is configured, a kept list
// shows only when it came from that address: its file addresses lead there. A tile whose download fails says so on the tile and
// in the same line.
//
// A tab holds a bounded catalogue: each item list keeps the first
// MainAPI::kMostItemsPerList items the server lists, the tab at most kMostItemsPerGrid
// items in all (the categories after that are listed without items), and the line
// under the bar says what was left out (items whose name or id cannot name a file among
// it). The bar keeps to a few rows and scrolls the rest. Lists are read, parsed and kept in the cache
// off the interface thread (CatalogueCache), and the grid makes tiles only for the
// items in view, so a catalogue of any size loads without holding up the editor.
//
// SourceMaterialView serves the material types of "/api/v2/category" and
// "/api/v2/material"; SourceMusicView music (11) and sound effects (12) from
// "/api/v1/typedata" and "/api/v1/appdata"; SourceMusicTabView is the music tab.
#include "BaseMenuView.h"
#include "KFCollectionView.h"
#include "MaterialModels.h"
#include "SourceMaterialItem.h"
#include "SourceSegmentView.h"
#include "SourceToolView.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

class QLabel;
class QScrollArea;

class SourceMaterialView : public QWidget,
                           public SourceToolViewDelegate,
                           public BaseMenuViewDelegate,
                           public SourceMaterialItemDelegate,
                           public KFCollectionViewDataSource {
    Q_OBJECT
public:
    explicit SourceMaterialView(QWidget* parent = nullptr);
    ~SourceMaterialView() override;

    static constexpr int kMostItemsPerGrid = 20000;

    // Stores the type; starts loading when the grid has no categories yet.
    virtual void setMaterialType(uint64_t type);
    uint64_t materialType() const { return m_materialType; }
    bool isMusic() const { return m_music; }

    int64_t categorIndex() const { return m_categorIndex; }
    int categoryCount() const { return int(m_keys.size()); }
    QStringList toolNameArray() const { return m_toolNames; }
    const QList<MaterialItemModelPtr>& dataSourceArray() const { return m_dataSource; }
    SourceToolView* toolView() const { return m_toolView; }
    KFCollectionView* collectionView() const { return m_collectionView; }
    QScrollArea* scrollView() const { return m_scrollView; }
    BaseMenuView* menuView() const { return m_menuView; }
    SourceMaterialItem* tileAt(int index) const;
    // The line under the category bar (hidden while there is nothing to say).
    QLabel* messageLine() const { return m_messageLine; }
    // Its text without the retry link.
    QString message() const;
    // The grid shows the cached catalogue because the server could not give one.
    bool isOffline() const { return m_offline; }
    // Asks the server for the catalogue again; what is shown stays until the answer.
    void retry();

    void sourceToolViewSelectedAtIndex(SourceToolView* bar, int64_t index) override;
    void sourceToolViewRefreshFrame(SourceToolView* bar, const QRect& frame) override;
    void menuViewClickedWithType(BaseMenuView* menu, int64_t clickType) override;
    void sourceMaterialItemCilcked(SourceMaterialItem* tile) override;
    void sourceMaterialItemRightClicked(SourceMaterialItem* tile, const QPoint& globalPos) override;
    int numberOfItemsInCollectionView(KFCollectionView*) override { return int(m_dataSource.size()); }
    QWidget* collectionViewItemAt(KFCollectionView*, int index, QWidget* reused) override;

signals:
    // The walk over the categories has ended (however its last category fared).
    void catalogueLoaded();

protected:
    SourceMaterialView(bool music, QWidget* parent);
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QString typeString() const;
    void readCategoryUpdateTime();
    void requestCategories();
    void analysisCategories(const nlohmann::json& reply);
    // The items of one category as the grid takes them; listed is how many the server
    // listed when the list came cut short (0 when whole).
    struct ItemList {
        QList<MaterialItemModelPtr> items;
        int64_t listed = 0;
        int refused = 0;  // records left out: a name or id that cannot name a file
    };
    struct CutCategory {
        QString name;
        int64_t listed = 0;
        int kept = 0;
    };
    bool isCurrent(int generation, const QString& type) const;
    void requestItems(int index);
    void fetchItems(int index);
    // cacheFile: where a list that came from the server is kept (empty for a cached one).
    void itemsArrived(nlohmann::json reply, int index, const QString& cacheFile = QString());
    void analysisItems(ItemList list, int index);
    void walkEnded();
    void showLimitNote();
    void showCategory(int64_t index);
    void postItemAddNotification(BaseMenuView* holder, int optType);
    bool previews() const;
    void layoutViews();
    void placeBelowBar(int barBottom);
    void categoriesFailed(int64_t code, const QString& message);
    bool loadCachedCatalogue();
    void itemsFailed(int64_t code, const QString& message);
    void showCatalogueNote(const QString& text, bool retry);
    void showTileNote(const QString& text);
    void updateMessageLine();

    const bool m_music;
    SourceToolView* m_toolView = nullptr;
    QScrollArea* m_scrollView = nullptr;
    KFCollectionView* m_collectionView = nullptr;
    BaseMenuView* m_menuView = nullptr;
    int64_t m_categorIndex = -1;
    QList<MaterialCategoryModelPtr> m_categories;     // material grids
    QList<MusicCategoryModelPtr> m_musicCategories;   // music grids (index 0 blank)
    QHash<QString, QString> m_updateTimes;
    QStringList m_toolNames;
    QStringList m_bareNames;
    QHash<QString, QList<MaterialItemModelPtr>> m_allItems;
    QStringList m_keys;
    QList<MaterialItemModelPtr> m_dataSource;
    uint64_t m_materialType = 0;
    bool m_typeSet = false;
    bool m_loading = false;
    bool m_offline = false;
    int m_generation = 0;        // the walk whose answers count; older answers are dropped
    int m_failedCategories = 0;  // item requests of this walk that failed
    QString m_lastItemFailure;
    int m_heldItems = 0;                 // items of all categories of this walk
    QList<CutCategory> m_cutCategories;  // lists of this walk kept in part
    int m_unloadedCategories = 0;        // categories left without items: the tab was full
    int64_t m_listedCategories = 0;      // categories the server listed, when more than kept
    int m_refusedItems = 0;              // records of this walk left out for their names
    int m_foreignLists = 0;              // saved lists of this walk from another server address
    QString m_limitNote;
    QLabel* m_messageLine = nullptr;
    QString m_catalogueNote;
    bool m_catalogueRetry = false;
    QString m_tileNote;
};

class SourceMusicView : public SourceMaterialView {
    Q_OBJECT
public:
    explicit SourceMusicView(QWidget* parent = nullptr);
};

class SourceMusicTabView : public QWidget, public SourceSegmentViewDelegate {
    Q_OBJECT
public:
    explicit SourceMusicTabView(QWidget* parent = nullptr);

    SourceSegmentView* segmentView() const { return m_segmentView; }
    SourceMusicView* musicView() const { return m_musicView; }
    SourceMusicView* audioView() const { return m_audioView; }

    // Music grid type 11, sound-effect grid type 12 (called when the panel is built).
    void requestMusicCategory();
    // Music grid type 11 again (called when the music tab is chosen).
    void loadData();
    void sourceSegmentViewClickedAtIndex(SourceSegmentView* bar, int64_t index) override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    SourceSegmentView* m_segmentView = nullptr;
    SourceMusicView* m_musicView = nullptr;
    SourceMusicView* m_audioView = nullptr;
};
