/*
 * Shows imported media files as a grid of tiles and runs the import that fills it. Paths from the
 * panel or a drop are expanded, checked, probed behind a modal sheet, read back as records and
 * appended to the bin, which is saved at once; refusals gathered on the way end in one message.
 * Two pairs of parallel lists hold the state: every file, and the files passing the current
 * filter. Within a pair the same index means the same file, and tiles carry the index into the
 * filtered pair. Any change to the lists must therefore keep the pairs in step and reload the
 * grid.
 */
#include "SourceLocalView.h"

#include "Dispatch.h"
#include "EMBookmark.h"
#include "ImportCheck.h"
#include "KFButton.h"
#include "KFFileManager.h"
#include "KFImportPanel.h"
#include "KFScroller.h"
#include "KFWorkspace.h"
#include "KFAttributeController.h"
#include "LibraryResources.h"
#include "NotificationCenter.h"
#include "SourceMaterialType.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <utility>

using library::grey;

namespace {

const QString kAll = QStringLiteral("全部");

// The tile record of a bin record.
MaterialItemModelPtr tileRecordOf(const KFTrackMaterialModelPtr& r)
{
    // The tile record takes its name and path from the bin record. The filter tests the name on
    // both sides, and clicks, previews and menus take the path from here.
    auto m = std::make_shared<MaterialItemModel>();
    m->name = r->name();
    m->file_thumb = r->cover();
    m->materialItemPath = r->filePath();
    m->update_time = QStringLiteral("");
    m->categoryName = SourceMaterialEnum::stringFromType(SourceMaterialTypeLocal);
    m->setMaterialType(SourceMaterialTypeLocal);
    return m;
}

// Whether a name's extension passes the filter list (at least two characters).
bool passes(const QString& name, const char* list)
{
    return kf::extensionInList(kf::extensionOfPath(name), list);
}

// Sends to observers by name, with no sending object. The name is read as Latin-1, so it must hold
// no characters beyond that set.
void post(const char* name, const QVariantMap& info)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

} // namespace

// ---- pull-down -------------------------------------------------------------------------------

KFPullDownButton::KFPullDownButton(QWidget* parent)
    : QPushButton(parent)
{
    m_menu = new QMenu(this);
    setMenu(m_menu);
}

// Row i of the list becomes a menu action that emits i, so the first menu row sends 1 and index 0
// is never emitted. An empty list gives an empty title and no rows. The menu is cleared first, so
// a second call replaces the rows rather than adding to them.
void KFPullDownButton::setItemTitles(const QStringList& titles)
{
    m_titles = titles;
    m_menu->clear();
    setText(titles.value(0));
    for (int i = 1; i < titles.size(); ++i) {
        QAction* a = m_menu->addAction(titles[i]);
        connect(a, &QAction::triggered, this, [this, i] { emit itemChosen(i); });
    }
}

