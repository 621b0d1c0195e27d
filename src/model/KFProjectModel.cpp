/*
 * Translates between the values a project file stores and those the timeline works with: line
 * codes, path markers, times, ranges and mask references. Most functions are pure; orderLines and
 * setTransitionTimes change the records they are given. Stored numbers may be NaN or out of range,
 * so the conversions settle those cases before they cast or clamp.
 */
#include "KFProjectModel.h"

#include "SaturatingCast.h"

#include <QCoreApplication>
#include <QVersionNumber>

#include <algorithm>
#include <cmath>
#include <limits>

namespace KFPVE {

// Segments compare as numbers, so 2.10 is newer than 2.9. Parsing stops at the first part that is
// not numeric.
bool isNewerProjectVersion(const QString& projectVer)
{
    const QVersionNumber ours = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    const QVersionNumber theirs = QVersionNumber::fromString(projectVer);
    return !ours.isNull() && !theirs.isNull() && QVersionNumber::compare(theirs, ours) > 0;
}

PathForm pathForm(const QString& path)
{
    // An empty string has no first character to read, so it must leave before front().
    if (path.isEmpty())
        return PathForm::Local;
    switch (path.front().unicode()) {
    case kNetworkMarker: return PathForm::Network;
    case kArchiveMarker: return PathForm::Archive;
    case kResourceMarker: return PathForm::Resource;
    default: return PathForm::Local;
    }
}

std::optional<uint64_t> lineTypeForTrackType(int64_t trackType)
{
    switch (trackType) {
    case 0: return KFPVELineTypeVideo;
    case 1: return KFPVELineTypePictureInVideo;
    case 2: return KFPVELineTypeText;
    case 3: return KFPVELineTypeFilter;
    case 4: return KFPVELineTypeOverlay;
    case 5: return KFPVELineTypeMusic;
    default: return std::nullopt;
    }
}

std::optional<uint64_t> trackTypeForLineType(uint64_t lineType)
{
    // Picture-in-picture is taken out first because the limit below would drop its 6. The pairs
    // then invert lineTypeForTrackType: track type 2 is written as 1 and read back as 2.
    if (lineType == KFPVELineTypePictureInVideo)
        return 1;
    if (lineType == 0)
        return 0;
    // Decide before adding one, so that a huge value cannot wrap round to 0.
    if (lineType >= 6)
        return std::nullopt;
    return lineType + 1;
}

qsizetype maxLinesOfTrackType(uint64_t trackType)
{
    switch (trackType) {
    case 0: return 1;
    case 1: case 2: case 5: return 10;
    case 3: case 4: return 2;
    default: return kMaxProjectLines;
    }
}

// Run this once per loaded model: the codes are replaced in the shared line records, so a second
// pass would turn a text line's 2 into 3.
void orderLines(KFProjectModel& model)
{
    QList<KFPVETimeLineModelPtr> kept;
    kept.reserve(model.TimeLine.size());
    for (const auto& line : model.TimeLine) {
        if (!line)
            continue;
        const auto type = trackTypeForLineType(line->LineType);
        if (!type)
            continue;
        // Converted before sorting, since the comparison needs track types: a stored 6 becomes 1
        // and goes ahead of a stored 1, which becomes 2.
        line->LineType = *type;
        kept.append(line);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        if (a->LineType != b->LineType)
            return a->LineType < b->LineType;
        return a->LineIndex < b->LineIndex;
    });
    model.TimeLine = kept;
}

uint64_t secondsToUnsignedMicros(double seconds)
{
    const double us = std::round(seconds * 1000000.0);
    if (!(us > 0)) // negative, zero and NaN
        return 0;
    // As a double this literal is 2^64, one past the largest result; casting such a value would be
    // undefined.
    if (us >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(us);
}

int64_t secondsToSignedMicros(double seconds)
{
    return kf::truncToInt64(std::round(seconds * 1000000.0));
}

namespace {
double gridRate(double fps)
{
    return std::isfinite(fps) && fps > 0 ? fps : 30.0;
}
} // namespace

double frameStepTime(double seconds, double fps, int frames)
{
    fps = gridRate(fps);
    const double at = seconds * fps;
    const double nearest = std::round(at);
    // The tolerance keeps a step from stalling: at 30 fps, 0.033333 s is frame 0.99999, and
    // flooring it before adding 1 would give frame 1 again instead of 2.
    if (frames == 0 || std::abs(at - nearest) < 1e-3)
        return (nearest + frames) / fps;
    // At 25 fps, 1.02 s is frame 25.5: one step forward gives 26 / 25 = 1.04 s, one step back
    // gives 25 / 25 = 1.0 s.
    return ((frames > 0 ? std::floor(at) : std::ceil(at)) + frames) / fps;
}

double nearestFrameTime(double seconds, double fps)
{
    return frameStepTime(seconds, fps, 0);
}

int64_t timedEndMicros(int64_t start, int64_t cutIn, int64_t cutOut, double speed)
{
    // With start 1000000, cuts 2000000 to 5000000 and speed 2, the end is 1500000 + 1000000 =
    // 2500000. Subtracting as doubles avoids integer overflow on extreme cut points.
    const double s = (std::isfinite(speed) && speed > 0) ? speed : 1.0;
    return kf::truncToInt64(std::round((static_cast<double>(cutOut) - static_cast<double>(cutIn)) / s)
                            + static_cast<double>(start));
}

double playableSpeed(double storedSpeed)
{
    // NaN needs its own test because std::clamp would hand it back unchanged. Infinity becomes 10
    // and 0 becomes 0.1.
    if (std::isnan(storedSpeed))
        return 1.0;
    return std::clamp(storedSpeed, kMinSpeed, kMaxSpeed);
}

float boundedVolume(float storedVolume)
{
    if (std::isnan(storedVolume))
        return 1.0f;
    return std::clamp(storedVolume, 0.0f, kMaxVolume);
}

int64_t boundedFade(int64_t storedMicros)
{
    return std::clamp<int64_t>(storedMicros, 0, kMaxFadeMicros);
}

int64_t boundedRegionTime(int64_t storedMicros)
{
    return std::clamp<int64_t>(storedMicros, 0, int64_t(kMaxTimeMicros));
}

void setTransitionTimes(KFPVETransitionModel& trans, double outPointSeconds)
{
    // An out point of 0.4 s gives a start of 0 and an end of 400000, so the span is shorter than a
    // second there.
    trans.StartTimeLine = secondsToUnsignedMicros(outPointSeconds - 1.0);
    trans.EndTimeLine = secondsToUnsignedMicros(outPointSeconds);
}

static bool isNoMaskName(const QString& name)
{
    return name.isEmpty() || name == QLatin1String("(null)");
}

QString maskReference(const QString& maskName)
{
    if (isNoMaskName(maskName))
        return QString();
    return QStringLiteral("|Images\\MediaMask\\detail\\%1.png").arg(maskName);
}

// Rebuilds the reference from its extracted name and compares the whole text. A path with "..\"
// before "heart.png" still yields the name "heart" but differs from the rebuilt form, so it is
// rejected.
bool isMaskReference(const QString& reference)
{
    const QString name = maskNameFromReference(reference);
    if (name.isEmpty())
        return true;
    QString stored = reference;
    stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return stored == maskReference(name);
}

QString maskNameFromReference(const QString& reference)
{
    QString path = reference;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString last = path.section(QLatin1Char('/'), -1);
    // Cuts at the first dot, so "heart.v2.png" gives "heart".
    const QString name = last.section(QLatin1Char('.'), 0, 0);
    return isNoMaskName(name) ? QString() : name;
}

} // namespace KFPVE
