// Qt side of the engine: rdVEGetPreview answers the composition's preview view.
#include "PreviewWidget.h"
#include "trace.h"

extern "C" void* rdVEGetPreview(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    return static_cast<QWidget*>(rdve::qt::PreviewWidget::forComposition(c));
}
