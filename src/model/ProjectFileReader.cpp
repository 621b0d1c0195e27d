#include "ProjectFileReader.h"

#include "JsonFields.h"
#include "KFFileManager.h"
#include "ProjectFileParse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace ProjectFileReader {

namespace {

using json = nlohmann::json;

// The translation context of the reader's messages, shared with the writer's: named so
// that lupdate files the texts where they are looked up.
struct ProjectFile {
    Q_DECLARE_TR_FUNCTIONS(ProjectFile)
};

// A file that is not a project's: what was wrong, for the message.
struct Damaged {
    QString what;
};
using ProjectFileParse::Cancelled;

QString itemName(const json& o);
QString itemName(const KFPVEMaterialModel& m);

// Where a value lies in the file, for the message: "item 3 of track 2 (clip.mp4)".
// The text is made only for a message: reading a large file makes none.
class Place
{
public:
    static Place header() { return Place(Kind::Header); }
    static Place line(qsizetype line)
    {
        Place p(Kind::Line);
        p.m_line = line;
        return p;
    }
    static Place item(const json& o, qsizetype index, qsizetype line)
    {
        Place p(Kind::Item);
        p.m_item = &o;
        p.m_index = index;
        p.m_line = line;
        return p;
    }
    // An item already read (its record in the file no longer at hand).
    static Place item(const KFPVEMaterialModel& m, qsizetype index, qsizetype line)
    {
        Place p(Kind::Item);
        p.m_model = &m;
        p.m_index = index;
        p.m_line = line;
        return p;
    }
    // The record under `key` of this place, and the entry `index` of its list
    // `key`; both refer to this place, which must outlive them.
    Place nested(const char* key) const
    {
        Place p(Kind::Nested);
        p.m_parent = this;
        p.m_key = key;
        return p;
    }
    Place entry(qsizetype index, const char* key) const
    {
        Place p(Kind::Entry);
        p.m_parent = this;
        p.m_key = key;
        p.m_index = index;
        return p;
    }

    [[noreturn]] void fail(const QString& what) const { throw Damaged{ProjectFile::tr("%1: %2").arg(text(), what)}; }

