/*
 * Turns the material server's JSON replies into records and back, and derives from a record its
 * title, cache folder and timeline type. A listFromReply() takes the envelope's "data" array
 * through replyData(), builds each record with fromJson() and keeps those whose names and ids can
 * serve as path components. The json helpers accept numbers, texts and booleans alike, so a server
 * that changes the type of a field does not break the parsing. Music items become library records
 * through toMaterialItem(), after which both kinds share the naming and caching rules of
 * MaterialItemModel.
 */
#include "MaterialModels.h"

#include <algorithm>
#include <cmath>

using nlohmann::json;

namespace MaterialNames {
bool isSafeComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Counted in UTF-8 bytes, not characters: a common Chinese character takes three, so 66 of
    // them (198 bytes) pass and 67 (201) do not.
    if (name.toUtf8().size() > 200)
        return false;
    // Both kinds of slash are refused on every platform. Codes below 0x20 and 0x7f are the ASCII
    // control characters.
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool isSafeId(const QString& id)
{
    // Callers that put the id into a path have to expect the empty text.
    return id.isEmpty() || isSafeComponent(id);
}

QString jsonText(const json& object, const char* key)
{
    if (!object.is_object())
        return QString();
    auto it = object.find(key);
    if (it == object.end())
        return QString();
    const json& v = *it;
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    // Unsigned values are read as such, since one above the int64_t range would come out negative.
    if (v.is_number_integer())
        return v.is_number_unsigned() ? QString::number(v.get<uint64_t>()) : QString::number(v.get<int64_t>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A whole number sent as a float loses its fraction, so 12.0 gives "12", the same id text
        // as the integer 12. Below 9e15 a double holds whole numbers exactly and the cast to
        // int64_t is in range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return QString::number(int64_t(d));
        // Seventeen significant digits are enough to read back the same double, at the price of a
        // longer text: 0.1 gives "0.10000000000000001".
        return QString::number(d, 'g', 17);
    }
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

// Reads a member as a whole number. Floats are cut toward zero (2.9 gives 2), booleans give 1 or
// 0, texts are parsed, and whatever cannot be read gives 0, so a caller cannot tell a missing
// member from a stated 0.
int64_t jsonInt(const json& object, const char* key)
{
    if (!object.is_object())
        return 0;
    auto it = object.find(key);
    if (it == object.end())
        return 0;
    const json& v = *it;
    if (v.is_number_integer())
        return v.is_number_unsigned() ? int64_t(v.get<uint64_t>()) : v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound of 9e18 lies below the int64_t maximum of about 9.22e18; converting a larger
        // double, an infinity or a NaN would be undefined behaviour.
        return std::isfinite(d) && std::fabs(d) < 9e18 ? int64_t(d) : 0;
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    // The text must be a whole number: "12.5" gives 0, although the JSON number 12.5 gives 12.
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>()).trimmed().toLongLong();
    return 0;
}

double jsonDouble(const json& object, const char* key)
{
    if (!object.is_object())
        return 0;
    auto it = object.find(key);
    if (it == object.end())
        return 0;
    double d = 0;
    // Booleans are not numbers for nlohmann::json, so true gives 0 here, where jsonInt() gives 1.
    if (it->is_number())
        d = it->get<double>();
    else if (it->is_string())
        d = QString::fromStdString(it->get<std::string>()).trimmed().toDouble();
    return std::isfinite(d) ? d : 0;
}
} // namespace MaterialNames

MaterialFileFacts MaterialFileFacts::fromJson(const json& j)
{
    MaterialFileFacts f;
    // A negative size or duration becomes 0, which means "not stated".
    f.file_size = std::max<int64_t>(0, MaterialNames::jsonInt(j, "file_size"));
    // Lower case gives the sum one spelling, whichever the catalogue uses.
    f.file_md5 = MaterialNames::jsonText(j, "file_md5").trimmed().toLower();
    f.duration = std::max(0.0, MaterialNames::jsonDouble(j, "duration"));
    return f;
}

void MaterialFileFacts::addTo(json& j) const
{
    // Facts that are not stated stay out of the object, and fromJson() reads their absence back as
    // 0 or empty.
    if (file_size > 0)
        j["file_size"] = file_size;
    if (!file_md5.isEmpty())
        j["file_md5"] = file_md5.toStdString();
    if (duration > 0)
        j["duration"] = duration;
}

using MaterialNames::jsonInt;
using MaterialNames::jsonText;

