/*
 * Turns a project model into compact JSON text and puts that text on disk. buildProjectModel
 * gathers a header and a list of tracks into a model; toText walks a model from project to line to
 * item to the records inside it; writeFile checks a model against the reader's limits, calls
 * toText and hands the bytes to AtomicFile. One Emitter is passed down the whole walk, so the emit
 * functions share its buffer and its comma state, and their calls fix the order of the keys. Each
 * record ends with the unknown keys kept from the file it was read from.
 */
#include "ProjectFileWriter.h"

#include "AtomicFile.h"
#include "KFPVEDeviceInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ProjectFileWriter {

namespace {

// Chosen for each field where it is emitted. A text of a, line feed, b comes out as a\nb with
// Plain and as a\r\nb with LineBreak, so moving a field from one to the other changes the text
// that is read back.
enum class TextEscape {
    Plain,     // JSON escapes only
    LineBreak, // also a line break as \r\n, the form texts' line breaks take in the file
};

// A compact JSON emitter that writes keys in the order it is given them.
class Emitter {
public:
    // The JSON written so far, as UTF-8. Nothing checks that begin and end calls pair up or that
    // keys differ; the emit functions must see to both.
    QByteArray out;

    // Writes neither a key nor a comma, so it suits only the outermost object and an element that
    // arrayElement has just announced. An object that is a member takes the overload with a key.
    void beginObject() { out += '{'; m_first = true; }
    // The closed object is itself a member or element of what encloses it, so whatever follows
    // needs a comma, even when the object was empty: {"a":{},"b":1}.
    void endObject() { out += '}'; m_first = false; }
    void beginArray(const char* key) { name(key); out += '['; m_first = true; }
    void endArray() { out += ']'; m_first = false; }
    void beginObject(const char* key) { name(key); beginObject(); }
    // Must come before each element's beginObject, which writes no comma of its own. Calling it
    // for an element that is then not written would leave a stray comma.
    void arrayElement()
    {
        if (!m_first)
            out += ',';
        m_first = false;
    }

    void i64(const char* key, int64_t v) { name(key); appendInt(v); }
    // Kept apart from i64 because a value above the signed 64-bit maximum would come out negative
    // there.
    void u64(const char* key, uint64_t v) { name(key); appendInt(v); }
    // Flags go into the file as the numbers 1 and 0, not as true and false.
    void flag(const char* key, bool v) { name(key); out += v ? '1' : '0'; }
    // The value stays a float down to to_chars, which finds the shortest digits for the type it is
    // given: 0.1f is written as 0.1, where the same value widened to double would give
    // 0.10000000149011612.
    void f32(const char* key, float v) { name(key); appendFloat(v); }
    void f64(const char* key, double v) { name(key); appendFloat(v); }
    // A null text is left out of the object.
    void text(const char* key, const QString& v, TextEscape esc = TextEscape::Plain)
    {
        // Null and empty differ here: an empty text that is not null is still written, as
        // "key":"".
        if (v.isNull())
            return;
        name(key);
        appendString(v, esc);
    }

    // Members kept from the file as they stood there ("key":value).
    void members(const KFPVEUnknownKeys& kept)
    {
        // Each member already holds its key, colon and value as raw JSON, so it bypasses name and
        // the escaping and only takes part in the comma rule. A malformed member would spoil the
        // whole text.
        for (const QByteArray& member : kept) {
            if (!m_first)
                out += ',';
            m_first = false;
            out += member;
        }
    }

private:
    // True while nothing has been written yet in the object or array now open. One flag serves
    // every depth: opening a level sets it, and closing one clears it, because the level outside
    // then holds at least the value just closed.
    bool m_first = true;

    void name(const char* key)
    {
        if (!m_first)
            out += ',';
        m_first = false;
        out += '"';
        out += key; // keys are plain ASCII identifiers
        out += "\":";
    }

