// 取消 on a clip page that the user did not touch, in the running main window:
// the project stays unchanged, the playhead stays where it was, and the next
// save writes every value a save without the visit writes (a place of
// 3.7e-09 included).
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "KFButton.h"
#include "KFEditBlendView.h"
#include "KFEditMainView.h"
#include "KFTrackUndoManager.h"
#include "MainWindowController.h"

#include <QFile>
#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace apptest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ClipCancelShellTest : public MainWindowShellTest {
protected:
    // Quits and starts again with `file`, as a user does.
    void reopen(const QString& file)
    {
        if (m_delegate && m_delegate->homeVC())
            m_delegate->homeVC()->releasePreview();
        delete m_delegate;
        m_delegate = nullptr;
        QTest::qWait(20);
        KFProjectSaving::deleteDraftFile();
        openSavedProject(file);
        if (HasFatalFailure())
            return;
        window->resize(1400, 1000);  // the music row in sight
        QApplication::processEvents();
    }
    void save()
    {
        NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(ClipCancelShellTest, CancelOnAnUntouchedPageLeavesTheProjectAsItWas)
{
    openNewProject();
    add(0, rwtest::makeTestVideo(2, 320, 180));
    add(1, rwtest::makeColorPicture(QStringLiteral("0x30a050"), 320, 180));
    add(4, rwtest::makeTestVideo(2, 160, 120));
    add(12, rwtest::makeTone(2));
    auto& pm = KFProjectManager::sharedManager();
    const QString file = QDir(rwtest::makeTempDir(QStringLiteral("cancel"))).filePath(QStringLiteral("p.pve"));
    pm.setProjectFile(file);
    save();
    ASSERT_TRUE(QFileInfo::exists(file));
    // The file as another machine wrote it: the main video's box a hair off the
    // picture's edge, and the playhead inside the second clip.
    {
        QJsonObject project = QJsonDocument::fromJson(readAll(file)).object();
        QJsonArray lines = project.value(QStringLiteral("TimeLine")).toArray();
        QJsonObject main = lines.at(0).toObject();
        QJsonArray items = main.value(QStringLiteral("MaterialList")).toArray();
        ASSERT_FALSE(items.isEmpty());
        QJsonObject first = items.at(0).toObject();
        QJsonObject place = first.value(QStringLiteral("rcMediaPos")).toObject();
        ASSERT_LT(std::abs(place.value(QStringLiteral("Left")).toDouble()), 1e-8);
        place.insert(QStringLiteral("Left"), 3.7e-09);
        first.insert(QStringLiteral("rcMediaPos"), place);
        items.replace(0, first);
        main.insert(QStringLiteral("MaterialList"), items);
        lines.replace(0, main);
        project.insert(QStringLiteral("TimeLine"), lines);
        project.insert(QStringLiteral("SeekTime"), 2700000);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(project).toJson());
    }

    // What a save without any visit writes.
    reopen(file);
    ASSERT_FALSE(projectChanged());
    save();
    const QByteArray untouched = readAll(file);
    ASSERT_FALSE(untouched.isEmpty());
    {
        const QJsonObject saved = QJsonDocument::fromJson(untouched).object();
        const QJsonObject first = saved.value(QStringLiteral("TimeLine")).toArray().at(0).toObject()
                                      .value(QStringLiteral("MaterialList")).toArray().at(0).toObject();
        ASSERT_GT(first.value(QStringLiteral("rcMediaPos")).toObject().value(QStringLiteral("Left")).toDouble(), 0.0)
            << "the reader keeps the value";
    }

    reopen(file);
    ASSERT_FALSE(projectChanged());
    const QList<KFTrackMaterialView*> clips = timeline->allMaterialViews();
    ASSERT_EQ(clips.size(), 4);
    auto* mainWindow = qobject_cast<MainWindowController*>(window);
    ASSERT_TRUE(mainWindow);
    for (KFTrackMaterialView* clip : clips) {
        SCOPED_TRACE(clip->materialModel()->materialType());
        const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
        openPanel(clip);
        ASSERT_FALSE(projectChanged()) << "opened";
        const double playhead = timeline->seekTime();  // the click on the clip may move it
        KFButton* cancel = hub->editMainView()->cancelButton();
        ASSERT_TRUE(cancel->isVisible());
        wt::click(cancel);
        EXPECT_FALSE(projectChanged()) << "取消";
        mainWindow->refreshTitle();
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
        QApplication::processEvents();
        EXPECT_EQ(timeline->seekTime(), playhead) << "取消 leaves the playhead";
    }
    // Every stored value as a save without the visits wrote it (the playhead
    // apart: the clicks that chose the clips moved it).
    save();
    QJsonObject a = QJsonDocument::fromJson(untouched).object();
    QJsonObject b = QJsonDocument::fromJson(readAll(file)).object();
    EXPECT_EQ(b.value(QStringLiteral("SeekTime")).toDouble(), std::llround(timeline->seekTime() * 1000000.0));
    a.remove(QStringLiteral("SeekTime"));
    b.remove(QStringLiteral("SeekTime"));
    EXPECT_EQ(QJsonDocument(b).toJson().toStdString(), QJsonDocument(a).toJson().toStdString());
}