    QString text() const
    {
        switch (m_kind) {
        case Kind::Header:
            return ProjectFile::tr("the project's header");
        case Kind::Line:
            return ProjectFile::tr("track %1").arg(m_line + 1);
        case Kind::Item: {
            const QString name = m_model ? itemName(*m_model) : itemName(*m_item);
            if (name.isEmpty())
                return ProjectFile::tr("item %1 of track %2").arg(m_index + 1).arg(m_line + 1);
            return ProjectFile::tr("item %1 of track %2 (%3)").arg(m_index + 1).arg(m_line + 1).arg(name);
        }
        case Kind::Nested:
            return ProjectFile::tr("\"%1\" of %2").arg(QLatin1String(m_key), m_parent->text());
        case Kind::Entry:
            return ProjectFile::tr("entry %1 of \"%2\" of %3")
                .arg(m_index + 1)
                .arg(QLatin1String(m_key), m_parent->text());
        }
        return QString();
    }

private:
    enum class Kind { Header, Line, Item, Nested, Entry };
    explicit Place(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    const Place* m_parent = nullptr;
    const char* m_key = nullptr;
    const json* m_item = nullptr;
    const KFPVEMaterialModel* m_model = nullptr;
    qsizetype m_index = 0;
    qsizetype m_line = 0;
};

// The value under `key`; null for an absent key and for a null value, both of
// which mean "no value".
const json* present(const json& obj, const char* key)
{
    const json* v = JsonFields::member(obj, key);
    return v && !v->is_null() ? v : nullptr;
}

template <typename T> void readInt(const json& obj, const char* key, T& field, const Place& at)
{
    const json* v = present(obj, key);
    if (!v)
        return;
    if (!v->is_number() && !v->is_boolean())
        at.fail(ProjectFile::tr("\"%1\" is not a number").arg(QLatin1String(key)));
    JsonFields::readInt(obj, key, field);
}

void readFlag(const json& obj, const char* key, bool& field, const Place& at)
{
    int64_t v = field ? 1 : 0;
    readInt(obj, key, v, at);
    field = v != 0;
}

template <typename T> void readFloat(const json& obj, const char* key, T& field, const Place& at)
{
    const json* v = present(obj, key);
    if (!v)
        return;
    if (v->is_number()) {
        const double d = v->get<double>();
        if constexpr (std::is_same_v<T, float>)
            field = JsonFields::clampTo<float>(d);
        else
            field = d;
    } else if (v->is_boolean()) {
        field = v->get<bool>() ? 1 : 0;
    } else {
        at.fail(ProjectFile::tr("\"%1\" is not a number").arg(QLatin1String(key)));
    }
}

void readString(const json& obj, const char* key, QString& field, const Place& at)
{
    const json* v = present(obj, key);
    if (v && !v->is_string())
        at.fail(ProjectFile::tr("\"%1\" is not a text").arg(QLatin1String(key)));
    JsonFields::readString(obj, key, field);
}

// An item time in µs: a number from 0 to the longest project.
void readTime(const json& obj, const char* key, uint64_t& field, const Place& at)
{
    const json* v = present(obj, key);
    if (!v)
        return;
    if (!v->is_number())
        at.fail(ProjectFile::tr("\"%1\" is not a number").arg(QLatin1String(key)));
    const bool negative = v->is_number_unsigned() ? false
                        : v->is_number_integer()  ? v->get<int64_t>() < 0
                                                  : v->get<double>() < 0;
    if (negative)
        at.fail(ProjectFile::tr("\"%1\" is negative").arg(QLatin1String(key)));
    const bool beyond = v->is_number_unsigned() ? v->get<uint64_t>() > KFPVE::kMaxTimeMicros
                      : v->is_number_integer()  ? uint64_t(v->get<int64_t>()) > KFPVE::kMaxTimeMicros
                                                : v->get<double>() > double(KFPVE::kMaxTimeMicros);
    if (beyond)
        at.fail(ProjectFile::tr("\"%1\" (%2 µs) lies beyond the %3 hours a project can hold")
                    .arg(QLatin1String(key), QString::fromStdString(v->dump()))
                    .arg(KFPVE::kMaxProjectHours));
    JsonFields::readInt(obj, key, field);
}

// A type code (the kind of a line, an item or a text layer): a whole number,
// 0 or more. Anything else is no kind this editor could read it as: -1 would
// become 0 and 1.5 would become 1, another kind than the file means.
bool readTypeCode(const json& obj, const char* key, uint64_t& field, const Place& at)
{
    const json* v = present(obj, key);
    if (!v)
        return false;
    if (!v->is_number())
        at.fail(ProjectFile::tr("\"%1\" is not a number").arg(QLatin1String(key)));
    const bool whole = v->is_number_unsigned() || (v->is_number_integer() && v->get<int64_t>() >= 0)
                    || (v->is_number_float() && v->get<double>() >= 0 && std::floor(v->get<double>()) == v->get<double>());
    if (!whole)
        at.fail(ProjectFile::tr("\"%1\" %2 is not a kind this editor knows")
                    .arg(QLatin1String(key), QString::fromStdString(v->dump())));
    JsonFields::readInt(obj, key, field);
    return true;
}

bool readTypeCode(const json& obj, const char* key, int64_t& field, const Place& at)
{
    uint64_t code = 0;
    if (!readTypeCode(obj, key, code, at))
        return false;
    field = code > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max() : int64_t(code);
    return true;
}

// Whether an item's MaterialType agrees with the LineType of its line: the
// line's own type (what the editor writes), 0 (what records written without a
// kind carry), or the kind of an item such a line holds (KFMaterialType).
bool itemKindFitsLine(uint64_t materialType, uint64_t lineType)
{
    if (materialType == 0 || materialType == lineType)
        return true;
    switch (lineType) {
    case KFPVELineTypeVideo: return materialType <= 3;                          // video, picture, sticker, text
    case KFPVELineTypePictureInVideo: return materialType >= 4 && materialType <= 6;
    case KFPVELineTypeText: return materialType == 3 || materialType == 7;     // text, text template
    case KFPVELineTypeFilter: return materialType == 8 || materialType == 10;  // filter, effect
    case KFPVELineTypeOverlay: return materialType == 11;
    case KFPVELineTypeMusic: return materialType == 12;
    default: return false;
    }
}

// The members of `o` this version does not know, kept as the file wrote them
// (ProjectFileParse), to be written back after the known keys.
KFPVEUnknownKeys keptMembers(const json& o)
{
    KFPVEUnknownKeys out;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (ProjectFileParse::isKept(it.value()))
            out.append(ProjectFileParse::keptText(it.value()));
    return out;
}

// A key of the format that came twice in one record: which of its values was
// meant cannot be told, so the file is not read as either.
void refuseRepeatedKey(const json& o, const Place& at)
{
    if (const json* key = ProjectFileParse::repeatedKey(o))
        at.fail(ProjectFile::tr("the key \"%1\" appears more than once").arg(QString::fromStdString(key->get<std::string>())));
}

KFPVERect toRect(const json& o, const Place& at)
{
    refuseRepeatedKey(o, at);
    KFPVERect r;
    readFloat(o, "Top", r.Top, at);
    readFloat(o, "Bottom", r.Bottom, at);
    readFloat(o, "Left", r.Left, at);
    readFloat(o, "Right", r.Right, at);
    r.UnknownKeys = keptMembers(o);
    return r;
}

// The nested record under `key`: an object, or null when absent.
const json* readRecord(const json& obj, const char* key, const Place& at)
{
    const json* v = present(obj, key);
    if (v && !v->is_object())
        at.fail(ProjectFile::tr("\"%1\" is not a record").arg(QLatin1String(key)));
    return v;
}

void readRect(const json& obj, const char* key, KFPVERect& field, const Place& at)
{
    if (const json* v = readRecord(obj, key, at))
        field = toRect(*v, at.nested(key));
}

// Each record in the list under `key`, converted and appended. The list must
// be an array and each of its entries an object.
template <typename List, typename Convert>
void readObjectList(const json& obj, const char* key, List& list, const Place& at, Convert convert)
{
    const json* a = present(obj, key);
    if (!a)
        return;
    if (!a->is_array())
        at.fail(ProjectFile::tr("\"%1\" is not a list").arg(QLatin1String(key)));
    for (qsizetype i = 0; i < qsizetype(a->size()); ++i) {
        const json& e = (*a)[size_t(i)];
        if (!e.is_object())
            at.fail(ProjectFile::tr("entry %1 of \"%2\" is not a record").arg(i + 1).arg(QLatin1String(key)));
        list.append(convert(e, at.entry(i, key)));
    }
}

KFPVETextModelPtr toText(const json& o, const Place& at)
{
    refuseRepeatedKey(o, at);
    auto t = std::make_shared<KFPVETextModel>();
    readRect(o, "rcTextPos", t->rcTextPos, at);
    readTypeCode(o, "TextType", t->TextType, at);
    readString(o, "FontName", t->FontName, at);
    readString(o, "Text", t->Text, at);
    readInt(o, "TextColor", t->TextColor, at);
    readInt(o, "clrRect", t->clrRect, at);
    readInt(o, "FontSize", t->FontSize, at);
    readInt(o, "Bold", t->Bold, at);
    readInt(o, "Italic", t->Italic, at);
    readInt(o, "UnderLine", t->UnderLine, at);
    readInt(o, "TextAlignment", t->TextAlignment, at);
    readInt(o, "vertical", t->vertical, at);
    readFloat(o, "Transpancy", t->Transpancy, at);
    readFloat(o, "TextAngle", t->TextAngle, at);
    readInt(o, "StrokeSize", t->StrokeSize, at);
    readInt(o, "StrokeColor", t->StrokeColor, at);
    readInt(o, "Shadow", t->Shadow, at);
    readInt(o, "ShadowColor", t->ShadowColor, at);
    readInt(o, "Animation", t->Animation, at);
    readInt(o, "MotionTime", t->MotionTime, at);
    readInt(o, "Duration", t->Duration, at);
    readInt(o, "FadeInTime", t->FadeInTime, at);
    readInt(o, "FadeOutTime", t->FadeOutTime, at);
    readInt(o, "clrBack", t->clrBack, at);
    readInt(o, "DelayTime", t->DelayTime, at);
    readInt(o, "IsEdit", t->IsEdit, at);
    readInt(o, "BackClrTranspancy", t->BackClrTranspancy, at);
    readInt(o, "EnableBkColor", t->EnableBkColor, at);
    t->UnknownKeys = keptMembers(o);
    return t;
}

// The name the user knows an item by, for the message: its display name, else
// the last component of its file.
QString lastPart(const QString& path)
{
    return path.section(QLatin1Char('\\'), -1).section(QLatin1Char('/'), -1);
}

QString itemName(const json& o)
{
    for (const char* key : {"strDisplayText", "FilePath"}) {
        const json* v = present(o, key);
        if (!v || !v->is_string())
            continue;
        const QString name = lastPart(QString::fromStdString(v->get<std::string>()));
        if (!name.isEmpty())
            return name;
    }
    return QString();
}

// The same of an item read from such a record.
QString itemName(const KFPVEMaterialModel& m)
{
    for (const QString* field : {&m.strDisplayText, &m.FilePath})
        if (const QString name = lastPart(*field); !name.isEmpty())
            return name;
    return QString();
}

// `hours`, which lies beyond `limit`, with as many decimals as it takes to
// show that (cut off, never rounded up to look further out than it is).
QString hoursBeyond(double hours, double limit)
{
    for (int decimals = 0; decimals <= 12; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        const double shown = std::floor(hours * scale) / scale;
        if (shown > limit)
            return QString::number(shown, 'f', decimals);
    }
    return QString::number(hours, 'g', 17);
}

// The end of an item on the timeline may not lie beyond the longest project
// either (a tiny speed stretches a short cut without end).
void checkEnd(const KFPVEMaterialModel& m, const Place& at)
{
    if (m.EndCutTime < m.StartCutTime)
        return; // no length: the item reader leaves it out and says so
    const double end = double(m.StartTimeLine) + double(m.EndCutTime - m.StartCutTime) / KFPVE::playableSpeed(m.Speed);
    if (end > double(KFPVE::kMaxTimeMicros))
        at.fail(ProjectFile::tr("it ends %1 hours into the timeline, beyond the %2 hours a project can hold")
                    .arg(hoursBeyond(end / 3.6e9, double(KFPVE::kMaxProjectHours)))
                    .arg(KFPVE::kMaxProjectHours));
}

KFPVEMaterialModelPtr toMaterial(const json& o, const Place& at)
{
    refuseRepeatedKey(o, at);
    auto m = std::make_shared<KFPVEMaterialModel>();
    readTypeCode(o, "MaterialType", m->MaterialType, at);
    readString(o, "MaterialPath", m->MaterialPath, at);
    readString(o, "FilePath", m->FilePath, at);
    readString(o, "MaterialCover", m->MaterialCover, at);
    readString(o, "strDisplayText", m->strDisplayText, at);
    readFlag(o, "HasAudioTrack", m->HasAudioTrack, at);
    readFlag(o, "IsImage", m->IsImage, at);
    readFlag(o, "IsAudio", m->IsAudio, at);
    readTime(o, "StartTimeLine", m->StartTimeLine, at);
    readTime(o, "TotalTime", m->TotalTime, at);
    readInt(o, "EndTimeLine", m->EndTimeLine, at);
    readTime(o, "StartCutTime", m->StartCutTime, at);
    readTime(o, "EndCutTime", m->EndCutTime, at);
    if (const json* t = readRecord(o, "Trans", at)) {
        const Place tat = at.nested("Trans");
        refuseRepeatedKey(*t, tat);
        auto trans = std::make_shared<KFPVETransitionModel>();
        readString(*t, "TransFile", trans->TransFile, tat);
        readString(*t, "TransCover", trans->TransCover, tat);
        readString(*t, "strDisplayText", trans->strDisplayText, tat);
        readString(*t, "strMaterialType", trans->strMaterialType, tat);
        readInt(*t, "StartTimeLine", trans->StartTimeLine, tat);
        readInt(*t, "EndTimeLine", trans->EndTimeLine, tat);
        trans->UnknownKeys = keptMembers(*t);
        m->Trans = trans;
    }
    readInt(o, "Width", m->Width, at);
    readInt(o, "Height", m->Height, at);
    readRect(o, "rcMediaPos", m->rcMediaPos, at);
    m->Speed = 1;
    readFloat(o, "Speed", m->Speed, at);
    readFlag(o, "ReversePlay", m->ReversePlay, at);
    readString(o, "ReverseFile", m->ReverseFile, at);
    readInt(o, "Angle", m->Angle, at);
    readFlag(o, "HFlip", m->HFlip, at);
    readFlag(o, "VFlip", m->VFlip, at);
    // Opacity and volume are factors whose neutral value is 1, as is the speed
    // (set above): a record written without them (by hand, or by another tool)
    // shows, sounds and plays as recorded instead of invisible and silent. A
    // stored 0 still reads as 0.
    m->VideoTransparency = 1.f;
    readFloat(o, "VideoTransparency", m->VideoTransparency, at);
    readInt(o, "bkType", m->bkType, at);
    readInt(o, "bkColor", m->bkColor, at);
    readString(o, "bkImage", m->bkImage, at);
    readInt(o, "Contrast", m->Contrast, at);
    readInt(o, "Saturation", m->Saturation, at);
    readInt(o, "Brightness", m->Brightness, at);
    readInt(o, "WhiteBalance", m->WhiteBalance, at);
    readInt(o, "Sharp", m->Sharp, at);
    readInt(o, "Vignette", m->Vignette, at);
    readInt(o, "BeautyBlur", m->BeautyBlur, at);
    readInt(o, "BeautyBright", m->BeautyBright, at);
    readInt(o, "BeautyTone", m->BeautyTone, at);
    readInt(o, "BeautyThinFace", m->BeautyThinFace, at);
    readInt(o, "BeautyBigEye", m->BeautyBigEye, at);
    readInt(o, "MediaBlend", m->MediaBlend, at);
    readString(o, "MediaMask", m->MediaMask, at);
    readFloat(o, "MA_StartTime", m->MA_StartTime, at);
    readFloat(o, "MA_DurationTime", m->MA_DurationTime, at);
    readString(o, "MA_Config", m->MA_Config, at);
    readInt(o, "MA_EndAnimation", m->MA_EndAnimation, at);
    readFloat(o, "VideoAspect", m->VideoAspect, at);
    readInt(o, "EdgeSize", m->EdgeSize, at);
    readInt(o, "AlphaLower", m->AlphaLower, at);
    readFlag(o, "EdgeSizeMode", m->EdgeSizeMode, at);
    readFlag(o, "Mute", m->Mute, at);
    m->Volume = 1.f;
    readFloat(o, "Volume", m->Volume, at);
    readInt(o, "FadeIn", m->FadeIn, at);
    readInt(o, "FadeOut", m->FadeOut, at);
    readInt(o, "AudioEffect", m->AudioEffect, at);
    readInt(o, "AudioNsLevel", m->AudioNsLevel, at);
    readRect(o, "rcCrop", m->rcCrop, at);
    readObjectList(o, "Scale", m->Scale, at, [](const json& e, const Place& zat) {
        refuseRepeatedKey(e, zat);
        KFPVEZoomModel z;
        readFloat(e, "Top", z.Top, zat);
        readFloat(e, "Bottom", z.Bottom, zat);
        readFloat(e, "Left", z.Left, zat);
        readFloat(e, "Right", z.Right, zat);
        readInt(e, "StartTimeLine", z.StartTimeLine, zat);
        readInt(e, "EndTimeLine", z.EndTimeLine, zat);
        z.UnknownKeys = keptMembers(e);
        return z;
    });
    readObjectList(o, "MosaicList", m->MosaicList, at, toRect);
    readObjectList(o, "DelogoList", m->DelogoList, at, toRect);
    readObjectList(o, "TextParam", m->TextParam, at, toText);
    readFlag(o, "ChromaKey_Enabled", m->ChromaKey_Enabled, at);
    readInt(o, "ChromaKey_Color", m->ChromaKey_Color, at);
    readInt(o, "EndAnimation", m->EndAnimation, at);
    readFlag(o, "IsEdit", m->IsEdit, at);
    readInt(o, "FileType", m->FileType, at);
    readFlag(o, "UseNsLevel", m->UseNsLevel, at);
    checkEnd(*m, at);
    m->UnknownKeys = keptMembers(o);
    return m;
}

// Reads the records of a parsed file, asking `cancelled` every few hundred items.
class RecordReader
{
public:
    explicit RecordReader(const ProjectFileReader::CancelCheck& cancelled) : m_cancelled(cancelled) {}