// Draws the whole button itself and does not call the base class, so the style's own frame and
// menu indicator do not appear. The text stops 22 pixels short of the right edge to leave room for
// the arrow.
void KFPullDownButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(grey(51));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(grey(197));
    p.drawText(rect().adjusted(10, 0, -22, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    // The pull-down's arrow.
    const QPointF c(width() - 12, height() / 2.0 + 2);
    // At 120 by 30 the centre c is (108, 17), so the triangle runs from (104, 14) and (112, 14)
    // down to (108, 19).
    QPolygonF arrow{{c.x() - 4, c.y() - 3}, {c.x() + 4, c.y() - 3}, {c.x(), c.y() + 2}};
    p.setPen(Qt::NoPen);
    p.setBrush(grey(197));
    p.drawPolygon(arrow);
}

// ---- bin -------------------------------------------------------------------------------------

SourceLocalView::SourceLocalView(QWidget* parent)
    : QWidget(parent)
{
    // The widgets must exist before the data is loaded: loading ends by reloading the grid,
    // setting the filter's text and showing or hiding the placeholder.
    initView();
    initLocalData();
}

SourceLocalView::~SourceLocalView() = default;

void SourceLocalView::initView()
{
    library::initResources();

    m_importButton = new KFButton(this);
    m_importButton->setHasBorder(false);
    m_importButton->setTitle(QString());
    m_importButton->setBackgroundNormalColor(grey(51));
    m_importButton->setBackgroundHoverColor(grey(66));
    m_importButton->setBackgroundHighlightColor(grey(66));
    m_importButton->setHighlightColor(grey(197));
    m_importButton->updateButtonApperaceWithState(KFButtonStateNormal);
    connect(m_importButton, &QAbstractButton::clicked, this, [this] { chooseAndImport(); });

    // This button is a child lying over the middle of the import button and takes the clicks that
    // land on it. Both are connected to the same action, so the 13 pixel margins left at either
    // side work as well.
    m_imageButton = new QPushButton(m_importButton);
    m_imageButton->setFlat(true);
    m_imageButton->setIcon(QIcon(QPixmap::fromImage(library::image(QStringLiteral("ico_daoru")))));
    m_imageButton->setText(QStringLiteral("导入"));
    QFont f = m_imageButton->font();
    f.setPixelSize(14);
    m_imageButton->setFont(f);
    m_imageButton->setStyleSheet(QStringLiteral("QPushButton{color: rgb(197,197,197); border: none; background: transparent;}"));
    m_imageButton->setCursor(Qt::ArrowCursor);
    connect(m_imageButton, &QAbstractButton::clicked, this, [this] { chooseAndImport(); });

    m_recordingButton = new KFButton(QStringLiteral("录制"), this);
    m_recordingButton->hide();

    m_popUpButton = new KFPullDownButton(this);
    connect(m_popUpButton, &KFPullDownButton::itemChosen, this, [this](int i) { popUpButtonAction(i); });

    m_dragDropView = new DragDropFileView(this);
    m_dragDropView->setDropDelegate(this);

    // The grid lies inside the drop area, so the drops it does not take reach the area.
    m_scrollView = new QScrollArea(m_dragDropView);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the bar given here, as it does of the grid passed to
    // setWidget below, which is why neither is created with a parent.
    m_scrollView->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette pal = m_scrollView->palette();
    pal.setColor(QPalette::Window, grey(25));
    m_scrollView->setPalette(pal);
    m_collectionView = new KFMultiSelectCollectionView;
    m_collectionView->setDataSource(this);
    m_collectionView->setMDelegate(this);
    m_scrollView->setWidget(m_collectionView);

    m_rectangularView = new DotRectangularView(this);
    m_rectangularView->setMDelegate(this);
    m_rectangularView->setCornerRadius(5);

    layoutCustomView();
    m_popUpButton->setItemTitles({kAll, QStringLiteral("全部 "), QStringLiteral("音频"), QStringLiteral("视频"),
                                  QStringLiteral("图片")});
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("MenuImportFileNotification"),
                                                   [this](const Notification&) { importButtonHandle(); });
}

// Places everything from the current size. At 400 by 500 the filter starts at x 260, the grid
// fills (0, 60) with 400 by 440, and the placeholder sits at (50, 90) with 280 by 340. The sizes
// are held at zero or more, since a very small widget would otherwise give negative ones.
void SourceLocalView::layoutCustomView()
{
    const int W = width();
    const int H = height();
    m_importButton->setGeometry(20, 15, 80, 30);
    m_imageButton->setGeometry(13, 0, 80 - 26, 30);
    m_recordingButton->setGeometry(20 + 80 + 12, 15, 48, 30);
    m_popUpButton->setGeometry(W - 20 - 120, 15, 120, 30);
    const QRect grid(0, 15 + 30 + 15, W, std::max(0, H - 60));
    m_dragDropView->setGeometry(grid);
    m_scrollView->setGeometry(0, 0, grid.width(), grid.height());
    m_rectangularView->setGeometry(50, 90, std::max(0, W - 120), std::max(0, H - 160));
}

void SourceLocalView::resizeEvent(QResizeEvent*)
{
    layoutCustomView();
}

void SourceLocalView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(25));
}

