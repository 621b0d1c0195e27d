// Per-user folders and caches: the folder tree, JSON files, the catalogue
// cache, package and music lookups, walking folders, thumbnails and the bin.
#include "EMBookmark.h"
#include "KFFileManager.h"
#include "KFTrackMaterialModel.h"
#include "StringUtils.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using nlohmann::json;

// Readable failure messages for Qt strings.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Every test here goes through this one shared instance, so whatever the manager holds in memory
// carries over from one test to the next within a process.
KFFileManager& fm() { return KFFileManager::sharedManager(); }

// Makes the missing parent folders first, because QFile creates no folders, and replaces what the
// file held before. A failed ASSERT leaves this helper and not the test that called it, so the
// test runs on with the file missing. ASSERT macros need a void function, so a result cannot be
// returned from here.
void writeFile(const QString& path, const QByteArray& data = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// A missing file and an empty one both give an empty array. A test that compares contents before
// and after has to check first that it read something, or two missing files would pass as equal.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below a folder, as relative paths.
QStringList allFiles(const QString& root)
{
    QStringList out;
    // Hidden files are included so that a temporary file with a leading dot is seen too. Links to
    // folders are not followed, and they are not listed either because they count as folders; a
    // test that cares about such a link has to look for it by itself.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, so the list is sorted to make it comparable with a fixed
    // one.
    out.sort();
    return out;
}

QImage picture(int w, int h)
{
    // A new QImage has undefined pixels until it is filled. The one colour makes size the only
    // thing these pictures can prove; tests about content use other pictures.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    return img;
}

// A file that cannot be decoded gives a null image of size 0 x 0, so a size check on the result
// also proves that the file is a readable picture. QImageReader does not apply an EXIF orientation
// by default, so the size is that of the pixels as stored.
QImage readImage(const QString& path) { return QImageReader(path).read(); }

} // namespace

TEST(FileManager, FolderTreeLivesUnderTheCacheAndDataFolders)
{
    // The expected roots are put together from the environment and not asked of the manager, so a
    // manager that looks in the wrong place cannot agree with itself.
    const QString root = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/org.reelwright.Reelwright");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/org.reelwright.Reelwright");
    EXPECT_EQ(fm().cachesMainPath(), root);
    EXPECT_EQ(fm().draftPath(), root + "/Draft");
    EXPECT_EQ(fm().subtitlesImagePath(), root + "/SubtitlesImage");
    EXPECT_EQ(fm().netMaterialPath(), root + "/NetMaterial");
    // What a saved project cannot do without stays when the cache is cleared.
    EXPECT_EQ(fm().freezeFramePath(), data + "/FreezeFrame");
    EXPECT_EQ(fm().cachedFreezeFramePath(), root + "/FreezeFrame");
    EXPECT_EQ(fm().runBackwardVideoPath(), root + "/ReverseTmpDir");
    EXPECT_EQ(fm().audioBGImagePath(), root + "/NetMaterial/local/audioBackground.jpg");
    // The test makes none of these folders. They have to be there through the manager alone, since
    // other code writes into them by path.
    for (const char* sub : {"Draft", "SubtitlesImage", "NetMaterial", "NetMaterial/local", "ReverseTmpDir"})
        EXPECT_TRUE(QFileInfo(root + "/" + sub).isDir()) << sub;
    EXPECT_TRUE(QFileInfo(data + "/FreezeFrame").isDir());
    // The path of the background picture is answered although no such file exists yet, so having
    // the path says nothing about the file. This line needs a cache into which no background has
    // been saved.
    EXPECT_FALSE(QFileInfo::exists(fm().audioBGImagePath()));

    // A folder removed while running comes back with the next write.
    QDir(fm().freezeFramePath()).removeRecursively();
    // The folder was removed just before, so the save has to make it again. The name is given
    // without an extension; the save adds ".jpg" and answers the full path, where a refused or
    // failed save would answer an empty string.
    const QString frame = KFFileManager::saveThumbImage(picture(8, 8), fm().freezeFramePath(), "f1");
    EXPECT_EQ(frame, fm().freezeFramePath() + "/f1.jpg");
    EXPECT_TRUE(QFileInfo::exists(frame));
}

