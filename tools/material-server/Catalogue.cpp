/*
 * Turns a folder tree of categories and items into the JSON replies of the material server. Each
 * reply method first checks the type against a fixed list, then categories() reads the category
 * files and appendItems() or the method itself builds the records. Item replies are assembled as
 * text: a string that starts as "[" is passed from category to category, gains records, and is
 * closed by successReply(). The only state is the root path, which no method here changes, so
 * calls do not affect one another.
 */
#include "Catalogue.h"

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
// Gives null for a file that cannot be opened as well as for one that does not parse; the false
// argument turns parse exceptions off. Callers test is_object(), which rejects both cases along
// with valid JSON of another kind.
json readJson(const fs::path& file)
{
    std::ifstream in(file);
    if (!in)
        return json();
    json j = json::parse(in, nullptr, false);
    return j.is_discarded() ? json() : j;
}

// Directory iteration has no defined order, so sorting keeps replies the same from one request to
// the next. It also fixes which folder is front(), the template of a generated category. A missing
// folder sets ec and gives an empty list.
std::vector<fs::path> sortedSubfolders(const fs::path& folder)
{
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_directory())
            out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Lets ids and versions be written as numbers or strings in the catalogue: 12 and "12" both come
// out as 12. A missing key gives an empty string, while an explicit null gives the text null.
std::string text(const json& j, const char* key)
{
    auto it = j.find(key);
    if (it == j.end())
        return std::string();
    if (it->is_string())
        return it->get<std::string>();
    return it->dump();
}

// Works on bytes, so a UTF-8 letter becomes several escapes. The slash stays as it is to keep the
// path's folders apart. A space, 0x20, gives the digits 2 and 0 and so %20.
std::string percentEncodePath(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum() is undefined for negative values and the shifts below must give
    // an index from 0 to 15.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
// What a client checks a download against: the size and MD5 of the file as served,
// worked out from the file itself so that they cannot go stale, and the length of a
// sound or video as the item states it (0 where it has none).
void addFileFacts(json& record, const fs::path& file, const json& meta)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // If the size cannot be read, both file_size and file_md5 are left out of the record; if only
    // opening or hashing fails, file_size stays. duration is set in every case.
    if (!ec) {
        record["file_size"] = static_cast<long long>(size);
        std::ifstream in(file, std::ios::binary);
        // Holds the whole file in memory while hashing, for each package listed, so the cost of a
        // reply grows with the total size of its packages.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (in.good() || in.eof()) {
            if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) == 1) {
                static const char* hex = "0123456789abcdef";
                std::string text;
                for (unsigned int i = 0; i < length; ++i) {
                    text += hex[digest[i] >> 4];
                    text += hex[digest[i] & 15];
                }
                record["file_md5"] = text;
            }
        }
    }
    const auto d = meta.find("duration");
    record["duration"] = d != meta.end() && d->is_number() ? d->get<double>() : 0.0;
}
} // namespace

json envelope(int code, const std::string& msg, json data)
{
    return json{{"code", code}, {"msg", msg}, {"data", std::move(data)}};
}

// data must still lack its closing bracket, which is added here. An empty list arrives as "[" and
// leaves as {"code":0,"data":[],"msg":"success"}.
std::string Catalogue::successReply(std::string data)
{
    // As envelope(0, "success", data).dump() writes it, keys in order.
    return "{\"code\":0,\"data\":" + std::move(data) + "],\"msg\":\"success\"}";
}

bool Catalogue::isMusicType(const std::string& type)
{
    return type == "cloud_music" || type == "audio";
}

bool Catalogue::isMaterialType(const std::string& type)
{
    static const char* types[] = {"opening", "backdrop", "text", "effect", "transition",
                                  "filter",  "overlay",  "sticker", "mediaAnimate"};
    return std::any_of(std::begin(types), std::end(types), [&](const char* t) { return type == t; });
}

// The type becomes part of a path here, so callers check it with isMaterialType() or isMusicType()
// first. A folder whose category.json is missing or not an object is skipped, which lets later
// code call value() on meta. A missing type folder gives no categories.
std::vector<Catalogue::Category> Catalogue::categories(const std::string& type) const
{
    std::vector<Category> out;
    for (const fs::path& folder : sortedSubfolders(m_root / type)) {
        json meta = readJson(folder / "category.json");
        if (meta.is_object())
            out.push_back({folder, std::move(meta)});
    }
    return out;
}

