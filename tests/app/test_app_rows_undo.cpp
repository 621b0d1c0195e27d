// A short film made in the running main window, undone step by step with the
// toolbar's undo and done again with redo: every row and clip a step brought
// goes with its undo (the music too), redo gives back exactly the saved file,
// and no step leaves a hidden second copy of a clip.
#include "AppTestSupport.h"

#include "BottomToolView.h"
#include "KFEditTextPage.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackUndoManager.h"
#include "OrbitalTextView.h"
#include "TemplatePackage.h"
#include "VECompositionBuilder.h"

#include <QFile>
#include <QRegularExpression>

using namespace apptest;

namespace {

QString writeFile(const QString& name, const QByteArray& text)
{
    const QString path = rwtest::makeTempDir(QStringLiteral("rowsundo")) + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(text);
    return path;
}

class RowsUndoShellTest : public TextShellTest {
protected:
    BottomToolView* tools() const { return hub->bottomMainView()->toolView(); }
    // The project file as a save writes it now, without the header's length and
    // playhead: those are taken when the editor last wrote a file (a draft
    // written on a timer meanwhile, on a slow machine, changes them).
    std::string savedText() const
    {
        const QString path = rwtest::makeTempDir(QStringLiteral("saved")) + QStringLiteral("/p.pve");
        auto* host = hub->bottomMainView()->trackMainView();
        EXPECT_TRUE(KFProjectSaving::savePVEToFile(path, timeline->dataSourceArray(), host->materialViewDic()).ok);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::string();
        QString text = QString::fromUtf8(f.readAll());
        const qsizetype rows = text.indexOf(QStringLiteral("\"TimeLine\""));
        QString header = text.left(rows);
        header.remove(QRegularExpression(QStringLiteral("\"(TotalTime|SeekTime)\":\\d+,?")));
        return (header + text.mid(rows)).toStdString();
    }
    void selectClip(int index)
    {
        KFTrackMaterialView* clip = timeline->mainTrackMaterialArray().at(index);
        const QRect shown = clip->visibleRegion().boundingRect();
        ASSERT_FALSE(shown.isEmpty());
        wt::click(window, clip->mapTo(window, shown.center()));
        ASSERT_EQ(timeline->currentDragView(), clip);
    }
    // Every clip view on the rows, counted once per row it is listed on.
    int listedClips() const
    {
        int n = 0;
        for (const auto& views : timeline->materialViewDic())
            n += int(views.size());
        return n;
    }
    QList<int64_t> rowTypes() const
    {
        QList<int64_t> out;
        for (const auto& r : timeline->dataSourceArray())
            out << r->trackType();
        return out;
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window->windowHandle(), key, mods);
        QApplication::processEvents();
    }
    void clickClip(KFTrackMaterialView* clip)
    {
        ASSERT_TRUE(clip);
        timeline->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        wt::click(window, clip->mapTo(window, clip->rect().center()));
        ASSERT_EQ(timeline->currentDragView(), clip);
    }
    // The rows a save of the project brings back when it is opened again.
    QList<int64_t> reopenedRowTypes()
    {
        const QString file = rwtest::makeTempDir(QStringLiteral("reopen")) + QStringLiteral("/p.pve");
        auto* host = hub->bottomMainView()->trackMainView();
        EXPECT_TRUE(KFProjectSaving::savePVEToFile(file, timeline->dataSourceArray(), host->materialViewDic()).ok);
        EXPECT_TRUE(KFProjectOpening::openFile(file).ok);
        EXPECT_TRUE(KFProjectOpening::finishLoad(KFProjectOpening::initProjectData()));
        hub->bottomMainView()->refreshBottomView();
        QApplication::processEvents();
        return rowTypes();
    }
    static qsizetype undos() { return KFTrackUndoManager::sharedManager().undoArray().size(); }
    // The clip dragged straight down onto row `row`, as the user drags it.
    void dragDownToRow(KFTrackMaterialView* clip, int row)
    {
        ASSERT_TRUE(clip);
        QScrollArea* scroll = timeline->scrollView();
        const QRect f = clip->geometry();
        const int bottom = int(timeline->rowY(row)) + 30;
        scroll->ensureVisible(f.center().x(), (f.top() + bottom) / 2, 50, (bottom - f.top()) / 2 + 2);
        QApplication::processEvents();
        QWidget* content = clip->parentWidget();
        const QPoint from = content->mapTo(window, clip->geometry().center());
        const QPoint to = content->mapTo(window, QPoint(clip->geometry().center().x(), int(timeline->rowY(row)) + 10));
        const QRect shown(scroll->viewport()->mapTo(window, QPoint(0, 0)), scroll->viewport()->size());
        ASSERT_TRUE(shown.contains(from) && shown.contains(to)) << "both rows in sight " << shown.height();
        wt::press(window, from);
        for (int i = 1; i <= 4; ++i)
            wt::moveTo(window, from + (to - from) * i / 4);
        wt::release(window, to);
    }
};

} // namespace

