// Random project files: the header of one of the editor's picture shapes, a main
// track of clips end to end, picture-in-picture tracks, a text, an effect, an
// overlay and a music track, each item with random values of the fields the
// reader takes, within the ranges the editor's pages offer. A field is left out
// now and then: the reader gives it its neutral value.
#include "ProjectFuzz.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace projectfuzz {

namespace {

// The line types of the file.
enum Line : int { Main = 0, Text = 1, Effects = 2, Overlay = 3, Music = 4, PictureInPicture = 6 };

// A medium of the runs (makeMedia): its name, size and length (0 for a picture).
struct Medium {
    const char* name;
    int width, height;
    double seconds;
    bool sound;
};
const Medium kMainMedia[] = {
    {"clip.mp4", 320, 180, 3, true},   {"square.mp4", 240, 180, 2, true}, {"red.png", 320, 180, 0, false},
    {"tall.png", 180, 320, 0, false},  {"blue.png", 320, 180, 0, false},
};
const Medium kPipMedia[] = {
    {"small.mp4", 160, 120, 2, false}, {"green.png", 160, 120, 0, false}, {"clip.mp4", 320, 180, 3, true},
};
const char* const kStickers[] = {"sticker/Star", "sticker/Spin"};
const char* const kCaptions[] = {"text/Caption", "text/TitleIn", "text/TitleOut"};
const char* const kEffects[] = {"filter/Cool", "filter/Warm", "effect/Glow", "effect/Flash"};
const char* const kOverlays[] = {"overlay/Border", "overlay/Sparkle"};
// Clip animations: entrances, exits, and one both ways (as long as its clip).
const char* const kEntrances[] = {"ZoomIn", "FadeIn"};
const char* const kExits[] = {"FadeOut", "SlideOut", "ZoomOut"};
const char* const kMasks[] = {"maskBand", "maskCircle", "maskHeart", "maskLinear", "maskRoundRect", "maskStar"};
const char* const kTransitions[] = {"fade.frag", "wipe.png"};
constexpr int kBlendModes = 13;

// Each project but every seventh one holds one combination that plain chance
// draws rarely (a few in a hundred projects), taken in turn by seed, so that a
// run of a few minutes meets each of them.
enum Focus : int {
    Plain,
    SlowedWithPictureBackground, // a slowed clip whose background is a picture
    TurnedAndCropped,            // a clip turned and cropped, with regions
    Transition,                  // two clips joined by a transition
    CaptionsOnAnotherShape,      // captions in a picture that is not 16:9
    ChangedMusic,                // music at another speed, faded, at another volume
    EdgeSound,                   // a clip at speed 0.1 or 10, silent or at the loudest
    kFocuses
};

class Maker {
public:
    explicit Maker(uint32_t seed) : rng(seed) {}

    std::mt19937 rng;

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    int integer(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }
    bool chance(double p) { return uniform(0, 1) < p; }
    template <typename T, size_t N> const T& pick(const T (&list)[N]) { return list[size_t(integer(0, int(N) - 1))]; }
    static qint64 micros(double s) { return qint64(std::llround(s * 1e6)); }
    // Two decimals, as a field shows them: a file of round numbers reads back alike.
    static double round2(double v) { return std::round(v * 100) / 100; }

    double speed()
    {
        if (chance(0.45))
            return 1;
        static const double speeds[] = {0.1, 0.25, 0.5, 0.75, 1.25, 1.5, 2, 3, 5, 10};
        return chance(0.7) ? pick(speeds) : round2(std::exp(uniform(std::log(0.1), std::log(10.0))));
    }

    QJsonObject rect(double left, double top, double right, double bottom)
    {
        return QJsonObject{{QStringLiteral("Top"), top}, {QStringLiteral("Bottom"), bottom},
                           {QStringLiteral("Left"), left}, {QStringLiteral("Right"), right}};
    }
    // A box inside the picture, at least `least` of it on each side.
    QJsonObject innerRect(double least)
    {
        const double w = uniform(least, 1), h = uniform(least, 1);
        const double l = uniform(0, 1 - w), t = uniform(0, 1 - h);
        return rect(round2(l), round2(t), round2(std::min(1.0, l + w)), round2(std::min(1.0, t + h)));
    }

