#include "PreviewWidget.h"

#include "hooks.h"
#include "playback_registry.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <cmath>
#include <mutex>
#include <set>

namespace rdve::qt {

namespace {
// GUI-thread only.
QHash<VE_COMPOSITION, QPointer<PreviewWidget>>& views()
{
    static QHash<VE_COMPOSITION, QPointer<PreviewWidget>> v;
    return v;
}

void onGuiThread(std::function<void()> f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

// Frames arrive from playback threads at up to the frame rate of every playing
// composition; the GUI thread gets one queued repaint call however many arrive
// before it runs.
struct PendingRepaints {
    std::mutex mtx;
    std::set<VE_COMPOSITION> comps;
    bool posted = false;
};
PendingRepaints& pending()
{
    // Never destroyed: playback threads publish frames until the previews are stopped at
    // exit, after the statics made since the first preview are gone.
    static PendingRepaints* p = new PendingRepaints;
    return *p;
}

void repaintPending()
{
    std::set<VE_COMPOSITION> comps;
    {
        std::lock_guard lk(pending().mtx);
        comps.swap(pending().comps);
        pending().posted = false;
    }
    for (VE_COMPOSITION c : comps)
        if (auto w = views().value(c))
            w->update();
}

void installListeners()
{
    static std::once_flag once;
    std::call_once(once, [] {
        hooks::addFramePublishedListener([](VE_COMPOSITION c) {
            bool post = false;
            {
                std::lock_guard lk(pending().mtx);
                pending().comps.insert(c);
                post = !pending().posted;
                pending().posted = true;
            }
            if (post)
                onGuiThread(repaintPending);
        });
        hooks::addCompositionDestroyedListener([](VE_COMPOSITION c) {
            onGuiThread([c] {
                if (auto w = views().take(c))
                    delete w.data();
            });
        });
    });
}
} // namespace

PreviewWidget::PreviewWidget(VE_COMPOSITION c, QWidget* parent) : QWidget(parent), comp_(c)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setMinimumSize(1, 1);
}

PreviewWidget* PreviewWidget::forComposition(VE_COMPOSITION c)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !hooks::isComposition(c))
        return nullptr;
    installListeners();
    if (auto w = views().value(c))
        return w;
    auto* w = new PreviewWidget(c);
    views().insert(c, w);
    // Render for the screen's pixel density: the frame size is given in points.
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
        if (auto p = playback::controllerFor(c, true))
            p->setPixelRatio(gui->devicePixelRatio());
    }
    return w;
}

void PreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    hooks::FramePtr f = hooks::latestFrame(comp_);
    if (!f || f->width <= 0 || f->height <= 0 || f->bgra.size() < size_t(f->width) * size_t(f->height) * 4)
        return;
    const QImage img(f->bgra.data(), f->width, f->height, f->width * 4, QImage::Format_RGB32);
    QRectF target(rect());
    const double frameAspect = double(f->width) / f->height;
    const double viewAspect = height() > 0 ? double(width()) / height() : frameAspect;
    // The host has the picture's shape; only a clear mismatch gets bars.
    if (std::abs(frameAspect / viewAspect - 1.0) > 0.01) {
        QSizeF s(f->width, f->height);
        s.scale(QSizeF(size()), Qt::KeepAspectRatio);
        target = QRectF((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, img);
    painted_ = f->serial;
    paintedTime_ = f->time;
}

} // namespace rdve::qt
