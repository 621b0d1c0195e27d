// The import panel as the user drives it (rows clicked, names typed, Return), and what
// the media bin does with what it hands over: a folder comes in only when chosen on
// purpose, a large one only after a question, and every chosen file that stays out is named.
#include "../controls/WidgetEvents.h"
#include "../material/LocalMaterialServer.h"
#include "KFButton.h"
#include "KFFileManager.h"
#include "KFImportPanel.h"
#include "LibraryTestSupport.h"
#include "SourceLocalView.h"
#include "TestEnv.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

using rwtest::waitUntil;

namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The panel as it runs: shown on `dir`, its rows listed; `act` drives it.
struct Panel {
    QFileDialog* dialog = nullptr;
    QFileSystemModel* model = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* open = nullptr;

    QAbstractItemView* view() const
    {
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (tree && tree->isVisible())
            return tree;
        return dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    }
    // Clicks the rows in turn, Ctrl held after the first.
    void clickRows(const QStringList& paths) const
    {
        QAbstractItemView* list = view();
        for (int i = 0; i < paths.size(); ++i) {
            const QModelIndex index = model->index(paths[i]);
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, i ? Qt::ControlModifier : Qt::NoModifier,
                              list->visualRect(index).center());
        }
    }
    // Types into the name field, in place of what it holds.
    void type(const QString& text) const
    {
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, text);
    }
    // Return in the name field, as the keyboard sends it: to the completion list when it
    // is up, else to the field.
    void pressReturn(bool throughCompletion = false) const
    {
        QWidget* popup = QApplication::activePopupWidget();
        if (throughCompletion) {
            EXPECT_NE(popup, nullptr) << "no completion list to take the key";
            if (popup) {
                QTest::keyClick(popup, Qt::Key_Return);
                return;
            }
        }
        if (popup)
            popup->hide();
        QTest::keyClick(name, Qt::Key_Return);
    }
    QString shownFolder() const { return QDir::cleanPath(dialog->directory().absolutePath()); }
};

// Runs the panel on `dir` and lets `act` drive it; answers what the panel chose. The
// panel is closed afterwards if `act` left it open.
QStringList runPanel(const QString& dir, int rows, const std::function<void(const Panel&)>& act)
{
    QTimer::singleShot(0, [&] {
        Panel p;
        p.dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(p.dialog, nullptr);
        p.dialog->setDirectory(dir);
        p.model = p.dialog->findChild<QFileSystemModel*>();
        ASSERT_TRUE(waitUntil([&] { return p.model->rowCount(p.model->index(dir)) == rows; }, 10000));
        p.name = p.dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        p.open = p.dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        act(p);
        if (p.dialog->isVisible())
            p.dialog->reject();
    });
    return KFImportPanel::run(nullptr);
}

// A bin in a window of its own whose imports probe by name alone.
struct Bin {
    Bin()
    {
        window.resize(640, 600);
        auto* lay = new QHBoxLayout(&window);
        bin = new SourceLocalView;
        lay->addWidget(bin);
        QObject::connect(bin, &SourceLocalView::filesRefused, bin,
                         [this](const QList<ImportRefusal>& list, QMessageBox* box) {
                             refused = list;
                             box->close();
                         });
        QObject::connect(bin, &SourceLocalView::folderImportAsked, bin, [this](qsizetype count, QMessageBox* box) {
            asked = count;
            question = box;
        });
    }
    QStringList paths() const
    {
        QStringList out;
        for (const auto& r : bin->allLocalDataArray())
            out << r->filePath();
        return out;
    }
    QWidget window;
    SourceLocalView* bin = nullptr;
    QList<ImportRefusal> refused;
    qsizetype asked = -1;
    QPointer<QMessageBox> question;
};

class ImportPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(KFFileManager::sharedManager().netMaterialPath() + "/local").removeRecursively();
        KFImportPanel::setRunner({});
        KFImportProgressControll::setProbe([](const QString& p) {
            auto r = KFTrackMaterialModel::create();
            r->setFilePath(p);
            r->setName(QFileInfo(p).fileName());
            r->setMediaTotalTime(1);
            return r;
        });
    }
    void TearDown() override
    {
        KFImportPanel::setRunner({});
        KFImportProgressControll::setProbe({});
    }
};

} // namespace