    // The place of a medium of `aspect` (width over height) in a picture of
    // `shape`: fitted, scaled and moved as the picture's handles do, partly out
    // of the picture at times.
    QJsonObject placement(double aspect, double shape, bool pip)
    {
        double w = 1, h = 1;
        if (aspect > shape)
            h = shape / aspect;
        else
            w = aspect / shape;
        const double scale = pip ? uniform(0.25, 1.0) : (chance(0.4) ? 1.0 : uniform(0.4, 1.4));
        w *= scale;
        h *= scale;
        const double cx = chance(0.3) ? 0.5 : uniform(0.15, 0.85), cy = chance(0.3) ? 0.5 : uniform(0.15, 0.85);
        return rect(cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2);
    }

    // The fields every item of a picture carries: place, crop, turn, colour, blend,
    // mask, background, animation, regions.
    void pictureFields(QJsonObject& m, double aspect, double shape, double length, bool pip, bool regions)
    {
        const int turn = chance(0.75) ? 0 : pick(kTurns);
        m[QStringLiteral("Angle")] = turn;
        const double shown = turn == 90 || turn == 270 ? 1 / aspect : aspect;
        const int place = integer(0, 9);
        if (place == 0)
            m[QStringLiteral("rcMediaPos")] = rect(0, 0, 0, 0);  // none: fitted when read
        else if (place != 1)                                    // 1: missing, likewise
            m[QStringLiteral("rcMediaPos")] = placement(shown, shape, pip);
        if (chance(0.3))
            m[QStringLiteral("rcCrop")] = innerRect(0.3);
        else if (chance(0.7))
            m[QStringLiteral("rcCrop")] = rect(0, 0, 1, 1);
        m[QStringLiteral("HFlip")] = chance(0.15) ? 1 : 0;
        m[QStringLiteral("VFlip")] = chance(0.15) ? 1 : 0;
        if (chance(0.3))
            m[QStringLiteral("VideoTransparency")] = round2(uniform(0, 1));
        if (chance(0.3)) {
            for (const char* key : {"Contrast", "Saturation", "Brightness", "WhiteBalance", "Sharp"})
                if (chance(0.5))
                    m[QLatin1String(key)] = integer(-100, 100);
            if (chance(0.5))
                m[QStringLiteral("Vignette")] = integer(0, 100);
        }
        m[QStringLiteral("MediaBlend")] = pip && chance(0.3) ? integer(0, kBlendModes - 1) : -1;
        if (chance(0.2))
            m[QStringLiteral("MediaMask")] = QStringLiteral("|Images\\MediaMask\\detail\\%1.png").arg(QLatin1String(pick(kMasks)));
        background(m);
        if (chance(0.3) && length > 0.3) {
            const int kind = integer(0, 2);
            const double duration = kind == 2 ? length : round2(uniform(0.2, std::min(2.0, length)));
            const char* name = kind == 0 ? pick(kEntrances) : kind == 1 ? pick(kExits) : "FadeInOut";
            m[QStringLiteral("MA_Config")] = QLatin1String(kAnimationMark) + QLatin1String(name);
            m[QStringLiteral("MA_StartTime")] = 0;
            m[QStringLiteral("MA_DurationTime")] = double(micros(duration));
            m[QStringLiteral("MA_EndAnimation")] = kind == 1 ? 1000000 : 0;
        }
        if (regions && chance(0.3)) {
            QJsonArray zooms, mosaics, delogos;
            for (int k = integer(0, 2); k > 0; --k) {
                QJsonObject z = innerRect(0.3);
                const double from = uniform(0, length * 0.8);
                z[QStringLiteral("StartTimeLine")] = micros(from);
                z[QStringLiteral("EndTimeLine")] = micros(std::min(length, from + uniform(0.2, 2)));
                zooms.append(z);
            }
            for (int k = integer(0, 2); k > 0; --k)
                mosaics.append(innerRect(0.1));
            for (int k = integer(0, 1); k > 0; --k)
                delogos.append(innerRect(0.1));
            m[QStringLiteral("Scale")] = zooms;
            m[QStringLiteral("MosaicList")] = mosaics;
            m[QStringLiteral("DelogoList")] = delogos;
        }
    }

