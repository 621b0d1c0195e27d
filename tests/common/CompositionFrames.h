#pragma once
// Pictures of a composition at a time, to set what the preview shows against
// what an export of the same items makes. Header only: for test programs that
// link the export (the whole editor or rw_export).
#include "KFExportCompositionBuilder.h"
#include "KFProjectManager.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rwtest {

using Picture = std::vector<uint8_t>;

// The composition's picture at `seconds`, BGRA; empty when it could not be drawn.
inline Picture compositionPicture(VE_COMPOSITION c, double seconds, int width, int height)
{
    Picture p(size_t(width) * size_t(height) * 4);
    if (!c || rdve::testing::renderFrame(c, int64_t(std::llround(seconds * 1000000.0)), width, height, p.data()) != 1)
        return {};
    return p;
}

// What an export of `rows` shows at each of `times`, and its length in seconds.
// The export is composed at `composedAt` (by default the pictures' own size) and
// its pictures drawn at width x height.
struct ExportPictures {
    std::vector<Picture> pictures;
    double length = 0;
};
inline ExportPictures exportPictures(const KFProjectManager::MaterialDic& rows, const std::vector<double>& times,
                                     int width, int height, QSize composedAt = QSize())
{
    ExportPictures out;
    if (composedAt.isEmpty())
        composedAt = QSize(width, height);
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, composedAt.width(), composedAt.height());
    KFExportCompositionBuilder(c, true, composedAt).addRows(rows);
    for (double t : times)
        out.pictures.push_back(compositionPicture(c, t, width, height));
    out.length = double(rdve::testing::compositionDuration(c)) / 1000000.0;
    rdVEVirtualVideoDestory(c);
    return out;
}

// Peak signal-to-noise ratio of two pictures in dB, alpha left out: 99 when
// they are the same, 0 when their sizes differ.
inline double psnr(const Picture& a, const Picture& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double squared = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    const double mse = squared / (double(a.size()) * 3 / 4);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// The lowest PSNR (as psnr) of the `block` x `block` squares of two width x height
// pictures that lie in `area` (the whole picture when empty): a fault confined to a
// caption shows here, where a whole frame would average it away.
inline double lowestBlockPsnr(const Picture& a, const Picture& b, int width, int height, QRect area = QRect(),
                              int block = 32)
{
    if (a.size() != b.size() || a.size() != size_t(width) * size_t(height) * 4 || a.empty())
        return 0;
    if (area.isEmpty())
        area = QRect(0, 0, width, height);
    area &= QRect(0, 0, width, height);
    double lowest = 99;
    for (int by = area.top(); by < area.bottom() + 1; by += block) {
        for (int bx = area.left(); bx < area.right() + 1; bx += block) {
            double squared = 0;
            int n = 0;
            for (int y = by; y < std::min(by + block, area.bottom() + 1); ++y) {
                for (int x = bx; x < std::min(bx + block, area.right() + 1); ++x) {
                    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
                    for (size_t k = 0; k < 3; ++k) {
                        const double d = double(a[i + k]) - double(b[i + k]);
                        squared += d * d;
                    }
                    n += 3;
                }
            }
            if (n > 0 && squared > 0)
                lowest = std::min(lowest, 10 * std::log10(255.0 * 255.0 * n / squared));
        }
    }
    return lowest;
}

} // namespace rwtest