    KFProjectModelPtr toProject(const json& o)
    {
        if (!o.is_object())
            throw Damaged{ProjectFile::tr("it holds no project (its top level is not an object)")};
        m_project = std::make_shared<KFProjectModel>();
        KFProjectModel* p = m_project.get();
        const Place at = Place::header();
        refuseRepeatedKey(o, at);
        readString(o, "DisplayDevice", p->DisplayDevice, at);
        readInt(o, "ScreenWidth", p->ScreenWidth, at);
        readInt(o, "ScreenHeight", p->ScreenHeight, at);
        readInt(o, "TimeZoom", p->TimeZoom, at);
        readInt(o, "AspectRation", p->AspectRation, at);
        readString(o, "OperatingSystem", p->OperatingSystem, at);
        readString(o, "ProjectVer", p->ProjectVer, at);
        readString(o, "OpenGLVer", p->OpenGLVer, at);
        readInt(o, "TotalTime", p->TotalTime, at);
        readInt(o, "SeekTime", p->SeekTime, at);
        readInt(o, "PictureInVideoCount", p->PictureInVideoCount, at);
        readInt(o, "AduioTextCount", p->AduioTextCount, at);
        readInt(o, "TextCount", p->TextCount, at);
        readInt(o, "FilterCount", p->FilterCount, at);
        readInt(o, "OverlayCount", p->OverlayCount, at);
        readInt(o, "MusicCount", p->MusicCount, at);
        // A timeline that is null is no empty one: a file written so has lost what it
        // held, and opened as a new project it would be replaced by one at the next save.
        if (const json* line = JsonFields::member(o, "TimeLine"); line && line->is_null())
            at.fail(ProjectFile::tr("\"TimeLine\" is null: the file holds no timeline"));
        qsizetype lineIndex = 0;
        readObjectList(o, "TimeLine", p->TimeLine, at,
                       [&](const json& e, const Place&) { return toLine(e, lineIndex++); });
        p->UnknownKeys = keptMembers(o);
        return m_project;
    }