    // A background of any kind (colour, blur, picture) or none: the file may give
    // one to an item of any row.
    void background(QJsonObject& m)
    {
        const int kind = integer(0, 3);
        if (kind == 3)
            return;
        m[QStringLiteral("bkType")] = kind;
        m[QStringLiteral("bkColor")] = integer(0, 0xffffff);
        if (kind == 2)
            m[QStringLiteral("bkImage")] =
                QStringLiteral("%1/%2").arg(QLatin1String(kMediaMark), QLatin1String(chance(0.5) ? "blue.png" : "red.png"));
    }

    void soundFields(QJsonObject& m, double length)
    {
        if (chance(0.5))
            m[QStringLiteral("Volume")] = round2(uniform(0, 4));
        if (chance(0.1))
            m[QStringLiteral("Mute")] = 1;
        const double most = std::min(5.0, length / 2);
        if (chance(0.4))
            m[QStringLiteral("FadeIn")] = micros(round2(uniform(0, most)));
        if (chance(0.4))
            m[QStringLiteral("FadeOut")] = micros(round2(uniform(0, most)));
    }

    // An item of a medium: its times (the cut at its speed no longer than `most`
    // seconds on the timeline) and its kind's flags. Answers its length on the timeline.
    double mediumItem(QJsonObject& m, const Medium& medium, int line, double start, double most, double speed)
    {
        m[QStringLiteral("MaterialType")] = line;
        m[QStringLiteral("FilePath")] = QStringLiteral("%1/%2").arg(QLatin1String(kMediaMark), QLatin1String(medium.name));
        m[QStringLiteral("IsImage")] = medium.seconds > 0 ? 0 : 1;
        m[QStringLiteral("HasAudioTrack")] = medium.sound ? 1 : 0;
        m[QStringLiteral("Width")] = medium.width;
        m[QStringLiteral("Height")] = medium.height;
        double in = 0, out = 0;
        if (medium.seconds > 0) {
            in = chance(0.5) ? 0 : round2(uniform(0, medium.seconds / 2));
            out = std::min(medium.seconds, in + std::max(0.3, std::min(round2(uniform(0.3, medium.seconds)), most * speed)));
            m[QStringLiteral("TotalTime")] = micros(medium.seconds);
        } else {
            out = round2(uniform(0.5, std::min(4.0, most * speed)));
            m[QStringLiteral("TotalTime")] = micros(out);
        }
        const qint64 cutIn = micros(in), cutOut = micros(out);
        m[QStringLiteral("StartCutTime")] = cutIn;
        m[QStringLiteral("EndCutTime")] = cutOut;
        m[QStringLiteral("StartTimeLine")] = micros(start);
        const double length = double(cutOut - cutIn) / 1e6 / speed;
        m[QStringLiteral("EndTimeLine")] = micros(start + length);
        if (speed != 1 || chance(0.5))
            m[QStringLiteral("Speed")] = speed;
        return length;
    }

    // An item of a library package, `length` seconds from `start`.
    void packageItem(QJsonObject& m, const char* package, int line, double start, double length)
    {
        m[QStringLiteral("MaterialType")] = line;
        m[QStringLiteral("FilePath")] = QLatin1String(kLibraryMark) + QLatin1String(package);
        m[QStringLiteral("StartTimeLine")] = micros(start);
        m[QStringLiteral("StartCutTime")] = 0;
        m[QStringLiteral("EndCutTime")] = micros(length);
        m[QStringLiteral("TotalTime")] = micros(length);
        m[QStringLiteral("EndTimeLine")] = micros(start + length);
    }

    static QJsonObject line(int type, int index, const QJsonArray& items)
    {
        return QJsonObject{{QStringLiteral("LineType"), type},   {QStringLiteral("LineIndex"), index},
                           {QStringLiteral("MaterialList"), items}, {QStringLiteral("Used"), 1},
                           {QStringLiteral("Mute"), 0},           {QStringLiteral("Locked"), 0}};
    }

    // Items one after another on a row from `from` to about `until`, gaps between.
    template <typename Make> QJsonArray row(double from, double until, int most, Make make)
    {
        QJsonArray items;
        double at = from + (chance(0.5) ? 0 : round2(uniform(0, 1)));
        for (int k = 0; k < most && at < until; ++k) {
            QJsonObject m;
            at += make(m, at) + (chance(0.5) ? 0 : round2(uniform(0.1, 1)));
            items.append(m);
        }
        return items;
    }

    static constexpr int kTurns[] = {90, 180, 270};
};

} // namespace

