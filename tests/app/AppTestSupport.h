#pragma once
// Shared ground of the shell's tests: the real project operations over a
// clean project state, items and project files made on disk, and answers
// given to modal windows while they run.

#include "../controls/WidgetEvents.h"
#include "AppDelegate.h"
#include "BottomToolView.h"
#include "HomeViewController.h"
#include "KFBottomMainView.h"
#include "KFDefaultProjectOperations.h"
#include "KFEditViewManager.h"
#include "KFFilePanels.h"
#include "KFImportPanel.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFEditTextPage.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackContent.h"
#include <QScrollArea>
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "KFWebPages.h"
#include "MainAPI.h"
#include "NotificationCenter.h"
#include "OrbitalTextView.h"
#include "ProjectMark.h"
#include "UserDefaults.h"
#include "VECompositionBuilder.h"
#include "YZButton.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QMessageBox>
#include <QTimer>
#include <QAbstractButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace apptest {

inline KFTrackMaterialModelPtr pictureItem(double start, double length)
{
    static const QString picture = rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180);
    return rwtest::placedAsAdded(rwtest::trackItem(1, picture, start, 0, length), 320, 180);
}

// One main row holding `count` pictures of 2 s each, one after the other.
inline void mainRowWithPictures(int count, KFProjectManager::CategoryList* rows,
                                KFProjectManager::MaterialDic* items)
{
    rows->clear();
    items->clear();
    rows->append(KFTrackCategoryModel::create(0));
    KFProjectManager::MaterialList list;
    for (int i = 0; i < count; ++i)
        list.append(pictureItem(2.0 * i, 2.0));
    if (count > 0)
        items->insert(QStringLiteral("0"), list);
}

// The project manager's rows become one main row of `count` pictures, shown
// in the hub's timeline.
inline void showPicturesOnTimeline(HomeViewController* hub, int count)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(count, &rows, &items);
    auto& pm = KFProjectManager::sharedManager();
    pm.setCategoryArray(rows);
    pm.setMaterialArrayDic(items);
    hub->bottomMainView()->refreshBottomView();
}

inline QString writeProject(const QString& path, int pictures)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(pictures, &rows, &items);
    EXPECT_TRUE(KFProjectSaving::savePVEToFile(path, rows, items).ok) << path.toStdString();
    return path;
}

inline QString writeDraft(int pictures)
{
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    mainRowWithPictures(pictures, &rows, &items);
    EXPECT_TRUE(KFProjectSaving::savePVEToDraftWithArray(rows, items).ok);
    return KFProjectSaving::draftFilePath();
}

// The project's changed mark once it has looked at the last change.
inline bool projectChanged()
{
    EXPECT_TRUE(QTest::qWaitFor([] { return ProjectMark::shared().settled(); }, 10000));
    return KFProjectManager::sharedManager().isProjectChanged();
}

// Where a test starts from: what the timeline holds taken as saved (false), or
// held by no file (true), as after a save or a draft brought back.
inline void markProject(bool changed)
{
    if (changed)
        ProjectMark::shared().forgetSaved();
    else
        ProjectMark::shared().takeNowAsSaved();
}

// Calls `act` with the active modal window as soon as one runs (polling the
// event loop); `act` answers true once it has answered the window.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(std::function<bool(QWidget*)> act, int timeoutMs = 8000)
        : m_act(std::move(act))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this, timeoutMs] {
            m_waited += 20;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal->isVisible() && m_act(modal)) {
                ++m_answered;
                m_timer.stop();
            } else if (m_waited > timeoutMs) {
                m_timer.stop();
            }
        });
        m_timer.start();
    }
    int answered() const { return m_answered; }

private:
    std::function<bool(QWidget*)> m_act;
    QTimer m_timer;
    int m_waited = 0;
    int m_answered = 0;
};

// Clicks the child button of the modal window whose title is `title`.
inline std::function<bool(QWidget*)> clickButtonTitled(const QString& title)
{
    return [title](QWidget* modal) {
        for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
            if (b->text() == title && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        }
        return false;
    };
}

// The material server the editor asks for as long as it lives (the address is
// forgotten at the end of the test).
struct ServerInUse {
    explicit ServerInUse(const QString& base) { MainAPI::setServerAddress(base); }
    ~ServerInUse() { MainAPI::setServerAddress(QString()); }
    ServerInUse(const ServerInUse&) = delete;
    ServerInUse& operator=(const ServerInUse&) = delete;
};

