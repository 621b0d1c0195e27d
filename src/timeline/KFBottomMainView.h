#pragma once
// The bottom panel of the main window: the editing toolbar over the
// timeline host. It hands every tool to the host, owns the time scale (a
// fraction of 240 pt/s, moved by zoom out, zoom in, fit and the toolbar's
// scale slider), redraws filmstrips once zooming settles (a 200 ms timer,
// the fifth tick after the last step), and enables the clip tools that fit
// what is selected on the timeline.
//
// The main window calls refreshBottomView() after a project was opened,
// savePVEToDraftInBackground() from its draft timer (savePVEToDraft() when the
// draft must be written before it goes on) and closePopupWindows() when it goes.
#include "BottomToolView.h"
#include "KFProjectManager.h"
#include "KFTrackMainView.h"
#include "Sliders.h"

#include <QList>
#include <QWidget>

namespace dispatch {
class Timer;
}

class KFBottomMainView : public QWidget,
                         private BottomToolViewDelegate,
                         private ProgressSliderDelegate,
                         private KFTrackMainViewDelegate {
    Q_OBJECT
public:
    static constexpr double kFullScale = 240;
    static constexpr double kStartScale = 17.5 / 240;
    static constexpr double kScaleStep = 0.02;

    explicit KFBottomMainView(QWidget* parent = nullptr);
    ~KFBottomMainView() override;

    // The rows and items of the project last loaded onto the timeline.
    void refreshBottomView();
    bool savePVEToDraft();
    bool savePVEToDraftInBackground(std::function<void(bool)> done, QObject* context);
    void closePopupWindows();

    BottomToolView* toolView() const { return m_toolView; }
    KFTrackMainView* trackMainView() const { return m_trackMainView; }
    KFTrackContent* trackContent() const { return m_trackMainView->contentView(); }
    KFProjectManager::MaterialDic materialViewDic() const { return m_trackMainView->materialViewDic(); }
    int itemCount() const { return int(trackContent()->allMaterialViews().size()); }

    double secondWidthScale() const { return m_secondWidthScale; }
    // The settle timer runs between a zoom step and the redraw it leads to.
    bool isSettling() const { return m_delayTimer != nullptr; }

    // The time-scale commands.
    void scaleDown();
    void scaleUp();
    void adapteScale();

    // The clip tools enabled for a clip with the playhead where it is.
    static QList<int> toolsForMaterial(uint64_t type, bool transitionSelected, bool playheadInside);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void startSettleTimer();
    void settleTick();
    void setScaleFromSlider(float p);
    void applyScale(double scale);
    // Fits the whole project into the view; false when there is nothing to fit or no room yet.
    bool fitWhole();
    // Keeps the zoom for the open project's file, for its next opening.
    void rememberScale() const;

    // toolbar
    void bottomToolViewUndoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr& r) override;
    void bottomToolViewRedoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr& r) override;
    void bottomToolViewDeleteAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewTailorAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewScaleAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewMosaicAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewEditAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewSegmentationAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewFreezeFrameAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewExportAction(BottomToolView*, const BottomToolSender&) override;
    void bottomToolViewAdapteScaleAction(BottomToolView*, const BottomToolSender&) override { adapteScale(); }
    void bottomToolViewScaleDownAction(BottomToolView*, const BottomToolSender&) override { scaleDown(); }
    void bottomToolViewScaleUpAction(BottomToolView*, const BottomToolSender&) override { scaleUp(); }
    // scale slider
    void actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p) override;
    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p) override;
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p) override;
    // host
    void trackMainViewClickedOnMaterial(KFTrackMainView*, KFTrackMaterialView* v) override;
    void trackMainViewClickedOnTransition(KFTrackMainView*, KFTrackMaterialView*) override;
    void trackMainViewClickedOnZoomView(KFTrackMainView*, KFTrackMaterialView*) override;
    void trackMainViewZoomMaterialView(KFTrackMainView*, KFTrackMaterialView*) override;
    void trackMainViewClickedOnBlank(KFTrackMainView*) override;
    void trackMainViewSelectAll(KFTrackMainView*) override;

    BottomToolView* m_toolView = nullptr;
    KFTrackMainView* m_trackMainView = nullptr;
    double m_secondWidthScale = kStartScale;
    int64_t m_currentTime = 0;
    dispatch::Timer* m_delayTimer = nullptr;
};
