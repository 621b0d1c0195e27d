#include "ProjectFileParse.h"

#include "KFProjectModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ProjectFileParse {

namespace {

// What a value of the document is to the format: one of its records, a list
// of them, or anything else (a value of the wrong kind, which the reader
// refuses; or what lies inside one).
enum class Kind : uint8_t { Other, Header, Lines, Line, Items, Item, Trans, Rect, Zooms, Zoom, Mosaics, Logos, Texts, Text };

bool isRecord(Kind k)
{
    switch (k) {
    case Kind::Header: case Kind::Line: case Kind::Item: case Kind::Trans: case Kind::Rect: case Kind::Zoom: case Kind::Text:
        return true;
    default:
        return false;
    }
}

// The record kind of a list's entries; Other for what is no list of records.
Kind entryOf(Kind list)
{
    switch (list) {
    case Kind::Lines: return Kind::Line;
    case Kind::Items: return Kind::Item;
    case Kind::Zooms: return Kind::Zoom;
    case Kind::Mosaics: case Kind::Logos: return Kind::Rect;
    case Kind::Texts: return Kind::Text;
    default: return Kind::Other;
    }
}

// A key of a record and the kind of the value it holds.
struct Key {
    std::string_view name;
    Kind value = Kind::Other;
};
using Keys = std::vector<Key>;

// Keys in order of length, then of text: a look-up compares the texts of
// keys of its own length only.
bool before(std::string_view a, std::string_view b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

Keys sorted(std::initializer_list<Key> keys)
{
    Keys out(keys);
    std::sort(out.begin(), out.end(), [](const Key& a, const Key& b) { return before(a.name, b.name); });
    return out;
}

// The keys of each record of the format (KFProjectModel.h).
const Keys& keysOf(Kind record)
{
    static const Keys header = sorted({{"DisplayDevice"}, {"ScreenWidth"}, {"ScreenHeight"}, {"TimeZoom"},
                                       {"AspectRation"}, {"OperatingSystem"}, {"ProjectVer"}, {"OpenGLVer"},
                                       {"TotalTime"}, {"SeekTime"}, {"PictureInVideoCount"}, {"AduioTextCount"},
                                       {"TextCount"}, {"FilterCount"}, {"OverlayCount"}, {"MusicCount"},
                                       {"TimeLine", Kind::Lines}});
    static const Keys line = sorted({{"LineType"}, {"LineIndex"}, {"MaterialList", Kind::Items}, {"Used"}, {"Mute"},
                                     {"Locked"}});
    static const Keys item = sorted(
        {{"MaterialType"}, {"MaterialPath"}, {"FilePath"}, {"MaterialCover"}, {"strDisplayText"}, {"HasAudioTrack"},
         {"IsImage"}, {"IsAudio"}, {"StartTimeLine"}, {"TotalTime"}, {"EndTimeLine"}, {"StartCutTime"},
         {"EndCutTime"}, {"Trans", Kind::Trans}, {"Width"}, {"Height"}, {"rcMediaPos", Kind::Rect}, {"Speed"},
         {"ReversePlay"}, {"ReverseFile"}, {"Angle"}, {"HFlip"}, {"VFlip"}, {"VideoTransparency"}, {"bkType"},
         {"bkColor"}, {"bkImage"}, {"Contrast"}, {"Saturation"}, {"Brightness"}, {"WhiteBalance"}, {"Sharp"},
         {"Vignette"}, {"BeautyBlur"}, {"BeautyBright"}, {"BeautyTone"}, {"BeautyThinFace"}, {"BeautyBigEye"},
         {"MediaBlend"}, {"MediaMask"}, {"MA_StartTime"}, {"MA_DurationTime"}, {"MA_Config"}, {"MA_EndAnimation"},
         {"VideoAspect"}, {"EdgeSize"}, {"AlphaLower"}, {"EdgeSizeMode"}, {"Mute"}, {"Volume"}, {"FadeIn"},
         {"FadeOut"}, {"AudioEffect"}, {"AudioNsLevel"}, {"rcCrop", Kind::Rect}, {"Scale", Kind::Zooms},
         {"MosaicList", Kind::Mosaics}, {"DelogoList", Kind::Logos}, {"TextParam", Kind::Texts},
         {"ChromaKey_Enabled"}, {"ChromaKey_Color"}, {"EndAnimation"}, {"IsEdit"}, {"FileType"}, {"UseNsLevel"}});
    static const Keys trans = sorted({{"TransFile"}, {"TransCover"}, {"strDisplayText"}, {"strMaterialType"},
                                      {"StartTimeLine"}, {"EndTimeLine"}});
    static const Keys rect = sorted({{"Top"}, {"Bottom"}, {"Left"}, {"Right"}});
    static const Keys zoom = sorted({{"Top"}, {"Bottom"}, {"Left"}, {"Right"}, {"StartTimeLine"}, {"EndTimeLine"}});
    static const Keys text = sorted(
        {{"rcTextPos", Kind::Rect}, {"TextType"}, {"FontName"}, {"Text"}, {"TextColor"}, {"clrRect"}, {"FontSize"},
         {"Bold"}, {"Italic"}, {"UnderLine"}, {"TextAlignment"}, {"vertical"}, {"Transpancy"}, {"TextAngle"},
         {"StrokeSize"}, {"StrokeColor"}, {"Shadow"}, {"ShadowColor"}, {"Animation"}, {"MotionTime"}, {"Duration"},
         {"FadeInTime"}, {"FadeOutTime"}, {"clrBack"}, {"DelayTime"}, {"IsEdit"}, {"BackClrTranspancy"},
         {"EnableBkColor"}});
    static const Keys none;
    switch (record) {
    case Kind::Header: return header;
    case Kind::Line: return line;
    case Kind::Item: return item;
    case Kind::Trans: return trans;
    case Kind::Rect: return rect;
    case Kind::Zoom: return zoom;
    case Kind::Text: return text;
    default: return none;
    }
}

// The most keys a record has (an item's 65).
constexpr size_t kMostKeys = 72;

// No key of a parsed text can hold a byte that is no UTF-8 (the parser refuses
// it): the mark of a repeated key cannot meet a key of the file.
const std::string kRepeatedMark = "\xff" "repeated";

// The reader's translation context: its messages and these are one set.
struct ProjectFile {
    Q_DECLARE_TR_FUNCTIONS(ProjectFile)
};

// An open object or list of the document.
struct Frame {
    explicit Frame(Kind k) : kind(k) {}
    Kind kind = Kind::Other;
    qsizetype entries = 0;          // of a list: the values in it so far
    std::bitset<kMostKeys> seen;    // of a record: the keys of the format it had so far
    std::string repeated;           // of a record: the first key of the format it had twice
    // Of a record: the members of keys the format does not know, as their text.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> kept;
};

// Builds the document as json::parse does, minding the records (see the
// header); each item record, once whole, is handed to the caller's sink and
// not kept.
class RecordParse
{
public:
    RecordParse(json& into, const char* const& cursor, const CancelCheck& cancelled, const ItemSink& items)
        : m_root(into), m_cursor(cursor), m_cancelled(cancelled), m_items(items)
    {
    }

    bool null() { return scalar(false, [this] { place(json()); }); }
    bool boolean(bool v) { return scalar(false, [&] { place(json(v)); }); }
    bool number_integer(json::number_integer_t v) { return scalar(true, [&] { place(json(v)); }); }
    bool number_unsigned(json::number_unsigned_t v) { return scalar(true, [&] { place(json(v)); }); }
    bool number_float(json::number_float_t v, const json::string_t&)
    {
        return scalar(true, [&] { place(json(v)); });
    }
    bool string(json::string_t& v) { return scalar(false, [&] { place(json(std::move(v))); }); }
    bool binary(json::binary_t&) { return true; } // never in a JSON text

    bool start_object(std::size_t)
    {
        watch();
        if (m_capturing) {
            ++m_captureDepth;
            return true;
        }
        const Kind kind = valueStarts();
        m_frames.emplace_back(isRecord(kind) ? kind : Kind::Other);
        m_open.push_back(place(json(json::value_t::object)));
        return true;
    }

    bool start_array(std::size_t)
    {
        watch();
        if (m_capturing) {
            ++m_captureDepth;
            return true;
        }
        const Kind kind = valueStarts();
        m_frames.emplace_back(entryOf(kind) != Kind::Other ? kind : Kind::Other);
        m_open.push_back(place(json(json::value_t::array)));
        return true;
    }

    bool key(json::string_t& k)
    {
        if (m_capturing)
            return true;
        Frame& f = m_frames.back();
        m_next = Kind::Other;
        if (!isRecord(f.kind))
            return member(std::move(k));
        const Keys& keys = keysOf(f.kind);
        const auto at = std::lower_bound(keys.begin(), keys.end(), k,
                                         [](const Key& a, const std::string& b) { return before(a.name, b); });
        if (at != keys.end() && at->name == k) {
            const size_t bit = size_t(at - keys.begin());
            if (f.seen.test(bit) && f.repeated.empty())
                f.repeated = k;
            f.seen.set(bit);
            m_next = at->value;
            return member(std::move(k));
        }
        // Not built: kept as the text it has, from after the colon to its end.
        m_capturing = true;
        m_captureDepth = 0;
        m_captureKey = k;
        m_captureStart = valueAfter(m_cursor);
        return true;
    }

    bool end_object()
    {
        if (m_capturing) {
            if (--m_captureDepth == 0)
                endCapture(m_cursor);
            return true;
        }
        Frame& f = m_frames.back();
        json& record = *m_open.back();
        for (auto& [key, text] : f.kept)
            record[std::move(key)] = json::binary(std::move(text));
        if (!f.repeated.empty())
            record[kRepeatedMark] = std::move(f.repeated);
        const bool item = f.kind == Kind::Item && m_items;
        m_frames.pop_back();
        m_open.pop_back();
        if (item) {
            const qsizetype index = m_frames.back().entries - 1;
            qsizetype line = 0;
            for (const Frame& open : m_frames)
                if (open.kind == Kind::Lines)
                    line = open.entries - 1;
            m_items(record, line, index);
            record = json();
        }
        return true;
    }

    bool end_array()
    {
        if (m_capturing) {
            if (--m_captureDepth == 0)
                endCapture(m_cursor);
            return true;
        }
        m_frames.pop_back();
        m_open.pop_back();
        return true;
    }

    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception& e) { throw e; }

private:
    template <typename Forward> bool scalar(bool number, Forward forward)
    {
        watch();
        if (m_capturing) {
            // A number ends where its characters do: the parser has read one more.
            if (m_captureDepth == 0)
                endCapture(number ? numberEnd(m_captureStart) : m_cursor);
            return true;
        }
        valueStarts();
        forward();
        return true;
    }

    // The value that starts now, put where it belongs: the root, the next
    // entry of the open list, or the member of the open record just named.
    json* place(json&& v)
    {
        if (m_open.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        json& open = *m_open.back();
        if (open.is_array()) {
            auto& list = open.get_ref<json::array_t&>();
            list.push_back(std::move(v));
            return &list.back();
        }
        *m_member = std::move(v);
        return m_member;
    }

    bool member(json::string_t&& k)
    {
        m_member = &m_open.back()->get_ref<json::object_t&>()[std::move(k)];
        return true;
    }

    void watch()
    {
        if ((++m_values & 0xfff) == 0 && m_cancelled && m_cancelled())
            throw Cancelled{};
    }

    // The kind of the value that starts now; a list's entries are counted
    // against the bounds as they come.
    Kind valueStarts()
    {
        if (m_frames.empty())
            return Kind::Header;
        Frame& f = m_frames.back();
        if (isRecord(f.kind) || f.kind == Kind::Other)
            return f.kind == Kind::Other ? Kind::Other : m_next;
        ++f.entries;
        const Kind kind = entryOf(f.kind);
        if (kind == Kind::Zoom || kind == Kind::Rect || kind == Kind::Text) {
            const qsizetype perClip = f.kind == Kind::Texts ? KFPVE::kMaxTextLayersPerClip : KFPVE::kMaxRegionsPerClip;
            if (f.entries > perClip)
                throw TooLarge{tooManyInClip(f.kind, perClip)};
            if (++m_regions > KFPVE::kMaxProjectRegions)
                throw TooLarge{ProjectFile::tr("The project file holds more than %L1 regions and text layers; a project holds at most "
                                  "that many.")
                                   .arg(KFPVE::kMaxProjectRegions)};
        }
        return kind;
    }

    QString tooManyInClip(Kind list, qsizetype bound) const
    {
        // The open lists of lines and items tell which item this is.
        qsizetype line = 0, item = 0;
        for (const Frame& f : m_frames) {
            if (f.kind == Kind::Lines)
                line = f.entries;
            else if (f.kind == Kind::Items)
                item = f.entries;
        }
        const QString place = ProjectFile::tr("item %1 of track %2").arg(item).arg(line);
        switch (list) {
        case Kind::Zooms:
            return ProjectFile::tr("The project file is too large: %1 holds more than %L2 zoom regions; a clip holds at most that "
                      "many.").arg(place).arg(bound);
        case Kind::Mosaics:
            return ProjectFile::tr("The project file is too large: %1 holds more than %L2 mosaic regions; a clip holds at most that "
                      "many.").arg(place).arg(bound);
        case Kind::Logos:
            return ProjectFile::tr("The project file is too large: %1 holds more than %L2 logo-removal regions; a clip holds at "
                      "most that many.").arg(place).arg(bound);
        default:
            return ProjectFile::tr("The project file is too large: %1 holds more than %L2 text layers; a clip holds at most that "
                      "many.").arg(place).arg(bound);
        }
    }

    static const char* valueAfter(const char* p)
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ':')
            ++p;
        return p;
    }

