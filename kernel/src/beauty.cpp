#include "beauty.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rdve {

namespace {

// Box blur of one byte per pixel, horizontally then vertically, radius r.
void blurBytes(std::vector<uint8_t>& a, int w, int h, int r)
{
    std::vector<uint8_t> tmp(a.size());
    const int n = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = a.data() + size_t(y) * w;
        uint8_t* d = tmp.data() + size_t(y) * w;
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += s[std::clamp(i, 0, w - 1)];
        for (int x = 0; x < w; ++x) {
            d[x] = uint8_t(sum / n);
            sum += s[std::min(x + r + 1, w - 1)] - s[std::max(x - r, 0)];
        }
    }
    for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += tmp[size_t(std::clamp(i, 0, h - 1)) * w + x];
        for (int y = 0; y < h; ++y) {
            a[size_t(y) * w + x] = uint8_t(sum / n);
            sum += tmp[size_t(std::min(y + r + 1, h - 1)) * w + x] - tmp[size_t(std::max(y - r, 0)) * w + x];
        }
    }
}

inline uint8_t clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Bilinear sample of img at (x, y), clamped to its edges.
inline void sample(const Image& img, double x, double y, uint8_t* out)
{
    x = std::clamp(x, 0.0, double(img.w - 1));
    y = std::clamp(y, 0.0, double(img.h - 1));
    const int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, img.w - 1), y1 = std::min(y0 + 1, img.h - 1);
    const double fx = x - x0, fy = y - y0;
    const uint8_t *a = img.row(y0) + size_t(x0) * 4, *b = img.row(y0) + size_t(x1) * 4;
    const uint8_t *c = img.row(y1) + size_t(x0) * 4, *d = img.row(y1) + size_t(x1) * 4;
    for (int k = 0; k < 4; ++k) {
        const double top = a[k] + (b[k] - a[k]) * fx, bottom = c[k] + (d[k] - c[k]) * fx;
        out[k] = uint8_t(std::lround(top + (bottom - top) * fy));
    }
}

// Thin face and big eyes: each pixel of the face box grown by a tenth takes its colour
// from a point nearby. Jaw points move towards the tip of the nose (a negative value
// moves them away), each dragging a round neighbourhood with it; each eye is magnified
// about its centre (a negative value shrinks it). Outside that box nothing changes.
void warpFace(const BeautySettings& b, const FaceShape& f, Image& img, BeautyScratch& s)
{
    const double fw = f.r - f.l, fh = f.b - f.t;
    const int X0 = std::max(0, int(std::floor(f.l - fw / 10))), X1 = std::min(img.w, int(std::ceil(f.r + fw / 10)));
    const int Y0 = std::max(0, int(std::floor(f.t - fh / 10))), Y1 = std::min(img.h, int(std::ceil(f.b + fh / 10)));
    if (X1 <= X0 || Y1 <= Y0 || !(fw > 0))
        return;
    struct Pull {
        double cx, cy, mx, my, r2;
    };
    std::vector<Pull> pulls;
    if (b.thinFace != 0) {
        const FacePoint nose = f.pts[30];
        const double k = 0.1 * b.thinFace / 100.0, r = 0.22 * fw;
        for (int i = 3; i <= 13; ++i) {
            const FacePoint c = f.pts[size_t(i)];
            pulls.push_back(Pull{c.x, c.y, (nose.x - c.x) * k, (nose.y - c.y) * k, r * r});
        }
    }
    struct Lens {
        double cx, cy, r, k;
    };
    std::vector<Lens> lenses;
    if (b.bigEye != 0) {
        for (int e : {36, 42}) {
            double cx = 0, cy = 0;
            for (int i = e; i < e + 6; ++i) {
                cx += f.pts[size_t(i)].x / 6;
                cy += f.pts[size_t(i)].y / 6;
            }
            const double width = std::hypot(f.pts[size_t(e + 3)].x - f.pts[size_t(e)].x,
                                            f.pts[size_t(e + 3)].y - f.pts[size_t(e)].y);
            lenses.push_back(Lens{cx, cy, std::max(2.0, 1.5 * width), 0.35 * b.bigEye / 100.0});
        }
    }
    s.copy = img;
    for (int y = Y0; y < Y1; ++y) {
        uint8_t* row = img.row(y);
        for (int x = X0; x < X1; ++x) {
            double sx = x, sy = y;
            for (const Lens& l : lenses) {
                const double dx = sx - l.cx, dy = sy - l.cy, d2 = (dx * dx + dy * dy) / (l.r * l.r);
                if (d2 < 1) {
                    const double w = 1 - l.k * (1 - d2) * (1 - d2);
                    sx = l.cx + dx * w;
                    sy = l.cy + dy * w;
                }
            }
            double ox = 0, oy = 0;
            for (const Pull& p : pulls) {
                const double dx = sx - p.cx, dy = sy - p.cy, d2 = dx * dx + dy * dy;
                if (d2 < p.r2) {
                    const double w = (1 - d2 / p.r2) * (1 - d2 / p.r2);
                    ox += p.mx * w;
                    oy += p.my * w;
                }
            }
            sx -= ox;
            sy -= oy;
            if (sx != x || sy != y)
                sample(s.copy, sx, sy, row + size_t(x) * 4);
        }
    }
}

} // namespace

