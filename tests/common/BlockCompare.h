#pragma once
// Two pictures of one frame compared block by block: the PSNR of every block
// of 32 x 32 pixels and the worst of them. A whole-frame figure hides a
// caption or a small clip that is missing: its few thousand pixels are lost
// in the average, while the blocks they cover fall far below the rest.
// Header only; pictures are QImages or tightly packed BGRA buffers (the
// engine's frames), alpha left out.
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rwtest {

// Above this, two pictures of one frame count as the same.
constexpr double kSameBlockDb = 35.0;

struct BlockDifference {
    double worst = 99;  // the lowest PSNR of any block, dB; 99 where every block is equal
    QRect worstBlock;   // that block, in pixels
    double whole = 99;  // the whole picture's PSNR, dB
    bool comparable = true;  // false when the sizes differ or a picture is empty (worst is then 0)
    QString text() const
    {
        if (!comparable)
            return QStringLiteral("pictures of different sizes");
        return QStringLiteral("worst block %1 dB at (%2,%3) %4x%5, whole %6 dB")
            .arg(worst, 0, 'f', 1)
            .arg(worstBlock.x())
            .arg(worstBlock.y())
            .arg(worstBlock.width())
            .arg(worstBlock.height())
            .arg(whole, 0, 'f', 1);
    }
};

inline double psnrOfSquares(double squared, double samples)
{
    if (samples <= 0)
        return 99;
    const double mse = squared / samples;
    return mse > 0 ? std::min(99.0, 10 * std::log10(255.0 * 255.0 / mse)) : 99;
}

// `a` and `b` are width x height BGRA pixels, `stride` bytes a line (4 x width when 0).
inline BlockDifference compareBlocks(const uint8_t* a, const uint8_t* b, int width, int height, int block = 32,
                                     int strideA = 0, int strideB = 0)
{
    BlockDifference out;
    if (!a || !b || width <= 0 || height <= 0 || block <= 0) {
        out.comparable = false;
        out.worst = out.whole = 0;
        return out;
    }
    strideA = strideA ? strideA : width * 4;
    strideB = strideB ? strideB : width * 4;
    double all = 0;
    for (int by = 0; by < height; by += block) {
        for (int bx = 0; bx < width; bx += block) {
            const int w = std::min(block, width - bx), h = std::min(block, height - by);
            double squared = 0;
            for (int y = by; y < by + h; ++y) {
                const uint8_t* pa = a + size_t(y) * size_t(strideA) + size_t(bx) * 4;
                const uint8_t* pb = b + size_t(y) * size_t(strideB) + size_t(bx) * 4;
                for (int x = 0; x < w; ++x, pa += 4, pb += 4)
                    for (int c = 0; c < 3; ++c) {
                        const double d = double(pa[c]) - double(pb[c]);
                        squared += d * d;
                    }
            }
            all += squared;
            const double p = psnrOfSquares(squared, double(w) * h * 3);
            if (p < out.worst) {
                out.worst = p;
                out.worstBlock = QRect(bx, by, w, h);
            }
        }
    }
    out.whole = psnrOfSquares(all, double(width) * height * 3);
    return out;
}

inline BlockDifference compareBlocks(const QImage& a, const QImage& b, int block = 32)
{
    if (a.isNull() || a.size() != b.size()) {
        BlockDifference out;
        out.comparable = false;
        out.worst = out.whole = 0;
        return out;
    }
    const QImage ca = a.convertToFormat(QImage::Format_RGB32), cb = b.convertToFormat(QImage::Format_RGB32);
    return compareBlocks(ca.constBits(), cb.constBits(), ca.width(), ca.height(), block, int(ca.bytesPerLine()),
                         int(cb.bytesPerLine()));
}

// A BGRA buffer of width x height as a picture (a copy); null when the sizes disagree.
inline QImage pictureOf(const std::vector<uint8_t>& bgra, int width, int height)
{
    if (width <= 0 || height <= 0 || bgra.size() != size_t(width) * size_t(height) * 4)
        return QImage();
    return QImage(bgra.data(), width, height, width * 4, QImage::Format_RGB32).copy();
}

// `picture` at `size`, each pixel the area's mean (for a picture made smaller).
inline QImage scaledPicture(const QImage& picture, QSize size)
{
    if (picture.isNull() || picture.size() == size)
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace rwtest
