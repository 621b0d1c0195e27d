#pragma once
// The preview area of the main window as the main window uses it: the
// preview canvas (contentView) with its selection box and timeline preview,
// the transport bar (toolView) with the picture-shape button, and the entry
// points of the crop, zoom-region and mosaic editing over the preview.

#include "KFVideoContentView.h"
#include "NotificationCenter.h"

#include <QString>
#include <QWidget>

class KFVideoToolView : public QWidget {
    Q_OBJECT
public:
    explicit KFVideoToolView(QWidget* parent = nullptr) : QWidget(parent) {}

    QString aspectRationString() const { return m_aspectRationString; }
    // Shows the picture-shape text on its button, in RGB(15, 127, 255).
    void setAspectRationString(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_aspectRationString;
};

class KFVideoMainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToolHeight = 44;

    explicit KFVideoMainView(QWidget* parent = nullptr);

    KFVideoContentView* contentView() const { return m_contentView; }
    KFVideoToolView* toolView() const { return m_toolView; }

    // The clip alone in the item preview, for crop / zoom / mosaic editing.
    void tailorViewShowNotification(const Notification& n) { m_lastEditorRequest = n.name; }
    void zoomViewShowNotification(const Notification& n) { m_lastEditorRequest = n.name; }
    void mosaicViewShowNotification(const Notification& n) { m_lastEditorRequest = n.name; }
    QString lastEditorRequest() const { return m_lastEditorRequest; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    KFVideoContentView* m_contentView;
    KFVideoToolView* m_toolView;
    QString m_lastEditorRequest;
};