TEST_F(ImportPanelTest, PanelTakesFilesFoldersAndTypedPaths)
{
    const QString dir = rwtest::makeTempDir("panel");
    QDir().mkpath(dir + "/folder");
    touch(dir + "/clip.mp4");
    touch(dir + "/pic.png");
    struct Case {
        const char* what;
        QStringList click;  // rows clicked in turn (Ctrl held after the first)
        QString typed;      // typed into the name field, then Return
        QStringList expected;
    };
    const QList<Case> cases = {
        {"one file clicked", {"clip.mp4"}, {}, {dir + "/clip.mp4"}},
        {"a folder and a file", {"folder", "pic.png"}, {}, {dir + "/folder", dir + "/pic.png"}},
        {"a typed path", {}, dir + "/pic.png", {dir + "/pic.png"}},
        {"a typed name", {}, "clip.mp4", {dir + "/clip.mp4"}},
        {"a name that does not exist", {}, "nothing.mp4", {}},
        {"nothing chosen: the folder shown", {}, {}, {dir}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool openEnabled = false;
        const QStringList chosen = runPanel(dir, 3, [&](const Panel& p) {
            QStringList rows;
            for (const QString& r : c.click)
                rows << dir + "/" + r;
            p.clickRows(rows);
            if (!c.typed.isEmpty())
                p.type(c.typed);
            openEnabled = p.open->isEnabled();
            if (!c.typed.isEmpty()) {
                p.pressReturn();
                (void)waitUntil([&] { return !p.dialog->isVisible(); }, 2000);
            } else {
                QTest::mouseClick(p.open, Qt::LeftButton);
            }
        });
        EXPECT_EQ(openEnabled, !c.expected.isEmpty());
        EXPECT_EQ(chosen, c.expected);
    }
}

TEST_F(ImportPanelTest, ReturnOnATypedFolderOpensItAndOnlyChoosingItTakesIt)
{
    const QString dir = rwtest::makeTempDir("enter");
    touch(dir + "/folder/deep/a.png");
    touch(dir + "/other/b.png");
    touch(dir + "/pic.png");
    struct Case {
        const char* what;
        QString typed;
        bool throughCompletion;
        QString opened;
    };
    const QList<Case> cases = {
        {"a folder's name", "folder", false, dir + "/folder"},
        {"a folder's whole path", dir + "/other", false, dir + "/other"},
        {"Return taken by the name completion's list", "folder", true, dir + "/folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString shown;
        QString left;
        bool stillOpen = false;
        const QStringList chosen = runPanel(dir, 3, [&](const Panel& p) {
            p.type(c.typed);
            p.pressReturn(c.throughCompletion);
            QTest::qWait(50);
            stillOpen = p.dialog->isVisible();
            shown = p.shownFolder();
            left = p.name->text();
            // Choosing now, with nothing chosen in it, takes the folder opened.
            if (stillOpen)
                QTest::mouseClick(p.open, Qt::LeftButton);
        });
        EXPECT_TRUE(stillOpen) << "Return imported the folder";
        EXPECT_EQ(shown, c.opened);
        EXPECT_EQ(left, QString());
        EXPECT_EQ(chosen, QStringList{c.opened});
    }

    // Choosing the typed folder takes it.
    const QStringList chosen = runPanel(dir, 3, [&](const Panel& p) {
        p.type("folder");
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
        QTest::mouseClick(p.open, Qt::LeftButton);
    });
    EXPECT_EQ(chosen, QStringList{dir + "/folder"});
}

TEST_F(ImportPanelTest, ChosenFilesDeletedBeforeChoosingAreNamedAndNothingElseComesIn)
{
    struct Case {
        const char* what;
        QStringList deleted;
        QStringList added;
    };
    const QList<Case> cases = {
        {"one of two", {"two.png"}, {"one.png"}},
        {"both", {"one.png", "two.png"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(KFFileManager::sharedManager().netMaterialPath() + "/local").removeRecursively();  // an empty bin
        const QString dir = rwtest::makeTempDir("vanish");
        for (const char* n : {"one.png", "two.png", "other.png"})
            touch(dir + "/" + n);
        Bin b;
        ASSERT_TRUE(wt::showActive(b.window));
        // The import button opens the panel itself.
        auto answer = wt::whenShown<QFileDialog>(&QApplication::activeModalWidget, [&](QFileDialog* dialog) {
            Panel p;
            p.dialog = dialog;
            p.dialog->setDirectory(dir);
            p.model = p.dialog->findChild<QFileSystemModel*>();
            ASSERT_TRUE(waitUntil([&] { return p.model->rowCount(p.model->index(dir)) == 3; }, 10000));
            p.open = p.dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
            p.clickRows({dir + "/one.png", dir + "/two.png"});
            // Deleted while the panel is open; the panel's rows follow the disk.
            for (const QString& n : c.deleted)
                QFile::remove(dir + "/" + n);
            EXPECT_TRUE(waitUntil([&] { return p.model->rowCount(p.model->index(dir)) == 3 - c.deleted.size(); }, 10000));
            QTest::mouseClick(p.open, Qt::LeftButton);
            if (p.dialog->isVisible())
                p.dialog->reject();
        });
        wt::click(b.bin->importButton());
        ASSERT_TRUE(waitUntil([&] { return !b.refused.isEmpty(); }, 10000));
        QStringList added;
        for (const QString& p : b.paths())
            added << QFileInfo(p).fileName();
        EXPECT_EQ(added, c.added);
        QStringList named;
        for (const ImportRefusal& r : b.refused) {
            named << QFileInfo(r.path).fileName();
            EXPECT_EQ(r.reason, "unreadable: the file is gone");
        }
        named.sort();  // in the order the panel saw them go
        EXPECT_EQ(named, c.deleted);
    }
}

TEST_F(ImportPanelTest, AFolderOfMoreThanAFewHundredNewFilesIsImportedOnlyOnceTheUserSaysSo)
{
    const QString dir = rwtest::makeTempDir("many");
    const int many = int(SourceLocalView::kAskAbove) + 1;
    for (int i = 0; i < many; ++i)
        touch(QStringLiteral("%1/%2/p%3.png").arg(dir, i % 2 ? "a" : "b").arg(i));
    Bin b;
    ASSERT_TRUE(wt::showActive(b.window));
    KFImportPanel::setRunner([&](QWidget*) { return QStringList{dir}; });  // the folder chosen

    // Return on the question answers no: nothing comes in.
    wt::click(b.bin->importButton());
    ASSERT_TRUE(waitUntil([&] { return !b.question.isNull() && b.question->isVisible(); }));
    EXPECT_EQ(b.asked, many);
    EXPECT_TRUE(b.question->text().contains(QString::number(many))) << b.question->text().toStdString();
    QTest::keyClick(b.question->windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return b.question.isNull() || !b.question->isVisible(); }));
    QTest::qWait(50);
    EXPECT_TRUE(b.paths().isEmpty());

    // Said yes to: every file comes in.
    b.asked = -1;
    wt::click(b.bin->importButton());
    ASSERT_TRUE(waitUntil([&] { return !b.question.isNull() && b.question->isVisible(); }));
    QAbstractButton* yes = nullptr;
    for (QAbstractButton* button : b.question->buttons())
        if (b.question->buttonRole(button) == QMessageBox::AcceptRole)
            yes = button;
    ASSERT_NE(yes, nullptr);
    wt::click(yes);
    ASSERT_TRUE(waitUntil([&] { return b.paths().size() == many; }, 30000));

    // The same folder again brings nothing new: no question, each file named as in the bin.
    b.asked = -1;
    wt::click(b.bin->importButton());
    ASSERT_TRUE(waitUntil([&] { return b.refused.size() == many; }));
    EXPECT_EQ(b.asked, -1);
    EXPECT_EQ(b.refused.front().reason, "already in the media bin");
}
