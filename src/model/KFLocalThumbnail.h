#pragma once
// Pictures for the thumbnails of local files, read straight from the files.
#include <QImage>
#include <QString>

namespace kf::thumbnail {

// The first frame of the file's video stream at its pixel size, turned as the
// stream's display matrix says (a phone video shot upright comes out upright).
// A null image when the file has no decodable video.
QImage videoFrameAtStart(const QString& path);

// The cover art stored in an audio file's metadata (the last attached picture
// when there are several); a null image when there is none.
QImage audioArtwork(const QString& path);

} // namespace kf::thumbnail