// A clean project state and the application's project operations for each test.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KFProjectOperations* previous = KFProjectOperations::setShared(&m_ops);
        if (previous != &m_ops)
            m_previousOps = previous;
        auto& pm = KFProjectManager::sharedManager();
        pm.setProjectFile(QString());
        pm.setCategoryArray({});
        pm.setMaterialArrayDic({});
        pm.setIsProjectChanged(false);
        pm.setAspectRationType(0);
        KFProjectSaving::deleteDraftFile();
        // No recent projects from an earlier test: the start window is a first start's.
        UserDefaults::standard().removeObjectForKey(QStringLiteral("RecentProjects"));
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        KFFilePanels::setOpenRunner({});
        KFFilePanels::setSaveRunner([](QWidget*, const QString&, const QString&) { return QString(); });
        KFWebPages::setOpener([](const QUrl&) { return true; });
        // The library's import panel: the user cancels it.
        KFImportPanel::setRunner([](QWidget*) { return QStringList(); });
    }

    void TearDown() override
    {
        // As the application ends: the engine's shared timeline composition loses
        // this test's scenes and captions, so the next test's windows start from an
        // empty one (not a picture left over on top of its own clips).
        if (m_delegate && m_delegate->homeVC())
            m_delegate->homeVC()->releasePreview();
        delete m_delegate;
        m_delegate = nullptr;
        QTest::qWait(20);
        QApplication::processEvents();
        KFProjectOperations::setShared(m_previousOps);
        KFFilePanels::setOpenRunner({});
        KFFilePanels::setSaveRunner({});
        KFWebPages::setOpener({});
        KFImportPanel::setRunner({});
    }

    AppDelegate* delegate()
    {
        if (!m_delegate)
            m_delegate = new AppDelegate;
        return m_delegate;
    }

    KFDefaultProjectOperations m_ops;
    KFProjectOperations* m_previousOps = nullptr;
    AppDelegate* m_delegate = nullptr;
};

// A new 16:9 project in the running main window, with the user's ways of adding
// clips, picking them and opening their panel.
class MainWindowShellTest : public ShellTest {
protected:
    void openNewProject()
    {
        AppDelegate* d = delegate();
        d->launch({});
        QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
        window = d->mainWC();
        hub = d->homeVC();
        timeline = hub->bottomMainView()->trackMainView()->contentView();
    }
    // The project `file` opened at start, as the command line opens it, in the active main window.
    void openSavedProject(const QString& file)
    {
        AppDelegate* d = delegate();
        d->launch({file});
        ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 30000));
        d->mainWC()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        window = d->mainWC();
        hub = d->homeVC();
        timeline = hub->bottomMainView()->trackMainView()->contentView();
    }
    // A file added as the library adds it.
    static void add(int materialType, const QString& path)
    {
        NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                                 {{"trackMaterialType", materialType}, {"materialItemName", "clip"},
                                                  {"materialItemPath", path}});
        QApplication::processEvents();
    }
    KFTrackMaterialView* rowClip(const char* row) const
    {
        const auto views = timeline->materialViewDic().value(QString::fromLatin1(row));
        return views.isEmpty() ? nullptr : views.first();
    }
    // Selects the clip on the timeline and opens its panel with the toolbar's edit tool.
    void openPanel(KFTrackMaterialView* clip)
    {
        // A low row (music under the effect and overlay rows) may lie below the window.
        timeline->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        wt::click(window, clip->mapTo(window, clip->rect().center()));
        ASSERT_EQ(timeline->currentDragView(), clip);
        BottomToolView* tools = hub->bottomMainView()->toolView();
        ASSERT_TRUE(tools->editButton()->isEnabled());
        wt::click(tools->editButton());
        ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeEdit);
    }
    // The clip clicked on the timeline at `fraction` of its width, in its visible
    // part (a clip in a row below the timeline's visible part scrolled into view
    // first); whether it is then the picked one. False where too little of it shows.
    // A transition's badge over that place takes the click: the clip is then
    // clicked where it shows itself, left of the badge, as the user picks it.
    bool clickClip(KFTrackMaterialView* v, double fraction = 0.5)
    {
        if (!v)
            return false;
        timeline->scrollView()->ensureWidgetVisible(v);
        QApplication::processEvents();
        const QRect shown = v->visibleRegion().boundingRect();
        if (shown.width() < 6 || shown.height() < 6)
            return false;
        int x = std::clamp(int(v->width() * fraction), shown.left() + 3, shown.right() - 3);
        if (const QRect badge = v->transitionBadgeRect();
            v->isTransitionBadgeShown() && x >= badge.left() && x <= badge.right()) {
            const int right = std::min(badge.left() - 1, shown.right());
            if (right < shown.left())
                return false;
            x = (shown.left() + right + 1) / 2;
        }
        wt::click(window, v->mapTo(window, QPoint(x, shown.center().y())));
        return timeline->currentDragView() == v;
    }
    void shot(const char* name)
    {
        if (const QByteArray dir = qgetenv("RW_SHOT_DIR"); !dir.isEmpty())
            window->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
    }

    QWidget* window = nullptr;
    HomeViewController* hub = nullptr;
    KFTrackContent* timeline = nullptr;
};

// The main window with the text panel and the caption builder the editor
// installs at start, taken away again after the test.
class TextShellTest : public MainWindowShellTest {
protected:
    void SetUp() override
    {
        MainWindowShellTest::SetUp();
        KFTextCaptionBuilder::install();
        OrbitalTextView::install();
    }
    void TearDown() override
    {
        MainWindowShellTest::TearDown();
        VETextBuilder::setShared(nullptr);
        KFEditTextPage::setFactory(nullptr);
    }
};

} // namespace apptest
