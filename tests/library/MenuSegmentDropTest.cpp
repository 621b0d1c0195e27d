// The library's context menu, segmented bar, timeline drop target and file drop area.
#include "../controls/WidgetEvents.h"
#include "BaseMenuView.h"
#include "DragDropFileView.h"
#include "KFButton.h"
#include "KFDropDestinationView.h"
#include "SourceSegmentView.h"
#include "LibraryTestSupport.h"
#include "TestEnv.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Keeps the reported click types in the order they arrive, so a test can compare a whole run of
// clicks at once. It is a QObject as well as a delegate because the menu is handed its owner as a
// plain object; a later test passes one that lacks the interface.
struct MenuOwner : QObject, BaseMenuViewDelegate {
    QList<int64_t> clicks;
    void menuViewClickedWithType(BaseMenuView*, int64_t t) override { clicks.append(t); }
};

// Titles come in row order, which lets one comparison check both the wording and the order of the
// rows.
QStringList titlesOf(const BaseMenuView& m)
{
    QStringList t;
    for (BaseMenuItemView* r : m.rows())
        t << r->title();
    return t;
}

} // namespace

TEST(BaseMenuView, RowsAndClickTypesByMenuType)
{
    // The two lists run in parallel: the row showing titles[i] must report clicks[i].
    struct Case {
        int64_t type;
        QStringList titles;
        QList<int64_t> clicks;
    };
    // A click type belongs to the action, not to the row's position. In menu type 2 "预览" is the
    // second row yet reports 3, the same as in type 1 where it is third; in type 7 "删除" reports 9
    // after "粘贴" has reported 14. The last four menu types must give no rows at all.
    const QList<Case> cases = {
        {1, {"添加到主视频", "添加到画中画", "预览", "移除", "打开文件夹", "属性"}, {1, 2, 3, 4, 5, 6}},
        {2, {"添加到轨道", "预览", "移除", "打开文件夹", "属性"}, {1, 3, 4, 5, 6}},
        {3, {"添加到主视频", "添加到画中画", "预览"}, {1, 2, 3}},
        {4, {"添加到轨道", "预览"}, {1, 3}},
        {7, {"分割", "编辑", "复制", "剪切", "粘贴", "删除", "全选", "取消全选"}, {10, 11, 12, 13, 14, 9, 7, 8}},
        {8, {"粘贴", "全选", "取消全选"}, {14, 7, 8}},
        {5, {}, {}},
        {0, {}, {}},
        {6, {}, {}},
        {9, {}, {}},
    };
    MenuOwner owner;
    // One menu serves all the cases, so updateMenuType has to replace the rows. If it only added
    // to them, type 5 would still show the three rows of type 8 before it.
    BaseMenuView menu(QStringLiteral("menu"), 1, QStringLiteral(" "), {});
    menu.setMDelegate(&owner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        menu.updateMenuType(c.type, QStringLiteral("/f"), {});
        EXPECT_EQ(titlesOf(menu), c.titles);
        owner.clicks.clear();
        // Calls the click handler directly, without showing the menu; the path from a real mouse
        // click is left to the next test.
        for (BaseMenuItemView* r : menu.rows())
            menu.menuItemViewClicked(r);
        EXPECT_EQ(owner.clicks, c.clicks);
        // The minimum width holds for the menus without rows too.
        EXPECT_GE(menu.minimumWidth(), 180);
    }
}

