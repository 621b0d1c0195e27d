// Library records, type tables and the refusal of server names that would leave the cache.
#include "MaterialModels.h"
#include "SourceMaterialType.h"

#include <gtest/gtest.h>

using nlohmann::json;

// The table is read both ways: a code must give its text, and a text that isn't empty must give
// the same code back. Codes 4, 5, 14 and 999 have no text of their own, so a known gap and a
// number far out of range look alike to the caller.
TEST(SourceMaterialEnum, TypeStrings)
{
    const std::vector<std::pair<uint64_t, const char*>> table = {
        {0, "local"},   {1, "opening"},   {2, "backdrop"},     {3, "text"},          {4, ""},
        {5, ""},        {6, "effect"},    {7, "transition"},   {8, "filter"},        {9, "overlay"},
        {10, "sticker"}, {11, "cloud_music"}, {12, "audio"},   {13, "mediaAnimate"}, {14, ""},
        {999, ""}};
    for (const auto& [code, text] : table) {
        EXPECT_EQ(SourceMaterialEnum::stringFromType(code), QString::fromLatin1(text)) << code;
        // Four codes share the empty text, so the reverse lookup would have no single code to
        // return for it.
        if (*text) {
            EXPECT_EQ(SourceMaterialEnum::typeFromString(QString::fromLatin1(text)), int64_t(code));
        }
    }
    // The null string answers -1, which no code can be; that is why the results above are compared
    // as signed numbers although the codes are unsigned.
    EXPECT_EQ(SourceMaterialEnum::typeFromString(QString()), -1);
}

// The stored type depends on the tool name as well as on the number passed in. Type 3 named 文字片头
// is stored as 4 and named 文字片尾 as 5, while 标题 leaves it at 3. The name has no effect on type 1,
// which stays 1 even with 文字片头.
TEST(MaterialItemModel, SetMaterialTypeFollowsTextCategories)
{
    struct Case { uint64_t type; const char* toolName; uint64_t stored; };
    const Case cases[] = {{3, "文字片头", 4}, {3, "文字片尾", 5}, {3, "标题", 3}, {1, "文字片头", 1}, {6, "", 6}};
    for (const Case& c : cases) {
        MaterialItemModel m;
        // The name goes in before the type, because the expected code is derived from both.
        m.toolName = QString::fromUtf8(c.toolName);
        m.setMaterialType(c.type);
        EXPECT_EQ(m.materialType(), c.stored) << c.type << " " << c.toolName;
    }
}

// For type 0 the extension of materialItemPath decides, without regard to case in .MP4; for type 8
// a folder in the path does. The option then moves some results up by four: 0 becomes 4, 1 becomes
// 5 and 2 becomes 6. Types 5 and 12 give 3 and 12 even with option 1.
TEST(MaterialItemModel, TimelineItemTypes)
{
    struct Case { uint64_t type; const char* path; int opt; uint64_t expected; };
    // The rows with odd extensions pin partial matches: "p3" counts as 12 just like "mp3", and
    // "mp" gives 1. "a.p4" with option 2 gives 4, so the option isn't compared with 1 alone. Types
    // 13 and 42 end at 0, the same answer as a video clip, so 0 doesn't prove that a type was
    // recognised.
    const Case cases[] = {
        {0, "/m/clip.MP4", 0, 0},   {0, "/m/clip.MP4", 1, 4},   {0, "/m/song.mp3", 0, 12},
        {0, "/m/pic.png", 0, 1},    {0, "/m/pic.png", 1, 5},    {0, "/m/readme.md", 0, 0},
        {0, "/m/noext", 0, 0},      {0, "/m/a.p3", 0, 12},      {0, "/m/a.mp", 0, 1},  {0, "/m/a.p4", 0, 0},
        {0, "/m/a.p4", 2, 4},       {1, "", 0, 0},              {1, "", 1, 4},
        {2, "", 0, 1},              {2, "", 1, 5},              {3, "", 0, 7},
        {4, "", 0, 3},              {5, "", 1, 3},              {6, "", 0, 8},
        {7, "", 0, 9},              {8, "/n/effect/x.frag", 0, 8}, {8, "/n/filter/x.frag", 0, 10},
        {9, "", 0, 11},             {10, "", 0, 2},             {10, "", 1, 6},
        {11, "", 0, 12},            {12, "", 1, 12},            {13, "", 0, 0},   {42, "", 0, 0}};
    for (const Case& c : cases) {
        MaterialItemModel m;
        m.materialItemPath = QString::fromLatin1(c.path);
        EXPECT_EQ(m.switchMaterialTypeToTrackType(c.type, c.opt), c.expected)
            << "type " << c.type << " path " << c.path << " opt " << c.opt;
    }
}