// A project of an earlier version names its freeze frames in the cache: the first
// read keeps a copy with the user's data, where it is found after the cache is gone.
TEST(FileManager, FreezeFramesNamedInTheCacheAreKeptWithTheData)
{
    const QString old = fm().cachedFreezeFramePath();
    // The cached freeze-frame folder is not among those the folder tree test expects to find, so
    // it is made here.
    ASSERT_TRUE(QDir().mkpath(old));
    const QString cached = KFFileManager::saveThumbImage(picture(8, 8), old, "earlier");
    ASSERT_FALSE(cached.isEmpty());
    const QString kept = fm().freezeFramePath() + "/earlier.jpg";
    // A copy left from an earlier run would let the first lookup succeed without copying anything.
    QFile::remove(kept);

    // The first lookup does the work: it copies the picture to the data folder and answers the
    // copy's path. The second one, after the cached folder is gone, can only be answered from that
    // copy, although it is still asked with the old path.
    EXPECT_EQ(fm().keptFilePath(cached), kept);
    EXPECT_TRUE(QFileInfo::exists(cached));  // the earlier version still finds its own
    ASSERT_TRUE(QDir(old).removeRecursively());
    EXPECT_EQ(fm().keptFilePath(cached), kept);
    // Reading the size shows that the copy holds the picture and is not just a file of the right
    // name.
    EXPECT_EQ(readImage(kept).size(), QSize(8, 8));

    // Other paths, and a missing picture, are answered as they are.
    const QString other = rwtest::makeTempDir("other") + "/earlier.jpg";
    // The file name is the same as that of the kept picture, so a lookup by name alone would
    // wrongly answer the kept copy. The folder has to match as well.
    EXPECT_EQ(fm().keptFilePath(other), other);
    EXPECT_EQ(fm().keptFilePath(old + "/never.jpg"), old + "/never.jpg");
    // As text this path starts with the cached folder, but its ".." leads out to Draft. It comes
    // back unchanged, so a comparison of prefixes would not be enough.
    EXPECT_EQ(fm().keptFilePath(old + "/../Draft/draft.pve"), old + "/../Draft/draft.pve");
}

// Reading reports no errors: a missing file, broken text and valid JSON that is not an object all
// give an empty object. Callers can look up keys without checking the type first, but cannot tell
// these cases from a file holding {}.
TEST(FileManager, JsonFilesReadAsObjectsOrNothing)
{
    const QString dir = rwtest::makeTempDir("json");
    writeFile(dir + "/array.json", "[1,2]");
    writeFile(dir + "/broken.json", "{\"a\":");
    writeFile(dir + "/object.json", "{\"a\": [1, \"二\"]}");
    EXPECT_EQ(KFFileManager::readDictionaryFromJsonFile(dir + "/missing.json"), json::object());
    EXPECT_EQ(KFFileManager::readDictionaryFromJsonFile(dir + "/array.json"), json::object());
    EXPECT_EQ(KFFileManager::readDictionaryFromJsonFile(dir + "/broken.json"), json::object());
    EXPECT_EQ(KFFileManager::readDictionaryFromJsonFile(dir + "/object.json"),
              json::parse("{\"a\": [1, \"二\"]}"));

    // Neither "made" nor "here" exists, so the save has to create the whole chain of folders
    // before it writes.
    EXPECT_TRUE(KFFileManager::saveJsonData(json{{"k", "v"}}, "out.json", dir + "/made/here"));
    EXPECT_EQ(KFFileManager::readDictionaryFromJsonFile(dir + "/made/here/out.json"), (json{{"k", "v"}}));
}

TEST(FileManager, RemoveFileWithTypeTakesOnlyFilesOfThatExtension)
{
    const QString dir = rwtest::makeTempDir("draft");
    writeFile(dir + "/draft.pve");
    writeFile(dir + "/old.PVE");
    writeFile(dir + "/draft.pve.bak");
    writeFile(dir + "/pve");  // no dot: the whole name is its extension
    QDir().mkpath(dir + "/x.pve");
    writeFile(dir + "/sub/inner.pve");

    // The extension is what follows the last dot, compared without regard to case: "old.PVE" goes,
    // while "draft.pve.bak" has the extension "bak" and stays. Only files directly in the folder
    // are taken, so "sub/inner.pve" stays, and so does the folder "x.pve" in spite of its name.
    EXPECT_TRUE(KFFileManager::removeFileWithType(".pve", dir));
    EXPECT_EQ(allFiles(dir), (QStringList{"draft.pve.bak", "sub/inner.pve"}));
    EXPECT_TRUE(QFileInfo(dir + "/x.pve").isDir());
    // A missing folder is a failure, unlike removeMaterialItem, which answers true when nothing is
    // cached.
    EXPECT_FALSE(KFFileManager::removeFileWithType(".pve", dir + "/missing"));
}