TEST(BaseMenuView, RealClickOnARowClosesTheMenuAndReportsItsType)
{
    MenuOwner owner;
    // In a type 2 menu the row at index 1 is "预览", which reports 3. Index and type differ here, so
    // reporting the index by mistake would fail the check below.
    BaseMenuView menu(QStringLiteral("menu"), 2, QStringLiteral("/a.mp3"), {});
    menu.setMDelegate(&owner);
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    BaseMenuItemContextView* row = menu.rows()[1]->contextView();
    ASSERT_TRUE(row->isVisible());
    EXPECT_GE(row->width(), 180);
    // The pointer has to rest on the row before the colours are read: the hovered row takes the
    // palette's highlight colour while row 0, not hovered, stays white.
    wt::moveTo(row, row->rect().center());
    EXPECT_TRUE(row->isHovered());
    EXPECT_EQ(row->grab().toImage().pixelColor(3, 3), QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(menu.rows()[0]->contextView()->grab().toImage().pixelColor(3, 3), QColor(Qt::white));
    wt::click(row, row->rect().center());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(owner.clicks, QList<int64_t>{3});

    // An owner that does not implement the delegate hears nothing; nor does a gone one.
    QObject silent;
    menu.setMDelegate(&silent);
    menu.menuItemViewClicked(menu.rows()[0]);
    {
        // This owner is destroyed at the closing brace while it is still the menu's delegate. The
        // click that follows must find no delegate instead of calling through a dangling pointer.
        // The first owner was replaced earlier, so its list must still hold the single 3.
        MenuOwner temporary;
        menu.setMDelegate(&temporary);
    }
    menu.menuItemViewClicked(menu.rows()[0]);
    EXPECT_EQ(owner.clicks, QList<int64_t>{3});
}

namespace {
struct SegmentOwner : QObject, SourceSegmentViewDelegate {
    QList<int64_t> indexes;
    void sourceSegmentViewClickedAtIndex(SourceSegmentView*, int64_t i) override { indexes.append(i); }
};
} // namespace

TEST(SourceSegmentView, TagsPlacesAndClicks)
{
    // Tags and x positions are matched to the titles by index.
    struct Case {
        QStringList titles;
        QList<int> tags;
        QList<int> xs;
    };
    // Segments are 94 wide and start 95 apart, leaving one pixel between them: 0, 95, 190, with
    // the third ending inside the bar's width of 285. Tags start at 103 for the two-title bar and
    // at 100 for the three-title one, so they are not the index a click reports: "音效" has tag 104
    // but reports 1.
    const QList<Case> cases = {
        {{"音乐", "音效"}, {103, 104}, {0, 95}},
        {{"本地素材", "精美片头", "背景样例"}, {100, 101, 102}, {0, 95, 190}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(',').toStdString());
        QWidget window;
        window.resize(400, 100);
        SegmentOwner owner;
        auto* bar = new SourceSegmentView(&window);
        bar->setGeometry(10, 20, 285, 22);
        bar->setDelegate(&owner);
        bar->setTitleArray(c.titles);
        ASSERT_TRUE(wt::showActive(window));
        // Stops the test on a wrong count, since the loops below index the buttons by title.
        ASSERT_EQ(bar->buttons().size(), c.titles.size());
        for (int i = 0; i < c.titles.size(); ++i) {
            KFButton* b = bar->buttons()[i];
            EXPECT_EQ(b->tag(), c.tags[i]);
            EXPECT_EQ(b->x(), c.xs[i]);
            EXPECT_EQ(b->width(), 94);
            EXPECT_EQ(b->height(), 22);
        }
        // The selected segment ignores clicks; the others report their index, in turn.
        wt::click(bar->buttons()[0]);
        EXPECT_TRUE(owner.indexes.isEmpty());
        QList<int64_t> expected;
        // Clicking from last to first never hits the segment already selected, as segment 0 is
        // selected at the start. Three titles give 2, 1, 0, and the run ends with segment 0
        // selected for the colour checks.
        for (int i = int(c.titles.size()) - 1; i >= 0; --i) {
            wt::click(bar->buttons()[i]);
            expected.append(i);
        }
        EXPECT_EQ(owner.indexes, expected);
        // Now segment 0 is selected again: selected fill there, the normal grey beside it.
        wt::moveTo(&window, QPoint(390, 90));
        EXPECT_EQ(wt::pixel(bar->buttons()[0], 2, 2), QColor(38, 135, 255));
        EXPECT_EQ(wt::pixel(bar->buttons()[1], 2, 2), QColor(68, 68, 68));
    }
}

namespace {

struct DropOwner : QObject, KFDropDestinationViewDelegate {
    QStringList events;
    QString text;
    void dropDestinationViewDraggingEntered(KFDropDestinationView*, const KFDraggingInfo& i) override
    {
        events << "enter";
        // The text is copied during the enter event, so it can be compared after the drag is over;
        // a missing pasteboard gives an empty string.
        text = i.pasteboard ? i.pasteboard->text() : QString();
    }
    void dropDestinationViewDraggingExited(KFDropDestinationView*, const KFDraggingInfo&) override { events << "exit"; }
    void dropDestinationViewDraggingUpdated(KFDropDestinationView*, const KFDraggingInfo&) override { events << "move"; }
    void dropDestinationViewPerformDragOperation(KFDropDestinationView*, const KFDraggingInfo&) override
    {
        events << "drop";
    }
    void dropDestinationViewDraggingEnded(KFDropDestinationView*, const KFDraggingInfo&) override { events << "end"; }
};

// Logs the callbacks by name in one list, so their relative order can be checked, and keeps the
// last received paths apart from it.
struct FileDropOwner : QObject, DragDropViewDelegate {
    QStringList events;
    QStringList received;
    void dragDropViewDraggingEntered(DragDropFileView*, const KFDraggingInfo&) override { events << "enter"; }
    void dragDropViewDraggingUpdateWithFileList(DragDropFileView*, const QPointF&, const QStringList& f) override
    {
        // The number of files goes into the entry, so the expected log also checks how many paths
        // were passed on.
        events << "update-list:" + QString::number(f.size());
    }
    void dragDropViewDraggingUpdate(DragDropFileView*, const KFDraggingInfo&) override { events << "update"; }
    void dragDropViewDraggingExited(DragDropFileView*, const KFDraggingInfo&) override { events << "exit"; }
    void dragDropViewDidReceiveList(DragDropFileView*, const QStringList& files) override
    {
        events << "receive";
        received = files;
    }
    void dragDropViewPerformDrag(DragDropFileView*, const KFDraggingInfo&) override { events << "perform"; }
};

} // namespace

TEST(KFDropDestinationView, PlainTextIsTakenAsCopyAndEveryEventReachesTheDelegate)
{
    // The view is never shown: sendDrag delivers events straight to the widget, so no window or
    // real drag is needed.
    KFDropDestinationView view;
    view.resize(200, 100);
    DropOwner owner;
    view.setDropDelegate(&owner);

    QMimeData text;
    text.setText(QStringLiteral("{\"name\":\"clip\"}"));
    EXPECT_EQ(libtest::sendDrag<QDragEnterEvent>(&view, &text), Qt::CopyAction);
    EXPECT_EQ(libtest::sendDrag<QDragMoveEvent>(&view, &text), Qt::CopyAction);
    // Ends the first drag without a drop. The enter after it begins a second drag, which does end
    // in one.
    libtest::sendDragLeave(&view);
    EXPECT_EQ(libtest::sendDrag<QDragEnterEvent>(&view, &text), Qt::CopyAction);
    EXPECT_EQ(libtest::sendDrag<QDropEvent>(&view, &text), Qt::CopyAction);
    // Five events give six entries, because the drop is reported as "drop" and then "end". No
    // "exit" comes with a drop.
    EXPECT_EQ(owner.events, (QStringList{"enter", "move", "exit", "enter", "drop", "end"}));
    EXPECT_EQ(owner.text, text.text());

    // Files from a file manager hold no plain text: refused, and the delegate hears nothing.
    owner.events.clear();
    // fileDragData returns an object without an owner, and sending events does not take it over,
    // so the test holds it in a unique_ptr.
    std::unique_ptr<QMimeData> files(libtest::fileDragData({QStringLiteral("/tmp/a.mp4")}));
    EXPECT_EQ(libtest::sendDrag<QDragEnterEvent>(&view, files.get()), Qt::IgnoreAction);
    // A move is refused as well, even when it is sent after a refused enter.
    EXPECT_EQ(libtest::sendDrag<QDragMoveEvent>(&view, files.get()), Qt::IgnoreAction);
    EXPECT_TRUE(owner.events.isEmpty());
}

TEST(DragDropFileView, DroppedFilesAndFoldersArriveInOrder)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("drop"));
    QDir().mkpath(dir + "/folder/inner");
    // Empty files are enough here, as only their paths are compared. The one in the nested folder
    // is there to show whether a dropped folder gets expanded.
    for (const QString& f : {dir + "/a.mp4", dir + "/b.png", dir + "/folder/inner/c.mp3"}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    DragDropFileView view;
    view.resize(200, 200);
    FileDropOwner owner;
    view.setDropDelegate(&owner);

    // A web address among the files is left out.
    std::unique_ptr<QMimeData> files(
        libtest::fileDragData({dir + "/folder", dir + "/a.mp4", dir + "/b.png"}, {QUrl(QStringLiteral("https://example.org/x.mp4"))}));
    EXPECT_EQ(libtest::sendDrag<QDragEnterEvent>(&view, files.get()), Qt::CopyAction);
    EXPECT_EQ(libtest::sendDrag<QDragMoveEvent>(&view, files.get()), Qt::CopyAction);
    EXPECT_EQ(libtest::sendDrag<QDropEvent>(&view, files.get()), Qt::CopyAction);
    // The folder arrives as a single path, and c.mp3 inside it is not listed. The order is that of
    // the drag.
    EXPECT_EQ(owner.received, (QStringList{dir + "/folder", dir + "/a.mp4", dir + "/b.png"}));
    // Three events give five entries. The count of 3 covers the folder and the two files but not
    // the web address, and the list is received before the drop itself is reported.
    EXPECT_EQ(owner.events, (QStringList{"enter", "update-list:3", "update", "receive", "perform"}));

    // Plain text: no operation, and only the exit is told.
    owner.events.clear();
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_EQ(libtest::sendDrag<QDragEnterEvent>(&view, &text), Qt::IgnoreAction);
    EXPECT_EQ(libtest::sendDrag<QDragMoveEvent>(&view, &text), Qt::IgnoreAction);
    libtest::sendDragLeave(&view);
    // The exit is reported although no "enter" came before it, so a delegate of this view must
    // cope with an exit on its own.
    EXPECT_EQ(owner.events, QStringList{"exit"});
}
