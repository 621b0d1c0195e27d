#include "yuv_grade.h"

#include <algorithm>
#include <cmath>

namespace rdve {

namespace {

inline int clamp8(int v) { return std::clamp(v, 0, 255); }

} // namespace

YuvGradeTables::YuvGradeTables(const YuvGrade& g)
{
    // The effect stage's terms (effects.cpp, buildTables): channel gain k and offset b
    // (of 255), saturation s as its integer weight of 256.
    const double k = 1 + g.contrast / 100.0;
    const double b = 255 * (0.5 - 0.5 * k + g.bright / 200.0);
    sat256_ = int(std::lround(256 * (1 + g.saturation / 100.0)));
    const double s = sat256_ / 256.0;
    for (int v = 0; v < 256; ++v) {
        // Values beyond the limited range decode to black or white (or no colour) first.
        const double y = std::clamp(v, 16, 235), c = std::clamp(v, 16, 240);
        luma_[size_t(v)] = uint8_t(std::clamp<long>(std::lround(16 + k * (y - 16) + b * 219 / 255), 16, 235));
        chroma_[size_t(v)] = uint8_t(std::clamp<long>(std::lround(128 + k * s * (c - 128)), 16, 240));
        channel_[size_t(v)] = uint8_t(clamp8(int(std::lround(((v / 255.0 - 0.5) * k + 0.5 + g.bright / 200.0) * 255))));
    }
    // Per chroma pair, the lumas whose pixel no channel clips on the way (decoding, the
    // channel map, the saturation mix): there the tables above are the BGRA path's
    // result. Each channel is affine in the luma for a given chroma pair, so each limit
    // is a bound on it. A grey pixel clips all channels alike, which the luma table does too.
    const double a = 298.0 / 256;
    range_.resize(size_t(256) * 256);
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) {
            double lo = 16, hi = 235;
            if (u != 128 || v != 128) {
                const double du = u - 128, dv = v - 128;
                const double r[3] = {409 * dv / 256, (-100 * du - 208 * dv) / 256, 516 * du / 256};
                const double rl = (77 * r[0] + 150 * r[1] + 29 * r[2]) / 256;
                // A·y + B within [1, 254] (a level inside the clip on either side).
                const auto keep = [&](double A, double B) {
                    if (A <= 1e-9) {
                        if (B < 1 || B > 254)
                            hi = lo - 1;
                        return;
                    }
                    lo = std::max(lo, 16 + (1 - B) / A);
                    hi = std::min(hi, 16 + (254 - B) / A);
                };
                for (int ch = 0; ch < 3; ++ch) {
                    keep(a, r[ch]);
                    keep(k * a, k * r[ch] + b);
                    keep(k * a, k * (rl + (r[ch] - rl) * s) + b);
                }
            }
            const int l = int(std::ceil(lo)), h = int(std::floor(hi));
            range_[size_t(u) * 256 + size_t(v)] = l <= h ? uint16_t(l | h << 8) : uint16_t(0x00ff);
        }
}

void YuvGradeTables::exactBlock(const uint8_t* y0, const uint8_t* y1, int n, uint8_t u, uint8_t v, uint8_t* o0,
                                uint8_t* o1, uint8_t& ou, uint8_t& ov) const
{
    // The BGRA path for up to 2 × 2 pixels sharing a chroma pair: decoding as libyuv
    // does (BT.601 limited), the channel table, the saturation mix, encoding as libyuv
    // does, with chroma from the mean of the block's pixels.
    const int dr = 409 * (v - 128), dg = -100 * (u - 128) - 208 * (v - 128), db = 516 * (u - 128);
    const uint8_t* lut = channel_.data();
    const int k = sat256_;
    int sr = 0, sg = 0, sb = 0, count = 0;
    const uint8_t* in[2] = {y0, y1};
    uint8_t* out[2] = {o0, o1};
    for (int row = 0; row < 2; ++row) {
        if (!in[row])
            continue;
        for (int i = 0; i < n; ++i) {
            const int c = 298 * (in[row][i] - 16) + 128;
            int r = lut[clamp8((c + dr) >> 8)], g = lut[clamp8((c + dg) >> 8)], b = lut[clamp8((c + db) >> 8)];
            const int l = (r * 77 + g * 150 + b * 29 + 128) >> 8;
            r = clamp8(l + (((r - l) * k) >> 8));
            g = clamp8(l + (((g - l) * k) >> 8));
            b = clamp8(l + (((b - l) * k) >> 8));
            out[row][i] = uint8_t((66 * r + 129 * g + 25 * b + 0x1080) >> 8);
            sr += r;
            sg += g;
            sb += b;
            ++count;
        }
    }
    const int half = count / 2;
    const int r = (sr + half) / count, g = (sg + half) / count, b = (sb + half) / count;
    ou = uint8_t((112 * b - 74 * g - 38 * r + 0x8080) >> 8);
    ov = uint8_t((112 * r - 94 * g - 18 * b + 0x8080) >> 8);
}

