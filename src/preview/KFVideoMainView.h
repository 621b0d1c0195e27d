#pragma once
// The preview area of the main window: the preview canvas above the
// transport bar. The rest of the editor talks to the preview through it: it
// turns the timeline's playhead and length notifications into calls on the
// canvas and the bar, and holds the entry points of the crop, zoom-region and
// mosaic editing over the preview.

#include "KFVideoContentView.h"
#include "KFVideoToolView.h"
#include "NotificationCenter.h"

#include <QString>
#include <QWidget>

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

    // The clip alone in the item preview, for crop / zoom / mosaic editing.
    void tailorViewShowNotification(const Notification& n) { m_lastEditorRequest = n.name; }
    void zoomViewShowNotification(const Notification& n) { m_lastEditorRequest = n.name; }
    void mosaicViewShowNotification(const Notification& n) { m_lastEditorRequest = n.name; }
    QString lastEditorRequest() const { return m_lastEditorRequest; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void initNotification();

    KFVideoContentView* m_contentView;
    KFVideoToolView* m_toolView;
    QString m_currentPreviewPath;
    double m_trackTotalTime = 0;
    QString m_lastEditorRequest;
};