    template <typename T> void appendInt(T v)
    {
        // The longest 64-bit value, signed or not, takes 20 characters, so to_chars cannot run out
        // of room. It writes no terminating zero; the length comes from res.ptr.
        char buf[32];
        auto res = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, res.ptr - buf);
    }

    template <typename T> void appendFloat(T v)
    {
        // JSON has no form for NaN or infinity, and to_chars would write them as words that break
        // the file, so they become 0.
        if (!std::isfinite(v))
            v = 0;
        // Negative zero compares equal to 0, so it gets here too and loses its sign through the
        // assignment.
        if (v == 0)
            v = 0; // no "-0"
        char buf[64];
        // to_chars ignores the locale, so the decimal sign is a point whatever the user's
        // language. It writes as few digits as still read back to exactly the same value, at most
        // 24 characters for a double.
        auto res = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, res.ptr - buf);
    }

    void appendHex4(char16_t u)
    {
        static const char digits[] = "0123456789abcdef";
        out += "\\u";
        out += digits[(u >> 12) & 0xF];
        out += digits[(u >> 8) & 0xF];
        out += digits[(u >> 4) & 0xF];
        out += digits[u & 0xF];
    }

    // Expects a code point that is no surrogate; appendString pairs or replaces surrogates before
    // it calls this.
    void appendUtf8(char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits. U+20AC gives E2 82 AC: 0x20AC >> 12 is 2, the
            // middle six bits are 0x02 and the last six are 0x2C.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    // Walks the text by UTF-16 units. The line break rule comes first, then the short escapes,
    // then control characters, then surrogates, so each unit is handled by the first rule that
    // fits it.
    void appendString(const QString& s, TextEscape esc)
    {
        out += '"';
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s.at(i).unicode();
            // Characters are written as they are (UTF-8), so a user can search
            // a project for what they typed; the reader still takes \u escapes.
            if (esc == TextEscape::LineBreak) {
                // Both a lone line feed and a CR LF pair come out as one \r\n, so text that
                // already has CR LF does not gain a second break. A CR with no line feed after it
                // falls through to the switch and stays \r.
                if (u == u'\n' || (u == u'\r' && i + 1 < n && s.at(i + 1) == QLatin1Char('\n'))) {
                    if (u == u'\r')
                        ++i; // CR LF is one line break
                    out += "\\r\\n";
                    continue;
                }
            }
            // The continue in each case goes on with the outer loop, skipping the code below the
            // switch. Quotes, backslashes and control characters may not stand bare inside a JSON
            // string.
            switch (u) {
            case u'"': out += "\\\""; continue;
            case u'\\': out += "\\\\"; continue;
            case u'\b': out += "\\b"; continue;
            case u'\f': out += "\\f"; continue;
            case u'\n': out += "\\n"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\t': out += "\\t"; continue;
            default: break;
            }
            if (u < 0x20) {
                appendHex4(u);
            } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
                // The two halves make one code point and take four bytes together; encoding each
                // half alone would not be valid UTF-8. The extra step of i passes the low half
                // just used.
                appendUtf8(QChar::surrogateToUcs4(u, s.at(i + 1).unicode()));
                ++i;
            } else if (QChar::isSurrogate(u)) {
                appendUtf8(0xFFFD); // a lone surrogate has no UTF-8 form
            } else {
                appendUtf8(u);
            }
        }
        out += '"';
    }
};

// Writes the members without braces, so the same code serves a rect under a key and a rect in a
// list; the caller opens and closes the object.
void emitRect(Emitter& e, const KFPVERect& r)
{
    e.f32("Top", r.Top);
    e.f32("Bottom", r.Bottom);
    e.f32("Left", r.Left);
    e.f32("Right", r.Right);
    e.members(r.UnknownKeys);
}

void emitRectObject(Emitter& e, const char* key, const KFPVERect& r)
{
    e.beginObject(key);
    emitRect(e, r);
    e.endObject();
}