TEST_F(RowsUndoShellTest, UndoingEveryStepOfAFilmEmptiesTheTimelineAndRedoGivesItBackOnce)
{
    openNewProject();
    KFTrackUndoManager::sharedManager().removeAllRecords();
    const std::string empty = savedText();
    const QList<int64_t> emptyRows = rowTypes();

    const QString fade = writeFile(QStringLiteral("fade.frag"),
                                   "vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }\n");
    const QString cold = writeFile(QStringLiteral("cold.frag"), "varying vec2 textureCoordinate;\n"
                                                                "uniform sampler2D inputImageTexture;\n"
                                                                "void main() { gl_FragColor = texture2D(inputImageTexture, "
                                                                "textureCoordinate) * vec4(0.8, 0.9, 1.0, 1.0); }\n");
    add(KFMaterialTypeVideo, rwtest::makeTestVideo(3, 320, 180));
    add(KFMaterialTypeVideo, rwtest::makeTestVideo(2, 320, 180, 25, true, QStringLiteral("mp4")));
    add(KFMaterialTypePIPImage, rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120));
    add(KFMaterialTypeAudio, rwtest::makeTone(3));
    add(KFMaterialTypeTextTemplate, rwtest::makeTemplatePackage());
    selectClip(0);
    add(KFMaterialTypeTransition, fade);
    add(KFMaterialTypeFilter, cold);
    ASSERT_EQ(undos(), 7);
    ASSERT_EQ(timeline->allMaterialViews().size(), 6);
    const std::string film = savedText();
    const QList<int64_t> filmRows = rowTypes();

    // The toolbar's undo until it greys out: nothing is left, not the music either.
    for (int k = 0; k < 20 && tools()->undoButton()->isEnabled(); ++k)
        wt::click(tools()->undoButton());
    EXPECT_FALSE(tools()->undoButton()->isEnabled());
    EXPECT_EQ(listedClips(), 0);
    EXPECT_EQ(rowTypes(), emptyRows);
    EXPECT_TRUE(savedText() == empty) << "the file after undoing everything:\n" << savedText();
    EXPECT_FALSE(projectChanged());
    EXPECT_FALSE(hub->hasUnsavedWork()) << "quitting would ask about an empty new project";

    // Redo until it greys out: the film once more, every clip on one row only.
    for (int k = 0; k < 20 && tools()->redoButton()->isEnabled(); ++k)
        wt::click(tools()->redoButton());
    EXPECT_EQ(listedClips(), 6);
    EXPECT_EQ(rowTypes(), filmRows);
    EXPECT_TRUE(savedText() == film) << "the file after redoing everything:\n" << savedText();
}

// The free effects (✧) and overlay rows: a new project shows one of each, the
// item added brings a second, and deleting the item or undoing its add leaves
// the one free row again, in the timeline as in the file, which opens again
// with the same rows.
TEST_F(RowsUndoShellTest, TheLastFilterOrOverlayGoneLeavesItsFreeRow)
{
    const QString cold = writeFile(QStringLiteral("cold.frag"), "varying vec2 textureCoordinate;\n"
                                                                "uniform sampler2D inputImageTexture;\n"
                                                                "void main() { gl_FragColor = texture2D(inputImageTexture, "
                                                                "textureCoordinate) * vec4(0.8, 0.9, 1.0, 1.0); }\n");
    struct Case {
        const char* name;
        int type;
        QString path;
        const char* row;  // the row the item lands on
    } cases[] = {
        {"a filter", KFMaterialTypeFilter, cold, "3"},
        {"an overlay", KFMaterialTypeOverlay, rwtest::makeColorPicture(QStringLiteral("white"), 320, 180), "4"},
    };
    openNewProject();
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("red"), 320, 180));
    const QList<int64_t> freeRows = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(rowTypes(), freeRows);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        const std::string before = savedText();
        add(c.type, c.path);
        ASSERT_TRUE(rowClip(c.row));
        const QList<int64_t> withItem = rowTypes();
        EXPECT_EQ(withItem.size(), freeRows.size() + 1) << "the item's row and a free one";

        // Delete: the free row stays, and the file is the one before the add.
        clickClip(rowClip(c.row));
        press(Qt::Key_Delete);
        EXPECT_EQ(rowTypes(), freeRows);
        EXPECT_TRUE(savedText() == before);
        EXPECT_EQ(reopenedRowTypes(), freeRows);

        // A project opened with the item: deleting it leaves one free row too.
        add(c.type, c.path);
        ASSERT_EQ(rowTypes(), withItem);
        EXPECT_EQ(reopenedRowTypes(), withItem);
        clickClip(rowClip(c.row));
        press(Qt::Key_Delete);
        EXPECT_EQ(rowTypes(), freeRows);
        EXPECT_EQ(reopenedRowTypes(), freeRows);

        // Ctrl+Z of the add gives back exactly the rows before it; redo the rows after.
        // (The add goes to the playhead, which the reopen above may have moved: the
        // redo must give back this add's file.)
        KFTrackUndoManager::sharedManager().removeAllRecords();
        add(c.type, c.path);
        const std::string addedHere = savedText();
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(rowTypes(), freeRows);
        EXPECT_TRUE(savedText() == before);
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(rowTypes(), withItem);
        EXPECT_TRUE(savedText() == addedHere);
        // Delete, undo, redo: the delete's rows and the add's rows, both ways.
        clickClip(rowClip(c.row));
        press(Qt::Key_Delete);
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(rowTypes(), withItem);
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(rowTypes(), freeRows);
        EXPECT_TRUE(savedText() == before);
    }
}