TEST(MaterialItemModel, NamesAndCacheFolders)
{
    MaterialItemModel m;
    m.name = QStringLiteral("Glow");
    m.category_id = QStringLiteral("12");
    m.categoryName = QStringLiteral("effect");
    // An effect is cached under its category id and name together, so 12 and Glow give 12_Glow.
    EXPECT_EQ(m.cacheName(), QStringLiteral("12_Glow"));
    EXPECT_EQ(m.itemFolder(QStringLiteral("/c/NetMaterial")), QStringLiteral("/c/NetMaterial/effect/12_Glow"));
    // Without an alias list the plain name is shown; once zh_CN is filled in, it takes precedence.
    EXPECT_EQ(m.displayName(), QStringLiteral("Glow"));
    m.alias_list = std::make_shared<MaterialAliasModel>();
    m.alias_list->zh_CN = QStringLiteral("辉光");
    EXPECT_EQ(m.displayName(), QStringLiteral("辉光"));

    // The same record now answers with the bare name, so the cache name follows the current fields
    // and changes when categoryName does.
    m.categoryName = QStringLiteral("filter");
    EXPECT_EQ(m.cacheName(), QStringLiteral("Glow"));
    // With "filter" the name alone is the last folder of the path, so ".." would point at the
    // category's parent. Such names, either kind of separator and an empty name give an empty
    // path, which a caller has to check before using it.
    for (const char* bad : {"..", "../up", "a/b", "a\\b", ""}) {
        m.name = QString::fromLatin1(bad);
        EXPECT_TRUE(m.itemFolder(QStringLiteral("/c/NetMaterial")).isEmpty()) << bad;
    }
    // The name is acceptable again, so the empty result below can come only from the category
    // name.
    m.name = QStringLiteral("ok");
    m.categoryName = QStringLiteral("..");
    EXPECT_TRUE(m.itemFolder(QStringLiteral("/c/NetMaterial")).isEmpty());
}

TEST(MaterialRecords, ParseRepliesAndRefuseUnsafeRecords)
{
    // Each refused record breaks one rule: a climbing name, a climbing id, a separator in the
    // category id, an empty name, or not being an object. Of the seven entries the first and the
    // last remain, which shows that a bad record is dropped without losing its neighbours.
    const json reply = json::parse(R"({
        "code": 0, "msg": "ok",
        "data": [
            {"id": 7, "category_id": "3", "update_time": 1700000000, "name": "Sun", "file_package": "http://h/p.zip",
             "alias_list": {"zh-CN": "太阳", "en-US": "Sun", "zh-TW": "太陽"}},
            {"id": "8", "category_id": "3", "name": "../../evil"},
            {"id": "../9", "category_id": "3", "name": "Fine"},
            {"id": "10", "category_id": "a/b", "name": "Fine"},
            {"id": "11", "category_id": "3", "name": ""},
            "not an object",
            {"id": "12", "category_id": "3", "name": "Moon", "alias_list": null}
        ]})");
    const auto items = MaterialItemModel::listFromReply(reply);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->materialItemId, QStringLiteral("7"));
    EXPECT_EQ(items[0]->update_time, QStringLiteral("1700000000"));
    EXPECT_EQ(items[0]->displayName(), QStringLiteral("太阳"));
    EXPECT_EQ(items[0]->alias_list->en_US, QStringLiteral("Sun"));
    EXPECT_EQ(items[1]->name, QStringLiteral("Moon"));
    // A null alias_list is treated as absent and leaves no alias object behind.
    EXPECT_EQ(items[1]->alias_list, nullptr);

    // Records round-trip through JSON by their member names.
    const json back = items[0]->toJson();
    // The id came in as the number 7 and goes out as text, because the record keeps it as a
    // string.
    EXPECT_EQ(back["id"], "7");
    EXPECT_EQ(back["alias_list"]["zh-CN"], "太阳");

    // The parent id is accepted as a number or as text. The entry with id ".." is dropped but the
    // one without an id is kept, so four of five remain and cats[3] is the last entry.
    const json categories = json::parse(R"({"data": [
        {"id": "1", "pid": 0, "name": "All", "update_time": "t1"},
        {"id": "2", "pid": "5", "name": "Travel", "alias_list": {"zh-CN": "旅行"}},
        {"id": "3", "pid": 5},
        {"id": "..", "pid": 5, "name": "Bad"},
        {"pid": 5, "name": "No id"}]})");
    const auto cats = MaterialCategoryModel::listFromReply(categories);
    ASSERT_EQ(cats.size(), 4u);
    // The name "All" is shown as 全部 without any alias, an alias replaces the name, and a missing
    // name is shown as "-".
    EXPECT_EQ(cats[0]->title(), QStringLiteral("全部"));
    EXPECT_EQ(cats[1]->pid, 5);
    EXPECT_EQ(cats[1]->title(), QStringLiteral("旅行"));
    EXPECT_EQ(cats[2]->title(), QStringLiteral("-"));
    EXPECT_TRUE(cats[3]->materialId.isEmpty());

    // A reply without "data", or with something else there, parses to nothing.
    for (const char* body : {R"({"code":0})", R"({"data":{"a":1}})", R"([1,2])", R"(42)"})
        EXPECT_TRUE(MaterialItemModel::listFromReply(json::parse(body)).empty()) << body;
}