// A blend mode never chosen is saved as the plain mode. On a saved project,
// a mode picked and taken back with 取消, or the plain mode picked with 确定,
// leave the project unchanged with no step to undo; another mode with 确定 is
// one step.
TEST_F(ClipCancelShellTest, BlendModesASaveDoesNotTellApartAreNoEdit)
{
    openNewProject();
    add(1, rwtest::makeColorPicture(QStringLiteral("red"), 320, 180));
    add(5, rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 160, 120));
    KFTrackMaterialView* pip = rowClip("1");
    ASSERT_TRUE(pip);
    auto& pm = KFProjectManager::sharedManager();
    const QString file = QDir(rwtest::makeTempDir(QStringLiteral("blend"))).filePath(QStringLiteral("p.pve"));
    pm.setProjectFile(file);
    save();
    ASSERT_FALSE(projectChanged());
    ASSERT_EQ(pip->materialModel()->media()->mediaBlend(), -1);
    const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();

    // On the clip's blend page, tile `tile` clicked, then `button`.
    auto visit = [&](std::initializer_list<int> tiles, bool done) {
        openPanel(pip);
        KFEditMainView* panel = hub->editMainView();
        const qsizetype tab = panel->editTypeArray().indexOf(KFEditTabItemTypeBlend);
        ASSERT_GE(tab, 0);
        wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(tab)));
        auto* blend = static_cast<KFEditBlendView*>(panel->page(KFEditTabItemTypeBlend));
        ASSERT_TRUE(blend);
        for (int tile : tiles)
            wt::click(blend->tile(tile), {50, 40});
        wt::click(done ? panel->doneButton() : panel->cancelButton());
        QApplication::processEvents();
    };
    {
        SCOPED_TRACE("multiply, 取消");
        visit({1}, false);
        EXPECT_FALSE(projectChanged());
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
        EXPECT_EQ(pip->materialModel()->media()->mediaBlend(), 0) << "stored as the plain mode";
    }
    {
        SCOPED_TRACE("plain, 确定");
        visit({0}, true);
        EXPECT_FALSE(projectChanged());
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
    }
    {
        SCOPED_TRACE("multiply, then plain again, 确定");
        visit({1, 0}, true);
        EXPECT_FALSE(projectChanged());
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
    }
    {
        SCOPED_TRACE("multiply, 确定");
        visit({1}, true);
        EXPECT_TRUE(projectChanged());
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos + 1);
    }
}

// 确定 on a clip page left as it was shown stores nothing: a picture whose stored
// box is a little off its shape (moved and resized on the preview, saved) keeps
// it, with no step to undo and no changed mark.
TEST_F(ClipCancelShellTest, DoneOnAnUntouchedPageKeepsAMovedPicturesPlace)
{
    openNewProject();
    add(0, rwtest::makeColorPicture(QStringLiteral("0x30a050"), 320, 180));
    auto& pm = KFProjectManager::sharedManager();
    const QString file = QDir(rwtest::makeTempDir(QStringLiteral("done"))).filePath(QStringLiteral("p.pve"));
    pm.setProjectFile(file);
    save();
    ASSERT_TRUE(QFileInfo::exists(file));
    {
        QJsonObject project = QJsonDocument::fromJson(readAll(file)).object();
        QJsonArray lines = project.value(QStringLiteral("TimeLine")).toArray();
        QJsonObject main = lines.at(0).toObject();
        QJsonArray items = main.value(QStringLiteral("MaterialList")).toArray();
        ASSERT_FALSE(items.isEmpty());
        QJsonObject first = items.at(0).toObject();
        first.insert(QStringLiteral("rcMediaPos"), QJsonObject{{QStringLiteral("Top"), 0.010362694},
                                                               {QStringLiteral("Bottom"), 1.0100389},
                                                               {QStringLiteral("Left"), 0.013119537},
                                                               {QStringLiteral("Right"), 1.0131196}});
        items.replace(0, first);
        main.insert(QStringLiteral("MaterialList"), items);
        lines.replace(0, main);
        project.insert(QStringLiteral("TimeLine"), lines);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(project).toJson());
    }
    reopen(file);
    ASSERT_FALSE(projectChanged());
    save();
    const QByteArray untouched = readAll(file);

    reopen(file);
    const QList<KFTrackMaterialView*> clips = timeline->allMaterialViews();
    ASSERT_EQ(clips.size(), 1);
    const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
    openPanel(clips.first());
    KFButton* done = hub->editMainView()->doneButton();
    ASSERT_TRUE(done->isVisible());
    wt::click(done);
    QApplication::processEvents();
    EXPECT_FALSE(projectChanged()) << "确定";
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
    save();
    QJsonObject a = QJsonDocument::fromJson(untouched).object();
    QJsonObject b = QJsonDocument::fromJson(readAll(file)).object();
    a.remove(QStringLiteral("SeekTime"));
    b.remove(QStringLiteral("SeekTime"));
    EXPECT_EQ(QJsonDocument(b).toJson().toStdString(), QJsonDocument(a).toJson().toStdString());
}