TEST(FileManager, MaterialItemFilesExistenceAndRemoval)
{
    const QString nm = fm().netMaterialPath();
    // transition item: thumbnail, shader and description
    writeFile(nm + "/transition/fade/thumb.jpeg");
    // An item's folder holds the thumbnail, and a folder inside it with the item's name again
    // holds the package itself. The lookup has to pick a.frag as the main file and pass over
    // config.json beside it.
    writeFile(nm + "/transition/fade/fade/a.frag");
    writeFile(nm + "/transition/fade/fade/config.json");
    // opening item: thumbnail and clip
    writeFile(nm + "/opening/intro/thumb.png");
    writeFile(nm + "/opening/intro/intro/clip.mp4");
    writeFile(nm + "/opening/intro/intro.zip");
    // only a thumbnail and the update time
    writeFile(nm + "/sticker/empty/thumb.png");
    // Neither of these two files is part of the package, so the item must count as not downloaded
    // even though its folder is there and is not empty.
    writeFile(nm + "/sticker/empty/updatetime.json", "{}");

    struct Row {
        const char* item;
        const char* category;
        int64_t kind;
        QString mainFile;
        bool exists;
    };
    // The main file depends on the kind, existence does not: "intro" appears twice, and under the
    // local kind it has no main file but still exists, because isExistMaterialItem is given no
    // kind.
    const Row rows[] = {
        {"fade", "transition", KFLibraryKindTransition, nm + "/transition/fade/fade/a.frag", true},
        {"intro", "opening", KFLibraryKindOpening, nm + "/opening/intro/intro/clip.mp4", true},
        {"intro", "opening", KFLibraryKindLocal, "", true},  // the local kind has no main files
        {"empty", "sticker", KFLibraryKindSticker, "", false},
        {"missing", "sticker", KFLibraryKindSticker, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        EXPECT_EQ(fm().getMaterialItemFilePath(row.item, row.category, row.kind), row.mainFile);
        EXPECT_EQ(fm().isExistMaterialItem(row.item, row.category), row.exists);
    }

    // Removing: everything of the package goes, whatever its shape; the thumbnail and
    // the update time stay; a link goes itself, never what it points to.
    const QString outside = rwtest::makeTempDir("outside");
    writeFile(outside + "/keep.mp4");
    // These items leave the usual layout: the song lies directly in its item folder, and the
    // filter has a shader with no folder of its own and an archive whose name differs from the
    // item's in case. Removal by an expected file name would miss some of them.
    writeFile(nm + "/cloud_music/song/song.mp3");
    writeFile(nm + "/cloud_music/song/updatetime.json", "{}");
    writeFile(nm + "/filter/cool/cool.frag");
    writeFile(nm + "/filter/cool/Cool.zip");
    writeFile(nm + "/filter/cool/thumb.jpeg");
    // The link points to a folder with a file in it. A removal that went through the link would
    // delete keep.mp4, which lies outside the cache.
    ASSERT_TRUE(QFile::link(outside, nm + "/filter/cool/linked"));
    EXPECT_TRUE(fm().removeMaterialItem("missing", "sticker"));  // nothing cached
    // Nothing here belongs to a package, so the call succeeds and leaves both files.
    EXPECT_TRUE(fm().removeMaterialItem("empty", "sticker"));
    EXPECT_EQ(allFiles(nm + "/sticker/empty"), (QStringList{"thumb.png", "updatetime.json"}));
    struct Removal {
        const char* item;
        const char* category;
        QStringList left;
    };
    const Removal removals[] = {
        {"intro", "opening", {"thumb.png"}},
        {"fade", "transition", {"thumb.jpeg"}},
        {"song", "cloud_music", {"updatetime.json"}},
        {"cool", "filter", {"thumb.jpeg"}},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.item);
        EXPECT_TRUE(fm().removeMaterialItem(r.item, r.category));
        EXPECT_EQ(allFiles(nm + "/" + r.category + "/" + r.item), r.left);
        // The item folder remains with its thumbnail or update time, and existence must turn false
        // all the same. Otherwise a removed item would pass for one that is still there.
        EXPECT_FALSE(fm().isExistMaterialItem(r.item, r.category));
    }
    // The listing above leaves out links to folders, so the link gets a check of its own.
    // QFileInfo::exists follows links, and the target still exists, so false can only mean that
    // the link itself is gone.
    EXPECT_FALSE(QFileInfo::exists(nm + "/filter/cool/linked"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.mp4"));
}

TEST(FileManager, CatalogueAndItemRecords)
{
    EXPECT_TRUE(fm().saveMaterialCategory("filter", json{{"data", json::array({1, 2})}}));
    // Without a name, saveMaterialCategory writes category.json, which is why the read finds the
    // list under that name. Given a name, as below for SaveList_12.json, it writes that file in
    // the same category folder.
    EXPECT_EQ(fm().readCategoryItems("filter", "category.json")["data"].size(), 2u);
    EXPECT_TRUE(fm().saveCategoryUpdateTime("filter", json{{"12", 1700000000}}));
    EXPECT_EQ(fm().readCategoryUpdateTime("filter"), (json{{"12", 1700000000}}));
    EXPECT_TRUE(fm().saveMaterialCategory("filter", json{{"data", json::array()}}, "SaveList_12.json"));
    EXPECT_TRUE(QFileInfo::exists(fm().netMaterialPath() + "/filter/SaveList_12.json"));

    // An item with no record reads as null, not as an empty object, so "nothing saved" can be told
    // from a saved value. The record saved next is a bare string, so readers must not take it for
    // an object.
    EXPECT_TRUE(fm().readMaterialItem("warm", "filter").is_null());
    EXPECT_TRUE(fm().saveMaterialItem("warm", "filter", "2024-05-01 10:00:00"));
    EXPECT_EQ(fm().readMaterialItem("warm", "filter"), json("2024-05-01 10:00:00"));

    const QString itemDir = fm().netMaterialPath() + "/filter/warm";
    // While there is no thumbnail the answer is the path without an extension, not an empty
    // string. A caller has to check that the file exists before using it.
    EXPECT_EQ(fm().readMaterialItemImage("warm", "filter"), itemDir + "/thumb");
    // The eight bytes are the PNG signature and the zeros are only filling, so this is no picture
    // that could be decoded. The save goes by the leading bytes alone and picks the extension from
    // them, which gives thumb.png.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(16, '\0');
    EXPECT_TRUE(fm().saveMaterialItemImage("warm", "filter", png));
    EXPECT_EQ(fm().readMaterialItemImage("warm", "filter"), itemDir + "/thumb.png");

    // The thumbnail of a material from its main file; effects keep it one folder up.
    writeFile(fm().netMaterialPath() + "/effect/shake/thumb.gif");
    writeFile(fm().netMaterialPath() + "/effect/shake/shake/config.json");
    // For effect/shake/shake/config.json the thumbnail is looked for in effect/shake. For the
    // filter below it is looked for beside the main file, and main.frag is not written by this
    // test: its path alone is enough.
    EXPECT_EQ(KFFileManager::readThumbImageOfMaterial(fm().netMaterialPath() + "/effect/shake/shake/config.json"),
              fm().netMaterialPath() + "/effect/shake/thumb.gif");
    EXPECT_EQ(KFFileManager::readThumbImageOfMaterial(itemDir + "/main.frag"), itemDir + "/thumb.png");
}

TEST(FileManager, NamesThatClimbOutOfTheirFolderAreRefused)
{
    const QString cache = fm().cachesMainPath();
    // The list of files before the calls is compared with the list after them, so a file written
    // anywhere in the cache shows up, not just one at an expected place.
    const QStringList before = allFiles(cache);
    const json v{{"update_time", 1}};
    // One name for each way of leaving a folder or naming no file: the parent, the folder itself,
    // a climb, a deeper path, an absolute path, a backslash and nothing at all. Each is tried as
    // item name and as file name.
    const QString bad[] = {"..", ".", "../evil", "a/b", "/tmp/abs", "a\\b", ""};
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        if (!name.isEmpty()) {  // an empty category names the material folder itself
            EXPECT_FALSE(fm().saveMaterialCategory(name, v));
        }
        EXPECT_FALSE(fm().saveMaterialCategory("filter", v, name));
        EXPECT_FALSE(fm().saveMaterialItem(name, "filter", 1));
        EXPECT_FALSE(fm().saveMaterialItemImage(name, "filter", QByteArray("GIF89a")));
        // Here the item name is good and only the picture's name is bad, so each part has to be
        // checked separately.
        EXPECT_FALSE(fm().saveMaterialItemImage("ok", "filter", QByteArray("GIF89a"), name));
        EXPECT_EQ(fm().getMaterialItemFilePath(name, "opening", KFLibraryKindOpening), "");
        EXPECT_FALSE(fm().removeMaterialItem(name, "filter"));
        // Freeze frames are kept under the data folder, which the cache listing does not cover, so
        // the empty answer is what shows the refusal.
        EXPECT_TRUE(KFFileManager::saveThumbImage(picture(2, 2), fm().freezeFramePath(), name).isEmpty());
    }
    EXPECT_EQ(allFiles(cache), before);
    // "../evil" as an item of "filter" would land in the material folder, and as a category in the
    // cache folder above it. These checks also catch an empty folder of that name, which a listing
    // of files would not show.
    EXPECT_FALSE(QFileInfo::exists(fm().netMaterialPath() + "/evil"));
    EXPECT_FALSE(QFileInfo::exists(cache + "/evil"));
}

TEST(FileManager, PackageAndMusicAddressesComeFromTheCatalogue)
{
    const QString nm = fm().netMaterialPath();
    // An item named like the start of a folder higher up ("Net" in "NetMaterial"):
    // only the item's own folders may be taken off the path.
    writeFile(nm + "/transition/Net/Net/a.frag");
    // The search has to pass over an entry of another name and one of the right name without any
    // address before it reaches the third. There both addresses are set, and file_package is
    // preferred to file.
    writeFile(nm + "/transition/SaveList_1.json",
              R"({"data":[{"name":"Other","file":"http://h/o"},
                          {"name":"Net","file_package":"","file":""},
                          {"name":"Net","file_package":"http://h/net.zip","file":"http://h/net"}]})");
    // A list that does not parse must not end the search or spoil the result from the other list.
    writeFile(nm + "/transition/SaveList_2.json", "not json");
    const QString frag = nm + "/transition/Net/Net/a.frag";
    // With false the catalogue's address is answered even though the file exists; with true an
    // existing file answers its own path. The file below "Gone" does not exist and is in no list,
    // so even with true the answer is empty.
    EXPECT_EQ(fm().findFilePackagePath(frag, false), "http://h/net.zip");
    EXPECT_EQ(fm().findFilePackagePath(frag, true), frag);
    EXPECT_EQ(fm().findFilePackagePath(nm + "/transition/Gone/Gone/b.frag", true), "");
    // A bare file name has no folders from which an item and a category could be read, so the
    // answer is empty.
    EXPECT_EQ(fm().findFilePackagePath("a.frag", false), "");

    const QString address = "http://h/music/song.mp3";
    // A stored song is named by the hash of its address without the query, while the catalogue
    // lists the address with "?v=3". The lookup therefore has to cut the query before hashing, yet
    // answer the address with it, as the two checks after the write show.
    const QString stored = nm + "/cloud_music/" + kf::MD5ForLower16Bate(address) + ".mp3";
    writeFile(nm + "/cloud_music/SaveList_7.json",
              QStringLiteral(R"({"data":[{"name":"歌","file":"%1?v=3"}]})").arg(address).toUtf8());
    EXPECT_EQ(fm().findMusicNameWithPath(stored), "歌");
    EXPECT_EQ(fm().findMuiscPackagePath(stored), address + "?v=3");
    writeFile(stored);
    EXPECT_EQ(fm().findMusicNameWithPath(stored), stored);  // a file that exists answers itself
    EXPECT_EQ(fm().findMusicNameWithPath(nm + "/cloud_music/unknown.mp3"), "");
}

