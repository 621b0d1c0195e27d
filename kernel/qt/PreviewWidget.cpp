#include "PreviewWidget.h"

#include "hooks.h"

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>

#include <mutex>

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

void installListeners()
{
    static std::once_flag once;
    std::call_once(once, [] {
        hooks::addFramePublishedListener([](VE_COMPOSITION c) {
            onGuiThread([c] {
                if (auto w = views().value(c))
                    w->update();
            });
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
    return w;
}

void PreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    hooks::FramePtr f = hooks::latestFrame(comp_);
    if (!f || f->width <= 0 || f->height <= 0)
        return;
    const QImage img(f->bgra.data(), f->width, f->height, f->width * 4, QImage::Format_ARGB32);
    QSizeF s(f->width, f->height);
    s.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, img);
    painted_ = f->serial;
}

} // namespace rdve::qt
