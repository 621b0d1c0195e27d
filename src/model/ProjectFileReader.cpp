#include "ProjectFileReader.h"

#include "JsonFields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

using JsonFields::member;
using JsonFields::readInt;
using JsonFields::readString;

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
            field = JsonFields::clampTo<float>(d);
        else
            field = d;
    } else if (v->is_boolean()) {
        field = v->get<bool>() ? 1 : 0;
    }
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

// Each object in the array under `key`, converted and appended; other
// elements are skipped.
template <typename List, typename Convert>
void readObjectList(const json& obj, const char* key, List& list, Convert convert)
{
    if (const json* a = readArray(obj, key)) {
        for (const json& e : *a) {
            if (e.is_object())
                list.append(convert(e));
        }
    }
}

KFPVETextModelPtr toText(const json& o)
{
    auto t = std::make_shared<KFPVETextModel>();
    readRect(o, "rcTextPos", t->rcTextPos);
    readInt(o, "TextType", t->TextType);
    readString(o, "FontName", t->FontName);
    readString(o, "Text", t->Text);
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
    readString(o, "MaterialPath", m->MaterialPath);
    readString(o, "FilePath", m->FilePath);
    readString(o, "MaterialCover", m->MaterialCover);
    readString(o, "strDisplayText", m->strDisplayText);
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
        readString(*t, "TransFile", trans->TransFile);
        readString(*t, "TransCover", trans->TransCover);
        readString(*t, "strDisplayText", trans->strDisplayText);
        readString(*t, "strMaterialType", trans->strMaterialType);
        readInt(*t, "StartTimeLine", trans->StartTimeLine);
        readInt(*t, "EndTimeLine", trans->EndTimeLine);
        m->Trans = trans;
    }
    readInt(o, "Width", m->Width);
    readInt(o, "Height", m->Height);
    readRect(o, "rcMediaPos", m->rcMediaPos);
    readFloat(o, "Speed", m->Speed);
    readFlag(o, "ReversePlay", m->ReversePlay);
    readString(o, "ReverseFile", m->ReverseFile);
    readInt(o, "Angle", m->Angle);
    readFlag(o, "HFlip", m->HFlip);
    readFlag(o, "VFlip", m->VFlip);
    // Opacity and volume are factors whose neutral value is 1: a record written
    // without them (by hand, or by another tool) shows and sounds as recorded
    // instead of invisible and silent. A stored 0 still reads as 0.
    m->VideoTransparency = 1.f;
    readFloat(o, "VideoTransparency", m->VideoTransparency);
    readInt(o, "bkType", m->bkType);
    readInt(o, "bkColor", m->bkColor);
    readString(o, "bkImage", m->bkImage);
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
    readString(o, "MediaMask", m->MediaMask);
    readFloat(o, "MA_StartTime", m->MA_StartTime);
    readFloat(o, "MA_DurationTime", m->MA_DurationTime);
    readString(o, "MA_Config", m->MA_Config);
    readInt(o, "MA_EndAnimation", m->MA_EndAnimation);
    readFloat(o, "VideoAspect", m->VideoAspect);
    readInt(o, "EdgeSize", m->EdgeSize);
    readInt(o, "AlphaLower", m->AlphaLower);
    readFlag(o, "EdgeSizeMode", m->EdgeSizeMode);
    readFlag(o, "Mute", m->Mute);
    m->Volume = 1.f;
    readFloat(o, "Volume", m->Volume);
    readInt(o, "FadeIn", m->FadeIn);
    readInt(o, "FadeOut", m->FadeOut);
    readInt(o, "AudioEffect", m->AudioEffect);
    readInt(o, "AudioNsLevel", m->AudioNsLevel);
    readRect(o, "rcCrop", m->rcCrop);
    readObjectList(o, "Scale", m->Scale, [](const json& e) {
        KFPVEZoomModel z;
        readFloat(e, "Top", z.Top);
        readFloat(e, "Bottom", z.Bottom);
        readFloat(e, "Left", z.Left);
        readFloat(e, "Right", z.Right);
        readInt(e, "StartTimeLine", z.StartTimeLine);
        readInt(e, "EndTimeLine", z.EndTimeLine);
        return z;
    });
    readObjectList(o, "MosaicList", m->MosaicList, toRect);
    readObjectList(o, "DelogoList", m->DelogoList, toRect);
    readObjectList(o, "TextParam", m->TextParam, toText);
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
    readObjectList(o, "MaterialList", l->MaterialList, toMaterial);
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
    readString(o, "DisplayDevice", p->DisplayDevice);
    readInt(o, "ScreenWidth", p->ScreenWidth);
    readInt(o, "ScreenHeight", p->ScreenHeight);
    readInt(o, "TimeZoom", p->TimeZoom);
    readInt(o, "AspectRation", p->AspectRation);
    readString(o, "OperatingSystem", p->OperatingSystem);
    readString(o, "ProjectVer", p->ProjectVer);
    readString(o, "OpenGLVer", p->OpenGLVer);
    readInt(o, "TotalTime", p->TotalTime);
    readInt(o, "SeekTime", p->SeekTime);
    readInt(o, "PictureInVideoCount", p->PictureInVideoCount);
    readInt(o, "AduioTextCount", p->AduioTextCount);
    readInt(o, "TextCount", p->TextCount);
    readInt(o, "FilterCount", p->FilterCount);
    readInt(o, "OverlayCount", p->OverlayCount);
    readInt(o, "MusicCount", p->MusicCount);
    readObjectList(o, "TimeLine", p->TimeLine, toLine);
    return p;
}

// Deepest nesting a project file needs is 6; anything far deeper is refused
// before the parser sees it.
constexpr int kMaxDepth = 64;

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
    if (!JsonFields::nestingWithinLimit(text, kMaxDepth))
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
    // Only a regular file: a named pipe would hold the open until a writer comes, and a
    // device could answer without end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return failure(tr("%1 is not a project file.").arg(QDir::toNativeSeparators(path)));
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
