// The preview view of a composition: paints the composition's latest published frame
// scaled to the widget (aspect kept, black bars). Plain raster painting (no OpenGL,
// no native window), so it works on Qt's offscreen platform and other widgets may be
// laid over it; mouse presses are left to the parent. Owned by the engine: one per
// composition, made on the GUI thread, deleted when the composition is destroyed.
#pragma once

#include "rdve.h"

#include <QWidget>

namespace rdve::qt {

class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWidget(VE_COMPOSITION c, QWidget* parent = nullptr);
    VE_COMPOSITION composition() const { return comp_; }
    // Serial and composition time of the frame painted last (for tests).
    quint64 paintedSerial() const { return painted_; }
    qint64 paintedTime() const { return paintedTime_; }

    // The view of c, made on first use (GUI thread only); null for a bad handle or
    // when called from another thread.
    static PreviewWidget* forComposition(VE_COMPOSITION c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    VE_COMPOSITION comp_;
    quint64 painted_ = 0;
    qint64 paintedTime_ = -1;
};

} // namespace rdve::qt
