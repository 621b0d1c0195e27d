// The local media bin, the import sheet and the media-properties dialog.
#include "../controls/WidgetEvents.h"
#include "BaseMenuView.h"
#include "KFAttributeController.h"
#include "KFButton.h"
#include "KFFileManager.h"
#include "KFImportPanel.h"
#include "KFLabel.h"
#include "../material/LocalMaterialServer.h"
#include "LibraryTestSupport.h"
#include "NotificationCenter.h"
#include "SourceLocalView.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "VEMediaHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

using rwtest::waitUntil;
using nlohmann::json;

namespace {

// Drives the media bin through its import button, drops, filter menu and tile menus, then compares
// three results: the tiles shown, the records saved on disk and the notifications posted. Two
// replaceable hooks steer an import: one answers for the file panel, the other for reading a media
// file. Saved records outlive a bin window, so a new window serves as a restart, and the fixture
// wipes them before each of its tests. Imports run modally, so user actions during one are queued
// before it starts. The properties dialog is tested apart from the bin, on generated media.
QString localFolder() { return KFFileManager::sharedManager().netMaterialPath() + "/local"; }

// Reads the saved list afresh on each call, so a test can tell whether a change in the bin also
// reached the disk. Order is kept.
QStringList binPaths()
{
    QStringList out;
    for (const auto& r : KFTrackMaterialModel::fromDataRecord(KFFileManager::sharedManager().readLocalMaterial()))
        out << r->filePath();
    return out;
}

// Like binPaths, but for the separate list that holds only the files of the latest import.
QStringList tempPaths()
{
    QStringList out;
    for (const auto& r : KFTrackMaterialModel::fromDataRecord(KFFileManager::sharedManager().readTempLocalMaterial()))
        out << r->filePath();
    return out;
}

// Follows the grid's current contents, so an active type filter shortens the result. Use
// allLocalDataArray for the whole bin.
QStringList shownPaths(const SourceLocalView& bin)
{
    QStringList out;
    for (const auto& m : bin.dataSourceArray())
        out << m->materialItemPath;
    return out;
}

// Creates missing parent folders and overwrites an existing file. A failed ASSERT leaves only this
// helper, which must return void for that reason; the calling test carries on.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives an empty array when the file can't be opened, which never equals the 32-byte digest of a
// file that was readable before.
QByteArray digestOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Collects four kinds of notification in one list in order of arrival, so tests can check both the
// sequence and that nothing extra was sent. Only what is posted after construction is seen.
struct Posted : QObject {
    QList<Notification> list;
    Posted()
    {
        for (const char* n : {"sourceAddToPreview", "sourcePreview", "sourceDeletePreview", "sourceLocalItemAdd"})
            NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(n),
                                                           [this](const Notification& x) { list.append(x); });
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& n : list)
            out << n.name;
        return out;
    }
};

// A bin in a window of its own, shown and active.
struct BinWindow {
    BinWindow()
    {
        window.resize(640, 600);
        auto* lay = new QHBoxLayout(&window);
        // Without margins the bin gets the full 640 points of width; the band test needs at least
        // five tiles in the first row.
        lay->setContentsMargins(0, 0, 0, 0);
        bin = new SourceLocalView;
        lay->addWidget(bin);
        // Two steps, because the sheet exists only once an import shows it: the first signal hands
        // over the sheet, whose progress is then recorded. The texts pile up over several imports,
        // so tests clear them in between.
        QObject::connect(bin, &SourceLocalView::importSheetShown, bin, [this](KFImportProgressControll* sheet) {
            QObject::connect(sheet, &KFImportProgressControll::progressShown, sheet,
                             [this](const QString& percent, const QString&) { percents << percent; });
        });
    }
    bool show() { return wt::showActive(window); }
    QWidget window;
    SourceLocalView* bin = nullptr;
    QStringList percents;
};

class BinTest : public ::testing::Test {
protected:
    // Removes the saved records, or the bin would open with the files of the previous test. An
    // empty function clears a hook.
    void SetUp() override
    {
        QDir(localFolder()).removeRecursively();
        KFImportPanel::setRunner({});
        KFImportProgressControll::setProbe({});
    }
    // The hooks are static and the lambdas set by tests capture locals by reference, so none may
    // stay installed after its test returns.
    void TearDown() override
    {
        KFImportPanel::setRunner({});
        KFImportProgressControll::setProbe({});
    }
};

// Records of files that exist, probed only by name (for filters and menus).
QList<KFTrackMaterialModelPtr> plainRecords(const QString& dir, const QStringList& names)
{
    QList<KFTrackMaterialModelPtr> out;
    for (const QString& n : names) {
        // The content is the file's own name, so files with different names have different digests
        // and a swap or overwrite would show.
        touch(dir + "/" + n, n.toUtf8());
        auto r = KFTrackMaterialModel::create();
        r->setFilePath(dir + "/" + n);
        r->setName(n);
        r->setMediaTotalTime(1);
        out << r;
    }
    return out;
}

} // namespace

