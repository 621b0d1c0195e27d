#pragma once
// A text-template package for tests, with a layer of every kind in the
// template box (0.2, 0.2)–(0.8, 0.8):
//   background  "Sample0.png", dark grey (0x20), the whole box
//   video       a test clip, top-left quarter of the box   (0.2, 0.2, 0.5, 0.5)
//   image       blue picture, top-right quarter            (0.5, 0.2, 0.8, 0.5)
//   colour      green block, bottom-left quarter           (0.2, 0.5, 0.5, 0.8)
//   text        "Title", white, bottom-right quarter       (0.5, 0.5, 0.8, 0.8) before fitting
#include "TestEnv.h"
#include "TestMedia.h"

#include <QFile>
#include <QString>

namespace rwtest {

inline QByteArray templateDescription(double width = 0.6, double height = 0.6)
{
    return QStringLiteral(R"({
  "name": "Sample", "width": %1, "height": %2, "centerX": 0.5, "centerY": 0.5,
  "background": {"type": "image", "count": 1, "frameArray": [], "stretchability": 0},
  "Video": [{"name": "clip.mp4", "thumb": "clip.png", "showRect": [0.0, 0.0, 0.5, 0.5]}],
  "Image": [{"name": "blue.png", "showRect": [0.5, 0.0, 0.0, 0.5]}],
  "colorRect": [{"color": [0, 255, 0], "showRect": [0.0, 0.5, 0.5, 0.0]}],
  "text": [{"textContent": "Title", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
            "alignment": "center", "showRect": [0.5, 0.5, 0.0, 0.0], "multiLine": 1, "motionTime": 0}]
})")
        .arg(width)
        .arg(height)
        .toUtf8();
}

// Makes the package in a fresh folder and answers the path of its "config.json".
inline QString makeTemplatePackage(const QByteArray& description = templateDescription())
{
    const QString dir = makeTempDir(QStringLiteral("template"));
    auto copy = [&](const QString& from, const QString& name) {
        return !from.isEmpty() && QFile::copy(from, dir + QLatin1Char('/') + name);
    };
    if (!copy(makeColorPicture(QStringLiteral("0x202020"), 64, 64), QStringLiteral("Sample0.png"))
        || !copy(makeColorPicture(QStringLiteral("blue"), 64, 64), QStringLiteral("blue.png"))
        || !copy(makeColorPicture(QStringLiteral("gray"), 64, 36), QStringLiteral("clip.png"))
        || !copy(makeTestVideo(2, 160, 90, 25, false), QStringLiteral("clip.mp4")))
        return QString();
    QFile f(dir + QStringLiteral("/config.json"));
    if (!f.open(QIODevice::WriteOnly) || f.write(description) != description.size())
        return QString();
    return f.fileName();
}

// A caption bar: a coloured strip along the foot of the picture with a title on it.
inline const QByteArray kCaptionBarTemplate = R"({
  "name": "Bar", "width": 0,
  "colorRect": [{"color": [20, 60, 160], "showRect": [0.0, 0.72, 0.0, 0.08]}],
  "text": [{"textContent": "Reelwright", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
            "showRect": [0.08, 0.74, 0.5, 0.1], "multiLine": 1}]})";

} // namespace rwtest