TEST(FileManager, WalkingFoldersFindsImportableFilesAndEndsOnLinkLoops)
{
    const QString root = rwtest::makeTempDir("walk");
    writeFile(root + "/A.MP4");
    writeFile(root + "/b.txt");
    writeFile(root + "/c/sub/d.mp3");
    writeFile(root + "/c/noext");
    // Followed blindly, these links would give endless paths such as c/sub/loop/c/sub/loop. The
    // walk has to end, and the expected list holds each file once although the links lead to it
    // again.
    ASSERT_TRUE(QFile::link(root, root + "/c/sub/loop"));          // back to the top
    ASSERT_TRUE(QFile::link(root + "/c", root + "/c/sub/up"));    // and to the middle

    const QStringList found = fm().findFilesInPath(root);
    EXPECT_EQ(found, (QStringList{root + "/A.MP4", root + "/c/sub/d.mp3"}));
    // Finding a file also stores a bookmark for it, which is what makes access succeed here. b.txt
    // lies in the same folder but was not importable, so it got none.
    for (const QString& f : found)
        EXPECT_TRUE(EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(f));
    EXPECT_FALSE(EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(
        root + "/b.txt"));

    EXPECT_TRUE(fm().findFilesInPath(root + "/missing").isEmpty());
    const QString other = rwtest::makeTempDir("walk2");
    writeFile(other + "/x.mp4");
    writeFile(other + "/y/z.wav");
    // The arguments may mix folders and files. The results keep the order of the arguments, so the
    // file from "y" comes before x.mp4, although sorting by path would put it after.
    EXPECT_EQ(fm().findFilesInDirectorys({other + "/y", other + "/x.mp4"}),
              (QStringList{other + "/y/z.wav", other + "/x.mp4"}));

    struct Row {
        const char* name;
        bool importable;
    };
    // Case does not matter. A suffix of one letter, no suffix at all and a suffix with a comma in
    // it are turned down.
    const Row names[] = {{"x.mkv", true}, {"x.JPEG", true}, {"x.pe", true} /* inside "mpe" */,
                         {"x.p", false},  {"x", false},     {"x.txt", false},
                         {"x.g,j", false}};
    for (const Row& row : names)
        EXPECT_EQ(KFFileManager::isImportableFileName(row.name), row.importable) << row.name;
}