// An empty list is still written, as "key":[].
void emitRectList(Emitter& e, const char* key, const QList<KFPVERect>& list)
{
    e.beginArray(key);
    for (const auto& r : list) {
        e.arrayElement();
        e.beginObject();
        emitRect(e, r);
        e.endObject();
    }
    e.endArray();
}

// An array of the models in `list`, each written by `write`; null entries are left out.
template <typename List, typename Write> void emitModelList(Emitter& e, const char* key, const List& list, Write write)
{
    e.beginArray(key);
    for (const auto& item : list) {
        // The test has to come before arrayElement, or a null entry would leave a comma with
        // nothing after it. Entries after a null move up: A, null, B is written as two elements.
        if (!item)
            continue;
        e.arrayElement();
        write(e, *item);
    }
    e.endArray();
}

// Writes its own key into the item that is open, so it can be called once per item and only when
// the item has a transition.
void emitTransition(Emitter& e, const KFPVETransitionModel& t)
{
    e.beginObject("Trans");
    e.text("TransFile", t.TransFile, TextEscape::LineBreak);
    e.text("TransCover", t.TransCover, TextEscape::LineBreak);
    e.text("strDisplayText", t.strDisplayText);
    e.text("strMaterialType", t.strMaterialType);
    e.u64("StartTimeLine", t.StartTimeLine);
    e.u64("EndTimeLine", t.EndTimeLine);
    e.members(t.UnknownKeys);
    e.endObject();
}

// Writes one element of TextParam; emitModelList has dealt with the comma and with null entries.
// Only FontName and Text use the line break form.
void emitText(Emitter& e, const KFPVETextModel& t)
{
    e.beginObject();
    emitRectObject(e, "rcTextPos", t.rcTextPos);
    e.i64("TextType", t.TextType);
    e.text("FontName", t.FontName, TextEscape::LineBreak);
    e.text("Text", t.Text, TextEscape::LineBreak);
    e.u64("TextColor", t.TextColor);
    e.i64("clrRect", t.clrRect);
    e.i64("FontSize", t.FontSize);
    e.i64("Bold", t.Bold);
    e.i64("Italic", t.Italic);
    e.i64("UnderLine", t.UnderLine);
    e.i64("TextAlignment", t.TextAlignment);
    e.i64("vertical", t.vertical);
    e.f64("Transpancy", t.Transpancy);
    e.f64("TextAngle", t.TextAngle);
    e.i64("StrokeSize", t.StrokeSize);
    e.u64("StrokeColor", t.StrokeColor);
    e.i64("Shadow", t.Shadow);
    e.u64("ShadowColor", t.ShadowColor);
    e.i64("Animation", t.Animation);
    e.i64("MotionTime", t.MotionTime);
    e.i64("Duration", t.Duration);
    e.i64("FadeInTime", t.FadeInTime);
    e.i64("FadeOutTime", t.FadeOutTime);
    e.i64("clrBack", t.clrBack);
    e.i64("DelayTime", t.DelayTime);
    e.i64("IsEdit", t.IsEdit);
    e.i64("BackClrTranspancy", t.BackClrTranspancy);
    e.u64("EnableBkColor", t.EnableBkColor);
    e.members(t.UnknownKeys);
    e.endObject();
}