namespace {
json text(const QString& s)
{
    // Both QString::toStdString() and nlohmann::json use UTF-8, so Chinese names come through
    // unchanged.
    return s.toStdString();
}

MaterialAliasModelPtr aliasFrom(const json& object)
{
    // Gives a null pointer when the record has no "alias_list" or when that member is not an
    // object, so the alias pointer has to be tested before use.
    if (!object.is_object())
        return nullptr;
    auto it = object.find("alias_list");
    if (it == object.end())
        return nullptr;
    return MaterialAliasModel::fromJson(*it);
}

QString chineseAlias(const MaterialAliasModelPtr& alias)
{
    return alias ? alias->zh_CN : QString();
}

const json& replyData(const json& reply)
{
    // The result is a reference, either into the reply or to this static empty array. A local
    // array would be gone on return; the caller's reply must outlive its loop.
    static const json empty = json::array();
    if (!reply.is_object())
        return empty;
    auto it = reply.find("data");
    if (it == reply.end() || !it->is_array())
        return empty;
    return *it;
}
} // namespace

// --- MaterialAliasModel -----------------------------------------------------------

MaterialAliasModelPtr MaterialAliasModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    auto m = std::make_shared<MaterialAliasModel>();
    m->en_US = jsonText(j, "en-US");
    m->zh_CN = jsonText(j, "zh-CN");
    m->zh_TW = jsonText(j, "zh-TW");
    return m;
}

json MaterialAliasModel::toJson() const
{
    // The three names are written even when empty; a record without any alias is marked by leaving
    // out "alias_list" altogether.
    return json{{"en-US", text(en_US)}, {"zh-CN", text(zh_CN)}, {"zh-TW", text(zh_TW)}};
}

// --- MaterialCategoryModel --------------------------------------------------------

QString MaterialCategoryModel::title() const
{
    // Tested before the names, so the server's own wording for this category is not shown. A
    // record without "pid" lands here too, because jsonInt() gives 0 for it.
    if (pid == 0)
        return QStringLiteral("全部");
    // A non-empty result proves that alias_list is not null, so the next line may dereference it.
    if (!chineseAlias(alias_list).isEmpty())
        return alias_list->zh_CN;
    if (!name.isEmpty())
        return name;
    return QStringLiteral("-");
}

MaterialCategoryModelPtr MaterialCategoryModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    auto m = std::make_shared<MaterialCategoryModel>();
    // Ids are kept as text even when the server sends numbers: 12 and "12" both give "12".
    m->materialId = jsonText(j, "id");
    m->update_time = jsonText(j, "update_time");
    m->name = jsonText(j, "name");
    m->pid = jsonInt(j, "pid");
    m->alias_list = aliasFrom(j);
    return m;
}

json MaterialCategoryModel::toJson() const
{
    // The id goes out as text, whatever type it came in; pid stays a number.
    json j{{"id", text(materialId)}, {"update_time", text(update_time)}, {"name", text(name)}, {"pid", pid}};
    if (alias_list)
        j["alias_list"] = alias_list->toJson();
    return j;
}

std::vector<MaterialCategoryModelPtr> MaterialCategoryModel::listFromReply(const json& reply)
{
    std::vector<MaterialCategoryModelPtr> out;
    for (const json& r : replyData(reply)) {
        auto m = fromJson(r);
        // An empty id passes: the category remains in the bar, and its item request is sent
        // without "category_id".
        if (m && MaterialNames::isSafeId(m->materialId))
            out.push_back(std::move(m));
    }
    return out;
}

// --- MaterialItemModel ------------------------------------------------------------

void MaterialItemModel::setMaterialType(uint64_t type)
{
    // toolName has to be set before this call. The type is settled here once, and a later change
    // of toolName does not alter it.
    if (type == SourceMaterialTypeText && toolName == QStringLiteral("文字片头"))
        type = SourceMaterialTypeTextOpening;
    else if (type == SourceMaterialTypeText && toolName == QStringLiteral("文字片尾"))
        type = SourceMaterialTypeTextEnding;
    m_materialType = type;
}

