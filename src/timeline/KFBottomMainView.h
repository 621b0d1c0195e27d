#pragma once
// The bottom panel of the main window (editing tool bar and timeline) as the
// main window uses it: it takes over the rows and items of a loaded project,
// writes the draft and the project file from what it holds, starts the
// archive, and closes its pop-ups when the main window is replaced.
//
// It observes "MenuFileSaveProjectNotification" (writes the project file to
// KFProjectManager::projectFile, whatever window is key) and
// "MenuFileArchiveProjectNotification" (runs the archive window).

#include "KFProjectManager.h"

#include <QWidget>

#include <memory>
#include <vector>

class VECompositionBuilder;

class KFBottomMainView : public QWidget {
    Q_OBJECT
public:
    explicit KFBottomMainView(QWidget* parent = nullptr);
    ~KFBottomMainView() override;

    // Stores the timeline's length and playhead in the project manager; when
    // the timeline holds at least one item, rewrites the draft and answers true.
    bool savePVEToDraft();
    // Takes the rows and items of the project last loaded from the project
    // manager, puts them into the shared preview composition (row by row, each
    // row's items in order; the previous project's items leave it first), shows
    // the picture at 0 and clears the changed flag.
    void refreshBottomView();
    // Closes the archive window when one is open.
    void closePopupWindows();
    // Writes the project file (the save notification's work). A failed write
    // keeps the changed flag and tells the user.
    void saveProject();
    void archiveProject();

    KFProjectManager::CategoryList dataSourceArray() const { return m_rows; }
    KFProjectManager::MaterialDic materialViewDic() const { return m_items; }
    int itemCount() const;
    double maxSeekTime() const { return m_maxSeekTime; }  // seconds
    double seekTime() const { return m_seekTime; }        // seconds
    void setSeekTime(double seconds) { m_seekTime = seconds; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void storeTimes();

    std::vector<std::unique_ptr<VECompositionBuilder>> m_builders;  // one per item in the composition
    KFProjectManager::CategoryList m_rows;
    KFProjectManager::MaterialDic m_items;
    double m_maxSeekTime = 0;
    double m_seekTime = 0;
};
