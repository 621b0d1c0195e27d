// Photos read by libraries of their own rather than as one-frame videos: JPEG through
// libjpeg-turbo, decoded at a reduced scale (1/2, 1/4 or 1/8), so that a photo far
// larger than what is kept costs little more memory than what is kept; HEIF/HEIC (and
// AVIF) through libheif, which FFmpeg cannot read. Every picture comes out upright:
// a JPEG's EXIF orientation (all eight) is applied, and HEIF's own rotation and mirror.
#pragma once

#include "ffmpeg.h"

#include <string>

namespace rdve {

// The largest JPEG side read: at 1/8 it still fits kept pictures of 4096.
inline constexpr int kMaxPhotoSide = 32768;

enum class PhotoKind { None, Jpeg, Heif };

// What the file's first bytes say it is: a single JPEG picture (as FFmpeg's probe
// also takes it: not a motion JPEG stream), a HEIF file libheif reads, or neither.
PhotoKind photoKind(const std::string& path);

struct Photo {
    FramePtr frame;             // BGRA (alpha) or BGR0, upright, at most maxSide a side
    int width = 0, height = 0;  // the photo's own upright size
    bool alpha = false;
    std::string codec;          // "mjpeg" or "heif"
};

// Reads the photo at `path`, scaled down to at most maxSide a side. 0, or
// kErrPixelBudget for a photo beyond the bounds (JPEG: kMaxPhotoSide a side, a
// progressive one kMaxPixels; HEIF: kMaxPixels), or another AVERROR code.
int readPhoto(const std::string& path, PhotoKind kind, int maxSide, Photo& out);

// The EXIF orientation (1-8) FFmpeg's decoders attach to a frame, 1 when none.
int frameOrientation(const AVFrame* frame);

// The picture turned upright for an EXIF orientation (2-8), as BGRA (or BGR0 without
// alpha); the frame itself for 1 or on failure.
FramePtr orientPicture(FramePtr frame, int orientation);

} // namespace rdve