TEST_F(BinTest, ImportProbesTheMediaFilesKeepsThemAndDropsVanishedOnes)
{
    const QString dir = rwtest::makeTempDir("import");
    QDir().mkpath(dir + "/a/b");
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1.0, 64, 48), dir + "/a/b/c.mp4"));
    // The upper-case extension checks that the type test ignores case.
    ASSERT_TRUE(QFile::copy(rwtest::makeTone(1.0), dir + "/x.MP3"));
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("red", 32, 32), dir + "/y.png"));
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("green", 32, 32, "webp"), dir + "/z.webp"));
    touch(dir + "/notes.txt");

    QStringList expected = {dir + "/a/b/c.mp4", dir + "/x.MP3", dir + "/y.png", dir + "/z.webp"};
    {
        BinWindow w;
        ASSERT_TRUE(w.show());
        EXPECT_TRUE(w.bin->rectangularView()->isVisible());
        // The panel answers with the folder, not its files, so the import has to search it,
        // including the nested a/b.
        KFImportPanel::setRunner([&](QWidget*) { return QStringList{dir}; });
        wt::click(w.bin->importButton());
        // Four media files give steps of 25%. The text file is not counted, or the steps would be
        // fifths.
        EXPECT_EQ(w.percents, (QStringList{"25%", "50%", "75%", "100%"}));
        QStringList shown = shownPaths(*w.bin);
        // Both lists are sorted, so this check does not depend on the order in which the folder is
        // read.
        shown.sort();
        expected.sort();
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(w.bin->collectionView()->numberOfItems(), 4);
        EXPECT_FALSE(w.bin->rectangularView()->isVisible());
        QStringList temp = tempPaths();
        temp.sort();
        EXPECT_EQ(temp, expected);

        // Three more files: thirds, and the temporary list holds only this run.
        const QString more = rwtest::makeTempDir("more");
        for (const char* n : {"p.png", "q.png", "r.png"})
            ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("blue", 16, 16), more + "/" + n));
        w.percents.clear();
        w.bin->openFiles({more + "/p.png", more + "/q.png", more + "/r.png"});
        // One third and two thirds are rounded to the nearest percent, so 66.67 becomes 67.
        EXPECT_EQ(w.percents, (QStringList{"33%", "67%", "100%"}));
        EXPECT_EQ(tempPaths(), (QStringList{more + "/p.png", more + "/q.png", more + "/r.png"}));
        EXPECT_EQ(w.bin->dataSourceArray().size(), 7);
        // Deleted while the bin is still open; the loss is looked for in the next window, which
        // reads the saved list again.
        ASSERT_TRUE(QFile::remove(more + "/q.png"));
    }
    // After a restart the bin holds them; the file deleted on disk is gone from grid and file.
    BinWindow again;
    // Four files plus three, less the deleted one.
    EXPECT_EQ(again.bin->dataSourceArray().size(), 6);
    EXPECT_FALSE(shownPaths(*again.bin).join('|').contains("q.png"));
    EXPECT_EQ(binPaths(), shownPaths(*again.bin));
    // Kept in a local so that begin and end belong to the same list.
    const auto c = again.bin->allLocalDataArray();
    const auto video = std::find_if(c.begin(), c.end(), [&](const auto& r) { return r->filePath().endsWith("c.mp4"); });
    ASSERT_NE(video, c.end());
    EXPECT_TRUE((*video)->isVideo());
    EXPECT_NEAR((*video)->mediaTotalTime(), 1.0, 0.1);

    // A folder out of reach at start (a drive unplugged) hides its files but keeps them: they
    // are back once the folder is, while a file deleted from a folder that is there stays gone.
    const QString more = QFileInfo(shownPaths(*again.bin).filter("p.png").value(0)).path();
    ASSERT_FALSE(more.isEmpty());
    const QString away = more + ".unplugged";
    ASSERT_TRUE(QDir().rename(more, away));
    {
        BinWindow unplugged;
        // The folder held the two remaining pictures p.png and r.png, so 6 - 2 = 4 are shown while
        // the saved list keeps all six.
        EXPECT_EQ(unplugged.bin->dataSourceArray().size(), 4);
        EXPECT_EQ(binPaths().size(), 6);
    }
    // The folder must be back before the next window is built, because that is when the records
    // are checked against the disk.
    ASSERT_TRUE(QDir().rename(away, more));
    BinWindow back;
    EXPECT_EQ(back.bin->dataSourceArray().size(), 6);
    EXPECT_TRUE(shownPaths(*back.bin).join('|').contains("p.png"));
    EXPECT_FALSE(shownPaths(*back.bin).join('|').contains("q.png"));
}

TEST_F(BinTest, DuplicatesAreSkippedUnlessTheFilterHidesThem)
{
    const QString dir = rwtest::makeTempDir("dup");
    const QStringList names = {"clip.mp4", "song.mp3", "pic.png"};
    for (const QString& n : names)
        touch(dir + "/" + n, n.toUtf8());
    // The files hold only a few bytes of text, so this probe makes a record from the path alone
    // and no media reading is involved.
    KFImportProgressControll::setProbe([](const QString& p) {
        auto r = KFTrackMaterialModel::create();
        r->setFilePath(p);
        r->setName(QFileInfo(p).fileName());
        return r;
    });
    BinWindow w;
    ASSERT_TRUE(w.show());
    // One drop object serves all three drops, and the test keeps ownership of it.
    std::unique_ptr<QMimeData> drop(libtest::fileDragData({dir}));
    EXPECT_EQ(libtest::dropOn(w.bin->dragDropView(), drop.get()), Qt::CopyAction);
    EXPECT_EQ(w.bin->dataSourceArray().size(), 3);

    // The same folder again: nothing new, the sheet closes at once, and the message says
    // why each file stayed out.
    w.percents.clear();
    QList<ImportRefusal> refused;
    QPointer<QMessageBox> box;
    QObject::connect(w.bin, &SourceLocalView::filesRefused, w.bin, [&](const QList<ImportRefusal>& list, QMessageBox* m) {
        refused = list;
        box = m;
    });
    libtest::dropOn(w.bin->dragDropView(), drop.get());
    EXPECT_EQ(w.bin->dataSourceArray().size(), 3);
    // No file was left to import, so no progress may have been reported.
    EXPECT_TRUE(w.percents.isEmpty());
    // The message can appear after the drop has returned, hence the wait. The guarded pointer goes
    // back to null if the box is deleted.
    ASSERT_TRUE(waitUntil([&] { return !box.isNull(); }));
    ASSERT_EQ(refused.size(), 3);
    for (const ImportRefusal& r : refused)
        EXPECT_EQ(r.reason, "already in the media bin") << r.path.toStdString();
    box->close();

    // Filtered to audio, the video and the picture are imported a second time.
    w.bin->popUpButtonAction(2);
    libtest::dropOn(w.bin->dragDropView(), drop.get());
    EXPECT_EQ(w.bin->allLocalDataArray().size(), 5);
    EXPECT_EQ(binPaths().size(), 5);
    // The import puts the filter back to show everything. This text has no trailing space, unlike
    // the title set when the entry is picked from the menu.
    EXPECT_EQ(w.bin->popUpButton()->text(), "全部");
}