    // An item record, whole, as the parse hands it over: read at once, so
    // that its record need not be kept; what is wrong with it is said when
    // toProject() comes to it, in the order of the file.
    void takeItem(const json& o, qsizetype line, qsizetype index)
    {
        if (m_parsed.size() <= size_t(line))
            m_parsed.resize(size_t(line) + 1);
        auto& items = m_parsed[size_t(line)];
        if (items.size() <= size_t(index))
            items.resize(size_t(index) + 1);
        ParsedItem& item = items[size_t(index)];
        item.taken = true;
        try {
            item.model = toMaterial(o, Place::item(o, index, line));
            item.failure.reset();
        } catch (const Damaged& d) {
            item.model.reset();
            item.failure = d;
        }
    }

    // What toProject() has built so far: the project, the line it was
    // reading when it stopped, and the items read during the parse.
    auto takeBuilt() { return std::make_tuple(std::move(m_project), std::move(m_line), std::move(m_parsed)); }

private:
    struct ParsedItem {
        bool taken = false;
        KFPVEMaterialModelPtr model;
        std::optional<Damaged> failure;
    };

    // The item `index` of line `line` if the parse read it (its place in the
    // document left null), else null.
    ParsedItem* parsedItem(qsizetype line, qsizetype index, const json& entry)
    {
        if (!entry.is_null() || size_t(line) >= m_parsed.size() || size_t(index) >= m_parsed[size_t(line)].size())
            return nullptr;
        ParsedItem& item = m_parsed[size_t(line)][size_t(index)];
        return item.taken ? &item : nullptr;
    }

