// 取消 on a clip page that the user did not touch, in the running main window:
// the project stays unchanged, and the next save writes exactly what a save
// without the visit writes (the playhead's time and every stored value, a
// place of 3.7e-09 included).
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFTrackUndoManager.h"
#include "MainWindowController.h"

#include <QFile>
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
        AppDelegate* d = delegate();
        d->launch({file});
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 8000));
        d->mainWC()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        window = d->mainWC();
        hub = d->homeVC();
        timeline = hub->bottomMainView()->trackMainView()->contentView();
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
        ASSERT_EQ(place.value(QStringLiteral("Left")).toDouble(), 0.0);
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
    ASSERT_FALSE(pm.isProjectChanged());
    save();
    const QByteArray untouched = readAll(file);
    ASSERT_FALSE(untouched.isEmpty());
    ASSERT_TRUE(untouched.contains("3.7e-09")) << "the reader keeps the value";

    reopen(file);
    ASSERT_FALSE(pm.isProjectChanged());
    const QList<KFTrackMaterialView*> clips = timeline->allMaterialViews();
    ASSERT_EQ(clips.size(), 4);
    auto* mainWindow = qobject_cast<MainWindowController*>(window);
    ASSERT_TRUE(mainWindow);
    for (KFTrackMaterialView* clip : clips) {
        SCOPED_TRACE(clip->materialModel()->materialType());
        const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
        openPanel(clip);
        ASSERT_FALSE(pm.isProjectChanged()) << "opened";
        KFButton* cancel = hub->editMainView()->cancelButton();
        ASSERT_TRUE(cancel->isVisible());
        wt::click(cancel);
        EXPECT_FALSE(pm.isProjectChanged()) << "取消";
        mainWindow->refreshTitle();
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos);
    }
    save();
    const QByteArray afterVisits = readAll(file);
    EXPECT_EQ(afterVisits, untouched);
    const QJsonObject a = QJsonDocument::fromJson(untouched).object();
    const QJsonObject b = QJsonDocument::fromJson(afterVisits).object();
    EXPECT_EQ(b.value(QStringLiteral("SeekTime")), a.value(QStringLiteral("SeekTime")));
}