TEST_F(BinTest, TypeFilterTable)
{
    const QString dir = rwtest::makeTempDir("filter");
    BinWindow w;
    ASSERT_TRUE(w.show());
    // These records carry a path, a name and a length but no type, so the grouping below rests on
    // the extension. The file c.x belongs to no group and shows only under the first entry.
    w.bin->addArrayToLocalData(plainRecords(dir, {"a.TS", "b.webp", "c.x", "d.mp3", "e.png", "f.wav"}));
    struct Case {
        int index;
        QString title;
        QStringList names;
    };
    // Entries count from 1, so entry n is action n - 1 of the menu. Each expected list keeps the
    // order in which the files were added.
    const QList<Case> cases = {
        {1, "全部 ", {"a.TS", "b.webp", "c.x", "d.mp3", "e.png", "f.wav"}},
        {2, "音频", {"d.mp3", "f.wav"}},
        {3, "视频", {"a.TS", "b.webp"}},
        {4, "图片", {"e.png"}},
    };
    // Chosen through the pull-down's menu, with real clicks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QMenu* menu = w.bin->popUpButton()->pullDownMenu();
        // Queued before the button is clicked, so the choice is made once the menu is open and
        // handling events.
        QTimer::singleShot(0, menu, [menu, &c] {
            QAction* a = menu->actions().at(c.index - 1);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        });
        wt::click(w.bin->popUpButton());
        // Gives the menu a moment to close and the chosen entry to take effect.
        QTest::qWait(20);
        QStringList names;
        for (const auto& m : w.bin->dataSourceArray())
            names << m->name;
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(w.bin->localDataArray().size(), c.names.size());
        EXPECT_EQ(w.bin->popUpButton()->text(), c.title);
    }
    // Filtered to audio, removing an audio tile keeps every other record in the bin file.
    w.bin->popUpButtonAction(2);
    BaseMenuView* menu = w.bin->menuView();
    // Index 0 refers to the filtered grid, where it is d.mp3. Taken as a position in the whole bin
    // it would remove a.TS, which the saved names below would reveal.
    menu->updateMenuType(2, dir + "/d.mp3", {QVariant(0)});
    w.bin->menuViewClickedWithType(menu, BaseMenuClickRemove);
    QStringList names;
    for (const auto& r : KFTrackMaterialModel::fromDataRecord(KFFileManager::sharedManager().readLocalMaterial()))
        names << r->name();
    EXPECT_EQ(names, (QStringList{"a.TS", "b.webp", "c.x", "e.png", "f.wav"}));
    // Removing takes the record out of the bin and leaves the file on disk.
    EXPECT_TRUE(QFileInfo::exists(dir + "/d.mp3"));
}

TEST_F(BinTest, CancelAndCloseBoxDuringAnImport)
{
    const QString dir = rwtest::makeTempDir("cancel");
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files << dir + QString("/f%1.png").arg(i);
        touch(files.last());
    }
    struct Case {
        const char* what;
        bool closeBox;
        int joined;
    };
    // The user acts while the second file is being read. After a cancel that file still joins,
    // giving 2; closing the window only hides the progress, so all 5 join.
    for (const Case& c : {Case{"cancel", false, 2}, Case{"close box", true, 5}}) {
        SCOPED_TRACE(c.what);
        QDir(localFolder()).removeRecursively();
        // Shared between the test and the probe. The probe has to run off the interface thread,
        // since it sleeps until a timer on that thread sets the flag.
        std::atomic<bool> release{false};
        std::atomic<int> probing{-1};
        KFImportProgressControll::setProbe([&](const QString& p) {
            // Publishes the index of the file being read, so the timer below knows when the second
            // one has started. It is -1 until the first probe.
            probing = int(files.indexOf(p));
            if (probing == 1)  // the second file waits until the user has acted
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            auto r = KFTrackMaterialModel::create();
            r->setFilePath(p);
            r->setName(QFileInfo(p).fileName());
            return r;
        });
        BinWindow w;
        ASSERT_TRUE(w.show());
        QPointer<KFImportProgressControll> sheet;
        QObject::connect(w.bin, &SourceLocalView::importSheetShown, w.bin,
                         [&](KFImportProgressControll* s) { sheet = s; });
        // Set up ahead of openFiles, which does not return while its modal sheet runs. The wait
        // then covers both the sheet being visible and the second probe having begun.
        QTimer::singleShot(0, [&] {
            waitUntil([&] { return probing == 1 && sheet && sheet->isVisible(); });
            if (c.closeBox)
                sheet->window()->close();
            else
                wt::click(sheet->cancelButton());
            // Set even if the wait above ran out, so the probe can't stay in its loop for good.
            release = true;
        });
        w.bin->openFiles(files);
        // The modal run is over; with the close box the loop goes on and still adds.
        ASSERT_TRUE(waitUntil([&] { return w.bin->dataSourceArray().size() == c.joined; }));
        // A further pause, so a file added late after the cancel would be caught by the count that
        // follows.
        QTest::qWait(100);
        EXPECT_EQ(w.bin->dataSourceArray().size(), c.joined);
        // The saved list must hold the first files in the order they were given, with none
        // skipped.
        EXPECT_EQ(binPaths(), files.mid(0, c.joined));
        // The guarded pointer turns null when the sheet is deleted, so this checks that no sheet
        // is left behind.
        EXPECT_TRUE(waitUntil([&] { return !sheet; }));
    }

    // An import without any new file closes at once and adds nothing.
    BinWindow w;
    const int before = int(w.bin->dataSourceArray().size());
    // The first file was saved by the loop above and is already in this bin; the other is of a
    // type the import does not take.
    w.bin->openFiles({files[0], dir + "/notes.txt"});
    EXPECT_EQ(w.bin->dataSourceArray().size(), before);
}