// Writes one item as an array element. Most members are always present; a null text, a missing
// transition and a TextParam without layers are left out.
void emitMaterial(Emitter& e, const KFPVEMaterialModel& m)
{
    e.beginObject();
    e.u64("MaterialType", m.MaterialType);
    e.text("MaterialPath", m.MaterialPath);
    e.text("FilePath", m.FilePath, TextEscape::LineBreak);
    e.text("MaterialCover", m.MaterialCover, TextEscape::LineBreak);
    e.text("strDisplayText", m.strDisplayText, TextEscape::LineBreak);
    e.flag("HasAudioTrack", m.HasAudioTrack);
    e.flag("IsImage", m.IsImage);
    e.flag("IsAudio", m.IsAudio);
    e.u64("StartTimeLine", m.StartTimeLine);
    e.u64("TotalTime", m.TotalTime);
    e.u64("EndTimeLine", m.EndTimeLine);
    e.u64("StartCutTime", m.StartCutTime);
    e.u64("EndCutTime", m.EndCutTime);
    // Without a transition the key is left out altogether rather than written as null.
    if (m.Trans)
        emitTransition(e, *m.Trans);
    e.i64("Width", m.Width);
    e.i64("Height", m.Height);
    emitRectObject(e, "rcMediaPos", m.rcMediaPos);
    e.f64("Speed", m.Speed);
    e.flag("ReversePlay", m.ReversePlay);
    e.text("ReverseFile", m.ReverseFile);
    e.i64("Angle", m.Angle);
    e.flag("HFlip", m.HFlip);
    e.flag("VFlip", m.VFlip);
    e.f32("VideoTransparency", m.VideoTransparency);
    e.i64("bkType", m.bkType);
    e.u64("bkColor", m.bkColor);
    e.text("bkImage", m.bkImage);
    e.i64("Contrast", m.Contrast);
    e.i64("Saturation", m.Saturation);
    e.i64("Brightness", m.Brightness);
    e.i64("WhiteBalance", m.WhiteBalance);
    e.i64("Sharp", m.Sharp);
    e.i64("Vignette", m.Vignette);
    e.i64("BeautyBlur", m.BeautyBlur);
    e.i64("BeautyBright", m.BeautyBright);
    e.i64("BeautyTone", m.BeautyTone);
    e.i64("BeautyThinFace", m.BeautyThinFace);
    e.i64("BeautyBigEye", m.BeautyBigEye);
    e.i64("MediaBlend", m.MediaBlend);
    e.text("MediaMask", m.MediaMask);
    e.f64("MA_StartTime", m.MA_StartTime);
    e.f64("MA_DurationTime", m.MA_DurationTime);
    e.text("MA_Config", m.MA_Config);
    e.i64("MA_EndAnimation", m.MA_EndAnimation);
    e.f64("VideoAspect", m.VideoAspect);
    e.i64("EdgeSize", m.EdgeSize);
    e.i64("AlphaLower", m.AlphaLower);
    e.flag("EdgeSizeMode", m.EdgeSizeMode);
    e.flag("Mute", m.Mute);
    e.f32("Volume", m.Volume);
    e.i64("FadeIn", m.FadeIn);
    e.i64("FadeOut", m.FadeOut);
    e.i64("AudioEffect", m.AudioEffect);
    e.i64("AudioNsLevel", m.AudioNsLevel);
    emitRectObject(e, "rcCrop", m.rcCrop);
    // These records have a start and an end time besides the four edges, so emitRectList cannot
    // write them.
    e.beginArray("Scale");
    for (const auto& z : m.Scale) {
        e.arrayElement();
        e.beginObject();
        e.f32("Top", z.Top);
        e.f32("Bottom", z.Bottom);
        e.f32("Left", z.Left);
        e.f32("Right", z.Right);
        e.i64("StartTimeLine", z.StartTimeLine);
        e.i64("EndTimeLine", z.EndTimeLine);
        e.members(z.UnknownKeys);
        e.endObject();
    }
    e.endArray();
    emitRectList(e, "MosaicList", m.MosaicList);
    emitRectList(e, "DelogoList", m.DelogoList);
    // TextParam differs from the lists above: when it is empty or holds only null entries, the key
    // itself is left out instead of being written as [].
    bool anyText = false;
    for (const auto& t : m.TextParam)
        anyText = anyText || t;
    if (anyText)
        emitModelList(e, "TextParam", m.TextParam, emitText);
    e.flag("ChromaKey_Enabled", m.ChromaKey_Enabled);
    e.u64("ChromaKey_Color", m.ChromaKey_Color);
    e.i64("EndAnimation", m.EndAnimation);
    e.flag("IsEdit", m.IsEdit);
    e.i64("FileType", m.FileType);
    e.flag("UseNsLevel", m.UseNsLevel);
    e.members(m.UnknownKeys);
    e.endObject();
}