// The menu is made on first use and then shared by all tiles, so whoever pops it up must set its
// type, path, selection and records again each time.
BaseMenuView* SourceLocalView::menuView()
{
    if (!m_menuView) {
        m_menuView = new BaseMenuView(QStringLiteral("menu"), BaseMenuTypeLocalVisual, QStringLiteral(" "), {}, this);
        m_menuView->setMDelegate(this);
    }
    return m_menuView;
}

// Null when the grid's widget at that index is not a material tile, so callers have to check.
SourceMaterialItem* SourceLocalView::tileAt(int index) const
{
    return qobject_cast<SourceMaterialItem*>(m_collectionView->itemAt(index));
}

// ---- loading and adding ----------------------------------------------------------------------

void SourceLocalView::initLocalData()
{
    // All lists are emptied first because addArrayToLocalData appends to what is there. That call
    // also saves, so the stored file is rewritten on loading, already without the records whose
    // files were deleted.
    m_allLocal.clear();
    m_local.clear();
    m_localPaths.clear();
    m_allMaterial.clear();
    m_dataSource.clear();
    m_selected.clear();
    m_unreachable.clear();
    const nlohmann::json stored = KFFileManager::sharedManager().readLocalMaterial();
    addArrayToLocalData(KFTrackMaterialModel::fromDataRecord(stored));
}

void SourceLocalView::saveLocalData()
{
    // Records whose folder is out of reach (a drive not plugged in, a share not mounted) are
    // written back too, so they return with their folder rather than being forgotten.
    QList<KFTrackMaterialModelPtr> kept = m_allLocal;
    for (const KFTrackMaterialModelPtr& r : std::as_const(m_unreachable))
        if (!m_localPaths.contains(r->filePath()))
            kept.append(r);
    KFFileManager::sharedManager().saveLocalMaterial(KFTrackMaterialModel::toDataRecord(kept));
}

void SourceLocalView::reloadGrid()
{
    m_collectionView->reloadData();
}

// Used both for the stored records at start and for those of a finished import. Null records and
// records without a path are skipped; the rest are sorted by what the disk holds now. Even an
// empty list saves, reloads and sets the filter back to show everything.
void SourceLocalView::addArrayToLocalData(const QList<KFTrackMaterialModelPtr>& records)
{
    for (const KFTrackMaterialModelPtr& r : records) {
        if (!r)
            continue;
        r->setThumImage(QImage());
        r->media()->setDefaultValue();
        if (r->filePath().isEmpty())
            continue;
        if (!QFileInfo::exists(r->filePath())) {
            // A file deleted from its folder leaves the bin; one whose whole folder is missing
            // waits, unshown, for the folder to come back.
            if (!QFileInfo(r->filePath()).dir().exists())
                m_unreachable.append(r);
            continue;
        }
        // The file can be reached again, so its waiting entry goes; otherwise the path would be
        // held both as shown and as waiting.
        m_unreachable.removeIf([&](const KFTrackMaterialModelPtr& u) { return u->filePath() == r->filePath(); });
        // Both full lists grow together, which keeps index j in one the same file as index j in
        // the other. removeSelection depends on it.
        m_allLocal.append(r);
        m_allMaterial.append(tileRecordOf(r));
    }
    m_local = m_allLocal;
    // The path set has to be rebuilt before the save, which consults it to leave out waiting
    // records that are already in the bin.
    m_localPaths.clear();
    for (const auto& r : std::as_const(m_local))
        m_localPaths.insert(r->filePath());
    saveLocalData();
    m_dataSource = m_allMaterial;
    reloadGrid();
    m_popUpButton->setText(kAll);
    showOrHiddenDotRectangularView();
}

void SourceLocalView::showOrHiddenDotRectangularView()
{
    // isVisible is also false while the bin itself is not on screen, as during construction; raise
    // is then skipped and only the shown or hidden state is set.
    m_rectangularView->setVisible(m_dataSource.isEmpty());
    if (m_rectangularView->isVisible())
        m_rectangularView->raise();
}

// ---- import ----------------------------------------------------------------------------------

