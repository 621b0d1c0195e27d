// The preview view of a composition: paints the composition's latest published frame
// scaled to the widget (aspect kept, black bars). Owned by the engine: one per
// composition, deleted when the composition is destroyed.
#pragma once

#include "rdve.h"

#include <QWidget>

namespace rdve::qt {

class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWidget(VE_COMPOSITION c, QWidget* parent = nullptr);
    VE_COMPOSITION composition() const { return comp_; }
    // Frames painted so far (for tests).
    quint64 paintedSerial() const { return painted_; }

    // The view of c, made on first use (GUI thread only); null for a bad handle.
    static PreviewWidget* forComposition(VE_COMPOSITION c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    VE_COMPOSITION comp_;
    quint64 painted_ = 0;
};

} // namespace rdve::qt