// The path is taken relative to the root because the server mounts that folder at /files. A
// version is added as ?v=, so a new version in item.json changes the address even when the file
// name stays the same.
std::string Catalogue::fileUrl(const std::string& base, const fs::path& file, const std::string& version) const
{
    const std::string rel = fs::relative(file, m_root).generic_string();
    std::string url = base + "/files/" + percentEncodePath(rel);
    if (!version.empty())
        url += "?v=" + percentEncodePath(version);
    return url;
}

// meta must be an object, since value() throws on anything else; appendItems() checks this. Music
// and material records carry much the same data under different keys, and the version is also read
// from a different key, updatetime or update_time.
json Catalogue::itemRecord(const std::string& type, const Category& c, const fs::path& itemFolder,
                           const json& meta, const std::string& base) const
{
    const bool music = isMusicType(type);
    const std::string version = text(meta, music ? "updatetime" : "update_time");
    const std::string package = text(meta, "package");
    const std::string thumb = text(meta, "thumb");
    const std::string packageUrl = package.empty() ? std::string() : fileUrl(base, itemFolder / package, version);
    // The thumbnail address carries no version, unlike the package address.
    const std::string thumbUrl = thumb.empty() ? std::string() : fileUrl(base, itemFolder / thumb, std::string());
    json alias = meta.value("alias_list", json::object());
    json record;
    if (music) {
        record = json{{"id", text(meta, "id")},
                    {"category", text(c.meta, "id")},
                    {"categoryname", text(c.meta, "name")},
                    {"alias", text(meta, "alias")},
                    {"file", packageUrl},
                    {"updatetime", version},
                    {"cover", thumbUrl},
                    {"name", text(meta, "name")},
                    {"alias_list", alias}};
    } else {
        record = json{{"id", text(meta, "id")},
                {"category_id", text(c.meta, "id")},
                {"update_time", version},
                {"file_thumb", thumbUrl},
                {"file_thumb_gif", ""},
                {"file_package", packageUrl},
                {"name", text(meta, "name")},
                {"alias", text(meta, "alias")},
                {"alias_list", alias},
                {"category", type},
                {"file", packageUrl},
                {"cover", ""}};
    }
    // Without a package there is no file to describe, so file_size, file_md5 and duration are all
    // absent from the record.
    if (!package.empty())
        addFileFacts(record, itemFolder / package, meta);
    return record;
}

// 0 means an ordinary category whose item folders are listed as they are. A missing, fractional or
// quoted number gives 0 too, a negative one is raised to 0, and anything above kMostGeneratedItems
// is cut to it.
long long Catalogue::generatedCopies(const Category& c)
{
    const auto it = c.meta.find("generated_items");
    if (it == c.meta.end() || !it->is_number_integer())
        return 0;
    return std::clamp<long long>(it->get<long long>(), 0, kMostGeneratedItems);
}

void Catalogue::appendItems(std::string& data, const std::string& type, const Category& c,
                            const std::string& base) const
{
    auto add = [&data](const std::string& record) {
        // A length of 1 is the opening bracket alone. Testing the shared text instead of a local
        // flag puts the comma right across categories too, when materialReply() appends several to
        // one array.
        if (data.size() > 1)
            data += ',';
        data += record;
    };
    const std::vector<fs::path> folders = sortedSubfolders(c.folder);
    const long long copies = generatedCopies(c);
    if (copies == 0) {
        for (const fs::path& itemFolder : folders) {
            json meta = readJson(itemFolder / "item.json");
            if (meta.is_object())
                add(itemRecord(type, c, itemFolder, meta, base).dump());
        }
        return;
    }
    if (folders.empty())
        return;
    const json meta = readJson(folders.front() / "item.json");
    if (!meta.is_object())
        return;
    // One record, its facts worked out once, written with a marker where each copy's
    // number goes; the copies are made from its text.
    const size_t width = std::to_string(copies).size();
    const std::string marker(width, '\x01');
    json first = itemRecord(type, c, folders.front(), meta, base);
    first["id"] = text(first, "id") + "-" + marker;
    first["name"] = text(first, "name") + "-" + marker;
    if (first["alias_list"].is_object())
        for (auto& [lang, alias] : first["alias_list"].items())
            if (alias.is_string())
                alias = alias.get<std::string>() + "-" + marker;
    std::string escaped;
    for (size_t i = 0; i < width; ++i)
        escaped += "\\u0001";
    std::vector<std::string> pieces;  // the text around the markers
    const std::string whole = first.dump();
    size_t from = 0;
    // Cuts the text at each marker and drops the marker. An id, a name and two aliases make four
    // markers and so five pieces; the rest after the last marker is added below the loop.
    for (size_t at = whole.find(escaped); at != std::string::npos; at = whole.find(escaped, from)) {
        pieces.push_back(whole.substr(from, at - from));
        from = at + escaped.size();
    }
    pieces.push_back(whole.substr(from));
    std::string record;
    for (long long i = 1; i <= copies; ++i) {
        const std::string n = std::to_string(i);
        const std::string number = std::string(width - n.size(), '0') + n;
        record.clear();
        // A number goes between two pieces, never before the first, so it lands exactly where a
        // marker stood.
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (k > 0)
                record += number;
            record += pieces[k];
        }
        add(record);
    }
}