// A bin tile tells a clip's length over its picture (a picture has none), and a
// long name keeps its end, the whole of it in the tile's tip.
TEST_F(BinTest, TilesShowTheLengthAndTheEndOfALongName)
{
    const QString dir = rwtest::makeTempDir("lengths");
    BinWindow w;
    ASSERT_TRUE(w.show());
    QList<KFTrackMaterialModelPtr> records =
        plainRecords(dir, {"VID_20240612_183045_0001.mp4", "song.mp3", "photo.jpg"});
    // Changed before the records are added, so the tiles are built with these lengths.
    records[0]->setMediaTotalTime(75.2);
    records[1]->setMediaTotalTime(3725);
    // The record still has a length of 1 from plainRecords, so the empty text for this tile comes
    // from the picture flag and not from a missing length.
    records[2]->setIsImage(true);
    w.bin->addArrayToLocalData(records);
    struct Case {
        int tile;
        const char* length;
    };
    // A part of a second counts as a whole one on the tile, so 75.2 becomes 76, or 1:16. For 3725
    // the hour appears: 3600 + 2 * 60 + 5.
    for (const Case& c : {Case{0, "1:16"}, Case{1, "1:02:05"}, Case{2, ""}}) {
        SCOPED_TRACE(c.tile);
        SourceMaterialItem* tile = w.bin->tileAt(c.tile);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->lengthText(), QString::fromLatin1(c.length));
    }
    SourceMaterialItem* first = w.bin->tileAt(0);
    EXPECT_EQ(first->toolTip(), QStringLiteral("VID_20240612_183045_0001.mp4"));
    EXPECT_EQ(first->nameField()->lineBreakMode(), KFTextFieldBase::TruncatingMiddle);
}

TEST_F(BinTest, ClicksMenusBandRemovalAndAdds)
{
    const QString dir = rwtest::makeTempDir("menu");
    BinWindow w;
    ASSERT_TRUE(w.show());
    w.bin->addArrayToLocalData(plainRecords(dir, {"v.mp4", "s.mp3", "p.png", "q.png", "r.mp4"}));
    // Taken before any action, to be compared at the end: nothing done in the bin may alter the
    // files themselves.
    QMap<QString, QByteArray> digests;
    for (const QString& n : {"v.mp4", "s.mp3", "p.png", "q.png", "r.mp4"})
        digests[n] = digestOf(dir + "/" + n);
    // Created after the records were added, so the list starts with the first click.
    Posted posted;

    // A click previews; a right click opens menu 1 for video and pictures, 2 for
    // audio, and leaves the preview as it was.
    wt::click(w.bin->tileAt(0), QPoint(40, 30));
    ASSERT_EQ(posted.list.size(), 1);
    EXPECT_EQ(posted.list[0].name, "sourceAddToPreview");
    EXPECT_EQ(posted.list[0].userInfo.value("filePath").toString(), dir + "/v.mp4");
    // Pairs of tile and expected menu: the sound file opens menu 2, the picture and the video menu
    // 1.
    for (auto [index, type] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{0, 1}}) {
        wt::click(w.bin->tileAt(index), QPoint(40, 30), Qt::RightButton);
        EXPECT_EQ(w.bin->menuView()->rightMenuType(), type);
        EXPECT_TRUE(w.bin->menuView()->isVisible());
        w.bin->menuView()->hide();
    }
    EXPECT_EQ(posted.names(), QStringList{"sourceAddToPreview"}) << "a right click previews nothing";

    // Adds after a plain click: item types 0, 12, 1.
    posted.list.clear();
    // The right click picks the item and the add is then called directly. Video gives type 0,
    // audio 12 and a picture 1.
    for (auto [index, type] : {std::pair{0, 0ull}, std::pair{1, 12ull}, std::pair{2, 1ull}}) {
        wt::click(w.bin->tileAt(index), QPoint(40, 30), Qt::RightButton);
        w.bin->menuView()->hide();
        w.bin->menuViewClickedWithType(w.bin->menuView(), BaseMenuClickAdd);
        ASSERT_EQ(posted.list.last().name, "sourceLocalItemAdd");
        EXPECT_EQ(posted.list.last().userInfo.value("trackMaterialModel").value<KFTrackMaterialModelPtr>()->materialType(),
                  type);
    }

    // A real band over tiles 2, 3 and 4 (the first row holds tiles 0 to 4).
    KFMultiSelectCollectionView* grid = w.bin->collectionView();
    ASSERT_GE(grid->mColumns(), 5);
    const QRectF t2 = grid->frameForItem(2), t4 = grid->frameForItem(4);
    // Starts 5 points left of tile 2, in the gap, so the press lands on the grid itself and begins
    // a band instead of clicking a tile.
    wt::press(grid, (t2.topLeft() - QPointF(5, 0)).toPoint() + QPoint(0, 5));
    wt::moveTo(grid, t4.center().toPoint());
    wt::release(grid, t4.center().toPoint());
    EXPECT_EQ(w.bin->selectedArray(), (QList<int>{2, 3, 4}));
    EXPECT_TRUE(w.bin->dataSourceArray()[3]->isSelected);

    // Adds do nothing while a band selection exists.
    posted.list.clear();
    wt::click(w.bin->tileAt(3), QPoint(40, 30), Qt::RightButton);
    BaseMenuView* menu = w.bin->menuView();
    // A right click on a tile that is already selected keeps the selection, so the menu works on
    // all three.
    EXPECT_EQ(menu->selectItemArray().size(), 3);
    menu->hide();
    w.bin->menuViewClickedWithType(menu, BaseMenuClickAdd);
    w.bin->menuViewClickedWithType(menu, BaseMenuClickAddPIP);
    EXPECT_EQ(posted.names(), QStringList{});

    // "移除" by a real click on its row removes the three, tells the preview once.
    posted.list.clear();
    wt::click(w.bin->tileAt(3), QPoint(40, 30), Qt::RightButton);
    // The click below goes to a row of the menu's own window, which must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    BaseMenuItemContextView* removeRow = menu->rows()[3]->contextView();
    // Makes sure the fourth row is the remove row before it is clicked, so a reordered menu stops
    // the test here.
    ASSERT_EQ(removeRow->title(), "移除");
    wt::click(removeRow, removeRow->rect().center());
    EXPECT_EQ(shownPaths(*w.bin), (QStringList{dir + "/v.mp4", dir + "/s.mp3"}));
    EXPECT_EQ(binPaths(), (QStringList{dir + "/v.mp4", dir + "/s.mp3"}));
    EXPECT_EQ(posted.names(), (QStringList{"sourceDeletePreview"}));
    // The three removed were p.png, q.png and r.mp4. The one notification names q.png, the tile
    // that was right-clicked, not the first of the selection.
    EXPECT_EQ(posted.list.last().userInfo.value("filePath").toString(), dir + "/q.png");
    EXPECT_TRUE(w.bin->selectedArray().isEmpty());
    for (auto it = digests.begin(); it != digests.end(); ++it)
        EXPECT_EQ(digestOf(dir + "/" + it.key()), it.value()) << it.key().toStdString();
}

