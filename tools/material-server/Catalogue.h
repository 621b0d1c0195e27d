#pragma once
// A catalogue folder and the replies the material server builds from it.
//
// Layout:  <root>/<type>/<category folder>/category.json
//          <root>/<type>/<category folder>/<item folder>/item.json, thumbnail, package
// category.json: {"id", "name", "pid", "update_time" (or "updatetime" for music),
//                 "alias_list", "icon"}; pid 0 marks the category of all items.
// item.json:     {"id", "name", "update_time" (or "updatetime"), "alias_list",
//                 "thumb": file name, "package": file name, "duration": seconds of the
//                 sound or video the package holds (0 or left out: none)}
// A category.json with "generated_items": N (N > 0) lists its first item folder N times,
// as the items "<id>-<i>" named "<name>-<i>" (i from 1, zero-padded), every copy
// pointing at that folder's thumbnail and package: a catalogue of a size no folder tree
// should hold, for the library's large-catalogue tests and benchmark. (A package that
// unpacks into a folder named after its item fills the first item's folder.)
// Every item record states "file_size" and "file_md5" of its package file, worked out
// from the file itself, and "duration" as item.json states it (0 without one).
// The folders are read again for every request, so a catalogue can change while the
// server runs.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

class Catalogue {
public:
    explicit Catalogue(std::filesystem::path root) : m_root(std::move(root)) {}

    const std::filesystem::path& root() const { return m_root; }

    // The reply envelopes. base is "http://host:port", used for file addresses. The item
    // replies come as their JSON text: a generated category's is made as text.
    nlohmann::json categoryReply(const std::string& type) const;
    std::string materialReply(const std::string& type, const std::string& categoryId, bool hasCategoryId,
                              const std::string& base) const;
    nlohmann::json musicCategoryReply(const std::string& type) const;
    std::string musicItemReply(const std::string& type, const std::string& categoryId, const std::string& base) const;

    static bool isMusicType(const std::string& type);
    static bool isMaterialType(const std::string& type);

private:
    struct Category {
        std::filesystem::path folder;
        nlohmann::json meta;
    };
    std::vector<Category> categories(const std::string& type) const;
    static constexpr long long kMostGeneratedItems = 10'000'000;
    static long long generatedCopies(const Category& c);
    // The item records of one category, appended to the text of a JSON array ("[" and
    // the records so far).
    void appendItems(std::string& data, const std::string& type, const Category& c, const std::string& base) const;
    // The success envelope around the text of an array without its closing "]".
    static std::string successReply(std::string data);
    nlohmann::json itemRecord(const std::string& type, const Category& c, const std::filesystem::path& itemFolder,
                              const nlohmann::json& meta, const std::string& base) const;
    std::string fileUrl(const std::string& base, const std::filesystem::path& file, const std::string& version) const;

    std::filesystem::path m_root;
};

nlohmann::json envelope(int code, const std::string& msg, nlohmann::json data);
