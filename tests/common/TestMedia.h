#pragma once
#include <QString>
#include <QStringList>

namespace rwtest {
// Runs the ffmpeg command-line tool with the given arguments (quiet, overwrite).
// Returns true when it exited 0 and the output file exists.
bool runFfmpeg(const QStringList& args, const QString& output);

// Test media made with FFmpeg's test sources, cached per test program in the sandbox.
// A video of the given length and size, with a stereo sine tone unless withAudio is false.
QString makeTestVideo(double seconds, int width, int height, int fps = 25, bool withAudio = true,
                      const QString& ext = QStringLiteral("mp4"));
// The same with soft pictures: moving colour gradients under a blurred grid. A
// picture of it drawn at two sizes differs little, so that comparisons across
// sizes see what is drawn rather than how fine detail was resampled.
QString makeGradientVideo(double seconds, int width, int height, int fps = 25, bool withAudio = true);
// A still picture of one colour (e.g. "red", "0x2040ff"); ext is the file type ("png", "jpg", ...).
QString makeColorPicture(const QString& color, int width, int height,
                         const QString& ext = QStringLiteral("png"));
// A complete, valid black PNG of the given size (one bit per pixel, so even 100
// megapixels take a few kilobytes), written by hand; cached like the others.
QString makeBlackPng(int width, int height);
// A photo as cameras and phones write it: a soft picture whose red rises across it
// and whose green falls down it (so that every turn and mirror shows), width x height
// as it is shown, stored turned for the EXIF orientation (1-8) its JPEG carries.
// kind: "jpg" (with its EXIF orientation), "png", "png16" (16 bits a channel),
// "png-alpha" (its alpha fading down the picture), "heic" (heif-enc; "" without it).
QString makePhoto(int width, int height, const QString& kind = QStringLiteral("jpg"), int orientation = 1);
// The JPEG file `jpeg` with an EXIF block saying `orientation` written after its
// start marker, as `out`.
bool writeJpegOrientation(const QString& jpeg, int orientation, const QString& out);
// A transition package of its own: a shader file `name` that fades the outgoing
// picture into the incoming one, in a new folder each call.
QString makeCrossFadeShader(const QString& name = QStringLiteral("fade.frag"));

// Every file below root (hidden ones too), relative to root, sorted.
QStringList filesBelow(const QString& root);
// A tone of the given frequency and length; ext "mp3", "wav", "aac", "m4a" ...
QString makeTone(double seconds, double frequency = 440.0, const QString& ext = QStringLiteral("mp3"));

// Faces for the beauty effects; "" when scripts/install-deps could not fetch the portrait.
// The portrait: 512 x 512, a woman from the waist up, her face about 100 pixels wide.
QString facePhoto();
// An ordinary head-and-shoulders photo: the portrait made smaller (its face about 80
// pixels wide, 110 with the hair) within a 512 x 512 frame of the same backdrop colour.
QString headAndShouldersPhoto();
}