// Music replies use other keys than material replies: category, file and updatetime end up in
// category_id, file_package and update_time. A name with a separator is refused here too, so one
// of the two items remains.
TEST(MusicRecords, MusicItemBecomesLibraryRecord)
{
    const json reply = json::parse(R"({"data": [
        {"id": "5", "category": "11", "name": "Calm", "file": "http://h/calm.mp3?v=2", "updatetime": "t",
         "alias_list": {"zh-CN": "宁静"}},
        {"id": "6", "category": "11", "name": "a/b"}]})");
    const auto music = MusicItemModel::listFromReply(reply);
    ASSERT_EQ(music.size(), 1u);
    // The type passed in supplies both the number 11 and the category name cloud_music, the same
    // pair as in the type table.
    const auto item = music[0]->toMaterialItem(SourceMaterialTypeMusic);
    EXPECT_EQ(item->file_package, QStringLiteral("http://h/calm.mp3?v=2"));
    EXPECT_EQ(item->category_id, QStringLiteral("11"));
    EXPECT_EQ(item->materialItemId, QStringLiteral("5"));
    EXPECT_EQ(item->update_time, QStringLiteral("t"));
    EXPECT_EQ(item->categoryName, QStringLiteral("cloud_music"));
    EXPECT_EQ(item->materialType(), 11u);
    EXPECT_EQ(item->displayName(), QStringLiteral("宁静"));

    const auto cats = MusicCategoryModel::listFromReply(json::parse(
        R"({"data": [{"id": "11", "name": "Calm", "icon": "x/video_clip_dev.png", "updatetime": 3}]})"));
    ASSERT_EQ(cats.size(), 1u);
    EXPECT_EQ(cats[0]->updatetime, QStringLiteral("3"));
    EXPECT_EQ(cats[0]->title(), QStringLiteral("Calm"));
}

// What a catalogue states about an item's file (size, checksum, length) is read from
// numbers or texts, reaches the library record of a music item and goes back to JSON;
// anything unusable counts as not stated.
TEST(MaterialRecords, StatedFileFacts)
{
    // "Full" mixes a numeric size, a checksum with blanks and capitals, and a length given as
    // text. "Odd" has a negative size, a null and a word where a number belongs.
    const json reply = json::parse(R"({"data": [
        {"id": "1", "name": "Full", "file_size": 163840, "file_md5": " 0CC175B9C0F1B6A831C399E269772661 ",
         "duration": "10.03"},
        {"id": "2", "name": "Odd", "file_size": -5, "file_md5": null, "duration": "long"},
        {"id": "3", "name": "None"}]})");
    const auto items = MaterialItemModel::listFromReply(reply);
    ASSERT_EQ(items.size(), 3u);
    const MaterialFileFacts& full = items[0]->fileFacts;
    EXPECT_EQ(full.file_size, 163840);
    EXPECT_EQ(full.file_md5, QStringLiteral("0cc175b9c0f1b6a831c399e269772661"));
    EXPECT_DOUBLE_EQ(full.duration, 10.03);
    EXPECT_TRUE(full.statesBytes());
    // Item 1 states unusable values and item 2 states none. Neither may write the keys back, or a
    // later reader would take an empty value for a stated one.
    for (size_t i : {1u, 2u}) {
        EXPECT_TRUE(items[i]->fileFacts.isEmpty()) << i;
        const json back = items[i]->toJson();
        EXPECT_FALSE(back.contains("file_size") || back.contains("file_md5") || back.contains("duration")) << i;
    }
    const auto again = MaterialItemModel::fromJson(items[0]->toJson());
    EXPECT_EQ(again->fileFacts.file_size, full.file_size);
    EXPECT_EQ(again->fileFacts.file_md5, full.file_md5);
    EXPECT_DOUBLE_EQ(again->fileFacts.duration, full.duration);

    // The forms are swapped against the first reply: here the size is text and the length a
    // number.
    const auto music = MusicItemModel::listFromReply(json::parse(
        R"({"data": [{"id": "5", "name": "Calm", "file": "http://h/calm.mp3", "file_size": "4096", "duration": 7.5}]})"));
    ASSERT_EQ(music.size(), 1u);
    const auto record = music[0]->toMaterialItem(SourceMaterialTypeMusic);
    EXPECT_EQ(record->fileFacts.file_size, 4096);
    EXPECT_DOUBLE_EQ(record->fileFacts.duration, 7.5);
    EXPECT_TRUE(record->fileFacts.file_md5.isEmpty());
}
