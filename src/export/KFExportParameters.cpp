#include "KFExportParameters.h"

#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"
#include "PropertyList.h"
#include "VEMedia.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace KFExportFormatEnum {

QString stringFromFormat(KFExportFormat format)
{
    static const char* const names[] = {"mp4", "avi", "wmv", "mkv", "mov", "gif", "mp3", "aac"};
    return format < 8 ? QString::fromLatin1(names[format]) : QString();
}

} // namespace KFExportFormatEnum

int64_t KFExportModel::intValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t v = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (v > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        v = v * 10 + digit;
    }
    return negative ? -v : v;
}

void KFExportModel::setS(const QString& size)
{
    m_s = size;
    if (size.isEmpty()) {
        width = height = 0;
        return;
    }
    const QStringList pieces = size.split(QLatin1Char('x'));
    width = intValue(pieces.first());
    height = intValue(pieces.last());
}

// ---- estimate ------------------------------------------------------------------------

namespace {

// What the encoders were measured to spend: exports of generated films (test
// pictures moving, still pictures, tones and silence; the sources 320 x 180 and
// 640 x 360) at sizes from 320 x 180 to 1920 x 1080.
struct VideoCost {
    const char* codec;
    // A moving picture takes at most detailFactor × its source's bits a second ×
    // (pixels a second / the source's)^detailPower, and at most maxBitsPerPixel on
    // a pixel: beyond that the encoder finds nothing to spend its rate on. A picture
    // made larger than its source gains little detail (the power); one made smaller
    // keeps its detail a pixel (the bits follow the pixels).
    double detailFactor, detailPower, maxBitsPerPixel;
    double stillBitsPerPixel;  // a still picture, each frame
};
const VideoCost kVideoCosts[] = {
    {"h264", 3.57, 0.5, 1e9, 0.005},
    {"mpeg4", 1.87, 0.47, 0.78, 0.008},
    {"wmv2", 2.08, 0.5, 0.85, 0.022},
};
// A gif stores each frame's changed part with its own palette: a changing pixel takes
// kGifFactor × (its source's bits a pixel)^kGifDetailPower bytes, × (pixels a second
// / the source's)^kGifSizePower when made larger than its source, at most
// kGifMostBytesPerPixel (grain); one that does not change next to nothing.
constexpr double kGifFactor = 0.389, kGifDetailPower = 0.306, kGifSizePower = -0.178;
constexpr double kGifMostBytesPerPixel = 0.7, kGifUnknownBytesPerPixel = 0.65;
constexpr double kGifStillBytesPerPixel = 0.002;
// AAC spends almost nothing on silence; other sound encoders keep their rate.
constexpr double kSilentAacKbps = 5;

bool isMoving(const KFTrackMaterialModel& item)
{
    const uint64_t t = item.materialType();
    if (item.isOffline())
        return false;
    if (t == KFMaterialTypeOverlay)
        return true;  // overlays are films of their own
    return (t == KFMaterialTypeVideo || t == KFMaterialTypePIPVideo) && !item.isImage();
}

bool isSounding(const KFTrackMaterialModel& item)
{
    const uint64_t t = item.materialType();
    if (item.isOffline())
        return false;
    if (t == KFMaterialTypeAudio)
        return true;
    return (t == KFMaterialTypeVideo || t == KFMaterialTypePIPVideo) && !item.isImage() &&
           (item.hasAudioTrack() || item.width() <= 0);  // a file not probed may sound
}

// The bits a second a file spends on its picture and the picture's pixels a second;
// zeros when it does not tell.
std::pair<double, double> sourceOf(const KFTrackMaterialModel& item)
{
    const double pixels = double(item.width()) * double(item.height()) * double(item.frameRate());
    if (item.videoBitRate() <= 0 || !(pixels > 0) || !std::isfinite(pixels))
        return {0.0, 0.0};
    return {double(item.videoBitRate()), pixels};
}

// The share of the picture an item covers: the main track fills it.
double shareOf(const KFTrackMaterialModel& item)
{
    if (item.materialType() != KFMaterialTypePIPVideo)
        return 1.0;
    const SLIDE_RECT r = item.media()->showRect();
    const double a = (double(r.right) - r.left) * (double(r.bottom) - r.top);
    return a > 0 && a <= 1 ? a : 1.0;
}

} // namespace

KFExportContent KFExportContent::plain(double seconds, bool withSound)
{
    KFExportContent c;
    c.seconds = seconds;
    c.movingSeconds = seconds;
    c.moving.push_back({seconds, 0, 0});
    c.withSound = withSound;
    c.soundSeconds = withSound ? seconds : 0;
    return c;
}

