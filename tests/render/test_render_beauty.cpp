// The render command draws thin face and big eyes from the project file alone, in a
// fresh process with no display where no beauty page was ever built.
#include "RenderTool.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// A 9:16 project of 3 s: `photo` on the main track with the given thin face and big eyes.
QString savePortraitProject(const QString& path, const QString& photo, int thinFace, int bigEye)
{
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(KFAspectRationType9x16);
    auto item = rwtest::trackItem(KFMaterialTypeImage, photo, 0, 0, 3);
    item->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    item->media()->setBeautyThinFaceIntensity(thinFace);
    item->media()->setBeautyBigEyeIntensity(bigEye);
    const bool saved = KFProjectSaving::savePVEToFile(path, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                                      {{QStringLiteral("0"), {item}}})
                           .ok;
    return saved ? path : QString();
}

// The first frame of a rendered file.
QImage firstFrame(const QString& video)
{
    const QString png = video + QStringLiteral(".png");
    tool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", video, "-frames:v", "1", png});
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(RenderCommand, DrawsThinFaceAndBigEyesFromTheProjectAlone)
{
    const QString photo = rwtest::facePhoto();
    if (photo.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat")))
        GTEST_SKIP() << "the portrait or the landmark model is not installed (scripts/install-deps)";
    const QString dir = rwtest::makeTempDir(QStringLiteral("beautyrender"));
    QImage frames[2];
    for (int warped = 0; warped < 2; ++warped) {
        const QString project =
            savePortraitProject(dir + QStringLiteral("/p%1.pve").arg(warped), photo, 100 * warped, 100 * warped);
        ASSERT_FALSE(project.isEmpty());
        const QString out = dir + QStringLiteral("/p%1.mp4").arg(warped);
        const Outcome r =
            render({"--progress", "none", "--size", "540x960", "--from", "1", "--to", "1.2", project, out});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        frames[warped] = firstFrame(out);
        ASSERT_FALSE(frames[warped].isNull());
    }
    // The photo fills the frame's width in its middle; its face lies in the upper half.
    ASSERT_EQ(frames[0].size(), frames[1].size());
    int changed = 0;
    for (int y = 0; y < frames[0].height(); ++y)
        for (int x = 0; x < frames[0].width(); ++x) {
            const QRgb a = frames[0].pixel(x, y), b = frames[1].pixel(x, y);
            changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
        }
    EXPECT_GT(changed, 300) << "the face is drawn thinner, its eyes larger";
}