    static const char* numberEnd(const char* p)
    {
        while ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E')
            ++p;
        return p;
    }

    void endCapture(const char* end)
    {
        m_capturing = false;
        std::string name = json(m_captureKey).dump();
        Frame& f = m_frames.back();
        auto same = std::find_if(f.kept.begin(), f.kept.end(), [&](const auto& k) { return k.first == m_captureKey; });
        std::vector<uint8_t>* text = nullptr;
        if (same != f.kept.end()) {
            // Both members of a key that came twice go back into the file.
            text = &same->second;
            text->push_back(',');
        } else {
            f.kept.emplace_back(std::move(m_captureKey), std::vector<uint8_t>());
            text = &f.kept.back().second;
        }
        text->reserve(text->size() + name.size() + 1 + size_t(end - m_captureStart));
        text->insert(text->end(), name.begin(), name.end());
        text->push_back(':');
        text->insert(text->end(), m_captureStart, end);
        m_captureKey.clear();
    }

    json& m_root;
    const char* const& m_cursor;
    const CancelCheck& m_cancelled;
    const ItemSink& m_items;
    std::vector<Frame> m_frames;
    std::vector<json*> m_open; // the objects and lists open in the document, as m_frames
    json* m_member = nullptr;  // of the open record: the value of the key just read
    Kind m_next = Kind::Other;
    bool m_capturing = false;
    int m_captureDepth = 0;
    std::string m_captureKey;
    const char* m_captureStart = nullptr;
    qsizetype m_regions = 0;
    uint32_t m_values = 0;
};