QJsonObject randomProject(uint32_t seed)
{
    Maker r(seed);
    const Focus focus = Focus(seed % kFocuses);
    static const struct {
        int code;
        double value;
    } shapes[] = {{0, 16.0 / 9}, {1, 9.0 / 16}, {2, 4.0 / 3}, {3, 3.0 / 4}, {4, 1}, {5, 6.0 / 7}};
    const auto* shape = &r.pick(shapes);
    if (focus == CaptionsOnAnotherShape && shape->code == 0)
        shape = &shapes[r.integer(1, 5)];
    QJsonArray lines;

    // The main track: clips, pictures and stickers end to end from 0.
    QJsonArray main;
    double at = 0;
    const int count = std::max(focus == Transition ? 2 : 1, r.integer(1, 4));
    for (int k = 0; k < count; ++k) {
        QJsonObject m;
        double length = 0;
        // The first clip carries the project's combination.
        const bool focused = k == 0 && focus != Plain && focus != CaptionsOnAnotherShape && focus != ChangedMusic;
        if (focused) {
            static const double slow[] = {0.25, 0.5, 0.75};
            static const double edge[] = {0.1, 10};
            const Medium& medium = kMainMedia[0]; // a clip with sound, 3 s
            const double speed = focus == SlowedWithPictureBackground ? r.pick(slow)
                               : focus == EdgeSound                   ? r.pick(edge)
                                                                      : r.speed();
            length = r.mediumItem(m, medium, Main, at, 5, speed);
            r.pictureFields(m, double(medium.width) / medium.height, shape->value, length, false, true);
            r.soundFields(m, length);
            if (focus == SlowedWithPictureBackground) {
                m[QStringLiteral("bkType")] = 2;
                m[QStringLiteral("bkImage")] =
                    QStringLiteral("%1/%2").arg(QLatin1String(kMediaMark), QLatin1String(r.chance(0.5) ? "blue.png" : "red.png"));
                // Placed smaller than the picture, so that the background shows.
                m[QStringLiteral("rcMediaPos")] = r.placement(double(medium.width) / medium.height, shape->value, true);
            } else if (focus == TurnedAndCropped) {
                m[QStringLiteral("Angle")] = r.pick(Maker::kTurns);
                m[QStringLiteral("rcCrop")] = r.innerRect(0.3);
                const double turned = m[QStringLiteral("Angle")].toInt() == 180 ? double(medium.width) / medium.height
                                                                               : double(medium.height) / medium.width;
                m[QStringLiteral("rcMediaPos")] = r.placement(turned, shape->value, false);
                QJsonArray mosaics{r.innerRect(0.1)};
                m[QStringLiteral("MosaicList")] = mosaics;
            } else if (focus == EdgeSound) {
                m[QStringLiteral("Mute")] = 0;
                m[QStringLiteral("Volume")] = r.chance(0.5) ? 0 : 4;
            }
        } else if (r.chance(0.15)) {
            length = Maker::round2(r.uniform(0.6, 3));
            const char* sticker = r.pick(kStickers);
            r.packageItem(m, sticker, Main, at, length);
            m[QStringLiteral("IsImage")] = sticker == kStickers[0] ? 1 : 0;
            r.pictureFields(m, 1, shape->value, length, false, false);
        } else {
            const Medium& medium = r.pick(kMainMedia);
            length = r.mediumItem(m, medium, Main, at, 5, medium.seconds > 0 ? r.speed() : 1);
            r.pictureFields(m, double(medium.width) / medium.height, shape->value, length, false, true);
            if (medium.sound)
                r.soundFields(m, length);
        }
        // A transition into the next clip over the end of this one, as long as the clip allows.
        if (k + 1 < count && length >= 1.1 && (r.chance(0.4) || (focus == Transition && k == 0))) {
            const qint64 end = m.value(QStringLiteral("EndTimeLine")).toInteger();
            m[QStringLiteral("Trans")] = QJsonObject{
                {QStringLiteral("TransFile"), QStringLiteral("%1/%2").arg(QLatin1String(kMediaMark), QLatin1String(r.pick(kTransitions)))},
                {QStringLiteral("strDisplayText"), QStringLiteral("fuzz")},
                {QStringLiteral("StartTimeLine"), end - 1000000},
                {QStringLiteral("EndTimeLine"), end}};
        }
        at += length;
        main.append(m);
    }
    lines.append(Maker::line(Main, 0, main));
    const double length = at;

    // Picture-in-picture tracks.
    for (int t = 0, n = r.integer(0, 2); t < n; ++t) {
        lines.append(Maker::line(PictureInPicture, t, r.row(0, length, 3, [&](QJsonObject& m, double start) {
            if (r.chance(0.2)) {
                const double l = Maker::round2(r.uniform(0.5, 2.5));
                const char* sticker = r.pick(kStickers);
                r.packageItem(m, sticker, PictureInPicture, start, l);
                m[QStringLiteral("IsImage")] = sticker == kStickers[0] ? 1 : 0;
                r.pictureFields(m, 1, shape->value, l, true, false);
                return l;
            }
            const Medium& medium = r.pick(kPipMedia);
            const double l = r.mediumItem(m, medium, PictureInPicture, start, 3, medium.seconds > 0 ? r.speed() : 1);
            r.pictureFields(m, double(medium.width) / medium.height, shape->value, l, true, true);
            if (medium.sound)
                r.soundFields(m, l);
            return l;
        })));
    }
    // Captions, effects and overlays.
    if (r.chance(0.35) || focus == CaptionsOnAnotherShape)
        lines.append(Maker::line(Text, 0, r.row(0, length, 2, [&](QJsonObject& m, double start) {
            const double l = Maker::round2(r.uniform(0.8, 3));
            r.packageItem(m, r.pick(kCaptions), Text, start, l);
            r.background(m);
            return l;
        })));
    if (r.chance(0.3))
        lines.append(Maker::line(Effects, 0, r.row(0, length, 2, [&](QJsonObject& m, double start) {
            const double l = Maker::round2(r.uniform(0.5, 3));
            r.packageItem(m, r.pick(kEffects), Effects, start, l);
            r.background(m);
            return l;
        })));
    if (r.chance(0.25))
        lines.append(Maker::line(Overlay, 0, r.row(0, length, 2, [&](QJsonObject& m, double start) {
            const double l = Maker::round2(r.uniform(0.5, 3));
            r.packageItem(m, r.pick(kOverlays), Overlay, start, l);
            m[QStringLiteral("Width")] = 320;
            m[QStringLiteral("Height")] = 180;
            r.pictureFields(m, 16.0 / 9, shape->value, l, true, false);
            return l;
        })));
    if (r.chance(0.3) || focus == ChangedMusic)
        lines.append(Maker::line(Music, 0, r.row(0, length, 2, [&](QJsonObject& m, double start) {
            static const Medium tone{"tone.mp3", 0, 0, 3, true};
            static const double speeds[] = {0.5, 0.75, 1.5, 2};
            const double l = r.mediumItem(m, tone, Music, start, 3, focus == ChangedMusic ? r.pick(speeds) : r.speed());
            m[QStringLiteral("IsImage")] = 0;
            m[QStringLiteral("IsAudio")] = 1;
            r.soundFields(m, l);
            if (focus == ChangedMusic) {
                m[QStringLiteral("Volume")] = Maker::round2(r.uniform(0.2, 3));
                m[QStringLiteral("FadeIn")] = Maker::micros(Maker::round2(l / 4));
                m[QStringLiteral("FadeOut")] = Maker::micros(Maker::round2(l / 3));
            }
            r.background(m);
            return l;
        })));
    // Tracks without items are left out, as the editor leaves them.
    QJsonArray kept;
    for (const auto& l : lines)
        if (!l.toObject().value(QStringLiteral("MaterialList")).toArray().isEmpty())
            kept.append(l);

    return QJsonObject{{QStringLiteral("ScreenWidth"), 1920},
                       {QStringLiteral("ScreenHeight"), 1080},
                       {QStringLiteral("TimeZoom"), 0},
                       {QStringLiteral("AspectRation"), shape->code},
                       {QStringLiteral("ProjectVer"), QStringLiteral("0.1.0")},
                       {QStringLiteral("TotalTime"), Maker::micros(length)},
                       {QStringLiteral("SeekTime"), 0},
                       {QStringLiteral("TimeLine"), kept}};
}