void SourceLocalView::importButtonHandle()
{
    // The menu command reaches every bin; only the one in the active window acts.
    if (!window() || !window()->isActiveWindow())
        return;
    chooseAndImport();
}

// An empty list from the panel means there is nothing to import, and the bin stays as it was.
void SourceLocalView::chooseAndImport()
{
    const QStringList chosen = KFImportPanel::run(window());
    if (chosen.isEmpty())
        return;
    importPaths(chosen);
}

void SourceLocalView::dragDropViewDidReceiveList(DragDropFileView*, const QStringList& files)
{
    importPaths(files);
}

// The media files at and below the chosen or dropped paths go in; every other file met
// there, in a folder as well as chosen by itself, is named with its reason. Folders that
// would bring in more than kAskAbove new files are imported only once the user says so.
void SourceLocalView::importPaths(const QStringList& paths)
{
    QStringList leftOut;
    QStringList found;
    qsizetype fromFolders = 0;
    for (const QString& p : paths) {
        const QStringList below = KFFileManager::importableFilesBelow(p, &leftOut);
        // Only files found through a folder count towards the question, and only those whose path
        // is not in m_localPaths. A folder of 350 files with 60 of them there counts 290 and is
        // imported at once; with 40 there it counts 310 and the user is asked. Files chosen one by
        // one never raise the number.
        if (QFileInfo(p).isDir())
            fromFolders += std::count_if(below.begin(), below.end(), [this](const QString& f) { return !m_localPaths.contains(f); });
        found += below;
    }
    // The lists are captured by value because the question is answered after this function has
    // returned.
    auto import = [this, found, refused = ImportCheck::unsupportedAmong(leftOut)] {
        // The files are kept within reach only once they are imported.
        EMBookmark::defaultShareBookmark().saveOpenFilesToBookmarks(found);
        openFiles(found, refused);
    };
    if (fromFolders <= kAskAbove) {
        import();
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("导入文件"),
                                tr("The chosen folders hold %1 media files that are not in the media bin. "
                                   "Import all of them?")
                                    .arg(fromFolders),
                                QMessageBox::NoButton, window());
    QPushButton* yes = box->addButton(tr("Import %1 files").arg(fromFolders), QMessageBox::AcceptRole);
    // Return, the key that may have started this by a slip, answers no.
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Only the yes button starts the import; Cancel, Escape or closing the box drops it, along
    // with the refusals gathered for it. With this bin as the connection's context, an answer
    // given after the bin is destroyed does nothing.
    connect(box, &QMessageBox::finished, this, [box, yes, import] {
        if (box->clickedButton() == yes)
            import();
    });
    box->open();
    emit folderImportAsked(fromFolders, box);
}

void SourceLocalView::openFiles(const QStringList& paths, const QList<ImportRefusal>& refused)
{
    // Refusals are added up over the whole import: those passed in, those found below, those the
    // sheet reports and those found at completion. reportRefused then takes them all at once.
    m_refused += refused;
    // Those already in the bin too: a clip whose file was missing takes it back.
    if (!paths.isEmpty())
        post("sourceLocalFilesChosen", {{QStringLiteral("filePaths"), paths}});
    QStringList fresh;
    for (const QString& p : paths) {
        const QString ext = kf::extensionOfPath(p);
        // The empty test must stay: contains is true for an empty string, so a file without an
        // extension would otherwise pass.
        if (ext.isEmpty() || !QString::fromLatin1(KFImportFileTypes).contains(ext, Qt::CaseInsensitive))
            m_refused.append({p, ImportCheck::unsupportedType(p)});
        else if (m_localPaths.contains(p))
            m_refused.append({p, ImportCheck::alreadyInBin()});
        else if (!fresh.contains(p))
            fresh << p;
    }
    showProgressWindow(fresh);
    if (fresh.isEmpty())
        reportRefused();  // no sheet ran, so no completion will
}

