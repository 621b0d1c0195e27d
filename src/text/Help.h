#pragma once
// Small helpers shared by the caption code: the names of caption pictures, the
// measuring of caption texts and the fonts of a font file.
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>

namespace Help {

// A fresh picture name "<microseconds since 1970>.<extension>" (sixteen digits
// for present-day dates). Names are never handed out twice in one process, and
// a name whose file already lies in the caption-image folder steps to the next
// free number, so two pictures made in the same microsecond never share a file.
QString getTimestampFileName(const QString& extension);

// The bounding rectangle of `text` laid out in lines within width × height, its
// height replaced by 2 × its top + its height + 4. A null font is the system
// font of size 30.
QRectF getHeightOfText(const QString& text, double width, double height, const QFont* font);

// The box a caption text needs within maxSize: as wide as its widest line
// (plus 10, at most maxSize's width) and as high as its lines (plus 10, at
// most maxSize's height) or as the wrapped text, whichever is higher.
// `format` adds letter spacing and the like to the font when it sets them.
QSizeF sizeLineFeedWithFont(const QFont& font, const QSizeF& maxSize, const QTextCharFormat& format,
                            const QString& text);

// The PostScript names of the fonts in a font file, registered with the
// application's fonts on the way; an empty list for an empty path or a file
// that holds no font.
QStringList customFontArrayWithPath(const QString& path);

} // namespace Help
