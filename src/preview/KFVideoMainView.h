#pragma once
// The preview area of the main window: the preview canvas above the
// transport bar, with the volume pop-up over them. The rest of the editor
// talks to the preview through it: it decides which composition the bar
// drives (the timeline, one library file, or one clip alone while the crop,
// zoom-region or mosaic editor is open) and when the selection box shows.
//
// The box shows only over the timeline picture, and only while the playhead
// lies in the selected clip's span on the timeline ((R - L) / v). While an
// editor shows a clip alone, the bar's length is that clip's length on the
// timeline, the length of the clip-alone composition.
//
// While a light copy (proxy) of a video clip under the timeline's playhead is being
// made or waits its turn, a small notice over the picture's top-left corner says so;
// it is a widget over the picture, never drawn into a frame.

#include "KFVideoContentView.h"
#include "KFVideoToolView.h"
#include "NotificationCenter.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <QWidget>

class LADSlider;
class QLabel;

// The volume pop-up: a vertical slider of the preview volume in percent.
class KFVolumeSliderView : public QWidget {
    Q_OBJECT
public:
    explicit KFVolumeSliderView(QWidget* parent = nullptr);
    void setMFloatValue(double percent);
    std::function<void(float)> volumeBlock;
    LADSlider* slider() const { return m_slider; }

private:
    double m_value = 100;
    LADSlider* m_slider;
};

class KFVideoMainView : public QWidget, public KFVideoContentViewDelegate, public KFVideoToolViewDelegate {
    Q_OBJECT
public:
    static constexpr int kInset = 18;
    static constexpr int kToolHeight = 100;

    explicit KFVideoMainView(QWidget* parent = nullptr);
    ~KFVideoMainView() override;

    KFVideoContentView* contentView() const { return m_contentView; }
    KFVideoToolView* toolView() const { return m_toolView; }
    double trackTotalTime() const { return m_trackTotalTime; }
    QString currentPreviewPath() const { return m_currentPreviewPath; }

    KFVolumeSliderView* volumeSlider() const { return m_volumeSlider; }

    // An editor is about to open: the clip alone goes into the item preview and
    // the bar drives it, positions relative to the clip's start.
    void tailorViewShowNotification(const Notification& n);
    void zoomViewShowNotification(const Notification& n);
    void mosaicViewShowNotification(const Notification& n);
    QString lastEditorRequest() const { return m_lastEditorRequest; }

    // Proxies were turned on or off: the timeline's clips whose files have a proxy play
    // what the preview plays for them now (the proxy, or the original).
    void previewFilesChanged();

    // KFVideoContentViewDelegate, KFVideoToolViewDelegate
    void videoContentViewMouseDown(KFVideoContentView*, QMouseEvent*) override;
    void videoToolViewTrackPlayStateChanged(KFVideoToolView*, KFPlayState state) override;
    void videoToolViewIsEnterFullScreen(KFVideoToolView*, bool entered) override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void initNotification();
    void openEditor(const Notification& n, void (KFVideoContentView::*initShow)(const VEMediaPtr&));
    void leaveEditor(const Notification& n);
    void showCropBoxForClip(const Notification& n);
    // Whether the playhead s lies in the clip's span on the timeline.
    static bool inSpan(const KFTrackMaterialModelPtr& m, double s);
    // A timeline time as the time in the clip open in a region editor, within its span.
    double editorClipTime(double timelineSeconds) const;
    // The files of the timeline's video clips the picture shows at the playhead.
    QStringList videoFilesAtPlayhead() const;
    void refreshProxyNotice();

    KFVideoContentView* m_contentView;
    KFVideoToolView* m_toolView;
    KFVolumeSliderView* m_volumeSlider;
    QString m_currentPreviewPath;
    double m_trackTotalTime = 0;
    // The clip open in a region editor: its start on the timeline and its length.
    double m_editorClipOrigin = 0;
    double m_editorClipSpan = 0;
    QString m_lastEditorRequest;
    QLabel* m_proxyNotice;
};