std::vector<QJsonObject> smallerProjects(const QJsonObject& p)
{
    std::vector<QJsonObject> out;
    const QJsonArray lines = p.value(QStringLiteral("TimeLine")).toArray();
    auto with = [&](const QJsonArray& l) {
        QJsonObject q = p;
        q[QStringLiteral("TimeLine")] = l;
        return q;
    };
    // A whole track (the main track only when another holds items).
    for (qsizetype i = lines.size() - 1; i >= 0 && lines.size() > 1; --i) {
        QJsonArray l = lines;
        l.removeAt(i);
        out.push_back(with(l));
    }
    // An item: the main track's later items follow on where it stood.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject line = lines[i].toObject();
        const QJsonArray items = line.value(QStringLiteral("MaterialList")).toArray();
        if (items.size() < 2)
            continue;
        const bool main = line.value(QStringLiteral("LineType")).toInt() == Main;
        for (qsizetype k = items.size() - 1; k >= 0; --k) {
            QJsonArray rest;
            qint64 shift = 0;
            for (qsizetype j = 0; j < items.size(); ++j) {
                QJsonObject m = items[j].toObject();
                if (j == k) {
                    shift = m.value(QStringLiteral("EndTimeLine")).toInteger() - m.value(QStringLiteral("StartTimeLine")).toInteger();
                    continue;
                }
                if (main && j > k)
                    for (const char* key : {"StartTimeLine", "EndTimeLine"})
                        m[QLatin1String(key)] = m.value(QLatin1String(key)).toInteger() - shift;
                if (main && j > k && m.contains(QStringLiteral("Trans"))) {
                    QJsonObject t = m.value(QStringLiteral("Trans")).toObject();
                    for (const char* key : {"StartTimeLine", "EndTimeLine"})
                        t[QLatin1String(key)] = t.value(QLatin1String(key)).toInteger() - shift;
                    m[QStringLiteral("Trans")] = t;
                }
                rest.append(m);
            }
            // The last clip of the main track has no transition.
            if (main && !rest.isEmpty()) {
                QJsonObject last = rest.last().toObject();
                last.remove(QStringLiteral("Trans"));
                rest[rest.size() - 1] = last;
            }
            QJsonArray l = lines;
            line[QStringLiteral("MaterialList")] = rest;
            l[i] = line;
            out.push_back(with(l));
        }
    }
    // A field of an item: what a record without it reads as. The item's kind,
    // file and times stay.
    static const QStringList kStays = {QStringLiteral("MaterialType"), QStringLiteral("FilePath"),
                                       QStringLiteral("StartTimeLine"), QStringLiteral("EndTimeLine"),
                                       QStringLiteral("StartCutTime"),  QStringLiteral("EndCutTime"),
                                       QStringLiteral("TotalTime"),     QStringLiteral("Speed"),
                                       QStringLiteral("IsImage"),       QStringLiteral("IsAudio"),
                                       QStringLiteral("Width"),         QStringLiteral("Height")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QJsonObject line = lines[i].toObject();
        const QJsonArray items = line.value(QStringLiteral("MaterialList")).toArray();
        for (qsizetype k = 0; k < items.size(); ++k) {
            const QJsonObject m = items[k].toObject();
            for (const QString& key : m.keys()) {
                if (kStays.contains(key))
                    continue;
                QJsonObject smaller = m;
                smaller.remove(key);
                // A speed of 1 is a speed left out; others keep the item's length.
                QJsonArray changed = items;
                changed[k] = smaller;
                QJsonArray l = lines;
                QJsonObject ln = line;
                ln[QStringLiteral("MaterialList")] = changed;
                l[i] = ln;
                out.push_back(with(l));
            }
        }
    }
    return out;
}

QByteArray projectText(const QJsonObject& p)
{
    return QJsonDocument(p).toJson(QJsonDocument::Indented);
}

std::optional<QJsonObject> readProject(const QString& path, QString* note)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = f.readAll();
    if (text.startsWith("//")) {
        const qsizetype end = text.indexOf('\n');
        if (note)
            *note = QString::fromUtf8(text.mid(2, end - 2)).trimmed();
        text = text.mid(end + 1);
    }
    const QJsonDocument d = QJsonDocument::fromJson(text);
    if (!d.isObject())
        return std::nullopt;
    return d.object();
}

bool writeCase(const QString& path, const QJsonObject& p, const QString& note)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QString line = note.section(QLatin1Char('\n'), 0, 0).left(300);
    f.write("// " + line.toUtf8() + '\n');
    f.write(projectText(p));
    return true;
}

} // namespace projectfuzz
