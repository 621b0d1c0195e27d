#pragma once
// The local media bin: an import button, a type filter, and a grid of tiles, one per
// imported file; a dashed placeholder while no tile is shown. Files come in through the
// import panel, the Import menu command (only while the bin's window is active) or by
// dropping files and folders on the grid; new files are probed behind the import sheet
// and join the bin, which is kept in "local/category.json". The bin never changes or
// deletes the user's files. Files it cannot take (a type the import does not list, a
// file the engine cannot read or that is gone) stay out of the bin and are named, each
// with its reason, in one message after the import. Folders that would bring in more
// than kAskAbove new files are imported only after the user has said yes to the number.
#include "BaseMenuView.h"
#include "DotRectangularView.h"
#include "DragDropFileView.h"
#include "KFCollectionView.h"
#include "KFImportProgressControll.h"
#include "KFMultiSelectCollectionView.h"
#include "KFTrackMaterialModel.h"
#include "MaterialModels.h"
#include "SourceMaterialItem.h"

#include <QList>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QWidget>

class KFButton;
class QMenu;
class QMessageBox;
class QScrollArea;

// A pull-down: item 0 is its title, the others are chosen from its menu.
class KFPullDownButton : public QPushButton {
    Q_OBJECT
public:
    explicit KFPullDownButton(QWidget* parent = nullptr);
    // Item 0 is the title; the others become the menu's rows.
    void setItemTitles(const QStringList& titles);
    QStringList itemTitles() const { return m_titles; }
    QMenu* pullDownMenu() const { return m_menu; }

signals:
    void itemChosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList m_titles;
    QMenu* m_menu = nullptr;
};

class SourceLocalView : public QWidget,
                        public DragDropViewDelegate,
                        public KFMultiSelectCollectionViewDelegagte,
                        public BaseMenuViewDelegate,
                        public SourceMaterialItemDelegate,
                        public DotRectangularViewDelegate,
                        public KFImportProgressControllDelegate,
                        public KFCollectionViewDataSource {
    Q_OBJECT
public:
    explicit SourceLocalView(QWidget* parent = nullptr);
    ~SourceLocalView() override;

    // Folders that bring in more new files than this are imported only once the user
    // has said yes to their number.
    static constexpr qsizetype kAskAbove = 300;

    // Commands. The menu's import acts only in the active window; a click on
    // the import button or the placeholder acts in its own window even when
    // that click is what activates it.
    void importButtonHandle();
    void chooseAndImport();
    // refused: files already left out of this import (shown with the import's own).
    // Posts "sourceLocalFilesChosen" with every path ("filePaths"), those already in
    // the bin too: the timeline takes back the clips of a file that was missing.
    void openFiles(const QStringList& paths, const QList<ImportRefusal>& refused = {});
    void showProgressWindow(const QStringList& paths);
    void addArrayToLocalData(const QList<KFTrackMaterialModelPtr>& records);
    void popUpButtonAction(int index);
    void pushAttributeVc(const QString& filePath);
    void showOrHiddenDotRectangularView();

    // State, for the panel and the tests.
    const QList<KFTrackMaterialModelPtr>& allLocalDataArray() const { return m_allLocal; }
    const QList<KFTrackMaterialModelPtr>& localDataArray() const { return m_local; }
    const QList<MaterialItemModelPtr>& dataSourceArray() const { return m_dataSource; }
    const QList<int>& selectedArray() const { return m_selected; }
    KFButton* importButton() const { return m_importButton; }
    KFPullDownButton* popUpButton() const { return m_popUpButton; }
    KFMultiSelectCollectionView* collectionView() const { return m_collectionView; }
    DragDropFileView* dragDropView() const { return m_dragDropView; }
    DotRectangularView* rectangularView() const { return m_rectangularView; }
    BaseMenuView* menuView();
    SourceMaterialItem* tileAt(int index) const;

    // Delegates.
    void dragDropViewDidReceiveList(DragDropFileView*, const QStringList& files) override;
    void multiSelectCollectionViewMouseDown(KFMultiSelectCollectionView*) override;
    void multiSelectCollectionViewMultiSelected(KFMultiSelectCollectionView*, const QList<int>& indexes) override;
    void menuViewClickedWithType(BaseMenuView* menu, int64_t clickType) override;
    void dotRectangularViewClick() override { chooseAndImport(); }
    void sourceMaterialItemCilcked(SourceMaterialItem* tile) override;
    void sourceMaterialItemRightClicked(SourceMaterialItem* tile, const QPoint& globalPos) override;
    void sourceMaterialItemUpdateLocalJson(SourceMaterialItem* tile, const KFTrackMaterialModelPtr& record) override;
    void importProgressCompletion(KFImportProgressControll* sheet, const QStringList& paths) override;
    void importProgressRefused(KFImportProgressControll* sheet, const QList<ImportRefusal>& refused) override;
    int numberOfItemsInCollectionView(KFCollectionView*) override { return int(m_dataSource.size()); }
    QWidget* collectionViewItemAt(KFCollectionView*, int index, QWidget* reused) override;

signals:
    // The import sheet is about to run modally.
    void importSheetShown(KFImportProgressControll* sheet);
    // The message naming the files an import left out is shown.
    void filesRefused(const QList<ImportRefusal>& refused, QMessageBox* message);
    // The question whether to import `count` files found in chosen folders is shown.
    void folderImportAsked(qsizetype count, QMessageBox* question);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void initView();
    void initLocalData();
    void layoutCustomView();
    void saveLocalData();
    void reloadGrid();
    void unmarkAll(QSet<int>* reload);
    void removeSelection(const QVariantList& selection, const QString& file);
    void reportRefused();
    void importPaths(const QStringList& paths);

    KFButton* m_importButton = nullptr;
    QPushButton* m_imageButton = nullptr;
    KFButton* m_recordingButton = nullptr;
    KFPullDownButton* m_popUpButton = nullptr;
    QScrollArea* m_scrollView = nullptr;
    KFMultiSelectCollectionView* m_collectionView = nullptr;
    DragDropFileView* m_dragDropView = nullptr;
    BaseMenuView* m_menuView = nullptr;
    DotRectangularView* m_rectangularView = nullptr;

    QList<KFTrackMaterialModelPtr> m_allLocal;
    QList<KFTrackMaterialModelPtr> m_unreachable;  // stored records whose folder is missing now
    QList<KFTrackMaterialModelPtr> m_local;
    QSet<QString> m_localPaths;
    QList<MaterialItemModelPtr> m_allMaterial;
    QList<MaterialItemModelPtr> m_dataSource;
    QList<int> m_selected;
    QList<ImportRefusal> m_refused;  // left out of the running import, not yet reported
};