    KFPVETimeLineModelPtr toLine(const json& o, qsizetype lineIndex)
    {
        const Place at = Place::line(lineIndex);
        refuseRepeatedKey(o, at);
        m_line = std::make_shared<KFPVETimeLineModel>();
        KFPVETimeLineModel* l = m_line.get();
        // A kind this editor does not know would be left out of the timeline, and
        // the next save would delete the track with its items; a negative or
        // fractional one would be read as another kind.
        readTypeCode(o, "LineType", l->LineType, at);
        const std::optional<uint64_t> track = KFPVE::trackTypeForLineType(l->LineType);
        if (!track)
            at.fail(ProjectFile::tr("\"LineType\" %1 is not a kind of track this editor knows").arg(l->LineType));
        if (*track < m_linesOfTrack.size() && ++m_linesOfTrack[*track] > KFPVE::maxLinesOfTrackType(*track))
            throw ProjectFileParse::TooLarge{tooManyLines(*track)};
        readInt(o, "LineIndex", l->LineIndex, at);
        if (const json* list = present(o, "MaterialList")) {
            if (!list->is_array())
                at.fail(ProjectFile::tr("\"%1\" is not a list").arg(QLatin1String("MaterialList")));
            l->MaterialList.reserve(qsizetype(list->size()));
            for (qsizetype index = 0; index < qsizetype(list->size()); ++index) {
                if ((++m_items & 0xff) == 0 && m_cancelled && m_cancelled())
                    throw Cancelled{};
                const json& e = (*list)[size_t(index)];
                KFPVEMaterialModelPtr m;
                if (ParsedItem* parsed = parsedItem(lineIndex, index, e)) {
                    if (parsed->failure)
                        throw *parsed->failure;
                    m = std::move(parsed->model);
                } else {
                    if (!e.is_object())
                        at.fail(ProjectFile::tr("entry %1 of \"%2\" is not a record").arg(index + 1).arg(QLatin1String("MaterialList")));
                    m = toMaterial(e, Place::item(e, index, lineIndex));
                }
                // An item records the kind of its line (or, in files written by hand,
                // its own kind); one of another kind says the line is not what its
                // LineType claims.
                if (!itemKindFitsLine(m->MaterialType, l->LineType))
                    Place::item(*m, index, lineIndex)
                        .fail(ProjectFile::tr("\"MaterialType\" %1 does not match the \"LineType\" %2 of its track")
                                  .arg(m->MaterialType)
                                  .arg(l->LineType));
                l->MaterialList.append(std::move(m));
            }
        }
        // No track of the transition kind holds items: transitions are kept on
        // their clips. Its items would be left out, and a save would delete them.
        if (l->LineType == KFPVELineTypeTransition && !l->MaterialList.isEmpty())
            at.fail(ProjectFile::tr("\"LineType\" %1 is not a kind of track that holds items").arg(l->LineType));
        readFlag(o, "Used", l->Used, at);
        readFlag(o, "Mute", l->Mute, at);
        readFlag(o, "Locked", l->Locked, at);
        l->UnknownKeys = keptMembers(o);
        return std::exchange(m_line, nullptr);
    }

