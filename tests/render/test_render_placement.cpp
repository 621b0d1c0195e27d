// A project whose clips were saved without a place in the picture (a file of another
// tool or an older version): the render command draws them where the editor shows
// them, fitted into the picture, and says that it placed them.
#include "RenderTool.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace rendertest;

namespace {

bool near(QRgb c, int r, int g, int b)
{
    return std::abs(qRed(c) - r) < 48 && std::abs(qGreen(c) - g) < 48 && std::abs(qBlue(c) - b) < 48;
}

// The pixel at (x, y) in fractions of the picture.
QRgb at(const QImage& frame, double x, double y)
{
    return frame.pixel(int(x * (frame.width() - 1)), int(y * (frame.height() - 1)));
}

// A red clip of `redSize` for the main track and a blue 160 x 90 picture for a
// picture-in-picture row, neither placed, in a 16:9 project; null items when the clip
// cannot be made.
struct RedAndBlue {
    KFTrackMaterialModelPtr clip, over;
};
RedAndBlue redClipAndBluePicture(const QString& dir, QSize redSize)
{
    const QString red = dir + QStringLiteral("/red.mp4");
    const QString source = QStringLiteral("color=c=red:size=%1x%2:rate=25:duration=2").arg(redSize.width()).arg(redSize.height());
    if (!rwtest::runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-pix_fmt", "yuv420p"}, red))
        return {};
    const QString blue = rwtest::makeColorPicture(QStringLiteral("blue"), 160, 90);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    RedAndBlue made{rwtest::trackItem(KFMaterialTypeVideo, red, 0, 0, 2),
                    rwtest::trackItem(KFMaterialTypePIPImage, blue, 0, 0, 2)};
    made.clip->setWidth(redSize.width());
    made.clip->setHeight(redSize.height());
    made.over->setWidth(160);
    made.over->setHeight(90);
    return made;
}

// The two on a main track and a picture-in-picture row.
bool saveMainAndPip(const QString& project, const RedAndBlue& items)
{
    return KFProjectSaving::savePVEToFile(project,
                                          {KFTrackCategoryModel::create(KFTrackTypeMain),
                                           KFTrackCategoryModel::create(KFTrackTypePIP)},
                                          {{QStringLiteral("0"), {items.clip}}, {QStringLiteral("1"), {items.over}}})
        .ok;
}

} // namespace

// A red 4:3 clip on the main track and a blue picture on a picture-in-picture row of a
// 16:9 project, neither with a placement: the one with all zeros, the other with the
// key left out. The clip fills the middle between black bands, the picture lies over
// its centre at half size, and the command names both as placed (it drew a black frame
// without the picture-in-picture, with status 0 and not a word).
TEST(RenderCommand, ClipsSavedWithoutAPlacementAreDrawnFitted)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("placement"));
    const RedAndBlue items = redClipAndBluePicture(dir, QSize(320, 240));
    ASSERT_TRUE(items.clip);
    const QString blue = items.over->filePath();
    const QString project = dir + QStringLiteral("/unplaced.pve");
    ASSERT_TRUE(saveMainAndPip(project, items));
    // The picture-in-picture record without the key at all.
    {
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        nlohmann::json j = nlohmann::json::parse(f.readAll().toStdString());
        f.close();
        int zeros = 0;
        for (auto& line : j["TimeLine"])
            for (auto& item : line["MaterialList"]) {
                const auto& r = item["rcMediaPos"];
                zeros += r["Left"] == 0 && r["Right"] == 0 && r["Top"] == 0 && r["Bottom"] == 0;
                if (line["LineType"] != 0)
                    item.erase("rcMediaPos");
            }
        ASSERT_EQ(zeros, 2);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray::fromStdString(j.dump()));
    }

    const QString out = dir + QStringLiteral("/unplaced.mp4");
    const Outcome r = render({"--progress", "none", "--size", "320x180", "--to", "1", project, out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("red.mp4")) && r.err.contains(QFileInfo(blue).fileName()))
        << r.err.toStdString();
    const QImage frame = frameAt(out, 0.5);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(near(at(frame, 0.5, 0.5), 0, 0, 255)) << "the picture-in-picture picture over the centre";
    EXPECT_TRUE(near(at(frame, 0.2, 0.5), 255, 0, 0)) << "the clip, fitted";
    EXPECT_TRUE(near(at(frame, 0.5, 0.1), 255, 0, 0)) << "the clip above the picture";
    EXPECT_TRUE(near(at(frame, 0.04, 0.5), 0, 0, 0)) << "the band beside the 4:3 clip";
}

// A size of another shape than the project's: the film is written as the preview shows
// it, in the project's shape centred on black, not laid out again in the file's shape
// (where a picture placed near the top left fell into the band, and a caption's lines
// broke elsewhere). An odd side loses a pixel, as in the export dialog.
TEST(RenderCommand, ASizeOfAnotherShapeHoldsTheProjectsPictureBetweenBlackBands)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("framed"));
    const RedAndBlue items = redClipAndBluePicture(dir, QSize(320, 180));
    ASSERT_TRUE(items.clip);
    rwtest::placedAsAdded(items.clip, 320, 180);
    items.over->media()->setIsInPIP(true);
    items.over->media()->setShowRect(SLIDE_RECT{0.05f, 0.05f, 0.3f, 0.3f}); // top left
    const QString project = dir + QStringLiteral("/film.pve");
    ASSERT_TRUE(saveMainAndPip(project, items));

    struct Case {
        const char* size;
        int w, h;
        double top; // the picture's first row, in fractions of the file's height
        double tall; // its height, likewise
    };
    const Case cases[] = {
        {"320x180", 320, 180, 0, 1},
        {"321x181", 320, 180, 0, 1},
        {"320x320", 320, 320, 70.0 / 320, 180.0 / 320},
        {"180x180", 180, 180, 40.0 / 180, 100.0 / 180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString out = dir + QStringLiteral("/film-%1.mp4").arg(QLatin1String(c.size));
        const Outcome r = render({"--progress", "none", "--size", c.size, "--to", "1", project, out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        if (QLatin1String(c.size) == QLatin1String("321x181"))
            EXPECT_TRUE(r.err.contains(QStringLiteral("320x180"))) << r.err.toStdString();
        const QImage frame = frameAt(out, 0.5);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(frame.size(), QSize(c.w, c.h));
        // (x, y) in fractions of the project's picture, wherever the file holds it.
        const auto inPicture = [&](double x, double y) { return at(frame, x, c.top + y * c.tall); };
        EXPECT_TRUE(near(inPicture(0.17, 0.17), 0, 0, 255)) << "the picture-in-picture at the top left";
        EXPECT_TRUE(near(inPicture(0.6, 0.6), 255, 0, 0)) << "the clip";
        EXPECT_TRUE(near(inPicture(0.5, 0.03), 255, 0, 0)) << "the clip's top rows";
        if (c.top > 0) {
            EXPECT_TRUE(near(at(frame, 0.5, c.top / 2), 0, 0, 0)) << "the band above";
            EXPECT_TRUE(near(at(frame, 0.5, 1 - c.top / 2), 0, 0, 0)) << "the band below";
        }
    }
}
