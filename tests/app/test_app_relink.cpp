// A project opened while a clip's media file is away: the clip shows black. Once the
// file is back at its place and the editor has had a reason to look (its window has the
// focus again, the file is imported into the bin again, the export is asked for), the
// preview draws the clip as an export of the project draws it.
#include "AppTestSupport.h"

#include "CompositionFrames.h"
#include "KFExportRender.h"
#include "KFMaterialType.h"
#include "SourceLocalView.h"
#include "SourceMainView.h"
#include "VEMediaManager.h"

#include <QFile>
#include <QPointer>

using namespace apptest;

namespace {

constexpr int kW = 160, kH = 90;

enum class Trigger { WindowActiveAgain, ImportedAgain, ExportAskedFor };

std::string triggerName(const ::testing::TestParamInfo<Trigger>& info)
{
    switch (info.param) {
    case Trigger::WindowActiveAgain: return "WindowActiveAgain";
    case Trigger::ImportedAgain: return "ImportedAgain";
    case Trigger::ExportAskedFor: return "ExportAskedFor";
    }
    return "Unknown";
}

// The mean of a picture's colour channels (0 black, 255 white).
double brightness(const rwtest::Picture& p)
{
    if (p.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i)
        if (i % 4 != 3)
            sum += p[i];
    return sum / (double(p.size()) * 3 / 4);
}

class RelinkShellTest : public ShellTest, public ::testing::WithParamInterface<Trigger> {
protected:
    void TearDown() override
    {
        KFTrackMainView::setExportOpener({});
        ShellTest::TearDown();
    }

    // A project of a red picture on the main row (0-2 s, then a blue one to 4 s) and a
    // green picture-in-picture over it (0-2 s), saved, and both pictures moved away.
    void writeProjectAndMoveFilesAway()
    {
        dir = rwtest::makeTempDir(QStringLiteral("relink"));
        mainFile = dir + QStringLiteral("/main.png");
        pipFile = dir + QStringLiteral("/pip.png");
        ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("red"), 320, 180), mainFile));
        ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("green"), 320, 180), pipFile));
        const QString blue = rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180);
        KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(0), KFTrackCategoryModel::create(1)};
        // Each as the preview has built it (its picture's size in its media).
        auto added = [](uint64_t kind, const QString& path, double start) {
            auto item = rwtest::placedAsAdded(rwtest::trackItem(kind, path, start, 0, 2), 320, 180);
            item->media()->setMediaSize(QSizeF(320, 180));
            return item;
        };
        KFProjectManager::MaterialDic items;
        items.insert(QStringLiteral("0"),
                     {added(KFMaterialTypeImage, mainFile, 0), added(KFMaterialTypeImage, blue, 2)});
        items.insert(QStringLiteral("1"), {added(KFMaterialTypePIPImage, pipFile, 0)});
        project = dir + QStringLiteral("/p.pve");
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, rows, items).ok);
        {
            // As the editor saves it: read (the files' facts and covers filled in) and saved again.
            QFile f(project);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const KFExportRender::Project read = KFExportRender::readText(f.readAll());
            ASSERT_TRUE(read.ok()) << read.failure.toStdString();
            ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, read.rows, read.items).ok);
        }
        ASSERT_TRUE(QFile::rename(mainFile, dir + QStringLiteral("/main-away.png")));
        ASSERT_TRUE(QFile::rename(pipFile, dir + QStringLiteral("/pip-away.png")));
    }
    void moveFilesBack()
    {
        ASSERT_TRUE(QFile::rename(dir + QStringLiteral("/main-away.png"), mainFile));
        ASSERT_TRUE(QFile::rename(dir + QStringLiteral("/pip-away.png"), pipFile));
    }

    // The project opened in the main window as handed over at start; the loading note
    // (it names the missing files) closed as the user does.
    void openInMainWindow()
    {
        AppDelegate* d = delegate();
        d->launch({project});
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 30000));
        QMessageBox* note = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("loadNotesMessage") && w->isVisible())
                    note = qobject_cast<QMessageBox*>(w);
            return note != nullptr;
        }, 8000));
        EXPECT_TRUE(note->informativeText().contains(QStringLiteral("main.png")))
            << note->informativeText().toStdString();
        QPointer<QMessageBox> shown = note;
        wt::click(note->button(QMessageBox::Ok));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 8000));
        d->mainWC()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        window = d->mainWC();
        hub = d->homeVC();
        timeline = hub->bottomMainView()->trackMainView()->contentView();
    }

    // The window loses the focus to another one (a file manager) and gets it back.
    void focusElsewhereAndBack()
    {
        QWidget elsewhere;
        elsewhere.resize(200, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 10000));
        moveFilesBack();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));
        QApplication::processEvents();
    }

    // The file brought into the bin with its import button, as the user does.
    void importAgain()
    {
        moveFilesBack();
        auto* bin = hub->sourceMainView()->findChild<SourceLocalView*>();
        ASSERT_NE(bin, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bin->isVisible(); }, 5000));
        const QString file = mainFile;
        const QString pip = pipFile;
        KFImportPanel::setRunner([file, pip](QWidget*) { return QStringList{file, pip}; });
        wt::click(bin->importButton());
        QApplication::processEvents();
    }

    // What the preview shows and what an export reads and draws, at `seconds`.
    struct Pictures {
        rwtest::Picture preview, exported;
    };
    // An export rebuilds every clip from the records a save of the timeline writes,
    // as the export dialog's run does.
    static Pictures picturesAt(const KFProjectManager::MaterialDic& rows, double seconds)
    {
        const KFExportRender::Project read = KFExportRender::readText(KFExportRender::saveText(rows));
        EXPECT_TRUE(read.ok()) << read.failure.toStdString();
        Pictures p;
        p.exported = rwtest::exportPictures(read.items, {seconds}, kW, kH).pictures.at(0);
        p.preview = rwtest::compositionPicture(VEMediaManager::shareVirualVideo().hVirualVideo(), seconds, kW, kH);
        return p;
    }

    QString dir, mainFile, pipFile, project;
    QWidget* window = nullptr;
    HomeViewController* hub = nullptr;
    KFTrackContent* timeline = nullptr;
};

} // namespace