TEST_F(BinTest, PlaceholderAndTheImportCommand)
{
    int panels = 0;
    // Returning no paths is what a dismissed panel gives, so nothing is imported and only the
    // number of openings counts.
    KFImportPanel::setRunner([&](QWidget*) {
        ++panels;
        return QStringList();
    });
    BinWindow w;
    ASSERT_TRUE(w.show());
    EXPECT_TRUE(w.bin->rectangularView()->isVisible());
    wt::click(w.bin->rectangularView(), QPoint(10, 10));
    EXPECT_EQ(panels, 1);
    // The bin's window is active here, so the menu command opens the panel a second time.
    NotificationCenter::defaultCenter().post("MenuImportFileNotification");
    EXPECT_EQ(panels, 2);

    // Another window active: the menu command does nothing here.
    QWidget other;
    other.resize(100, 100);
    ASSERT_TRUE(wt::showActive(other));
    NotificationCenter::defaultCenter().post("MenuImportFileNotification");
    EXPECT_EQ(panels, 2);
    // A click on the placeholder or the import button acts in its own window
    // all the same (the click is what activates it).
    wt::click(w.bin->rectangularView(), QPoint(10, 10));
    wt::click(w.bin->importButton());
    // Two openings from before plus one for each of the two clicks; the command sent to the
    // inactive window added none.
    EXPECT_EQ(panels, 4);

    // Tiles hide it; filtering to nothing does not bring it back; removing the last does.
    const QString dir = rwtest::makeTempDir("placeholder");
    w.bin->addArrayToLocalData(plainRecords(dir, {"a.mp4"}));
    EXPECT_FALSE(w.bin->rectangularView()->isVisible());
    // The audio filter hides the only file. The placeholder depends on the whole bin being empty,
    // not on the filtered view.
    w.bin->popUpButtonAction(2);
    EXPECT_FALSE(w.bin->rectangularView()->isVisible());
    // Back to showing everything, so that index 0 below refers to a.mp4 again.
    w.bin->popUpButtonAction(1);
    BaseMenuView* menu = w.bin->menuView();
    menu->updateMenuType(1, dir + "/a.mp4", {QVariant(0)});
    w.bin->menuViewClickedWithType(menu, BaseMenuClickRemove);
    EXPECT_TRUE(w.bin->rectangularView()->isVisible());
}

