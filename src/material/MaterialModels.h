#pragma once
// Records of the material server's replies and the library's material record.
#include "SourceMaterialType.h"

#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

// Names and ids that the server hands over become folder and file names in the cache.
namespace MaterialNames {
// True when the text can be used as one path component inside the cache: not empty,
// not "." or "..", no "/" or "\\", no control characters, at most 200 UTF-8 bytes.
bool isSafeComponent(const QString& name);
// An id may be empty (a category without id); otherwise it must be a safe component.
bool isSafeId(const QString& id);
// The text of a JSON member: strings as they are, numbers in decimal, true/false as
// "1"/"0"; anything else (missing, null, object, array) gives the empty text.
QString jsonText(const nlohmann::json& object, const char* key);
int64_t jsonInt(const nlohmann::json& object, const char* key);
// A number or a numeric text; 0 for anything else.
double jsonDouble(const nlohmann::json& object, const char* key);
} // namespace MaterialNames

// What a catalogue may state about the file behind an item's address, so that a download
// can be checked against it; each fact is optional (0 or empty: not stated).
struct MaterialFileFacts {
    int64_t file_size = 0;  // "file_size": bytes
    QString file_md5;       // "file_md5": MD5 of the bytes, lowercase hex
    double duration = 0;    // "duration": seconds of a sound or video

    bool statesBytes() const { return file_size > 0 || !file_md5.isEmpty(); }
    bool isEmpty() const { return !statesBytes() && duration <= 0; }
    static MaterialFileFacts fromJson(const nlohmann::json& json);
    void addTo(nlohmann::json& json) const;  // the stated facts only
};

// The localised names of a category or item ("en-US", "zh-CN", "zh-TW").
class MaterialAliasModel {
public:
    QString en_US;
    QString zh_CN;
    QString zh_TW;

    static std::shared_ptr<MaterialAliasModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
};
using MaterialAliasModelPtr = std::shared_ptr<MaterialAliasModel>;

// One category of an online material type (reply of "/api/v2/category").
class MaterialCategoryModel {
public:
    QString materialId;  // "id"
    QString update_time;
    QString name;
    int64_t pid = 0;     // 0: the category that stands for all items of the type
    MaterialAliasModelPtr alias_list;

    // The button title: "全部" for pid 0, else the Chinese alias, else the name, else "-".
    QString title() const;

    static std::shared_ptr<MaterialCategoryModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    // The "data" array of a reply envelope; records that are not objects or whose id
    // could leave the cache folder are dropped. A reply without "data" gives an empty list.
    static std::vector<std::shared_ptr<MaterialCategoryModel>> listFromReply(const nlohmann::json& reply);
};
using MaterialCategoryModelPtr = std::shared_ptr<MaterialCategoryModel>;

// One material of the library: an item of "/api/v2/material", a music item made by a
// grid, or a local file of the media bin.
class MaterialItemModel {
public:
    // Server fields.
    QString materialItemId;  // "id"
    QString category_id;
    QString update_time;
    QString file_thumb;
    QString file_thumb_gif;
    QString file_package;
    QString name;
    QString alias;
    MaterialAliasModelPtr alias_list;
    QString category;
    QString file;
    QString cover;
    MaterialFileFacts fileFacts;  // of file_package

    // Fields set by the library.
    QString categoryName;       // the server type string of the grid ("local" for the bin)
    QString toolName;           // the title of the category the item was listed under
    QString materialItemPath;   // local path of the item's main file once cached
    QString downloadMessage;    // why the last download failed (empty after a good one)
    bool isSelected = false;
    int32_t viewTag = 0;

    uint64_t materialType() const { return m_materialType; }
    // Stores the code; a text template (3) listed under "文字片头" becomes 4, under
    // "文字片尾" 5.
    void setMaterialType(uint64_t type);

    // The timeline item type (KFMaterialType) of a library material of the given type;
    // optType 0 is the main track, any other value picture-in-picture. Local files (0)
    // go by the extension of materialItemPath; filters by whether the path holds "/effect/".
    uint64_t switchMaterialTypeToTrackType(uint64_t type, int32_t optType) const;

    // The Chinese alias when it is not empty, else the name.
    QString displayName() const;
    // The name of the item's cache entry: the name, or "category_id_name" for effects and
    // clip animations. Empty when that text could leave the cache folder.
    QString cacheName() const;
    // "<netMaterialPath>/<categoryName>/<cacheName>", or empty when either part is unsafe.
    QString itemFolder(const QString& netMaterialPath) const;

    static std::shared_ptr<MaterialItemModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    // The "data" array of a reply envelope; records that are not objects, have no usable
    // name, or whose id or category id could leave the cache are dropped.
    static std::vector<std::shared_ptr<MaterialItemModel>> listFromReply(const nlohmann::json& reply);

private:
    uint64_t m_materialType = 0;
};
using MaterialItemModelPtr = std::shared_ptr<MaterialItemModel>;

// One music or sound-effect category (reply of "/api/v1/typedata").
class MusicCategoryModel {
public:
    QString musicId;  // "id"
    QString appkey;
    QString icon_unchecked;
    QString name_en;
    QString updatetime;
    QString count;
    QString icon_checked;
    QString type;
    QString name;
    QString icon;
    MaterialAliasModelPtr alias_list;

    QString title() const;  // the Chinese alias, else the name, else "-"

    static std::shared_ptr<MusicCategoryModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    static std::vector<std::shared_ptr<MusicCategoryModel>> listFromReply(const nlohmann::json& reply);
};
using MusicCategoryModelPtr = std::shared_ptr<MusicCategoryModel>;

// One music or sound-effect item (reply of "/api/v1/appdata").
class MusicItemModel {
public:
    QString musicItemId;  // "id"
    QString category;
    QString categoryname;
    QString alias;
    QString file;
    QString updatetime;
    QString cover;
    QString name;
    MaterialAliasModelPtr alias_list;
    MaterialFileFacts fileFacts;  // of file
    QString materialItemPath;
    bool isSelected = false;

    // The library record a music grid shows for this item.
    std::shared_ptr<MaterialItemModel> toMaterialItem(uint64_t materialType) const;

    static std::shared_ptr<MusicItemModel> fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;
    static std::vector<std::shared_ptr<MusicItemModel>> listFromReply(const nlohmann::json& reply);
};
using MusicItemModelPtr = std::shared_ptr<MusicItemModel>;