uint64_t MaterialItemModel::switchMaterialTypeToTrackType(uint64_t type, int32_t optType) const
{
    const bool pip = optType != 0;
    switch (type) {
    case SourceMaterialTypeLocal: {
        uint64_t result = 0;
        // The three tests are independent and a later match replaces an earlier one. An extension
        // found in none of the lists gives 0, the same as a video on the main track.
        const QString ext = kf::extensionOfPath(materialItemPath);
        if (kf::extensionInList(ext, kf::KFVideoExtensions))
            result = pip ? 4 : 0;
        if (kf::extensionInList(ext, kf::KFAudioExtensions))
            result = 12;
        if (kf::extensionInList(ext, kf::KFImageExtensions))
            result = pip ? 5 : 1;
        return result;
    }
    case SourceMaterialTypeOpening: return pip ? 4 : 0;
    case SourceMaterialTypeBackdrop: return pip ? 5 : 1;
    case SourceMaterialTypeText: return 7;
    case SourceMaterialTypeTextOpening:
    case SourceMaterialTypeTextEnding: return 3;
    case SourceMaterialTypeEffect: return 8;
    case SourceMaterialTypeTransition: return 9;
    // Filters depend on materialItemPath as well, so the path must be filled in before this is
    // asked; with an empty path the answer is 10.
    case SourceMaterialTypeFilter: return materialItemPath.contains(QLatin1String("/effect/")) ? 8 : 10;
    case SourceMaterialTypeOverlay: return 11;
    case SourceMaterialTypeSticker: return pip ? 6 : 2;
    case SourceMaterialTypeMusic:
    case SourceMaterialTypeSoundEffect: return 12;
    default: return 0;
    }
}

QString MaterialItemModel::displayName() const
{
    const QString zh = chineseAlias(alias_list);
    return zh.isEmpty() ? name : zh;
}

QString MaterialItemModel::cacheName() const
{
    QString n = name;
    // Items of different categories may bear the same name. The id keeps their cache entries
    // apart: "Glow" in category 12 becomes "12_Glow".
    if (categoryName == QLatin1String("effect") || categoryName == QLatin1String("mediaAnimate"))
        n = QStringLiteral("%1_%2").arg(category_id, name);
    // The check runs on the joined text, since the id adds to the length and could bring in a
    // slash that the name alone does not have.
    return MaterialNames::isSafeComponent(n) ? n : QString();
}

QString MaterialItemModel::itemFolder(const QString& netMaterialPath) const
{
    const QString n = cacheName();
    // categoryName comes from the library, not from the reply, so a record fresh from fromJson()
    // has no folder until the field is set.
    if (n.isEmpty() || !MaterialNames::isSafeComponent(categoryName) || netMaterialPath.isEmpty())
        return QString();
    // The three-argument arg() fills all places in one pass, so a "%2" inside a name is not
    // mistaken for a place.
    return QStringLiteral("%1/%2/%3").arg(netMaterialPath, categoryName, n);
}

MaterialItemModelPtr MaterialItemModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    // Sets the server's fields alone. The type, categoryName, toolName and local path keep their
    // defaults until the library fills them in.
    auto m = std::make_shared<MaterialItemModel>();
    m->materialItemId = jsonText(j, "id");
    m->category_id = jsonText(j, "category_id");
    m->update_time = jsonText(j, "update_time");
    m->file_thumb = jsonText(j, "file_thumb");
    m->file_thumb_gif = jsonText(j, "file_thumb_gif");
    m->file_package = jsonText(j, "file_package");
    m->name = jsonText(j, "name");
    m->alias = jsonText(j, "alias");
    m->alias_list = aliasFrom(j);
    m->category = jsonText(j, "category");
    m->file = jsonText(j, "file");
    m->cover = jsonText(j, "cover");
    m->fileFacts = MaterialFileFacts::fromJson(j);
    return m;
}

json MaterialItemModel::toJson() const
{
    // Writes the server's fields and not the library's own, so the type, local path and selection
    // do not survive a trip through JSON.
    json j{{"id", text(materialItemId)},     {"category_id", text(category_id)},
           {"update_time", text(update_time)}, {"file_thumb", text(file_thumb)},
           {"file_thumb_gif", text(file_thumb_gif)}, {"file_package", text(file_package)},
           {"name", text(name)},               {"alias", text(alias)},
           {"category", text(category)},       {"file", text(file)},
           {"cover", text(cover)}};
    if (alias_list)
        j["alias_list"] = alias_list->toJson();
    fileFacts.addTo(j);
    return j;
}

std::vector<MaterialItemModelPtr> MaterialItemModel::listFromReply(const json& reply)
{
    std::vector<MaterialItemModelPtr> out;
    for (const json& r : replyData(reply)) {
        auto m = fromJson(r);
        // The name must be usable, because cacheName() builds on it; the ids may be empty. One bad
        // record is skipped without losing the rest of the list.
        if (!m || !MaterialNames::isSafeComponent(m->name) || !MaterialNames::isSafeId(m->materialItemId)
            || !MaterialNames::isSafeId(m->category_id))
            continue;
        out.push_back(std::move(m));
    }
    return out;
}