KFExportContent KFExportContent::of(const KFProjectManager::MaterialDic& rows, double seconds, bool withSound)
{
    KFExportContent c;
    c.seconds = seconds;
    c.withSound = withSound;
    if (!std::isfinite(seconds) || seconds <= 0)
        return c;
    struct Span {
        double from, to, bits, pixels, share;
        bool moving, sounding;
    };
    std::vector<Span> spans;
    for (const auto& row : rows)
        for (const auto& item : row) {
            if (!item || !item->media())
                continue;
            const bool moving = isMoving(*item), sounding = withSound && isSounding(*item);
            const auto [bits, pixels] = sourceOf(*item);
            if (moving || sounding)
                spans.push_back({item->mediaOriginTime(), item->endTimeOnTimeline(), bits, pixels, shareOf(*item),
                                 moving, sounding});
        }
    // Read at steps through the film: at most 4000 of them.
    const double step = std::max(0.05, seconds / 4000);
    for (double t = step / 2; t < seconds; t += step) {
        const double dt = std::min(step, seconds - (t - step / 2));
        bool moving = false, sounding = false, unknown = false;
        double bits = 0, pixels = 0;
        for (const Span& s : spans) {
            if (t < s.from || t >= s.to)
                continue;
            sounding = sounding || s.sounding;
            if (s.moving) {
                moving = true;
                unknown = unknown || s.pixels <= 0;
                bits += s.bits * s.share;
                pixels += s.pixels * s.share;
            }
        }
        if (moving) {
            c.movingSeconds += dt;
            if (unknown)
                bits = pixels = 0;
            auto same = std::find_if(c.moving.begin(), c.moving.end(), [&](const Moving& m) {
                return m.sourceBitsPerSecond == bits && m.sourcePixelsPerSecond == pixels;
            });
            if (same == c.moving.end())
                c.moving.push_back({dt, bits, pixels});
            else
                same->seconds += dt;
        }
        if (sounding)
            c.soundSeconds += dt;
    }
    return c;
}

int64_t KFExportModel::estimatedSoundKilobytes(const KFExportContent& film) const
{
    const double seconds = film.seconds;
    if (!std::isfinite(seconds) || seconds <= 0 || !hasAudio() || !film.withSound)
        return 0;
    const double sound = std::clamp(film.soundSeconds, 0.0, seconds);
    const double rate = double(intValue(ab));
    // Inside a film's container AAC keeps no rate; a raw AAC file is written at
    // a constant rate, so that it tells its length.
    const bool aacWithPicture = acodec == QLatin1String("aac") && hasVideo();
    const double kilobits = sound * rate + (seconds - sound) * (aacWithPicture ? std::min(rate, kSilentAacKbps) : rate);
    return int64_t(std::llround(std::min(kilobits / 8, 1e15)));
}

int64_t KFExportModel::estimatedKilobytes(const KFExportContent& film) const
{
    const double seconds = film.seconds;
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double moving = std::clamp(film.movingSeconds, 0.0, seconds), still = seconds - moving;
    double kilobits = double(estimatedSoundKilobytes(film)) * 8;
    const double fps = double(std::max<int64_t>(1, intValue(r)));
    const double framePixels = double(width) * double(height);
    const double pixelsPerSecond = framePixels * fps;
    // The seconds of each moving part, its detail and its size against its source's.
    auto forEachMoving = [&](const auto& take) {
        double counted = 0;
        for (const KFExportContent::Moving& part : film.moving) {
            const double t = std::max(0.0, std::min(part.seconds, moving - counted));
            counted += t;
            const bool known = part.sourceBitsPerSecond > 0 && part.sourcePixelsPerSecond > 0;
            take(t, known, known ? pixelsPerSecond / part.sourcePixelsPerSecond : 1.0, part);
        }
        if (moving > counted)
            take(moving - counted, false, 1.0, KFExportContent::Moving{});
    };
    if (vcodec == QLatin1String("gif")) {
        double bytes = std::ceil(still * fps) * framePixels * kGifStillBytesPerPixel;
        forEachMoving([&](double t, bool known, double sizeRatio, const KFExportContent::Moving& part) {
            const double moved =
                known ? std::min(kGifMostBytesPerPixel,
                                 kGifFactor *
                                     std::pow(part.sourceBitsPerSecond / part.sourcePixelsPerSecond, kGifDetailPower) *
                                     std::pow(std::max(1.0, sizeRatio), kGifSizePower))
                      : kGifUnknownBytesPerPixel;
            bytes += t * fps * framePixels * moved;
        });
        kilobits += bytes * 8 / 1000;
    } else if (hasVideo()) {
        const double rate = double(intValue(b));
        const VideoCost* cost = nullptr;
        for (const VideoCost& v : kVideoCosts)
            if (vcodec == QLatin1String(v.codec))
                cost = &v;
        forEachMoving([&](double t, bool known, double sizeRatio, const KFExportContent::Moving& part) {
            double most = cost ? cost->maxBitsPerPixel * pixelsPerSecond / 1000 : rate;
            if (cost && known)
                most = std::min(most, cost->detailFactor * part.sourceBitsPerSecond / 1000 *
                                          (sizeRatio >= 1 ? std::pow(sizeRatio, cost->detailPower) : sizeRatio));
            kilobits += t * std::min(rate, most);
        });
        kilobits += still * (cost ? std::min(rate, cost->stillBitsPerPixel * pixelsPerSecond / 1000) : rate);
    }
    return int64_t(std::llround(std::min(kilobits / 8, 1e15)));
}

