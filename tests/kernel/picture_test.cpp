// Mirroring a placed picture in place gives exactly the copy the turned placement makes.
#include "../../kernel/src/picture.h"

#include <gtest/gtest.h>

namespace {

TEST(KernelPicture, MirrorInPlaceEqualsTheTurnedCopy)
{
    struct Case {
        int w, h;
    };
    const Case sizes[] = {{1, 1}, {5, 3}, {4, 6}, {33, 17}};
    for (const Case& c : sizes) {
        rdve::Image src;
        src.resize(c.w, c.h);
        for (size_t i = 0; i < src.px.size(); ++i)
            src.px[i] = uint8_t(i * 37 + i / 7);
        for (int flip = 0; flip < 4; ++flip) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " flip " << flip);
            rdve::Image turned, inPlace = src;
            rdve::rotateFlip(src, 0, flip, turned);
            rdve::mirror(inPlace, flip);
            EXPECT_EQ(inPlace.px, turned.px);
            // A half turn is both mirrors.
            rdve::Image half, both = src;
            rdve::rotateFlip(src, 180, flip, half);
            rdve::mirror(both, flip ^ 3);
            EXPECT_EQ(both.px, half.px);
        }
    }
}

} // namespace