// The real import panel, answered by real clicks and keys: files and folders are chosen
// from the list, a typed path is taken, a name that does not exist keeps Open disabled.
TEST(AttributeDialog, FieldsByKind)
{
    const QString dir = rwtest::makeTempDir("attr");
    const QString big = dir + "/big.png";
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(big));
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Pads the picture with zero bytes to exactly 1.5 * 1024 * 1024 = 1572864, to give a round
        // size text. A PNG reader stops at the end chunk, so the picture still loads.
        f.write(QByteArray(1572864 - int(f.size()), '\0'));
    }
    // The block above has closed the file, so its buffered bytes are on disk by now.
    ASSERT_EQ(QFileInfo(big).size(), 1572864);
    const QString video = rwtest::makeTestVideo(90.5, 64, 48, 10);
    const QString tone = rwtest::makeTone(2.0);
    using F = KFAttributeController;
    // The text shown in a field that does not apply to the file.
    const QString dash = F::placeholderText();
    struct Case {
        QString path;
        QString duration;
        bool videoFields;
        bool audioFields;
    };
    // The length to the nearest second, as every time text (90.5 s is 00:01:31).
    for (const Case& c : {Case{big, "00:00:05", false, false}, Case{video, "00:01:31", true, true},
                          Case{tone, "00:00:02", false, true}}) {
        SCOPED_TRACE(c.path.toStdString());
        KFAttributeWindowController dialog(c.path);
        F* a = dialog.contentViewController();
        EXPECT_EQ(a->titleLabel()->stringValue(), "属性");
        EXPECT_EQ(a->field(F::Name)->stringValue(), QFileInfo(c.path).fileName());
        EXPECT_EQ(a->field(F::Location)->stringValue(), c.path);
        // A picture has no length of its own, yet the dialog shows 5 seconds for it.
        EXPECT_EQ(a->field(F::Duration)->stringValue(), c.duration);
        EXPECT_TRUE(a->field(F::FileSize)->stringValue().endsWith(" MB"));
        // Compared with a flag, so the same line proves that the text is there for a video and
        // absent for the others.
        EXPECT_EQ(a->field(F::Resolution)->stringValue().contains(" x "), c.videoFields);
        EXPECT_EQ(a->field(F::FrameRate)->stringValue().endsWith(" fps"), c.videoFields);
        EXPECT_EQ(a->field(F::BitRate)->stringValue().endsWith(" Kbps"), c.videoFields);
        // The audio unit has a small k, the video unit above a capital one, and endsWith minds the
        // case.
        EXPECT_EQ(a->field(F::AudioBitRate)->stringValue().endsWith(" kbps"), c.audioFields);
        EXPECT_EQ(a->field(F::ChannelNum)->stringValue() != dash, c.audioFields);
        if (!c.videoFields)
            EXPECT_EQ(a->field(F::VideoEncoder)->stringValue(), dash);
        if (c.path == big)
            EXPECT_EQ(a->field(F::FileSize)->stringValue(), "1.50 MB");
        if (c.path == video)
            EXPECT_EQ(a->field(F::Resolution)->stringValue(), "64 x 48");
        // OK closes the modal dialog.
        QTimer::singleShot(0, &dialog, [a] { wt::click(a->okButton()); });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(BinTest, FilesTheEngineCannotReadAreNamedInOneMessageAndStayOut)
{
    const QString dir = rwtest::makeTempDir("refused");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("red", 32, 32), dir + "/good.png"));
    touch(dir + "/broken.mp4", "not a video at all");
    touch(dir + "/notes.mp3", "plain text that took a media name");
    // Opening a pipe that has no writer blocks, so an import that just opened every name would
    // hang on this one. The reason expected below shows that its file type was noticed.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/pipe.mp4").constData(), 0600), 0);
    touch(dir + "/song.abc", "X:1");
    touch(dir + "/readme", "words");
    // 10001 * 10000 is 100,010,000 pixels, just over the limit of 100 million. The picture is
    // otherwise valid, so only its size can keep it out.
    ASSERT_TRUE(QFile::copy(rwtest::makeBlackPng(10001, 10000), dir + "/huge.png"));
    const QString unreadable = "unreadable: damaged or not a media file";
    // A name that is not listed here yields an empty reason, so an unexpected refusal fails the
    // comparison further down.
    const QMap<QString, QString> reasons = {
        {"broken.mp4", unreadable},
        {"notes.mp3", unreadable},
        {"pipe.mp4", "unreadable: not a regular file"},
        {"song.abc", "unsupported type (.abc)"},
        {"readme", "unsupported type (the name has no extension)"},
        {"huge.png", "too large: a picture of more than 100 megapixels"},
    };
    struct Case {
        const char* what;
        QStringList chosen;
        QStringList refused;  // file names, in the order the import met them
    };
    const QStringList each = {dir + "/good.png",  dir + "/broken.mp4", dir + "/notes.mp3",
                              dir + "/pipe.mp4",  dir + "/song.abc",  dir + "/huge.png"};
    // Files refused for their type come first, before those that had to be read. Chosen files then
    // keep the order of choice, while those from a folder come sorted by name. In the last case
    // song.abc is reached twice, through the folder and by itself, but is named once.
    const QList<Case> cases = {
        // A typed or chosen name of a type the import does not take is named too.
        {"files chosen one by one", each, {"song.abc", "broken.mp4", "notes.mp3", "pipe.mp4", "huge.png"}},
        // Every file of a folder that stays out is named too, whatever its type.
        {"a folder", {dir}, {"readme", "song.abc", "broken.mp4", "huge.png", "notes.mp3", "pipe.mp4"}},
        {"a folder and a file in it",
         {dir, dir + "/song.abc"},
         {"readme", "song.abc", "broken.mp4", "huge.png", "notes.mp3", "pipe.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one saved list, so without this good.png would count as a duplicate from
        // the second case on.
        QDir(localFolder()).removeRecursively();
        BinWindow w;
        ASSERT_TRUE(w.show());
        QList<ImportRefusal> refused;
        QPointer<QMessageBox> box;
        // Counted to prove that all the refusals of one import arrive in a single message.
        int messages = 0;
        QObject::connect(w.bin, &SourceLocalView::filesRefused, w.bin,
                         [&](const QList<ImportRefusal>& list, QMessageBox* m) {
                             refused = list;
                             box = m;
                             ++messages;
                         });
        KFImportPanel::setRunner([&](QWidget*) { return c.chosen; });
        wt::click(w.bin->importButton());
        ASSERT_TRUE(waitUntil([&] { return messages > 0; }));
        EXPECT_EQ(messages, 1);
        EXPECT_EQ(shownPaths(*w.bin), QStringList{dir + "/good.png"});
        EXPECT_EQ(binPaths(), QStringList{dir + "/good.png"});
        QStringList names;
        for (const ImportRefusal& r : refused) {
            const QString name = QFileInfo(r.path).fileName();
            names << name;
            EXPECT_EQ(r.reason, reasons.value(name)) << name.toStdString();
        }
        // Compared without sorting, since the order is part of what is checked.
        EXPECT_EQ(names, c.refused);
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        // The message may not block the rest of the application.
        EXPECT_FALSE(box->isModal() && box->windowModality() == Qt::ApplicationModal);
        for (const QString& n : c.refused)
            EXPECT_TRUE(box->text().contains(n + ": " + reasons.value(n))) << box->text().toStdString();
        box->close();
    }

    // Many refused files: the message names the first twenty and keeps the rest in its details.
    const QString many = rwtest::makeTempDir("many");
    QStringList broken;
    for (int i = 0; i < 25; ++i) {
        // Two digits with a leading zero, b00 to b24, so no name is contained in another when the
        // text is searched.
        broken << many + QStringLiteral("/b%1.mp4").arg(i, 2, 10, QLatin1Char('0'));
        touch(broken.back(), "junk");
    }
    BinWindow w;
    ASSERT_TRUE(w.show());
    QPointer<QMessageBox> box;
    QObject::connect(w.bin, &SourceLocalView::filesRefused, w.bin,
                     [&](const QList<ImportRefusal>&, QMessageBox* m) { box = m; });
    w.bin->openFiles(broken);
    ASSERT_TRUE(waitUntil([&] { return !box.isNull(); }));
    // Counting from b00, the twentieth name is b19. The next one, b20, must be left out of the
    // text, and 25 - 20 = 5 are summed up.
    EXPECT_TRUE(box->text().contains("b19.mp4")) << box->text().toStdString();
    EXPECT_FALSE(box->text().contains("b20.mp4")) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains("and 5 more")) << box->text().toStdString();
    // The last name is looked for in the details, which shows the list there goes on to the end.
    EXPECT_TRUE(box->detailedText().contains("b24.mp4"));
    box->close();
}

