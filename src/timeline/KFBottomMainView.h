#pragma once
// The bottom panel of the main window (editing tool bar and timeline) as the
// main window uses it: it holds the timeline canvas, rebuilds it from a loaded
// project, writes the draft and the project file from the canvas's rows and
// clip views, starts the archive, and closes its pop-ups when the main window
// is replaced.
//
// Until the timeline host lands, it also lays the ruler and the header column
// beside the canvas and keeps the three in step (scrolling, playhead, rows),
// telling the preview of the playhead ("timelinePoint") and the length
// ("timelineSlider").
//
// It observes "MenuFileSaveProjectNotification" (writes the project file to
// KFProjectManager::projectFile, whatever window is key) and
// "MenuFileArchiveProjectNotification" (runs the archive window).

#include "KFProjectManager.h"
#include "KFTrackCategoryView.h"
#include "KFTrackContent.h"
#include "KFTrackRuler.h"

#include <QWidget>

#include <memory>
#include <vector>

class BottomToolView;

class KFBottomMainView : public QWidget,
                         private KFTrackContentDelegate,
                         private KFTrackRulerDelegate,
                         private KFTrackCategoryViewDelegate {
    Q_OBJECT
public:
    explicit KFBottomMainView(QWidget* parent = nullptr);
    ~KFBottomMainView() override;

    // Stores the timeline's length and playhead in the project manager; when
    // the timeline holds at least one item, rewrites the draft and answers true.
    bool savePVEToDraft();
    // Rebuilds the canvas from the rows and items of the project last loaded
    // (the previous project's clips leave the preview composition first),
    // shows the picture at 0 and clears the changed flag.
    void refreshBottomView();
    // Closes the archive window when one is open.
    void closePopupWindows();
    // Writes the project file (the save notification's work). A failed write
    // keeps the changed flag and tells the user.
    void saveProject();
    void archiveProject();

    KFTrackContent* trackContent() const { return m_canvas; }
    KFTrackRuler* trackRuler() const { return m_ruler; }
    KFTrackCategoryView* trackCategoryView() const { return m_headers; }
    KFProjectManager::CategoryList dataSourceArray() const;
    // The items the clip views show, by row.
    KFProjectManager::MaterialDic materialViewDic() const;
    int itemCount() const;
    double maxSeekTime() const;  // seconds
    double seekTime() const;     // seconds
    void setSeekTime(double seconds);
    // The editing toolbar along the top.
    BottomToolView* bottomToolView() const { return m_bottomToolView; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void storeTimes();
    void postSeekTime(double t);

    // Canvas, ruler and header column in step.
    void trackContentBoundsChanged(KFTrackContent*, const QRectF& r) override;
    void trackContentMaxSeekTimeChanged(KFTrackContent*, double t) override;
    void trackContentSeekTimeChanged(KFTrackContent*, double t) override;
    void trackContentAddContent(KFTrackContent*, const KFTrackCategoryModelPtr& row) override;
    void trackContentCategoryArray(KFTrackContent*, const CategoryList& rows) override;
    void trackRulerSeekTimeChanged(KFTrackRuler*, double t) override;
    void trackRulerOffsetXChanged(KFTrackRuler*, double x) override;
    void trackCategoryBoundsChanged(KFTrackCategoryView*, const QRectF& r) override;

    BottomToolView* m_bottomToolView;
    KFTrackContent* m_canvas = nullptr;
    KFTrackRuler* m_ruler = nullptr;
    KFTrackCategoryView* m_headers = nullptr;
};