// The sheet gets its files and its delegate before it is shown, and the signal goes out before
// runModal, because that call returns only when the modal run is over. The local variable hides
// the member function of the same name, hence the explicit this in its first line.
void SourceLocalView::showProgressWindow(const QStringList& paths)
{
    auto* window = new KFImportProgressWindowController(this->window());
    auto* sheet = new KFImportProgressControll;
    sheet->fileArray = paths;
    sheet->setMDelegate(this);
    window->setContentViewController(sheet);
    emit importSheetShown(sheet);
    window->runModal();
    window->deleteLater();
}

// The records are read from the temporary store; the path list passed in is not used. Files that
// vanished are named here because addArrayToLocalData drops them without a word. The report comes
// last, when the import can add no more refusals.
void SourceLocalView::importProgressCompletion(KFImportProgressControll*, const QStringList&)
{
    const nlohmann::json temp = KFFileManager::sharedManager().readTempLocalMaterial();
    const QList<KFTrackMaterialModelPtr> records = KFTrackMaterialModel::fromDataRecord(temp);
    // A file deleted once it was probed does not join the bin; the user chose it, so it is named.
    for (const KFTrackMaterialModelPtr& r : records)
        if (r && !r->filePath().isEmpty() && !QFileInfo::exists(r->filePath()))
            m_refused.append({r->filePath(), ImportCheck::unreadable(r->filePath())});
    addArrayToLocalData(records);
    reportRefused();
}

void SourceLocalView::importProgressRefused(KFImportProgressControll*, const QList<ImportRefusal>& refused)
{
    m_refused += refused;
}

void SourceLocalView::reportRefused()
{
    if (m_refused.isEmpty())
        return;
    // Taking the list and leaving it empty in one step means the next import starts afresh, and a
    // second call finds nothing to show.
    const QList<ImportRefusal> refused = std::exchange(m_refused, {});
    // One message for the whole import; it does not hold up the editor.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("导入文件"), ImportCheck::messageFor(refused),
                                QMessageBox::Ok, window());
    if (refused.size() > ImportCheck::kShownInMessage)
        box->setDetailedText(ImportCheck::allLines(refused));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    emit filesRefused(refused, box);
}

// ---- filter ----------------------------------------------------------------------------------

void SourceLocalView::popUpButtonAction(int index)
{
    m_popUpButton->setText(m_popUpButton->itemTitles().value(index));
    m_local.clear();
    m_localPaths.clear();
    m_dataSource.clear();
    const char* list = index == 2 ? kf::KFAudioExtensions : index == 3 ? kf::KFVideoExtensions
                       : index == 4 ? kf::KFImageExtensions : nullptr;
    if (index == 1) {
        m_local = m_allLocal;
        m_dataSource = m_allMaterial;
    } else if (list) {
        // Both loops run the same test, in the same order, on a name the tile record copied from
        // its bin record. That is what keeps m_local[i] and m_dataSource[i] the same file.
        for (const auto& r : std::as_const(m_allLocal))
            if (passes(r->name(), list))
                m_local.append(r);
        for (const auto& m : std::as_const(m_allMaterial))
            if (passes(m->name, list))
                m_dataSource.append(m);
    }
    for (const auto& r : std::as_const(m_local))
        m_localPaths.insert(r->filePath());
    reloadGrid();
}

// ---- tiles -----------------------------------------------------------------------------------

QWidget* SourceLocalView::collectionViewItemAt(KFCollectionView*, int index, QWidget* reused)
{
    auto* tile = qobject_cast<SourceMaterialItem*>(reused);
    if (!tile)
        tile = new SourceMaterialItem;
    if (index >= 0 && index < m_dataSource.size()) {
        tile->setItemModel(m_dataSource[index]);
        tile->setMaterialModel(m_local.value(index));
        tile->setViewTag(index);
        tile->setDelegate(this);
    }
    return tile;
}

// Adds the indexes it changed to the caller's set, which must not be null, and leaves the
// redrawing to the caller. It clears the marks only; m_selected is separate.
void SourceLocalView::unmarkAll(QSet<int>* reload)
{
    for (int i = 0; i < m_dataSource.size(); ++i) {
        if (m_dataSource[i]->isSelected) {
            m_dataSource[i]->isSelected = false;
            reload->insert(i);
        }
    }
}