TEST_F(BinTest, InTheChineseInterfaceTheRefusalMessageIsChinese)
{
    // Kept in a local for the whole test, so that the message is built while Chinese is in force.
    libtest::ChineseMessages chinese;
    ASSERT_TRUE(chinese.ok());
    const QString dir = rwtest::makeTempDir("refused-zh");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("red", 32, 32), dir + "/good.png"));
    touch(dir + "/song.abc", "X:1");
    touch(dir + "/broken.mp4", "not a video at all");
    BinWindow w;
    ASSERT_TRUE(w.show());
    QPointer<QMessageBox> box;
    QObject::connect(w.bin, &SourceLocalView::filesRefused, w.bin,
                     [&](const QList<ImportRefusal>&, QMessageBox* m) { box = m; });
    KFImportPanel::setRunner([&](QWidget*) { return QStringList{dir}; });
    wt::click(w.bin->importButton());
    ASSERT_TRUE(waitUntil([&] { return !box.isNull(); }));
    // The whole text is compared, so order and punctuation count too. By name broken.mp4 would
    // come first; song.abc leads because unsupported types are listed ahead of unreadable files.
    EXPECT_EQ(box->text().toStdString(), "以下文件未添加到本地素材：\n\n"
                                         "song.abc：不支持的类型（.abc）\n"
                                         "broken.mp4：无法读取（文件已损坏或不是媒体文件）");
    EXPECT_EQ(shownPaths(*w.bin), QStringList{dir + "/good.png"});
    box->close();
}

TEST_F(BinTest, EveryCommonAudioAndVideoFormatTheEngineDecodesIsImported)
{
    const QString dir = rwtest::makeTempDir("formats");
    struct Case {
        const char* name;
        QString made;
        bool audio;
    };
    // Each file is really encoded, so a build of the media library without one of these formats
    // fails here.
    const QList<Case> cases = {
        {"song.flac", rwtest::makeTone(1.0, 440, "flac"), true},
        {"voice.opus", rwtest::makeTone(1.0, 440, "opus"), true},
        {"tune.ogg", rwtest::makeTone(1.0, 440, "ogg"), true},
        {"clip.webm", rwtest::makeTestVideo(1.0, 64, 48, 25, false, "webm"), false},
        {"clip.mkv", rwtest::makeTestVideo(1.0, 64, 48, 25, true, "mkv"), false},
    };
    QStringList expected;
    for (const Case& c : cases) {
        // An empty path means the sample could not be made; stopping here tells that apart from a
        // refused import.
        ASSERT_FALSE(c.made.isEmpty()) << c.name;
        ASSERT_TRUE(QFile::copy(c.made, dir + "/" + c.name));
        expected << dir + "/" + c.name;
    }
    // Only the content tells: a FLAC name on a text file stays out, named.
    touch(dir + "/fake.flac", "fLaC but no more");
    BinWindow w;
    ASSERT_TRUE(w.show());
    QList<ImportRefusal> refused;
    QObject::connect(w.bin, &SourceLocalView::filesRefused, w.bin, [&](const QList<ImportRefusal>& list, QMessageBox* m) {
        refused = list;
        // Closed within the handler, after the list has been copied, so no message box is left
        // open when the test ends.
        m->close();
    });
    QStringList chosen = expected;
    chosen << dir + "/fake.flac";
    KFImportPanel::setRunner([&](QWidget*) { return chosen; });
    wt::click(w.bin->importButton());
    ASSERT_TRUE(waitUntil([&] { return !refused.isEmpty(); }));
    // Exactly one refusal, so none of the five real files was turned away.
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(QFileInfo(refused[0].path).fileName(), "fake.flac");
    EXPECT_EQ(refused[0].reason, "unreadable: damaged or not a media file");
    QStringList shown = shownPaths(*w.bin);
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);
    for (const auto& r : w.bin->allLocalDataArray()) {
        SCOPED_TRACE(r->filePath().toStdString());
        const bool audio = !r->filePath().endsWith(".webm") && !r->filePath().endsWith(".mkv");
        EXPECT_EQ(r->isAudio(), audio);
        EXPECT_EQ(r->isVideo(), !audio);
        // The tolerance allows for codecs that store sound and pictures in whole frames, which
        // rarely add up to exactly one second.
        EXPECT_NEAR(r->mediaTotalTime(), 1.0, 0.15);
    }
}