// ---- holder --------------------------------------------------------------------------

KFExportParameterData& KFExportParameterData::shareParameterData()
{
    static KFExportParameterData data(bundledConfig());
    return data;
}

QVariantMap KFExportParameterData::bundledConfig()
{
    Q_INIT_RESOURCE(export_resources);
    return PropertyList::readDictionary(QStringLiteral(":/export/config.plist"));
}

KFExportParameterData::KFExportParameterData(const QVariantMap& config)
    : m_config(config)
{
}

QStringList& KFExportParameterData::sizesForAspect(double ratio)
{
    const double k = std::isfinite(ratio) ? std::floor(ratio * 1000) : 0;
    if (k == 562)
        return s_916;
    if (k == 1777)
        return s_169;
    if (k == 1333)
        return s_43;
    if (k == 750)
        return s_34;
    if (k == 857)
        return s_67;
    return s_11; // 1:1, and a shape not set
}

void KFExportParameterData::setParameterArrayWithFormat(KFExportFormat format)
{
    m_exportFormatString = KFExportFormatEnum::stringFromFormat(format);
    if (m_exportFormatString.isEmpty())
        return;
    const QVariantMap record = m_config.value(m_exportFormatString).toMap();
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        m_formatDictionary.insert(it.key(), it.value());

    auto fill = [this](QStringList& list, const char* key) {
        list.clear();
        for (const QVariant& v : m_formatDictionary.value(QLatin1String(key)).toList())
            list.append(v.toString());
    };
    auto isArray = [this](const char* key) {
        return m_formatDictionary.value(QLatin1String(key)).typeId() == QMetaType::QVariantList;
    };
    QStringList* videoLists[] = {&vcodec, &s_169, &s_916, &s_43, &s_34, &s_11, &s_67, &b, &r};
    const char* videoKeys[] = {"vcodec", "s_169", "s_916", "s_43", "s_34", "s_11", "s_67", "b", "r"};
    for (QStringList* l : videoLists)
        l->clear();
    if (isArray("vcodec")) {
        for (size_t i = 0; i < std::size(videoKeys); ++i)
            fill(*videoLists[i], videoKeys[i]);
    }
    for (QStringList* l : {&r, &s_916, &s_169, &s_43, &s_34, &s_11, &s_67, &b})
        l->append(kfCustomEntry());

    QStringList* audioLists[] = {&acodec, &ab, &ar, &ac};
    const char* audioKeys[] = {"acodec", "ab", "ar", "ac"};
    for (QStringList* l : audioLists)
        l->clear();
    if (isArray("acodec")) {
        for (size_t i = 0; i < std::size(audioKeys); ++i)
            fill(*audioLists[i], audioKeys[i]);
    }

    KFExportModel& m = exportModel;
    m.vcodec = m.b = m.r = m.acodec = m.ab = m.ar = m.ac = QString(QLatin1String(""));
    m.setS(QString(QLatin1String("")));
    if (!vcodec.isEmpty()) {
        m.vcodec = vcodec.first();
        m.setS(sizesForAspect(KFProjectManager::sharedManager().aspectRationValue()).first());
        m.b = b.first();
        m.r = r.first();
    }
    if (!acodec.isEmpty()) {
        m.acodec = acodec.first();
        if (!ab.isEmpty())
            m.ab = ab.first();
        if (!ar.isEmpty())
            m.ar = ar.first();
        if (!ac.isEmpty())
            m.ac = ac.first();
    }
}
