/*
 * Names caption pictures, measures caption texts and reads the PostScript names out of a font
 * file. The measuring functions build on each other: sizeLineFeedWithFont sums up the unwrapped
 * lines, then asks getHeightOfText for the wrapped height and keeps the larger. File names rest on
 * a process-wide counter behind a mutex, the only state kept here between calls.
 */
#include "Help.h"

#include "KFFileManager.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMutex>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <chrono>

namespace Help {

namespace {

// Guards g_lastIssued from the choice of a number to its storing, so two threads cannot draw the
// same name.
QMutex g_nameMutex;
qint64 g_lastIssued = 0;

qint64 microsecondsNow()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// The PostScript name (name ID 6) from a font's "name" table.
QString postScriptName(const QByteArray& table)
{
    if (table.size() < 6)
        return QString();
    const auto* d = reinterpret_cast<const uchar*>(table.constData());
    const int count = qFromBigEndian<quint16>(d + 2);
    const int storage = qFromBigEndian<quint16>(d + 4);
    for (int i = 0; i < count; ++i) {
        const int rec = 6 + i * 12;
        // Each record takes 12 bytes after the 6-byte header; a table cut short ends the search
        // instead of being read past its end.
        if (rec + 12 > table.size())
            break;
        const quint16 platform = qFromBigEndian<quint16>(d + rec);
        const quint16 nameId = qFromBigEndian<quint16>(d + rec + 6);
        const int length = qFromBigEndian<quint16>(d + rec + 8);
        const int offset = storage + qFromBigEndian<quint16>(d + rec + 10);
        if (nameId != 6 || offset + length > table.size())
            continue;
        if (platform == 1) // Macintosh: one byte per character
            return QString::fromLatin1(table.constData() + offset, length);
        QString s; // Unicode and Windows: UTF-16 big-endian
        // Two bytes make one UTF-16 unit, and an odd last byte is dropped: a length of 7 gives 3
        // units.
        for (int k = 0; k + 1 < length; k += 2)
            s.append(QChar(qFromBigEndian<quint16>(d + offset + k)));
        if (!s.isEmpty())
            return s;
    }
    return QString();
}

} // namespace

QString getTimestampFileName(const QString& extension)
{
    const QString folder = KFFileManager::sharedManager().subtitlesImagePath();
    QMutexLocker lock(&g_nameMutex);
    // A clock that stands still or is set back cannot repeat a name: with 500 issued last and the
    // clock at 480, the search starts at 501.
    qint64 n = std::max(microsecondsNow(), g_lastIssued + 1);
    QString name;
    for (;;) {
        name = QString::number(n) + QLatin1Char('.') + extension;
        if (folder.isEmpty() || !QFileInfo::exists(folder + QLatin1Char('/') + name))
            break;
        ++n;
    }
    g_lastIssued = n;
    return name;
}

QRectF getHeightOfText(const QString& text, double width, double height, const QFont* font)
{
    QFont f;
    if (font) {
        f = *font;
    } else {
        f = QGuiApplication::font();
        f.setPixelSize(30);
    }
    const QFontMetricsF fm(f);
    QRectF r = fm.boundingRect(QRectF(0, 0, width, height), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    // A rectangle with top 0 and height 35 becomes 39 high.
    r.setHeight(2 * r.y() + r.height() + 4);
    return r;
}

QSizeF sizeLineFeedWithFont(const QFont& font, const QSizeF& maxSize, const QTextCharFormat& format,
                            const QString& text)
{
    QFont f = font;
    if (format.hasProperty(QTextFormat::FontLetterSpacing))
        f.setLetterSpacing(QFont::AbsoluteSpacing, format.fontLetterSpacing());
    const QFontMetricsF fm(f);
    float widest = 0, heights = 0;
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (const QString& piece : pieces) {
        const float w = float(fm.horizontalAdvance(piece));
        const float h = float(std::min(fm.height(), maxSize.height()));
        widest = std::max(widest, w);
        heights += h;
    }
    heights += 10;
    const double textWidth = std::min(double(widest), maxSize.width()) + 10;
    const double wrapped = getHeightOfText(text, maxSize.width(), 600, &f).height();
    // With a maximum width of 200, a widest line of 120 gives 130 and one of 300 gives 200. The
    // wrapped height is not cut to maxSize, so the box can be higher than it.
    return QSizeF(std::min(textWidth, maxSize.width()), std::max(wrapped, std::min(double(heights), maxSize.height())));
}

QStringList customFontArrayWithPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // The font stays registered after the call, so its families can be used by the application
    // from then on.
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    QStringList names;
    for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
        for (const QString& style : QFontDatabase::styles(family)) {
            const QFont font = QFontDatabase::font(family, style, 10);
            const QString name = postScriptName(QRawFont::fromFont(font).fontTable("name"));
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

} // namespace Help
