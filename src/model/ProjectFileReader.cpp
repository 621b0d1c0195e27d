#include "ProjectFileReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace ProjectFileReader {

namespace {

using json = nlohmann::json;

QString tr(const char* text)
{
    return QCoreApplication::translate("ProjectFile", text);
}

const json* member(const json& obj, const char* key)
{
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

template <typename T> T clampDouble(double d)
{
    if (std::isnan(d))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (d <= lo)
        return std::numeric_limits<T>::lowest();
    if (d >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

// An integer field of type T: integers clamped to T's range, fractions
// dropped, true/false as 1/0; any other kind of value leaves the default.
template <typename T> void readInt(const json& obj, const char* key, T& field)
{
    const json* v = member(obj, key);
    if (!v)
        return;
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        field = u > static_cast<uint64_t>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : static_cast<T>(u);
    } else if (v->is_number_integer()) {
        const int64_t s = v->get<int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            field = s < 0 ? 0 : static_cast<T>(s);
        } else {
            field = s < std::numeric_limits<T>::lowest() ? std::numeric_limits<T>::lowest()
                  : s > std::numeric_limits<T>::max()    ? std::numeric_limits<T>::max()
                                                         : static_cast<T>(s);
        }
    } else if (v->is_number_float()) {
        field = clampDouble<T>(v->get<double>());
    } else if (v->is_boolean()) {
        field = v->get<bool>() ? 1 : 0;
    }
}

void readFlag(const json& obj, const char* key, bool& field)
{
    int64_t v = field ? 1 : 0;
    readInt(obj, key, v);
    field = v != 0;
}

template <typename T> void readFloat(const json& obj, const char* key, T& field)
{
    const json* v = member(obj, key);
    if (!v)
        return;
    if (v->is_number()) {
        const double d = v->get<double>();
        if constexpr (std::is_same_v<T, float>)
            field = clampDouble<float>(d);
        else
            field = d;
    } else if (v->is_boolean()) {
        field = v->get<bool>() ? 1 : 0;
    }
}

void readText(const json& obj, const char* key, QString& field)
{
    const json* v = member(obj, key);
    if (!v || !v->is_string())
        return;
    const std::string& s = v->get_ref<const std::string&>();
    field = QString::fromUtf8(s.data(), qsizetype(s.size()));
    if (field.isNull())
        field = QString(QLatin1String("")); // present but empty: keep it non-null
}

const json* readArray(const json& obj, const char* key)
{
    const json* v = member(obj, key);
    return v && v->is_array() ? v : nullptr;
}

KFPVERect toRect(const json& o)
{
    KFPVERect r;
    readFloat(o, "Top", r.Top);
    readFloat(o, "Bottom", r.Bottom);
    readFloat(o, "Left", r.Left);
    readFloat(o, "Right", r.Right);
    return r;
}

void readRect(const json& obj, const char* key, KFPVERect& field)
{
    const json* v = member(obj, key);
    if (v && v->is_object())
        field = toRect(*v);
}

void readRectList(const json& obj, const char* key, QList<KFPVERect>& list)
{
    if (const json* a = readArray(obj, key)) {
        for (const json& e : *a) {
            if (e.is_object())
                list.append(toRect(e));
        }
    }
}

KFPVETextModelPtr toText(const json& o)
{
    auto t = std::make_shared<KFPVETextModel>();
    readRect(o, "rcTextPos", t->rcTextPos);
    readInt(o, "TextType", t->TextType);
    readText(o, "FontName", t->FontName);
    readText(o, "Text", t->Text);
    readInt(o, "TextColor", t->TextColor);
    readInt(o, "clrRect", t->clrRect);
    readInt(o, "FontSize", t->FontSize);
    readInt(o, "Bold", t->Bold);
    readInt(o, "Italic", t->Italic);
    readInt(o, "UnderLine", t->UnderLine);
    readInt(o, "TextAlignment", t->TextAlignment);
    readInt(o, "vertical", t->vertical);
    readFloat(o, "Transpancy", t->Transpancy);
    readFloat(o, "TextAngle", t->TextAngle);
    readInt(o, "StrokeSize", t->StrokeSize);
    readInt(o, "StrokeColor", t->StrokeColor);
    readInt(o, "Shadow", t->Shadow);
    readInt(o, "ShadowColor", t->ShadowColor);
    readInt(o, "Animation", t->Animation);
    readInt(o, "MotionTime", t->MotionTime);
    readInt(o, "Duration", t->Duration);
    readInt(o, "FadeInTime", t->FadeInTime);
    readInt(o, "FadeOutTime", t->FadeOutTime);
    readInt(o, "clrBack", t->clrBack);
    readInt(o, "DelayTime", t->DelayTime);
    readInt(o, "IsEdit", t->IsEdit);
    readInt(o, "BackClrTranspancy", t->BackClrTranspancy);
    readInt(o, "EnableBkColor", t->EnableBkColor);
    return t;
}

KFPVEMaterialModelPtr toMaterial(const json& o)
{
    auto m = std::make_shared<KFPVEMaterialModel>();
    readInt(o, "MaterialType", m->MaterialType);
    readText(o, "MaterialPath", m->MaterialPath);
    readText(o, "FilePath", m->FilePath);
    readText(o, "MaterialCover", m->MaterialCover);
    readText(o, "strDisplayText", m->strDisplayText);
    readFlag(o, "HasAudioTrack", m->HasAudioTrack);
    readFlag(o, "IsImage", m->IsImage);
    readFlag(o, "IsAudio", m->IsAudio);
    readInt(o, "StartTimeLine", m->StartTimeLine);
    readInt(o, "TotalTime", m->TotalTime);
    readInt(o, "EndTimeLine", m->EndTimeLine);
    readInt(o, "StartCutTime", m->StartCutTime);
    readInt(o, "EndCutTime", m->EndCutTime);
    if (const json* t = member(o, "Trans"); t && t->is_object()) {
        auto trans = std::make_shared<KFPVETransitionModel>();
        readText(*t, "TransFile", trans->TransFile);
        readText(*t, "TransCover", trans->TransCover);
        readText(*t, "strDisplayText", trans->strDisplayText);
        readText(*t, "strMaterialType", trans->strMaterialType);
        readInt(*t, "StartTimeLine", trans->StartTimeLine);
        readInt(*t, "EndTimeLine", trans->EndTimeLine);
        m->Trans = trans;
    }
    readInt(o, "Width", m->Width);
    readInt(o, "Height", m->Height);
    readRect(o, "rcMediaPos", m->rcMediaPos);
    readFloat(o, "Speed", m->Speed);
    readFlag(o, "ReversePlay", m->ReversePlay);
    readText(o, "ReverseFile", m->ReverseFile);
    readInt(o, "Angle", m->Angle);
    readFlag(o, "HFlip", m->HFlip);
    readFlag(o, "VFlip", m->VFlip);
    readFloat(o, "VideoTransparency", m->VideoTransparency);
    readInt(o, "bkType", m->bkType);
    readInt(o, "bkColor", m->bkColor);
    readText(o, "bkImage", m->bkImage);
    readInt(o, "Contrast", m->Contrast);
    readInt(o, "Saturation", m->Saturation);
    readInt(o, "Brightness", m->Brightness);
    readInt(o, "WhiteBalance", m->WhiteBalance);
    readInt(o, "Sharp", m->Sharp);
    readInt(o, "Vignette", m->Vignette);
    readInt(o, "BeautyBlur", m->BeautyBlur);
    readInt(o, "BeautyBright", m->BeautyBright);
    readInt(o, "BeautyTone", m->BeautyTone);
    readInt(o, "BeautyThinFace", m->BeautyThinFace);
    readInt(o, "BeautyBigEye", m->BeautyBigEye);
    readInt(o, "MediaBlend", m->MediaBlend);
    readText(o, "MediaMask", m->MediaMask);
    readFloat(o, "MA_StartTime", m->MA_StartTime);
    readFloat(o, "MA_DurationTime", m->MA_DurationTime);
    readText(o, "MA_Config", m->MA_Config);
    readInt(o, "MA_EndAnimation", m->MA_EndAnimation);
    readFloat(o, "VideoAspect", m->VideoAspect);
    readInt(o, "EdgeSize", m->EdgeSize);
    readInt(o, "AlphaLower", m->AlphaLower);
    readFlag(o, "EdgeSizeMode", m->EdgeSizeMode);
    readFlag(o, "Mute", m->Mute);
    readFloat(o, "Volume", m->Volume);
    readInt(o, "FadeIn", m->FadeIn);
    readInt(o, "FadeOut", m->FadeOut);
    readInt(o, "AudioEffect", m->AudioEffect);
    readInt(o, "AudioNsLevel", m->AudioNsLevel);
    readRect(o, "rcCrop", m->rcCrop);
    if (const json* a = readArray(o, "Scale")) {
        for (const json& e : *a) {
            if (!e.is_object())
                continue;
            KFPVEZoomModel z;
            readFloat(e, "Top", z.Top);
            readFloat(e, "Bottom", z.Bottom);
            readFloat(e, "Left", z.Left);
            readFloat(e, "Right", z.Right);
            readInt(e, "StartTimeLine", z.StartTimeLine);
            readInt(e, "EndTimeLine", z.EndTimeLine);
            m->Scale.append(z);
        }
    }
    readRectList(o, "MosaicList", m->MosaicList);
    readRectList(o, "DelogoList", m->DelogoList);
    if (const json* a = readArray(o, "TextParam")) {
        for (const json& e : *a) {
            if (e.is_object())
                m->TextParam.append(toText(e));
        }
    }
    readFlag(o, "ChromaKey_Enabled", m->ChromaKey_Enabled);
    readInt(o, "ChromaKey_Color", m->ChromaKey_Color);
    readInt(o, "EndAnimation", m->EndAnimation);
    readFlag(o, "IsEdit", m->IsEdit);
    readInt(o, "FileType", m->FileType);
    readFlag(o, "UseNsLevel", m->UseNsLevel);
    return m;
}

KFPVETimeLineModelPtr toLine(const json& o)
{
    auto l = std::make_shared<KFPVETimeLineModel>();
    readInt(o, "LineType", l->LineType);
    readInt(o, "LineIndex", l->LineIndex);
    if (const json* a = readArray(o, "MaterialList")) {
        for (const json& e : *a) {
            if (e.is_object())
                l->MaterialList.append(toMaterial(e));
        }
    }
    readFlag(o, "Used", l->Used);
    readFlag(o, "Mute", l->Mute);
    readFlag(o, "Locked", l->Locked);
    return l;
}

KFProjectModelPtr toProject(const json& o)
{
    auto p = std::make_shared<KFProjectModel>();
    if (!o.is_object())
        return p;
    readText(o, "DisplayDevice", p->DisplayDevice);
    readInt(o, "ScreenWidth", p->ScreenWidth);
    readInt(o, "ScreenHeight", p->ScreenHeight);
    readInt(o, "TimeZoom", p->TimeZoom);
    readInt(o, "AspectRation", p->AspectRation);
    readText(o, "OperatingSystem", p->OperatingSystem);
    readText(o, "ProjectVer", p->ProjectVer);
    readText(o, "OpenGLVer", p->OpenGLVer);
    readInt(o, "TotalTime", p->TotalTime);
    readInt(o, "SeekTime", p->SeekTime);
    readInt(o, "PictureInVideoCount", p->PictureInVideoCount);
    readInt(o, "AduioTextCount", p->AduioTextCount);
    readInt(o, "TextCount", p->TextCount);
    readInt(o, "FilterCount", p->FilterCount);
    readInt(o, "OverlayCount", p->OverlayCount);
    readInt(o, "MusicCount", p->MusicCount);
    if (const json* a = readArray(o, "TimeLine")) {
        for (const json& e : *a) {
            if (e.is_object())
                p->TimeLine.append(toLine(e));
        }
    }
    return p;
}

// Deepest nesting a project file needs is 6; anything far deeper is refused
// before the parser sees it.
constexpr int kMaxDepth = 64;

bool nestingWithinLimit(const QByteArray& text)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

Result failure(const QString& message)
{
    Result r;
    r.errorMessage = message;
    return r;
}

} // namespace

Result parse(const QByteArray& text)
{
    if (text.trimmed().isEmpty())
        return failure(tr("The project file is empty."));
    if (text.size() > kMaxFileSize)
        return failure(tr("The project file is too large to be a project."));
    if (text.contains('\0')) // never in a JSON text; a file cut short and padded, or not a project
        return failure(tr("The project file is damaged or incomplete."));
    if (!nestingWithinLimit(text))
        return failure(tr("The project file is damaged: its data is nested too deeply."));
    json doc;
    try {
        doc = json::parse(text.constData(), text.constData() + text.size());
    } catch (const json::parse_error& e) {
        return failure(tr("The project file is damaged or incomplete (at byte %1).").arg(qulonglong(e.byte)));
    } catch (const std::exception&) {
        return failure(tr("The project file is damaged or incomplete."));
    }
    Result r;
    try {
        r.model = toProject(doc);
    } catch (const std::exception&) {
        return failure(tr("The project file is damaged or incomplete."));
    }
    return r;
}

Result readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(tr("The project file %1 could not be opened: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.size() > kMaxFileSize)
        return failure(tr("The project file is too large to be a project."));
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(tr("The project file %1 could not be read: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    Result r = parse(text);
    if (r.ok())
        KFPVE::orderLines(*r.model);
    return r;
}

} // namespace ProjectFileReader