TEST_P(RelinkShellTest, AClipWhoseFileComesBackIsDrawnByThePreviewAsTheExportDrawsIt)
{
    ASSERT_NO_FATAL_FAILURE(writeProjectAndMoveFilesAway());
    ASSERT_NO_FATAL_FAILURE(openInMainWindow());
    auto* host = hub->bottomMainView()->trackMainView();
    ASSERT_EQ(timeline->mainTrackMaterialArray().size(), 2);
    KFTrackMaterialView* clip = timeline->mainTrackMaterialArray().at(0);
    ASSERT_TRUE(clip->materialModel()->isOffline());
    {
        // While the files are away, both show black where the clips are.
        const Pictures away = picturesAt(host->materialViewDic(), 1.0);
        EXPECT_LT(brightness(away.preview), 5.0);
        EXPECT_LT(brightness(away.exported), 5.0);
    }
    EXPECT_FALSE(projectChanged());

    Pictures shown;
    switch (GetParam()) {
    case Trigger::WindowActiveAgain:
        ASSERT_NO_FATAL_FAILURE(focusElsewhereAndBack());
        shown = picturesAt(host->materialViewDic(), 1.0);
        break;
    case Trigger::ImportedAgain:
        ASSERT_NO_FATAL_FAILURE(importAgain());
        shown = picturesAt(host->materialViewDic(), 1.0);
        break;
    case Trigger::ExportAskedFor: {
        // Back while the window keeps the focus: what the export is handed, and what
        // the preview shows the moment it opens, are the same.
        ASSERT_NO_FATAL_FAILURE(moveFilesBack());
        bool opened = false;
        KFTrackMainView::setExportOpener(
            [&](QWidget*, const KFProjectManager::MaterialDic& rows, double, bool) {
                opened = true;
                shown = picturesAt(rows, 1.0);
            });
        host->exportAction();
        ASSERT_TRUE(opened);
        break;
    }
    }
    // The red clip with the green picture over it, as the export draws them.
    EXPECT_GT(brightness(shown.exported), 40.0);
    EXPECT_GT(brightness(shown.preview), 40.0);
    EXPECT_GT(rwtest::psnr(shown.preview, shown.exported), 35.0);
    EXPECT_FALSE(clip->materialModel()->isOffline());
    EXPECT_TRUE(clip->toolTip().isEmpty()) << "the clip no longer looks missing";
    const KFTrackMaterialView* pip = timeline->materialViewDic().value(QStringLiteral("1")).value(0);
    ASSERT_TRUE(pip);
    EXPECT_FALSE(pip->materialModel()->isOffline());
    // The file names the files where they are again: the project is as it was saved.
    EXPECT_FALSE(projectChanged());
}

INSTANTIATE_TEST_SUITE_P(Triggers, RelinkShellTest,
                         ::testing::Values(Trigger::WindowActiveAgain, Trigger::ImportedAgain,
                                           Trigger::ExportAskedFor),
                         triggerName);
