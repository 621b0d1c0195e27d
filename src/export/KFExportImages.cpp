/*
 * Paints small pictures in code and keeps each result under its name. A lookup tries the cache
 * first; on a miss, a name that starts with a known extension goes to the tile painter by its
 * suffix, and other names are matched whole. The painters keep no state, so a picture is drawn
 * once and later calls share its pixels.
 */
#include "KFExportImages.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace KFExportImages {

namespace {

const QStringList& extensions()
{
    static const QStringList e{"mp4", "avi", "wmv", "mkv", "mov", "gif", "mp3", "aac"};
    return e;
}

QImage tile(const QString& ext, int look) // 0 normal, 1 hover, 2 selected
{
    QImage img(172, 174, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this the area around the card would show
    // garbage.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(38, 135, 255);
    const QRectF card(16, 12, 140, 120);
    // The pen straddles the card's edge: at width 4 it reaches from x 14 to 158, still inside the
    // 172 pixels.
    p.setPen(QPen(look == 2 ? accent : QColor(75, 75, 75), look == 2 ? 4 : 2));
    p.setBrush(look == 1 ? QColor(52, 52, 52) : QColor(40, 40, 40));
    p.drawRoundedRect(card, 10, 10);
    // A sheet with a folded corner: a file of that format.
    const bool audio = ext == QLatin1String("mp3") || ext == QLatin1String("aac");
    QPainterPath sheet;
    sheet.moveTo(62, 30);
    sheet.lineTo(98, 30);
    sheet.lineTo(112, 44);
    sheet.lineTo(112, 96);
    sheet.lineTo(62, 96);
    sheet.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(look == 0 ? QColor(120, 120, 120) : accent);
    p.drawPath(sheet);
    p.setBrush(QColor(255, 255, 255, 200));
    if (audio) {
        // The note's head spans x 73 to 87 and the stem starts at 85, so the two overlap and read
        // as one shape.
        p.drawEllipse(QPointF(80, 78), 7, 6);
        p.drawRect(QRectF(85, 50, 3, 28));
    } else {
        QPainterPath play;
        play.moveTo(78, 52);
        play.lineTo(96, 63);
        play.lineTo(78, 74);
        play.closeSubpath();
        p.drawPath(play);
    }
    QFont f = p.font();
    f.setPixelSize(24);
    f.setBold(true);
    p.setFont(f);
    p.setPen(look == 0 ? QColor(204, 204, 204) : QColor(255, 255, 255));
    p.drawText(QRectF(0, 136, 172, 34), Qt::AlignCenter, ext.toUpper());
    return img;
}

QImage warning(bool blue)
{
    QImage img(30, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(blue ? QColor(38, 135, 255) : QColor(153, 153, 153), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(2, 2, 26, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(blue ? QColor(38, 135, 255) : QColor(153, 153, 153));
    p.drawRoundedRect(QRectF(13.5, 7, 3, 11), 1.5, 1.5);
    p.drawEllipse(QRectF(13, 20.5, 4, 4));
    return img;
}

QImage folder()
{
    QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(38, 135, 255));
    QPainterPath path;
    path.addRoundedRect(QRectF(4, 12, 32, 22), 3, 3);
    path.addRoundedRect(QRectF(4, 8, 14, 8), 2, 2);
    // The two rectangles overlap between y 12 and 16; the path's default odd-even fill would leave
    // a hole there, so they are merged first.
    p.drawPath(path.simplified());
    p.setBrush(QColor(255, 255, 255));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(13 + i * 7, 24), 2, 2);
    return img;
}

} // namespace

QImage imageNamed(const QString& name)
{
    // No lock guards this hash, so calls must not overlap between threads. Null images are stored
    // too.
    static QHash<QString, QImage> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    QImage img;
    const QString ext = name.section(QLatin1Char('_'), 0, 0);
    // Takes everything after the first underscore: "mp4_selected" gives "selected", and
    // "export_warning_blue" gives "warning_blue", whose first part is no extension.
    const QString look = name.section(QLatin1Char('_'), 1);
    if (extensions().contains(ext)) {
        // A known extension with another suffix leaves the image null.
        if (look == QLatin1String("normal"))
            img = tile(ext, 0);
        else if (look == QLatin1String("on"))
            img = tile(ext, 1);
        else if (look == QLatin1String("selected"))
            img = tile(ext, 2);
    } else if (name == QLatin1String("export_warning")) {
        img = warning(false);
    } else if (name == QLatin1String("export_warning_blue")) {
        img = warning(true);
    } else if (name == QLatin1String("btnSmallBrowser_On")) {
        img = folder();
    }
    cache.insert(name, img);
    return img;
}

} // namespace KFExportImages