    static QString tooManyLines(uint64_t track)
    {
        const QString kinds[] = {ProjectFile::tr("main video"), ProjectFile::tr("picture-in-picture"),
                                 ProjectFile::tr("text"), ProjectFile::tr("effects and filters"),
                                 ProjectFile::tr("overlay"), ProjectFile::tr("music")};
        return ProjectFile::tr("The project file is too large: it holds more than %L1 %2 tracks; a project holds at "
                               "most that many.")
            .arg(KFPVE::maxLinesOfTrackType(track))
            .arg(kinds[track]);
    }

    const ProjectFileReader::CancelCheck& m_cancelled;
    KFProjectModelPtr m_project;
    KFPVETimeLineModelPtr m_line;
    std::vector<std::vector<ParsedItem>> m_parsed; // of each line, by index
    qsizetype m_items = 0;
    std::array<qsizetype, 6> m_linesOfTrack{}; // lines read so far of each track type
};

// Deepest nesting a project file needs is 6; anything far deeper is refused
// before the parser sees it.
constexpr int kMaxDepth = 64;

ProjectFileReader::Result failure(const QString& message)
{
    ProjectFileReader::Result r;
    r.errorMessage = message;
    return r;
}

ProjectFileReader::Result cancelledRead()
{
    ProjectFileReader::Result r;
    r.cancelled = true;
    return r;
}

// A zip file (a packed project, a downloaded package): said as such rather than
// as a damaged project, with what to do.
bool isZip(const char* head, qint64 n)
{
    return n >= 4 && head[0] == 'P' && head[1] == 'K' && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

QString zipRefusal()
{
    return ProjectFile::tr("This is a zip archive (such as a packed project), not a project file: unzip it and "
                           "open the project file inside.");
}

// A file beyond the largest a project may be, named with its size and the bound.
QString tooLarge(qint64 size)
{
    constexpr qint64 kMiB = 1024 * 1024;
    return ProjectFile::tr("The project file is too large to open (%L1 MB; a project file holds at most %L2 MB).")
        .arg((size + kMiB - 1) / kMiB)
        .arg(kMaxFileSize / kMiB);
}

// Why a text of this shape is not opened, judged before anything of it is
// parsed; empty when the shape is a project's.
QString refusalOf(const JsonFields::TextShape& shape)
{
    if (shape.hasNul()) // never in a JSON text; a file cut short and padded, or not a project
        return ProjectFile::tr("The project file is damaged or incomplete.");
    if (shape.deepest() > kMaxDepth)
        return ProjectFile::tr("The project file is damaged: its data is nested too deeply.");
    // The project object opens at depth 1, its lines at 3, their items at 5.
    if (shape.objectsAt(3) > KFPVE::kMaxProjectLines)
        return ProjectFile::tr("The project file holds more than %L1 tracks; a project holds at most that many.")
            .arg(KFPVE::kMaxProjectLines);
    if (shape.objectsAt(5) > KFPVE::kMaxProjectItems)
        return ProjectFile::tr("The project file holds more than %L1 items; a project holds at most that many.")
            .arg(KFPVE::kMaxProjectItems);
    return QString();
}

// What a stopped read had built, and the document of a large file, is freed
// on a thread of its own: what a file of a few hundred MB holds takes longer to
// free than a cancel or a quit may wait, and a pool's thread would hold up the
// quit that waits for it.
constexpr qsizetype kFreeElsewhereSize = 8 * 1024 * 1024;
template <typename... Parts> void freeElsewhere(Parts... parts)
{
    try {
        std::thread([held = std::make_tuple(std::move(parts)...)] {}).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the parts are freed here, as they would have been.
    }
}

// The text parsed and mapped onto records, once its shape has been checked.
ProjectFileReader::Result parseChecked(const QByteArray& text, const ProjectFileReader::CancelCheck& cancelled)
{
    auto doc = std::make_unique<json>();
    RecordReader reader(cancelled);
    try {
        ProjectFileParse::parse(text, *doc, cancelled, [&](const json& item, qsizetype line, qsizetype index) {
            reader.takeItem(item, line, index);
        });
        // The records of a long value take a while to build: a cancel that came
        // at the end of the parse is not kept waiting for them.
        if (cancelled && cancelled())
            throw Cancelled{};
        ProjectFileReader::Result r;
        r.model = reader.toProject(*doc);
        // The document of a large file takes seconds to free: the read, which a
        // cancel or a quit may be waiting for, ends without waiting for that.
        if (text.size() >= kFreeElsewhereSize)
            freeElsewhere(std::move(doc));
        return r;
    } catch (const Cancelled&) {
        freeElsewhere(std::move(doc), reader.takeBuilt());
        return cancelledRead();
    } catch (const ProjectFileParse::TooLarge& e) {
        freeElsewhere(std::move(doc));
        return failure(e.message);
    } catch (const Damaged& e) {
        return failure(ProjectFile::tr("The project file is damaged: %1").arg(e.what));
    } catch (const json::parse_error& e) {
        return failure(ProjectFile::tr("The project file is damaged or incomplete (at byte %1).").arg(qulonglong(e.byte)));
    } catch (const std::exception&) {
        return failure(ProjectFile::tr("The project file is damaged or incomplete."));
    }
}

} // namespace

Result parse(const QByteArray& text, const CancelCheck& cancelled)
{
    if (text.trimmed().isEmpty())
        return failure(ProjectFile::tr("The project file is empty."));
    if (isZip(text.constData(), text.size()))
        return failure(zipRefusal());
    if (text.size() > kMaxFileSize)
        return failure(tooLarge(text.size()));
    JsonFields::TextShape shape;
    shape.feed(text);
    if (const QString refusal = refusalOf(shape); !refusal.isEmpty())
        return failure(refusal);
    return parseChecked(text, cancelled);
}

Result readFile(const QString& path, const CancelCheck& cancelled)
{
    // Only a regular file: a named pipe would hold the open until a writer comes, and a
    // device could answer without end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return failure(ProjectFile::tr("%1 is not a project file.").arg(QDir::toNativeSeparators(path)));
    if (const QString undecodable = KFFileManager::undecodableNamePart(path); !undecodable.isEmpty())
        return failure(ProjectFile::tr("The name %1 is not valid UTF-8 text, which the editor cannot use: rename it.")
                           .arg(QDir::toNativeSeparators(undecodable)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(ProjectFile::tr("The project file %1 could not be opened: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const qint64 size = file.size();
    // A packed project is larger than any project file: said for what it is first.
    if (char head[4]; file.peek(head, 4) == 4 && isZip(head, 4))
        return failure(zipRefusal());
    if (size > kMaxFileSize)
        return failure(tooLarge(size));
    // Read in pieces, each one's shape checked as it comes: a file of more
    // items than a project may hold is turned away at the first piece too many,
    // and a cancel is seen between pieces.
    constexpr qint64 kPiece = 4 * 1024 * 1024;
    QByteArray text(size, Qt::Uninitialized);
    JsonFields::TextShape shape;
    qint64 got = 0;
    while (got < size) {
        if (cancelled && cancelled())
            return cancelledRead();
        const qint64 n = file.read(text.data() + got, std::min(kPiece, size - got));
        if (n < 0)
            return failure(ProjectFile::tr("The project file %1 could not be read: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        if (n == 0)
            break; // the file became shorter while it was read
        shape.feed(text.constData() + got, n);
        got += n;
        if (const QString refusal = refusalOf(shape); !refusal.isEmpty())
            return failure(refusal);
    }
    text.truncate(got);
    if (cancelled && cancelled())
        return cancelledRead();
    if (text.trimmed().isEmpty())
        return failure(ProjectFile::tr("The project file is empty."));
    Result r = parseChecked(text, cancelled);
    if (r.ok())
        KFPVE::orderLines(*r.model);
    return r;
}

} // namespace ProjectFileReader