// The text as the parser reads it: where it has got to (the cursor), and a
// cancel asked every 64 KiB, since one value of hundreds of megabytes (a
// string) is a single value to the document.
class WatchedChars
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    WatchedChars() = default;
    WatchedChars(const char* at, const char** cursor, const CancelCheck* cancelled)
        : m_at(at), m_cursor(cursor), m_cancelled(cancelled)
    {
    }

    reference operator*() const { return *m_at; }
    WatchedChars& operator++()
    {
        ++m_at;
        if (m_cursor)
            *m_cursor = m_at;
        if ((reinterpret_cast<std::uintptr_t>(m_at) & 0xffff) == 0 && m_cancelled && *m_cancelled && (*m_cancelled)())
            throw Cancelled{};
        return *this;
    }
    WatchedChars operator++(int)
    {
        WatchedChars before = *this;
        ++*this;
        return before;
    }
    bool operator==(const WatchedChars& other) const { return m_at == other.m_at; }

private:
    const char* m_at = nullptr;
    const char** m_cursor = nullptr;
    const CancelCheck* m_cancelled = nullptr;
};

} // namespace

void parse(const QByteArray& text, json& into, const CancelCheck& cancelled, const ItemSink& items)
{
    // The text ends in a NUL (QByteArray's), so the scans of RecordParse stop
    // at the end even in a text cut short.
    const char* cursor = text.constData();
    RecordParse records(into, cursor, cancelled, items);
    json::sax_parse(WatchedChars(text.constData(), &cursor, &cancelled),
                    WatchedChars(text.constData() + text.size(), nullptr, nullptr), &records);
}

const json* repeatedKey(const json& record)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(kRepeatedMark);
    return it == record.end() ? nullptr : &*it;
}

QByteArray keptText(const json& value)
{
    if (!value.is_binary())
        return QByteArray();
    const auto& bytes = value.get_binary();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

} // namespace ProjectFileParse
