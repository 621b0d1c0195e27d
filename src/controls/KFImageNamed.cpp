/*
 * Finds a picture by name in the resources or on disk, renders it if it is an SVG, and keeps it
 * for the next request. The cache is a plain static without a lock, so calls belong on one thread.
 */
#include "KFImageNamed.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

// Stands outside the namespace because Q_INIT_RESOURCE declares a global function and does not
// link from inside one.
static void initControlsResources()
{
    Q_INIT_RESOURCE(controls);
}

namespace kf {

static QImage renderSvg(const QString& path)
{
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return {};
    QSize size = svg.defaultSize();
    if (size.isEmpty())
        return {};
    const qreal dpr = qMax<qreal>(1.0, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    QImage img(size * dpr, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    // Set after drawing in raw pixels: a 24 x 24 SVG at ratio 2 is drawn on 48 x 48 pixels and
    // then measures 24 x 24 points again.
    img.setDevicePixelRatio(dpr);
    return img;
}

QImage imageNamed(const QString& name)
{
    static bool initialised = false;
    if (!initialised) {
        initControlsResources();
        initialised = true;
    }
    if (name.isEmpty())
        return {};
    static QHash<QString, QImage> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;

    QImage img;
    const QString base = QStringLiteral(":/images/") + name;
    if (QFile::exists(base + QStringLiteral(".svg")))
        img = renderSvg(base + QStringLiteral(".svg"));
    else if (QFile::exists(base + QStringLiteral(".png")))
        img = QImage(base + QStringLiteral(".png"));
    else if (QFile::exists(base))
        img = name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ? renderSvg(base) : QImage(base);
    else if (QFile::exists(name))
        img = name.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ? renderSvg(name) : QImage(name);
    // Failures are not stored, so a missing picture is searched for again on each call.
    if (!img.isNull())
        cache.insert(name, img);
    return img;
}

QSizeF imagePointSize(const QImage& image)
{
    if (image.isNull())
        return {};
    return image.deviceIndependentSize();
}

} // namespace kf