TEST(FileManager, ImageKindsAndShrinking)
{
    struct TypeRow {
        const char* name;
        QByteArray data;
        QString type;
    };
    // The type is read from the first bytes and not from a file name. WebP needs more than its
    // start: "RIFF" is followed by four size bytes and only then by "WEBP", so the row that stops
    // after eight bytes is of no known type.
    const TypeRow types[] = {
        {"png", QByteArray::fromHex("89504e47"), "png"},
        {"jpeg", QByteArray::fromHex("ffd8ffe0"), "jpeg"},
        {"gif", "GIF89a", "gif"},
        {"tiff II", "II*\0", "tiff"},
        {"tiff MM", "MM\0*", "tiff"},
        {"webp", QByteArray("RIFF") + QByteArray(4, '\1') + "WEBP", "webp"},
        {"short RIFF", "RIFF\1\1\1\1", QString()},
        {"empty", QByteArray(), QString()},
        {"other", "hello", QString()},
    };
    for (const TypeRow& row : types)
        EXPECT_EQ(KFFileManager::typeForImageData(row.data), row.type) << row.name;

    struct SizeRow {
        QSize in, out;
    };
    // The longer side is brought down to 100 and the other follows in proportion: 400 x 200 is
    // divided by 4 to give 100 x 50. A picture whose longer side is 100 or less keeps its size and
    // is not enlarged.
    const SizeRow sizes[] = {{{99, 99}, {99, 99}},
                             {{400, 200}, {100, 50}},
                             {{200, 400}, {50, 100}},
                             {{100, 50}, {100, 50}},
                             {{1000, 1000}, {100, 100}}};
    for (const SizeRow& row : sizes) {
        const QImage in = picture(row.in.width(), row.in.height());
        const QImage out = KFFileManager::compressOriginalImage(in);
        EXPECT_EQ(out.size(), row.out) << row.in.width() << "x" << row.in.height();
    }
    const QImage small = picture(99, 99);
    // Equal cache keys mean that both images share the same pixel data, so a small picture is
    // handed back without being copied or scaled.
    EXPECT_EQ(KFFileManager::compressOriginalImage(small).cacheKey(), small.cacheKey());  // the same image
    EXPECT_FALSE(KFFileManager::imageToJpegData(picture(10, 10)).isEmpty());
}