void skinMask(const Image& img, std::vector<uint8_t>& mask)
{
    const int w = img.w, h = img.h;
    mask.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = img.row(y);
        uint8_t* m = mask.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x, p += 4) {
            const int B = p[0], G = p[1], R = p[2];
            const int cb = 128 + ((-43 * R - 85 * G + 128 * B) >> 8);
            const int cr = 128 + ((128 * R - 107 * G - 21 * B) >> 8);
            // Inside the usual skin range of chroma, soft over 6 levels at its edges.
            const int in = std::min({cb - 77, 127 - cb, cr - 133, 173 - cr});
            m[x] = uint8_t(std::clamp((in + 1) * 255 / 7, 0, 255));
        }
    }
    blurBytes(mask, w, h, std::max(1, std::min(w, h) / 150));
}

void applyBeauty(const BeautySettings& b, const FaceShape* face, Image& img, BeautyScratch& s)
{
    const int w = img.w, h = img.h;
    if (w <= 0 || h <= 0)
        return;
    if (b.skin()) {
        skinMask(img, s.mask);
        if (b.blur > 0) {
            // Edge-preserving: a pull towards a blurred copy, weaker where they differ
            // much (edges), only on skin.
            s.blurred = img;
            boxBlur(s.blurred, std::max(2, std::min(w, h) / 100), 3);
            const int k = b.blur * 256 / 100;
            for (int y = 0; y < h; ++y) {
                uint8_t* p = img.row(y);
                const uint8_t* q = s.blurred.row(y);
                const uint8_t* m = s.mask.data() + size_t(y) * w;
                for (int x = 0; x < w; ++x, p += 4, q += 4) {
                    if (!m[x])
                        continue;
                    const int dl = std::abs((q[0] + 2 * q[1] + q[2]) - (p[0] + 2 * p[1] + p[2])) / 4;
                    const int edge = std::max(0, 256 - dl * 256 / 40);
                    const int wgt = (k * edge >> 8) * m[x] / 255;
                    for (int c = 0; c < 3; ++c)
                        p[c] = uint8_t(p[c] + (((q[c] - p[c]) * wgt) >> 8));
                }
            }
        }
        if (b.bright > 0 || b.tone > 0) {
            const int lift = b.bright * 64 / 100; // up to a quarter of the way to white
            const int rose = b.tone * 24 / 100, cool = b.tone * 10 / 100;
            for (int y = 0; y < h; ++y) {
                uint8_t* p = img.row(y);
                const uint8_t* m = s.mask.data() + size_t(y) * w;
                for (int x = 0; x < w; ++x, p += 4) {
                    const int a = m[x];
                    if (!a)
                        continue;
                    for (int c = 0; c < 3; ++c)
                        p[c] = clamp8(p[c] + (255 - p[c]) * lift * a / (256 * 255));
                    p[2] = clamp8(p[2] + rose * a / 255);
                    p[1] = clamp8(p[1] - cool * a / 255);
                }
            }
        }
    }
    if (b.warp() && face && face->found)
        warpFace(b, *face, img, s);
}

} // namespace rdve