// Clips dragged onto other rows are steps of the film too: a move that brings
// a free row, and one that empties its row. Undoing every step gives the rows
// of the new project (the effects row among them), redoing every step the
// rows and the file there were at the end.
TEST_F(RowsUndoShellTest, UndoAndRedoOfEverythingKeepTheRowsOfClipsMovedToOtherRows)
{
    openNewProject();
    KFTrackUndoManager::sharedManager().removeAllRecords();
    const std::string empty = savedText();
    const QList<int64_t> emptyRows = rowTypes();

    const QString cold = writeFile(QStringLiteral("cold.frag"), "varying vec2 textureCoordinate;\n"
                                                                "uniform sampler2D inputImageTexture;\n"
                                                                "void main() { gl_FragColor = texture2D(inputImageTexture, "
                                                                "textureCoordinate) * vec4(0.8, 0.9, 1.0, 1.0); }\n");
    add(KFMaterialTypeVideo, rwtest::makeTestVideo(3, 320, 180));
    add(KFMaterialTypeFilter, cold);
    add(KFMaterialTypePIPImage, rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120));
    add(KFMaterialTypeAudio, rwtest::makeTone(2));
    add(KFMaterialTypeAudio, rwtest::makeTone(2));
    const int music = int(rowTypes().indexOf(KFTrackTypeMusic));
    ASSERT_EQ(timeline->materialViewDic().value(QString::number(music)).size(), 2);
    const qsizetype added = undos();

    // The second tone onto the free music row: a third music row comes.
    dragDownToRow(timeline->materialViewDic().value(QString::number(music)).last(), music + 1);
    ASSERT_EQ(undos(), added + 1);
    ASSERT_EQ(rowTypes().count(KFTrackTypeMusic), 3);
    // The picture, at 0 s and grabbed near the timeline's left edge, onto the
    // free picture-in-picture row: its own row goes and it stands where it
    // stood, so no step is made (a view that cannot scroll left does not
    // carry the clip to the right).
    const int pip = int(rowTypes().indexOf(KFTrackTypePIP));
    KFTrackMaterialView* picture = rowClip("1");
    ASSERT_TRUE(picture);
    const std::string beforePicture = savedText();
    dragDownToRow(picture, pip + 1);
    EXPECT_EQ(picture->materialModel()->mediaOriginTime(), 0);
    ASSERT_EQ(undos(), added + 1);
    ASSERT_TRUE(timeline->materialViewDic().value(QString::number(pip)).contains(picture));
    EXPECT_TRUE(savedText() == beforePicture);
    const std::string film = savedText();
    const QList<int64_t> filmRows = rowTypes();

    for (int k = 0; k < 20 && tools()->undoButton()->isEnabled(); ++k)
        wt::click(tools()->undoButton());
    EXPECT_EQ(listedClips(), 0);
    EXPECT_EQ(rowTypes(), emptyRows) << "the rows of a new project, the effects row among them";
    EXPECT_TRUE(savedText() == empty) << "the file after undoing everything:\n" << savedText();

    for (int k = 0; k < 20 && tools()->redoButton()->isEnabled(); ++k)
        wt::click(tools()->redoButton());
    EXPECT_EQ(listedClips(), 5);
    EXPECT_EQ(rowTypes(), filmRows);
    EXPECT_TRUE(savedText() == film) << "the file after redoing everything:\n" << savedText();
}