TEST(FileManager, ThumbnailsOfLocalFilesAreMadeOnceAndShrunk)
{
    const QString dir = rwtest::makeTempDir("thumbs");
    const QString pic = dir + "/wide.png";
    ASSERT_TRUE(picture(400, 200).save(pic));

    // Without a kind the call only looks for a thumbnail already made and answers an empty string
    // when there is none. With a kind it makes one, after which the short form finds it too.
    EXPECT_EQ(fm().readThumbFromLocal(pic), "");
    const QString thumb = fm().readThumbFromLocal(pic, 0);
    // The folder is named by a hash of the whole path, so files of the same name in different
    // folders do not share a thumbnail.
    EXPECT_EQ(thumb, fm().netMaterialPath() + "/local/" + QString::number(EMBookmark::pathHash(pic)) + "/thumb.jpg");
    EXPECT_EQ(readImage(thumb).size(), QSize(100, 50));
    EXPECT_EQ(fm().readThumbFromLocal(pic), thumb);
    const QDateTime made = QFileInfo(thumb).lastModified();
    EXPECT_EQ(fm().readThumbFromLocal(pic, 0), thumb);  // cached: not made again
    // The path would be the same even if the thumbnail were made again; the unchanged modification
    // time shows that the file was left alone.
    EXPECT_EQ(QFileInfo(thumb).lastModified(), made);

    // A picture that cannot be read answers its own path; unknown kinds nothing.
    const QString notPicture = dir + "/fake.png";
    writeFile(notPicture, "not a picture");
    EXPECT_EQ(fm().readThumbFromLocal(notPicture, 0), notPicture);
    EXPECT_EQ(fm().readThumbFromLocal(pic + ".other", 3), "");
}

// A photo's thumbnail is drawn as the preview draws it: upright by its EXIF
// orientation, a HEIC read, a photo too large for a whole decode read at a reduced
// scale (it was the photo's own path, which the bin could not draw).
TEST(FileManager, ThumbnailsOfPhotosAsCamerasWriteThem)
{
    struct Row {
        const char* what;
        QString photo;
        QSize thumb;
    };
    // The sizes given to makePhoto are those of the upright picture. Orientations 6 and 7 swap the
    // sides, so a thumbnail made without turning would be 50 x 100 instead of 100 x 50. The last
    // row is there for its pixel count: 81 million.
    const Row rows[] = {
        {"on its side", rwtest::makePhoto(120, 60, "jpg", 6), QSize(100, 50)},
        {"mirrored and turned", rwtest::makePhoto(120, 60, "jpg", 7), QSize(100, 50)},
        {"HEIC", rwtest::makePhoto(120, 60, "heic"), QSize(100, 50)},
        {"9000 x 9000", rwtest::makePhoto(9000, 9000, "jpg"), QSize(100, 100)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_FALSE(r.photo.isEmpty());
        const QString thumb = fm().readThumbFromLocal(r.photo, KFFileManager::kThumbOfPicture);
        // A photo that cannot be read is answered by its own path, so a path that differs shows
        // that a thumbnail was really made.
        EXPECT_NE(thumb, r.photo);
        const QImage image = readImage(thumb);
        EXPECT_EQ(image.size(), r.thumb);
        // The corners are read only from an image of the expected size. A null image has no pixels
        // to read, and the size check has already reported the failure.
        if (image.size() != r.thumb)
            continue;
        // The upright picture's corners: red rises across it, green falls down it.
        const QRgb topLeft = image.pixel(2, 2), topRight = image.pixel(image.width() - 3, 2);
        const QRgb bottomLeft = image.pixel(2, image.height() - 3);
        // The size cannot tell a picture turned the wrong way round from a right one, but the
        // colours can. The margin of 40 leaves room for what JPEG compression and scaling change.
        // The square photo is checked for its size only.
        if (r.thumb.width() != r.thumb.height()) {
            EXPECT_LT(qRed(topLeft) + 40, qRed(topRight));
            EXPECT_GT(qGreen(topLeft), qGreen(bottomLeft) + 40);
        }
    }
}

TEST(FileManager, ThumbnailsOfVideoAndAudio)
{
    const QString video = rwtest::makeTestVideo(1, 320, 240, 25, false);
    ASSERT_FALSE(video.isEmpty());
    const QString vthumb = fm().readThumbFromLocal(video, 2);
    ASSERT_FALSE(vthumb.isEmpty());
    // 320 x 240 scaled to a longer side of 100 gives 100 x 75.
    EXPECT_EQ(readImage(vthumb).size(), QSize(100, 75));

    // A phone video stored on its side comes out upright.
    const QString dir = rwtest::makeTempDir("rotated");
    const QString rotated = dir + "/rotated.mp4";
    // The stream is copied and only the rotation is written beside it, so the stored frames are
    // still 320 x 240. The 75 x 100 expected below can come only from applying the rotation.
    ASSERT_TRUE(rwtest::runFfmpeg({"-i", video, "-c", "copy", "-metadata:s:v:0", "rotate=90"}, rotated));
    const QString rthumb = fm().readThumbFromLocal(rotated, 2);
    ASSERT_FALSE(rthumb.isEmpty());
    EXPECT_EQ(readImage(rthumb).size(), QSize(75, 100));

    const QString tone = rwtest::makeTone(1, 440, "mp3");
    ASSERT_FALSE(tone.isEmpty());
    EXPECT_EQ(fm().readThumbFromLocal(tone, 1), "");  // no artwork

    const QString cover = rwtest::makeColorPicture("red", 300, 300, "png");
    const QString withArt = dir + "/art.mp3";
    // The second input becomes an attached picture, which the container lists as a video stream.
    // The audio kind has to find it there; the plain tone above has no such stream and gives an
    // empty string.
    ASSERT_TRUE(rwtest::runFfmpeg({"-i", tone, "-i", cover, "-map", "0", "-map", "1", "-c", "copy",
                                   "-id3v2_version", "3", "-disposition:v", "attached_pic"},
                                  withArt));
    const QString athumb = fm().readThumbFromLocal(withArt, 1);
    ASSERT_FALSE(athumb.isEmpty());
    const QImage art = readImage(athumb);
    EXPECT_EQ(art.size(), QSize(100, 100));
    // The colour shows that the cover was decoded and not merely some picture of the right size.
    // The limit is below 255 because JPEG does not keep the exact red.
    EXPECT_GT(qRed(art.pixel(50, 50)), 200);

    EXPECT_EQ(fm().readThumbFromLocal(dir + "/missing.mp4", 2), "");

    // A 1080p anamorphic clip (1440 x 1080 pixels shown 16:9) keeps its display shape.
    const QString anamorphic = dir + "/anamorphic.mp4";
    // Each pixel is shown 4/3 as wide as it is high, so 1440 stored columns are shown as 1920.
    // 1920 x 1080 scaled to 100 gives 56.25 rows, hence 56; without the pixel shape it would be
    // 100 x 75.
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1440x1080:rate=25:duration=1", "-vf",
                                   "setsar=4/3", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
                                  anamorphic));
    const QString wide = fm().readThumbFromLocal(anamorphic, 2);
    ASSERT_FALSE(wide.isEmpty());
    EXPECT_EQ(readImage(wide).size(), QSize(100, 56));

    // Files that are no media give no thumbnail (and no crash).
    struct Fake {
        const char* name;
        QByteArray bytes;
    };
    // The third file starts as a real video and breaks off after 700 bytes, so it gets further
    // into the reader than plain text or an empty file does.
    const Fake fakes[] = {{"notes.mp4", "just some text, not a video\n"},
                          {"empty.mp4", QByteArray()},
                          {"half.mp4", [&] { QFile f(video); f.open(QIODevice::ReadOnly); return f.read(700); }()}};
    for (const Fake& f : fakes) {
        SCOPED_TRACE(f.name);
        const QString path = dir + "/" + f.name;
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        // Closing writes the buffered bytes to disk; before that the thumbnail code could find the
        // file empty.
        out.close();
        EXPECT_EQ(fm().readThumbFromLocal(path, 2), "");
        EXPECT_EQ(fm().readThumbFromLocal(path, 1), "");
    }
}