void SourceLocalView::sourceMaterialItemCilcked(SourceMaterialItem* tile)
{
    post("sourceAddToPreview", {{QStringLiteral("filePath"), tile->itemModel()->materialItemPath}});
    // m_selected holds a band selection only. A clicked tile is marked in its record but not
    // listed there, which is how the menu's add commands tell one tile from a band.
    m_selected.clear();
    tile->setIsSelected(true);
    QSet<int> reload;
    // The clicked tile was updated directly above, so only tiles losing their mark are reloaded:
    // clicking tile 5 while 2 is marked reloads just 2.
    for (int i = 0; i < m_dataSource.size(); ++i) {
        if (i == tile->viewTag())
            m_dataSource[i]->isSelected = true;
        else if (m_dataSource[i]->isSelected) {
            m_dataSource[i]->isSelected = false;
            reload.insert(i);
        }
    }
    m_collectionView->reloadItems(reload);
}

void SourceLocalView::sourceMaterialItemRightClicked(SourceMaterialItem* tile, const QPoint& globalPos)
{
    // The menu only: the preview keeps what it shows (the transport keys would
    // otherwise act on this file without a word); its 预览 row shows the file.
    const QString path = tile->itemModel()->materialItemPath;
    QVariantList selection{QVariant::fromValue<qlonglong>(tile->viewTag())};
    // With fewer than two tiles banded the menu gets the index of the tile under the pointer, and
    // old marks are removed. With two or more, the band is kept and its indexes alone are handed
    // to the menu.
    if (m_selected.size() < 2) {
        QSet<int> reload;
        unmarkAll(&reload);
        m_collectionView->reloadItems(reload);
    } else {
        selection.clear();
        for (int i : std::as_const(m_selected))
            selection.append(QVariant::fromValue<qlonglong>(i));
        if (!m_selected.contains(int(tile->viewTag())))
            tile->setIsSelected(false);
    }
    const int64_t type = kf::extensionInList(kf::extensionOfPath(QFileInfo(path).fileName()), kf::KFAudioExtensions)
                             ? BaseMenuTypeLocalAudio
                             : BaseMenuTypeLocalVisual;
    BaseMenuView* menu = menuView();
    menu->updateMenuType(type, path, selection);
    menu->itemModel = tile->itemModel();
    menu->materialModel = tile->materialModel();
    menu->popup(globalPos);
}

// Swaps in a new record at the same places, so the pairing of the lists holds. Under a filter the
// two positions differ, for example 0 in the filtered list and 7 in the full one, so the old
// record is kept long enough to find its place in the full list.
void SourceLocalView::sourceMaterialItemUpdateLocalJson(SourceMaterialItem* tile, const KFTrackMaterialModelPtr& record)
{
    const int tag = int(tile->viewTag());
    if (tag < 0 || tag >= m_local.size() || !record)
        return;
    const KFTrackMaterialModelPtr old = m_local[tag];
    m_local[tag] = record;
    const int j = int(m_allLocal.indexOf(old));
    if (j >= 0)
        m_allLocal[j] = record;
    saveLocalData();
}

// ---- band selection ----------------------------------------------------------------------------

void SourceLocalView::multiSelectCollectionViewMouseDown(KFMultiSelectCollectionView*)
{
    m_selected.clear();
    QSet<int> reload;
    unmarkAll(&reload);
    m_collectionView->reloadItems(reload);
}

// Marks exactly the given tiles in one pass over the grid, with a cursor into indexes, which must
// be in ascending order. For 2, 4 the cursor waits at 2, moves on to 4 and then stays there, so it
// never runs past the end; tiles in between lose their marks. Given 4, 2 the pass would miss tile
// 2. An empty list changes nothing.
void SourceLocalView::multiSelectCollectionViewMultiSelected(KFMultiSelectCollectionView*, const QList<int>& indexes)
{
    if (indexes.isEmpty())
        return;
    m_selected = indexes;
    int cursor = 0;
    QSet<int> reload;
    for (int i = 0; i < m_dataSource.size(); ++i) {
        if (i == indexes[cursor]) {
            m_dataSource[i]->isSelected = true;
            reload.insert(i);
            if (cursor + 1 < indexes.size())
                ++cursor;
        } else if (m_dataSource[i]->isSelected) {
            m_dataSource[i]->isSelected = false;
            reload.insert(i);
        }
    }
    m_collectionView->reloadItems(reload);
}