// Categories are listed with pid 1 when category.json gives none. A known type without categories
// is a success with an empty array; only an unknown type is an error.
json Catalogue::categoryReply(const std::string& type) const
{
    if (!isMaterialType(type))
        return envelope(1, "unknown type", json::array());
    json data = json::array();
    for (const Category& c : categories(type))
        data.push_back(json{{"id", text(c.meta, "id")},
                            {"update_time", text(c.meta, "update_time")},
                            {"name", text(c.meta, "name")},
                            {"pid", c.meta.value("pid", 1)},
                            {"alias_list", c.meta.value("alias_list", json::object())}});
    return envelope(0, "success", data);
}

std::string Catalogue::materialReply(const std::string& type, const std::string& categoryId, bool hasCategoryId,
                                     const std::string& base) const
{
    if (!isMaterialType(type))
        return envelope(1, "unknown type", json::array()).dump();
    const auto cats = categories(type);
    // A category_id that is left out and one that is sent empty both ask for every category.
    bool all = !hasCategoryId || categoryId.empty();
    bool found = all;
    // Runs before any item is read, because a category with pid 0 widens the request to all
    // categories. Asking for its id thus lists the items of its siblings as well, while an id with
    // pid 1 keeps to its own.
    for (const Category& c : cats)
        if (text(c.meta, "id") == categoryId) {
            found = true;
            if (c.meta.value("pid", 1) == 0)
                all = true;
        }
    if (!found)
        return envelope(2, "unknown category", json::array()).dump();
    std::string data = "[";
    for (const Category& c : cats) {
        if (!all && text(c.meta, "id") != categoryId)
            continue;
        appendItems(data, type, c, base);
    }
    return successReply(std::move(data));
}

json Catalogue::musicCategoryReply(const std::string& type) const
{
    if (!isMusicType(type))
        return envelope(1, "unknown type", json::array());
    json data = json::array();
    for (const Category& c : categories(type)) {
        const long long copies = generatedCopies(c);
        // Counts the item folders without opening them, or takes the generated number, so listing
        // categories hashes no packages. The count is sent as a string.
        const size_t count = copies > 0 ? size_t(copies) : sortedSubfolders(c.folder).size();
        data.push_back(json{{"id", text(c.meta, "id")},
                            {"appkey", ""},
                            {"icon_unchecked", text(c.meta, "icon")},
                            {"name_en", text(c.meta, "name_en")},
                            {"updatetime", text(c.meta, "updatetime")},
                            {"count", std::to_string(count)},
                            {"icon_checked", text(c.meta, "icon")},
                            {"type", type},
                            {"name", text(c.meta, "name")},
                            {"icon", text(c.meta, "icon")},
                            {"alias_list", c.meta.value("alias_list", json::object())}});
    }
    return envelope(0, "success", data);
}

// Unlike materialReply(), this has no way to ask for all items: pid is not looked at, and the
// first category with the given id makes the whole reply. If none matches, the answer is code 2.
std::string Catalogue::musicItemReply(const std::string& type, const std::string& categoryId,
                                      const std::string& base) const
{
    if (!isMusicType(type))
        return envelope(1, "unknown type", json::array()).dump();
    for (const Category& c : categories(type)) {
        if (text(c.meta, "id") != categoryId)
            continue;
        std::string data = "[";
        appendItems(data, type, c, base);
        return successReply(std::move(data));
    }
    return envelope(2, "unknown category", json::array()).dump();
}