TEST(FileManager, BookmarksAreWrittenOncePerImportAndDroppedWithTheirLastBinItem)
{
    UserDefaults& defaults = UserDefaults::standard();
    EMBookmark& bookmarks = EMBookmark::defaultShareBookmark();
    const QString root = rwtest::makeTempDir("batch");
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        // The number is padded to two digits, f00 to f19. With g.mp3 in the folder below, the
        // import finds 21 files.
        files << root + QString("/f%1.mp4").arg(i, 2, 10, QChar('0'));
        writeFile(files.last());
    }
    writeFile(root + "/sub/g.mp3");

    // One import: the settings file is written once, however many files it brings.
    int64_t writes = defaults.synchronizeCount();
    EXPECT_EQ(fm().findFilesInDirectorys({root}).size(), 21);
    EXPECT_EQ(defaults.synchronizeCount() - writes, 1);
    for (const QString& f : files)
        EXPECT_TRUE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(f));
    writes = defaults.synchronizeCount();
    // g.mp3 already got its bookmark from the import of the whole folder, and importing it again
    // still costs one write. An import that finds nothing costs none.
    EXPECT_EQ(fm().findFilesInPath(root + "/sub").size(), 1);
    EXPECT_EQ(defaults.synchronizeCount() - writes, 1);
    writes = defaults.synchronizeCount();
    EXPECT_TRUE(fm().findFilesInPath(root + "/nothing-here").isEmpty());
    EXPECT_EQ(defaults.synchronizeCount(), writes);  // nothing found, nothing written

    // The bin: two items of f00, one of f01. A bookmark goes with the last item of its file.
    auto itemOf = [](const QString& path) {
        auto item = KFTrackMaterialModel::create();
        item->setFilePath(path);
        item->setName(QFileInfo(path).fileName());
        return item;
    };
    auto a = itemOf(files[0]);
    auto b = itemOf(files[0]);
    auto c = itemOf(files[1]);
    ASSERT_TRUE(fm().saveLocalMaterial(KFTrackMaterialModel::toDataRecord({a, b, c})));
    // Item a leaves the bin but b still uses f00, so its bookmark has to stay. Dropping a bookmark
    // for each removed item would fail the check that follows.
    ASSERT_TRUE(fm().saveLocalMaterial(KFTrackMaterialModel::toDataRecord({b, c})));
    EXPECT_TRUE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(files[0]));
    writes = defaults.synchronizeCount();
    // Saving an empty bin takes away the last items of f00 and f01 together. Both bookmarks go, in
    // one write of the settings.
    ASSERT_TRUE(fm().saveLocalMaterial(KFTrackMaterialModel::toDataRecord({})));
    EXPECT_EQ(defaults.synchronizeCount() - writes, 1);
    EXPECT_FALSE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(files[0]));
    EXPECT_FALSE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(files[1]));
    // f02 got its bookmark from the import and was not in the bin before or after the save. Only
    // files that leave the bin lose their bookmark, not all files that are absent from it.
    EXPECT_TRUE(bookmarks.BookmarkStartAccessingSecurityScopedResourceWithFilePath(files[2]));  // never in the bin
}