// ---- menu ------------------------------------------------------------------------------------

void SourceLocalView::menuViewClickedWithType(BaseMenuView* menu, int64_t clickType)
{
    const QString file = menu->resourceFile();
    switch (clickType) {
    case BaseMenuClickAdd:
    case BaseMenuClickAddPIP: {
        // The add commands work on a single tile: they do nothing while a band selection exists or
        // when the menu lacks either record.
        if (!m_selected.isEmpty() || !menu->itemModel || !menu->materialModel)
            return;
        if (SourceMaterialItem::refuseUnreadable(menu->materialModel, this))
            return;
        // The last argument is 0 for a plain add and 1 for the PIP command. The resulting track
        // type is set on the record before it is posted, so observers receive it ready.
        const uint64_t t = menu->itemModel->switchMaterialTypeToTrackType(menu->itemModel->materialType(),
                                                                          clickType == BaseMenuClickAdd ? 0 : 1);
        menu->materialModel->setMaterialType(t);
        post("sourceLocalItemAdd", {{QStringLiteral("trackMaterialModel"), QVariant::fromValue(menu->materialModel)}});
        return;
    }
    case BaseMenuClickPreview:
        post("sourcePreview", {{QStringLiteral("filePath"), file}});
        return;
    case BaseMenuClickRemove:
        removeSelection(menu->selectItemArray(), file);
        return;
    case BaseMenuClickOpenFolder:
        KFWorkspace::selectFile(file);
        return;
    case BaseMenuClickAttribute: {
        // The bin may be destroyed during the 200 ms wait, so the call holds a guarded pointer and
        // checks it. The path is copied, since the shared menu may be showing another file by
        // then.
        QPointer<SourceLocalView> self(this);
        dispatch::mainAfter(200, [self, file] {
            if (self)
                self->pushAttributeVc(file);
        });
        return;
    }
    default:
        return;
    }
}

// Takes files out of the bin. The selection holds indexes into the filtered list as it was before
// the first removal, in ascending order.
void SourceLocalView::removeSelection(const QVariantList& selection, const QString& file)
{
    int removed = 0;
    for (const QVariant& v : selection) {
        // Each removal moves the later tiles down by one, so the count so far is subtracted: 1, 3,
        // 4 become 1, 2, 2. Skipped entries are not counted, as they move nothing.
        const int i = int(v.toLongLong()) - removed;
        if (i < 0 || i >= m_dataSource.size())
            continue;
        const MaterialItemModelPtr tileRecord = m_dataSource[i];
        // Finds the tile's place in the full list, which differs from i under a filter. The same j
        // then picks the bin record, so both full lists must lose entry j before the next round.
        const int j = int(m_allMaterial.indexOf(tileRecord));
        if (j < 0)
            continue;
        const KFTrackMaterialModelPtr record = m_allLocal[j];
        m_local.removeAll(record);
        // With its path gone from the set, the file is no longer refused as already in the bin and
        // can be imported again.
        m_localPaths.remove(record->filePath());
        m_allLocal.removeAt(j);
        saveLocalData();
        m_allMaterial.removeAt(j);
        m_dataSource.removeAt(i);
        ++removed;
    }
    showOrHiddenDotRectangularView();
    reloadGrid();
    post("sourceDeletePreview", {{QStringLiteral("filePath"), file}});
    // The old indexes no longer match the shortened lists, so the band selection is dropped.
    m_selected.clear();
}

// Runs the attribute window modally: exec returns when it is closed, and the dialog is destroyed
// on leaving the function.
void SourceLocalView::pushAttributeVc(const QString& filePath)
{
    KFAttributeWindowController dialog(filePath, window());
    dialog.exec();
}