TEST_F(BinTest, FilesGoneBeforeTheImportAndBrokenLinksAreNamed)
{
    const QString dir = rwtest::makeTempDir("gone");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("red", 32, 32), dir + "/good.png"));
    QDir().mkpath(dir + "/folder");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("blue", 32, 32), dir + "/folder/kept.png"));
    // The target is never created, so the link exists as a directory entry but leads nowhere.
    ASSERT_TRUE(QFile::link(dir + "/nowhere.png", dir + "/folder/link.png"));
    // Links out of a chosen folder, to a picture and to the folder above, are not followed.
    QDir().mkpath(dir + "/outward");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("blue", 32, 32), dir + "/outward/kept.png"));
    ASSERT_TRUE(QFile::link(dir + "/good.png", dir + "/outward/out.png"));
    // Following this link would lead from the folder to its parent and back into the folder
    // without end.
    ASSERT_TRUE(QFile::link(dir, dir + "/outward/up"));
    // This target lies inside the chosen folder, so the link does not count as leading out.
    ASSERT_TRUE(QFile::link(dir + "/outward/kept.png", dir + "/outward/within.png"));
    struct Case {
        const char* what;
        QStringList chosen;
        QString named, reason;
    };
    const QList<Case> cases = {
        {"a file chosen and deleted before the import", {dir + "/good.png", dir + "/deleted.mp4"}, "deleted.mp4",
         "unreadable: the file is gone"},
        {"a broken link in a chosen folder", {dir + "/folder"}, "link.png", "unreadable: a link whose target is gone"},
        {"a link to a file out of a chosen folder", {dir + "/outward"}, "out.png",
         "not followed: a link leading out of the chosen folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(localFolder()).removeRecursively();
        BinWindow w;
        ASSERT_TRUE(w.show());
        QList<ImportRefusal> refused;
        QPointer<QMessageBox> box;
        QObject::connect(w.bin, &SourceLocalView::filesRefused, w.bin, [&](const QList<ImportRefusal>& list, QMessageBox* m) {
            refused = list;
            box = m;
        });
        KFImportPanel::setRunner([&](QWidget*) { return c.chosen; });
        wt::click(w.bin->importButton());
        ASSERT_TRUE(waitUntil([&] { return !box.isNull(); }));
        // Stops before refused[0] is read from an empty list.
        ASSERT_GE(refused.size(), 1);
        EXPECT_EQ(QFileInfo(refused[0].path).fileName(), c.named);
        EXPECT_EQ(refused[0].reason, c.reason);
        EXPECT_TRUE(box->text().contains(c.named + ": " + c.reason)) << box->text().toStdString();
        // This folder has two refusals, so it is checked apart from the other cases, each of which
        // has one refusal and one imported picture.
        if (c.named == "out.png") {
            // The link to the folder above too; the picture and the link to it inside are taken.
            ASSERT_EQ(refused.size(), 2);
            EXPECT_EQ(QFileInfo(refused[1].path).fileName(), "up");
            EXPECT_EQ(refused[1].reason, c.reason);
            EXPECT_FALSE(shownPaths(*w.bin).isEmpty());
            // The paths must lie under the chosen folder. If out.png had been followed to its
            // target, good.png from the folder above would turn up here.
            for (const QString& shown : shownPaths(*w.bin))
                EXPECT_TRUE(shown.startsWith(dir + "/outward/")) << shown.toStdString();
        } else {
            ASSERT_EQ(refused.size(), 1);
            EXPECT_EQ(w.bin->dataSourceArray().size(), 1);
        }
        box->close();
    }
}

TEST(AttributeDialog, VideoBitRateWhereTheStreamStatesNone)
{
    // An MPEG-2 program stream states no video bit rate: the dialog works one out from the
    // file's size and length, less the sound's share.
    const QString ps = rwtest::makeTempDir("attr") + "/program.mpg";
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                                   "sine=duration=2", "-c:v", "mpeg2video", "-b:v", "800k", "-c:a", "mp2", "-f", "vob"},
                                  ps));
    const KFTrackMaterialModelPtr probed = VEMediaHelper::getLocalMediaInfo(ps);
    ASSERT_TRUE(probed->isVideo());
    // The test only means something if the stream gives no rate. A tool that wrote one would make
    // the check below pass without the calculation, so it stops here.
    ASSERT_EQ(probed->videoBitRate(), 0) << "the stream states a rate after all";
    KFAttributeWindowController dialog(ps);
    const QString shown = dialog.contentViewController()->field(KFAttributeController::BitRate)->stringValue();
    // Bytes times 8 over seconds gives the total bits per second; the sound's rate is taken off
    // and the rest divided by 1000. For example, 250000 bytes over 2 s are 1000000 bits per
    // second, and with 64000 of sound that leaves 936 Kbps.
    const double expected =
        (double(probed->fileSize()) * 8.0 / probed->mediaTotalTime() - probed->audioBitRate()) / 1000.0;
    ASSERT_TRUE(shown.endsWith(" Kbps")) << shown.toStdString();
    // Takes the number before the space. The text has two decimals, so rounding moves it by at
    // most 0.005, within the 0.01 allowed.
    EXPECT_NEAR(shown.section(' ', 0, 0).toDouble(), expected, 0.01) << shown.toStdString();
    // Guards against a figure near zero or below, which would match the dialog yet show no real
    // rate.
    EXPECT_GT(expected, 100.0);

    // A stated rate is shown as it is; with neither rate nor size nor length, a dash.
    auto stated = KFTrackMaterialModel::create();
    stated->setVideoBitRate(2500000);
    // Size and length alone would give 1000 * 8 / 1 = 8 Kbps, so a result of 2500.00 proves that
    // the stated rate takes precedence.
    stated->setFileSize(1000);
    stated->setMediaTotalTime(1.0);
    EXPECT_EQ(KFAttributeController::videoBitRateText(*stated), "2500.00 Kbps");
    // Nothing is set on this record, so there is neither a rate to show nor a length to divide by.
    auto unknown = KFTrackMaterialModel::create();
    EXPECT_EQ(KFAttributeController::videoBitRateText(*unknown), KFAttributeController::placeholderText());
}