TEST(FileManager, AnInterruptedBinWriteKeepsTheOldBin)
{
    auto item = KFTrackMaterialModel::create();
    item->setName(QStringLiteral("keep.mp4"));
    ASSERT_TRUE(fm().saveLocalMaterial(KFTrackMaterialModel::toDataRecord({item})));
    const QString bin = fm().netMaterialPath() + "/local/category.json";
    const QByteArray before = readFile(bin);
    // An unreadable file would read as empty both times, and the comparison below would then prove
    // nothing.
    ASSERT_FALSE(before.isEmpty());

    // Many good records and then one that JSON cannot hold (bytes that are not
    // UTF-8): the write stops half-way through.
    json data = json::array();
    for (int i = 0; i < 2000; ++i)
        data.push_back(item->toJson());
    json bad = item->toJson();
    // nlohmann's writer throws on text that is not UTF-8. The bad record comes last so that the
    // 2000 good ones are already through when it does, and the save has to turn the exception into
    // false.
    bad["name"] = std::string("\xff\xfe");
    data.push_back(bad);
    EXPECT_FALSE(fm().saveLocalMaterial(json{{"data", data}}));

    EXPECT_EQ(readFile(bin), before);
    EXPECT_EQ(KFTrackMaterialModel::fromDataRecord(fm().readLocalMaterial()).first()->name(), "keep.mp4");
    // The pattern also matches names that continue after ".json", so a partial file left beside
    // the bin would appear in the list.
    const QStringList leftovers = QDir(fm().netMaterialPath() + "/local").entryList({"category.json*"}, QDir::Files);
    EXPECT_EQ(leftovers, QStringList{"category.json"});

    // The import's temporary bin is a file of its own.
    EXPECT_TRUE(fm().saveTempLocalMaterial(json{{"data", json::array()}}));
    // The temporary bin is read back by its own call, and the real bin is compared once more to
    // show that saving one does not touch the other.
    EXPECT_EQ(fm().readTempLocalMaterial(), (json{{"data", json::array()}}));
    EXPECT_EQ(readFile(bin), before);
}

TEST(FileManager, SmallFilesAndNames)
{
    // This test needs a cache into which no background has been saved, because the first save
    // decides what the file holds from then on.
    EXPECT_FALSE(fm().isExistAudioBGImage());
    EXPECT_TRUE(fm().saveAudioBGImage(picture(20, 10)));
    EXPECT_TRUE(fm().isExistAudioBGImage());
    const QByteArray first = readFile(fm().audioBGImagePath());
    // The second picture has another size, so its bytes would differ if it were written.
    fm().saveAudioBGImage(picture(40, 40));
    EXPECT_EQ(readFile(fm().audioBGImagePath()), first);  // written once, never replaced

    const QString dir = rwtest::makeTempDir("names");
    // With a missing folder the answer is the name with number 1 and no extension; with an
    // existing folder the extension is added. Callers have to be ready for both forms.
    EXPECT_EQ(KFFileManager::autoNamingFile("MyVideo", dir + "/missing", "mp4"), "MyVideo_1");
    EXPECT_EQ(KFFileManager::autoNamingFile("MyVideo", dir, "mp4"), "MyVideo_1.mp4");
    writeFile(dir + "/MyVideo_1.mp4");
    // The upper-case extension still takes number 2, so the next free name is MyVideo_3.mp4. On a
    // file system that ignores case, MyVideo_2.mp4 would be this very file.
    writeFile(dir + "/MyVideo_2.MP4");
    EXPECT_EQ(KFFileManager::autoNamingFile("MyVideo", dir, "mp4"), "MyVideo_3.mp4");

    EXPECT_TRUE(KFFileManager::isExistRunBackwardVideo(dir + "/MyVideo_1.mp4"));
    EXPECT_FALSE(KFFileManager::isExistRunBackwardVideo(dir + "/none.mp4"));

    // Asking for the path also creates the folder, as the check for a folder below shows.
    const QString docs = DirectoriesFile::filePath("/Reelwright Exports");
    EXPECT_TRUE(docs.endsWith("/Reelwright Exports"));
    EXPECT_TRUE(QFileInfo(docs).isDir());
}