bool YuvGradeTables::apply(const AVFrame& in, AVFrame& out) const
{
    if (in.format != AV_PIX_FMT_YUV420P || out.format != AV_PIX_FMT_YUV420P || in.width != out.width ||
        in.height != out.height || in.color_range == AVCOL_RANGE_JPEG)
        return false;
    const int w = in.width, h = in.height;
    uint8_t last[6] = {}, lastOut[6] = {};
    bool lastValid = false;
    for (int cy = 0; cy * 2 < h; ++cy) {
        const uint8_t* y0 = in.data[0] + size_t(cy * 2) * size_t(in.linesize[0]);
        const uint8_t* y1 = cy * 2 + 1 < h ? y0 + in.linesize[0] : nullptr;
        uint8_t* o0 = out.data[0] + size_t(cy * 2) * size_t(out.linesize[0]);
        uint8_t* o1 = y1 ? o0 + out.linesize[0] : nullptr;
        const uint8_t* u = in.data[1] + size_t(cy) * size_t(in.linesize[1]);
        const uint8_t* v = in.data[2] + size_t(cy) * size_t(in.linesize[2]);
        uint8_t* ou = out.data[1] + size_t(cy) * size_t(out.linesize[1]);
        uint8_t* ov = out.data[2] + size_t(cy) * size_t(out.linesize[2]);
        for (int cx = 0, x = 0; x < w; ++cx, x += 2) {
            const int n = std::min(2, w - x);
            const uint16_t r = range_[size_t(u[cx]) * 256 + v[cx]];
            const uint8_t lo = uint8_t(r & 0xff), hi = uint8_t(r >> 8);
            bool inside = true;
            for (int i = 0; i < n; ++i)
                inside = inside && y0[x + i] >= lo && y0[x + i] <= hi && (!y1 || (y1[x + i] >= lo && y1[x + i] <= hi));
            if (inside) {
                for (int i = 0; i < n; ++i) {
                    o0[x + i] = luma_[y0[x + i]];
                    if (y1)
                        o1[x + i] = luma_[y1[x + i]];
                }
                ou[cx] = chroma_[u[cx]];
                ov[cx] = chroma_[v[cx]];
            } else if (n == 2 && y1 && lastValid && y0[x] == last[0] && y0[x + 1] == last[1] && y1[x] == last[2] &&
                       y1[x + 1] == last[3] && u[cx] == last[4] && v[cx] == last[5]) {
                // Flat colour: the block just done again.
                o0[x] = lastOut[0];
                o0[x + 1] = lastOut[1];
                o1[x] = lastOut[2];
                o1[x + 1] = lastOut[3];
                ou[cx] = lastOut[4];
                ov[cx] = lastOut[5];
            } else {
                exactBlock(y0 + x, y1 ? y1 + x : nullptr, n, u[cx], v[cx], o0 + x, o1 ? o1 + x : nullptr, ou[cx],
                           ov[cx]);
                if (n == 2 && y1) {
                    const uint8_t key[6] = {y0[x], y0[x + 1], y1[x], y1[x + 1], u[cx], v[cx]};
                    const uint8_t val[6] = {o0[x], o0[x + 1], o1[x], o1[x + 1], ou[cx], ov[cx]};
                    std::copy(key, key + 6, last);
                    std::copy(val, val + 6, lastOut);
                    lastValid = true;
                }
            }
        }
    }
    return true;
}

} // namespace rdve