// Writes one track with its items nested inside. LineType goes out as the model holds it; nothing
// is mapped or reordered here.
void emitLine(Emitter& e, const KFPVETimeLineModel& l)
{
    e.beginObject();
    e.u64("LineType", l.LineType);
    e.i64("LineIndex", l.LineIndex);
    emitModelList(e, "MaterialList", l.MaterialList, emitMaterial);
    e.flag("Used", l.Used);
    e.flag("Mute", l.Mute);
    e.flag("Locked", l.Locked);
    e.members(l.UnknownKeys);
    e.endObject();
}

} // namespace

// Changes nothing in the model and checks no limit; writeFile does the checking. Lines are written
// in the order of TimeLine, null ones left out.
QByteArray toText(const KFProjectModel& p)
{
    Emitter e;
    e.out.reserve(4096);
    e.beginObject();
    e.text("DisplayDevice", p.DisplayDevice);
    e.i64("ScreenWidth", p.ScreenWidth);
    e.i64("ScreenHeight", p.ScreenHeight);
    e.i64("TimeZoom", p.TimeZoom);
    e.i64("AspectRation", p.AspectRation);
    e.text("OperatingSystem", p.OperatingSystem);
    e.text("ProjectVer", p.ProjectVer);
    e.text("OpenGLVer", p.OpenGLVer);
    e.i64("TotalTime", p.TotalTime);
    e.i64("SeekTime", p.SeekTime);
    e.i64("PictureInVideoCount", p.PictureInVideoCount);
    e.i64("AduioTextCount", p.AduioTextCount);
    e.i64("TextCount", p.TextCount);
    e.i64("FilterCount", p.FilterCount);
    e.i64("OverlayCount", p.OverlayCount);
    e.i64("MusicCount", p.MusicCount);
    emitModelList(e, "TimeLine", p.TimeLine, emitLine);
    e.members(p.UnknownKeys);
    e.endObject();
    return e.out;
}

// Makes a model from the tracks in the order given. The item records are not copied: the model's
// lines point to the same ones as the tracks, and their MaterialType is overwritten on the way.
KFProjectModelPtr buildProjectModel(const Header& header, const QList<Track>& tracks)
{
    auto p = std::make_shared<KFProjectModel>();
    p->AspectRation = header.aspectRationType;
    p->TotalTime = header.totalTime;
    p->SeekTime = header.seekTime;
    p->DisplayDevice = DeviceInfo::getDisplayDevice();
    p->OperatingSystem = DeviceInfo::getOperatingSystem();
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        p->ProjectVer = version;
    // With an empty size, both screen fields keep the values a new model starts with.
    if (!header.screen.isEmpty()) {
        p->ScreenWidth = header.screen.width();
        p->ScreenHeight = header.screen.height();
    }
    p->TimeZoom = header.isArchive ? 360 : 0;
    p->UnknownKeys = header.unknownKeys;

    // Runs of adjacent tracks of one kind number their lines from 0; before
    // the first track the run is of type 0 and starts at 0.
    int64_t runType = 0;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks.at(i);
        // Counted before any track is dropped below, so these totals include tracks without items,
        // which get no line in TimeLine.
        switch (track.trackType) {
        case 1: ++p->PictureInVideoCount; break;
        case 2: ++p->TextCount; break;
        case 3: ++p->FilterCount; break;
        case 4: ++p->OverlayCount; break;
        case 5: ++p->MusicCount; break;
        default: break;
        }
        // Track types 1, 1, 2, 1 get the indexes 0, 1, 0, 0: the last one starts a new run because
        // it does not adjoin the first two. The position counts every track, so if the middle one
        // of three tracks of type 1 has no items, the other two keep 0 and 2.
        int64_t lineIndex = 0;
        if (track.trackType == runType) {
            lineIndex = i - runStart;
        } else {
            runType = track.trackType;
            runStart = i;
        }
        // A track type without a line type is skipped only after the run was updated, so it still
        // ends the run before it.
        const auto lineType = KFPVE::lineTypeForTrackType(track.trackType);
        if (!lineType)
            continue;
        auto line = std::make_shared<KFPVETimeLineModel>();
        line->LineType = *lineType;
        line->LineIndex = lineIndex;
        for (const auto& m : track.materials) {
            if (!m)
                continue;
            // Brings the item into line with its track, since the reader refuses an item whose
            // type does not fit its line. This writes to the record the caller's track holds as
            // well.
            m->MaterialType = *lineType;
            line->MaterialList.append(m);
        }
        line->Used = true;
        line->Mute = false;
        line->Locked = false;
        line->UnknownKeys = track.unknownKeys;
        // A track left without items, because it had none or only null ones, is not added to the
        // model.
        if (!line->MaterialList.isEmpty())
            p->TimeLine.append(line);
    }
    return p;
}