// --- MusicCategoryModel -----------------------------------------------------------

QString MusicCategoryModel::title() const
{
    if (!chineseAlias(alias_list).isEmpty())
        return alias_list->zh_CN;
    if (!name.isEmpty())
        return name;
    return QStringLiteral("-");
}

MusicCategoryModelPtr MusicCategoryModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    auto m = std::make_shared<MusicCategoryModel>();
    m->musicId = jsonText(j, "id");
    m->appkey = jsonText(j, "appkey");
    m->icon_unchecked = jsonText(j, "icon_unchecked");
    m->name_en = jsonText(j, "name_en");
    m->updatetime = jsonText(j, "updatetime");
    // Kept as text like the other fields, so a count sent as the number 35 is stored as "35".
    m->count = jsonText(j, "count");
    m->icon_checked = jsonText(j, "icon_checked");
    m->type = jsonText(j, "type");
    m->name = jsonText(j, "name");
    m->icon = jsonText(j, "icon");
    m->alias_list = aliasFrom(j);
    return m;
}

json MusicCategoryModel::toJson() const
{
    json j{{"id", text(musicId)},       {"appkey", text(appkey)},         {"icon_unchecked", text(icon_unchecked)},
           {"name_en", text(name_en)},  {"updatetime", text(updatetime)}, {"count", text(count)},
           {"icon_checked", text(icon_checked)}, {"type", text(type)},    {"name", text(name)},
           {"icon", text(icon)}};
    if (alias_list)
        j["alias_list"] = alias_list->toJson();
    return j;
}

std::vector<MusicCategoryModelPtr> MusicCategoryModel::listFromReply(const json& reply)
{
    std::vector<MusicCategoryModelPtr> out;
    for (const json& r : replyData(reply)) {
        auto m = fromJson(r);
        if (m && MaterialNames::isSafeId(m->musicId))
            out.push_back(std::move(m));
    }
    return out;
}

// --- MusicItemModel ---------------------------------------------------------------

MaterialItemModelPtr MusicItemModel::toMaterialItem(uint64_t materialType) const
{
    auto m = std::make_shared<MaterialItemModel>();
    m->category_id = category;
    m->materialItemId = musicItemId;
    m->update_time = updatetime;
    // The music reply's "file" is the address to fetch, which a library record keeps in
    // file_package. The file facts therefore stay attached to the right address.
    m->file_package = file;
    m->name = name;
    // Both records share one alias object, so a change made through either is seen by both.
    m->alias_list = alias_list;
    m->fileFacts = fileFacts;
    m->isSelected = isSelected;
    // toolName is still empty on the new record, so the type is stored as given.
    m->setMaterialType(materialType);
    // Names the cache subfolder that itemFolder() uses.
    m->categoryName = SourceMaterialEnum::stringFromType(materialType);
    return m;
}

MusicItemModelPtr MusicItemModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    auto m = std::make_shared<MusicItemModel>();
    m->musicItemId = jsonText(j, "id");
    m->category = jsonText(j, "category");
    m->categoryname = jsonText(j, "categoryname");
    m->alias = jsonText(j, "alias");
    m->file = jsonText(j, "file");
    m->updatetime = jsonText(j, "updatetime");
    m->cover = jsonText(j, "cover");
    m->name = jsonText(j, "name");
    m->alias_list = aliasFrom(j);
    m->fileFacts = MaterialFileFacts::fromJson(j);
    return m;
}

json MusicItemModel::toJson() const
{
    json j{{"id", text(musicItemId)}, {"category", text(category)}, {"categoryname", text(categoryname)},
           {"alias", text(alias)},    {"file", text(file)},         {"updatetime", text(updatetime)},
           {"cover", text(cover)},    {"name", text(name)}};
    if (alias_list)
        j["alias_list"] = alias_list->toJson();
    fileFacts.addTo(j);
    return j;
}

std::vector<MusicItemModelPtr> MusicItemModel::listFromReply(const json& reply)
{
    std::vector<MusicItemModelPtr> out;
    for (const json& r : replyData(reply)) {
        auto m = fromJson(r);
        // The same rule as for library items, since toMaterialItem() hands the name and both ids
        // over to a record that builds cache paths from them.
        if (!m || !MaterialNames::isSafeComponent(m->name) || !MaterialNames::isSafeId(m->musicItemId)
            || !MaterialNames::isSafeId(m->category))
            continue;
        out.push_back(std::move(m));
    }
    return out;
}