namespace {

// Why the reader would refuse a file of this model as too large (its regions
// and text layers); empty when it would not.
QString tooManyRegions(const KFProjectModel& model)
{
    qsizetype regions = 0;
    for (const auto& line : model.TimeLine) {
        for (const auto& m : line ? line->MaterialList : QList<KFPVEMaterialModelPtr>()) {
            if (!m)
                continue;
            // The three region lists share one limit but are not added together for it: the
            // longest alone decides. Text layers have a limit of their own.
            const qsizetype most = std::max({m->Scale.size(), m->MosaicList.size(), m->DelogoList.size()});
            // The message names the clip by its display text or, failing that, by the file name in
            // FilePath. Backslashes become slashes first because QFileInfo may not split a path at
            // them: C:\clips\a.mp4 gives a.mp4.
            if (most > KFPVE::kMaxRegionsPerClip || m->TextParam.size() > KFPVE::kMaxTextLayersPerClip)
                return QCoreApplication::translate("ProjectFile",
                                                   "The project is too large to be saved: %1 carries more than %L2 "
                                                   "regions of one kind or %L3 text layers.")
                    .arg(m->strDisplayText.isEmpty() ? QFileInfo(QString(m->FilePath).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName()
                                                     : m->strDisplayText)
                    .arg(KFPVE::kMaxRegionsPerClip)
                    .arg(KFPVE::kMaxTextLayersPerClip);
            // Unlike the limit per clip, the project's total adds all three region lists and the
            // text layers of every item.
            regions += m->Scale.size() + m->MosaicList.size() + m->DelogoList.size() + m->TextParam.size();
        }
    }
    if (regions > KFPVE::kMaxProjectRegions)
        return QCoreApplication::translate("ProjectFile",
                                           "The project is too large to be saved (%L1 regions and text layers; at most "
                                           "%L2).")
            .arg(regions)
            .arg(KFPVE::kMaxProjectRegions);
    return QString();
}

} // namespace

// Returns true only once the commit has succeeded. The limits are checked before the disk is
// touched. errorMessage may be null, and success leaves it as it was, so callers must go by the
// return value.
bool writeFile(const QString& path, const KFProjectModel& model, QString* errorMessage)
{
    qsizetype items = 0;
    for (const auto& line : model.TimeLine)
        items += line ? line->MaterialList.size() : 0;
    if (const QString refusal = tooManyRegions(model); !refusal.isEmpty()) {
        // The reader would refuse it: keep the file as it is instead.
        if (errorMessage)
            *errorMessage = refusal;
        return false;
    }
    // One counter for each track type from 0 to 5.
    qsizetype linesOfTrack[6] = {};
    for (const auto& line : model.TimeLine) {
        const auto track = line ? KFPVE::trackTypeForLineType(line->LineType) : std::nullopt;
        // The test against 6 comes before the array is indexed. The count is raised first and then
        // compared, so exactly the limit passes: with a limit of 3, the fourth line of a kind
        // would be refused. Null lines have no track type and are not counted.
        if (track && *track < 6 && ++linesOfTrack[*track] > KFPVE::maxLinesOfTrackType(*track)) {
            // The reader would refuse it: keep the file as it is instead.
            if (errorMessage)
                *errorMessage = QCoreApplication::translate("ProjectFile",
                                                            "The project is too large to be saved (more than %L1 "
                                                            "tracks of one kind).")
                                    .arg(KFPVE::maxLinesOfTrackType(*track));
            return false;
        }
    }
    if (model.TimeLine.size() > KFPVE::kMaxProjectLines || items > KFPVE::kMaxProjectItems) {
        // The reader would refuse it: keep the file as it is instead.
        if (errorMessage)
            *errorMessage = QCoreApplication::translate("ProjectFile",
                                                        "The project is too large to be saved (%L1 items on %L2 tracks; "
                                                        "at most %L3 items on %L4 tracks).")
                                .arg(items)
                                .arg(model.TimeLine.size())
                                .arg(KFPVE::kMaxProjectItems)
                                .arg(KFPVE::kMaxProjectLines);
        return false;
    }
    // The text is built only after the counts have passed, so an oversized model is refused
    // without the cost of writing it out in memory.
    const QByteArray text = toText(model);
    // The size is in bytes of UTF-8, the same measure as the file on disk. It depends on the
    // length of paths and texts, so the counts above cannot stand in for it.
    if (text.size() > KFPVE::kMaxProjectFileSize) {
        // It could never be opened again: keep the file as it is instead.
        if (errorMessage)
            *errorMessage = QCoreApplication::translate("ProjectFile",
                                                        "The project is too large to be saved (%1 MB; at most %2 MB).")
                                .arg(text.size() / (1024 * 1024))
                                .arg(KFPVE::kMaxProjectFileSize / (1024 * 1024));
        return false;
    }
    // Temporaries of writes that were killed go first: they hold only a part of a file, and
    // on a full disk their room may be what this write needs. The draft's writes take turns
    // and saves run on the interface thread, so none of them is a write under way.
    AtomicFile::removeLeftovers(path);
    // Asked before the write begins, so that the message for a full disk speaks of what this write
    // found there.
    const bool existed = QFileInfo(path).isFile();
    AtomicFile::Writer file(path);
    QString reason;
    // Each step runs only if the one before it worked, and the commit comes last: a write that
    // took fewer bytes than the text holds counts as failed and is never committed.
    if (!file.open(QIODevice::WriteOnly)) {
        reason = file.errorString();
    } else if (file.write(text) != text.size()) {
        reason = file.errorString();
    } else if (AtomicFile::commit(file, &reason)) {
        return true;
    }
    // Without a place for the message there is no need to ask about disk space.
    if (!errorMessage)
        return false;
    const QString shown = QDir::toNativeSeparators(path);
    // Asked only after a failure. A lack of room for the text gets a message that also says what
    // became of the file; any other cause shows the reason noted by the step that failed.
    if (AtomicFile::lacksSpaceFor(path, text.size())) {
        // The write never touches the file that was there (see AtomicFile).
        *errorMessage = existed ? QCoreApplication::translate("ProjectFile",
                                                              "The disk is full: the project file %1 could not be "
                                                              "written. The file that was there is kept as it was.")
                                      .arg(shown)
                                : QCoreApplication::translate("ProjectFile",
                                                              "The disk is full: the project file %1 could not be "
                                                              "written. Nothing was written there.")
                                      .arg(shown);
    } else {
        *errorMessage = QCoreApplication::translate("ProjectFile", "The project file %1 could not be written: %2")
                            .arg(shown, reason);
    }
    return false;
}

} // namespace ProjectFileWriter
