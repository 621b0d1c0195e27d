// Unpacking material packages and zipping folders.
#include "TestEnv.h"
#include "TestZip.h"
#include "UnpackUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>

namespace {

using rwtest::ZipEntry;
using rwtest::writeZip;

// Lists the paths below a folder, relative to it. Sorting makes the comparisons independent of
// directory order, and hidden entries are included so that a forgotten temporary file would show
// up. File contents aren't looked at.
QStringList tree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Lists the entry names of an archive in sorted order. An archive that can't be opened gives a
// single marker name, so the comparison fails with a readable difference.
QStringList zipNames(const QString& path)
{
    QStringList out;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    if (!za)
        return {QStringLiteral("<unreadable>")};
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        out << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    out.sort();
    return out;
}

// Creates missing parent folders and replaces an existing file. A failed assertion leaves only
// this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// The folder two levels above the archive is the category, and it decides the target. For effect,
// transition (also with a capital T) and mediaAnimate, packages unpack into the archive's own
// folder; for filter, text and sticker, one level higher, into the category folder. Only strings
// are compared, so the paths don't have to exist.
TEST(UnpackUtil, UnpackFolderDependsOnTheCategory)
{
    struct Case { const char* archive; const char* folder; };
    const Case cases[] = {
        {"/c/NetMaterial/effect/12_Glow/file.zip", "/c/NetMaterial/effect/12_Glow"},
        {"/c/NetMaterial/transition/Fade/Fade.zip", "/c/NetMaterial/transition/Fade"},
        {"/c/NetMaterial/Transition/Fade/Fade.zip", "/c/NetMaterial/Transition/Fade"},
        {"/c/NetMaterial/mediaAnimate/1301_ZoomIn/file.zip", "/c/NetMaterial/mediaAnimate/1301_ZoomIn"},
        {"/c/NetMaterial/filter/Warm/Warm.zip", "/c/NetMaterial/filter"},
        {"/c/NetMaterial/text/TitleIn/TitleIn.zip", "/c/NetMaterial/text"},
        // A folder named like a category higher up does not count.
        {"/home/effect/NetMaterial/sticker/Star/Star.zip", "/home/effect/NetMaterial/sticker"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnpackUtil::unpackFolderFor(QString::fromLatin1(c.archive)), QString::fromLatin1(c.folder)) << c.archive;
}

// A filter package unpacks into the category folder, so its leading "Warm/" meets the folder that
// already holds the archive. That existing folder must not count as a clash.
TEST(UnpackUtil, UnpacksAPackageBesideTheArchive)
{
    const QString root = rwtest::makeTempDir(QStringLiteral("unpack"));
    const QString archive = root + QStringLiteral("/filter/Warm/Warm.zip");
    QDir().mkpath(QFileInfo(archive).path());
    // This file stands in the item's folder before unpacking and isn't in the package, so it must
    // still be there afterwards.
    writeFile(root + QStringLiteral("/filter/Warm/updatetime.json"), "{}");
    ASSERT_TRUE(writeZip(archive, {{QStringLiteral("Warm/"), {}},
                                   {QStringLiteral("Warm/Warm/Warm.frag"), "void main(){}"},
                                   {QStringLiteral("Warm/Warm/sub/"), {}}}));
    // Success is reported by returning the archive's own path; an empty string means failure.
    EXPECT_EQ(UnpackUtil::unzipArchiveWithFilePath(archive), archive);
    EXPECT_EQ(tree(root + QStringLiteral("/filter")),
              (QStringList{QStringLiteral("Warm"), QStringLiteral("Warm/Warm"), QStringLiteral("Warm/Warm.zip"),
                           QStringLiteral("Warm/Warm/Warm.frag"), QStringLiteral("Warm/Warm/sub"),
                           QStringLiteral("Warm/updatetime.json")}));
    // Unpacking again replaces the files in place.
    EXPECT_EQ(UnpackUtil::unzipArchiveWithFilePath(archive), archive);
    QFile frag(root + QStringLiteral("/filter/Warm/Warm/Warm.frag"));
    ASSERT_TRUE(frag.open(QIODevice::ReadOnly));
    EXPECT_EQ(frag.readAll(), QByteArray("void main(){}"));
}

// Tries the ways an entry can point outside its target: parent steps with either separator, an
// absolute path, a drive letter and a symbolic link. One bad entry must refuse the whole package.
TEST(UnpackUtil, RefusesPackagesThatWouldWriteOutside)
{
    const QString root = rwtest::makeTempDir(QStringLiteral("crafted"));
    struct Case { const char* label; std::vector<ZipEntry> entries; };
    // Several cases put a harmless ok.txt first. Checking entries one at a time while writing
    // would leave that file behind, so the names have to be judged before anything reaches the
    // target.
    const std::vector<Case> cases = {
        {"parent", {{QStringLiteral("ok.txt"), "fine"}, {QStringLiteral("../x"), "escaped"}}},
        {"nested parent", {{QStringLiteral("a/../../x"), "escaped"}}},
        {"backslash parent", {{QStringLiteral("a\\..\\..\\x"), "escaped"}}},
        {"absolute", {{QStringLiteral("ok.txt"), "fine"}, {root + QStringLiteral("/abs.txt"), "escaped"}}},
        {"drive", {{QStringLiteral("C:/x"), "escaped"}}},
        {"link", {{QStringLiteral("ok.txt"), "fine"}, {QStringLiteral("link"), "/etc", true}}},
    };
    for (const Case& c : cases) {
        // The item lies below "effect", so the path-only call further down picks the same target
        // folder as the explicit call. Blanks in the label become underscores, for example
        // 1_nested_parent.
        const QString item = root + QStringLiteral("/effect/1_") + QString::fromLatin1(c.label).replace(' ', '_');
        const QString archive = item + QStringLiteral("/file.zip");
        QDir().mkpath(item);
        ASSERT_TRUE(writeZip(archive, c.entries)) << c.label;
        QString error;
        // The two entry points report failure differently: this one returns false and fills in the
        // error text, the other returns an empty path.
        EXPECT_FALSE(UnpackUtil::unzipArchive(archive, item, &error)) << c.label;
        EXPECT_FALSE(error.isEmpty()) << c.label;
        EXPECT_TRUE(UnpackUtil::unzipArchiveWithFilePath(archive).isEmpty()) << c.label;
        EXPECT_EQ(tree(item), QStringList{QStringLiteral("file.zip")}) << c.label;  // nothing written
    }
    // These are places the entries aim at: from effect/1_parent, "../x" would land at effect/x.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/effect/x")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/abs.txt")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/x")));
}

// A sticker package unpacks into the category folder, which it shares with the catalogue files and
// with other items. Staying inside the target is therefore not enough: the entries must also stay
// below the folder named after the item, here Star.
TEST(UnpackUtil, PackageInTheCategoryFolderWritesOnlyIntoItsItem)
{
    const QString root = rwtest::makeTempDir(QStringLiteral("category"));
    const QString category = root + QStringLiteral("/sticker");
    writeFile(category + QStringLiteral("/category.json"), "{\"data\":[]}");
    writeFile(category + QStringLiteral("/SaveList_3.json"), "{\"data\":[1]}");
    writeFile(category + QStringLiteral("/Other/Other/a.png"), "other");
    // The tree is listed before Star exists, so the folder and its archive are added by hand. The
    // list is sorted later because tree() returns sorted names.
    QStringList expected = tree(category) + QStringList{QStringLiteral("Star"), QStringLiteral("Star/Star.zip")};
    QDir().mkpath(category + QStringLiteral("/Star"));
    expected.sort();
    struct Case { const char* label; std::vector<ZipEntry> entries; };
    // The last case begins with the right folder and then climbs out of it, so looking at the
    // first part of the name alone wouldn't catch it.
    const std::vector<Case> cases = {
        {"catalogue file at the top", {{QStringLiteral("Star/a.png"), "ok"}, {QStringLiteral("category.json"), "{}"}}},
        {"save list at the top", {{QStringLiteral("SaveList_3.json"), "{}"}}},
        {"another item", {{QStringLiteral("Star/a.png"), "ok"}, {QStringLiteral("Other/Other/a.png"), "x"}}},
        {"climbing", {{QStringLiteral("Star/../x"), "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString archive = category + QStringLiteral("/Star/Star.zip");
        QFile::remove(archive);
        ASSERT_TRUE(writeZip(archive, c.entries));
        EXPECT_TRUE(UnpackUtil::unzipArchiveWithFilePath(archive).isEmpty());
        // The refusal covers the whole package: Star/a.png must be missing too, although it stands
        // first in two of the cases.
        EXPECT_EQ(tree(category), expected);
        QFile cat(category + QStringLiteral("/category.json"));
        ASSERT_TRUE(cat.open(QIODevice::ReadOnly));
        // tree() compares names only, so an overwritten catalogue would go unnoticed without
        // reading its bytes.
        EXPECT_EQ(cat.readAll(), QByteArray("{\"data\":[]}"));
    }
    // A package below its own item folder is unpacked.
    const QString archive = category + QStringLiteral("/Star/Star.zip");
    // The archive of the last refused case is still there and makes way for the new one.
    QFile::remove(archive);
    ASSERT_TRUE(writeZip(archive, {{QStringLiteral("Star/"), {}}, {QStringLiteral("Star/Star/a.png"), "ok"}}));
    EXPECT_EQ(UnpackUtil::unzipArchiveWithFilePath(archive), archive);
    EXPECT_TRUE(QFileInfo::exists(category + QStringLiteral("/Star/Star/a.png")));
}

// Covers text that is no archive, an empty file, a missing file, and an archive whose directory
// can be read but whose data is damaged. The last one can be noticed only while unpacking, after
// an earlier entry has already been read.
TEST(UnpackUtil, GarbageAndDamagedArchivesFailCleanly)
{
    const QString item = rwtest::makeTempDir(QStringLiteral("garbage")) + QStringLiteral("/effect/1_Bad");
    QDir().mkpath(item);
    const QString archive = item + QStringLiteral("/file.zip");

    writeFile(archive, QByteArray("this is not a zip archive at all"));
    EXPECT_TRUE(UnpackUtil::unzipArchiveWithFilePath(archive).isEmpty());

    writeFile(archive, QByteArray());
    EXPECT_TRUE(UnpackUtil::unzipArchiveWithFilePath(archive).isEmpty());

    EXPECT_TRUE(UnpackUtil::unzipArchiveWithFilePath(item + QStringLiteral("/missing.zip")).isEmpty());

    // A good archive with one byte of compressed data flipped: the checksum fails while
    // reading and the files read before it are not kept.
    QByteArray big(200000, '\0');
    // 7919 and 251 have no common factor, so the first 251 bytes all differ and leave nothing to
    // shorten by repetition. That keeps the compressed data longer than the 100 bytes skipped
    // below.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) % 251);
    ASSERT_TRUE(writeZip(archive, {{QStringLiteral("1_Bad/a.txt"), "first"}, {QStringLiteral("1_Bad/big.bin"), big}}));
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The name is 13 bytes long and is first found in the entry's local header, because the
    // central directory with its second copy stands at the end of the archive. The further 100
    // bytes lead past the rest of the header into the data.
    const int at = bytes.indexOf("1_Bad/big.bin") + 13 + 100;  // inside the compressed data
    // Exclusive or with a value other than zero always changes the byte, whatever it was.
    bytes[at] = char(bytes[at] ^ 0x5a);
    // Reading left the position at the end; without going back, the write would append a second
    // copy and leave the first one undamaged.
    f.seek(0);
    f.write(bytes);
    f.close();
    EXPECT_TRUE(UnpackUtil::unzipArchiveWithFilePath(archive).isEmpty());
    EXPECT_EQ(tree(item), QStringList{QStringLiteral("file.zip")});
}

namespace {

// Every file under folder with its bytes, and every folder: the whole state of a tree.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Folders get a marker in place of bytes, so a folder that turned into a file, or the
        // reverse, shows up as a difference.
        QByteArray bytes("<folder>");
        if (QFileInfo(p).isFile()) {
            QFile f(p);
            bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        out.insert(QDir(folder).relativeFilePath(p), bytes);
    }
    return out;
}

// Appends the lowest bytes of v, least significant first, as zip headers need them: the value 20
// in two bytes becomes 0x14 0x00.
void putLe(QByteArray& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// A small zip whose one deflated entry says it unpacks to `size` bytes (a zip bomb as
// its directory announces it; the data itself is a few bytes).
QByteArray bombZip(const QByteArray& name, uint32_t size)
{
    // The length is given because the second byte is zero; taken as a plain C string, the data
    // would end after one byte.
    const QByteArray data("\x03\x00", 2); // an empty deflate block
    QByteArray z;
    // The local and the central header share most of their fields in the same order. The central
    // one has an extra version field near the front and five more fields before the name, so one
    // function writes both and they can't disagree on sizes.
    const auto header = [&](bool central) {
        putLe(z, central ? 0x02014b50u : 0x04034b50u, 4);
        if (central)
            putLe(z, 20, 2); // made by
        putLe(z, 20, 2);     // needed
        putLe(z, 0, 2);      // flags
        putLe(z, 8, 2);      // deflate
        putLe(z, 0, 2);      // time
        putLe(z, 0x21, 2);   // date
        // The block unpacks to nothing, and the checksum of no data is 0.
        putLe(z, 0, 4);      // crc
        putLe(z, uint32_t(data.size()), 4);
        // The announced size follows the true compressed size of 2 bytes, and this mismatch is
        // what the budget test relies on.
        putLe(z, size, 4);
        putLe(z, uint32_t(name.size()), 2);
        putLe(z, 0, 2); // extra
        if (central) {
            putLe(z, 0, 2); // comment
            putLe(z, 0, 2); // disk
            putLe(z, 0, 2); // internal attributes
            putLe(z, 0, 4); // external attributes
            // The only entry starts at the beginning of the archive, so its offset is 0.
            putLe(z, 0, 4); // local header offset
        }
        z += name;
    };
    header(false);
    z += data;
    // The central directory starts where the data ends. Its start is kept now, and its length is
    // the growth after the second header; a reader needs both from the end record to find the
    // entry.
    const uint32_t cd = uint32_t(z.size());
    header(true);
    const uint32_t cdSize = uint32_t(z.size()) - cd;
    putLe(z, 0x06054b50u, 4);
    putLe(z, 0, 2);
    putLe(z, 0, 2);
    // The end record states the number of entries twice, for this disk and in total; there is one.
    putLe(z, 1, 2);
    putLe(z, 1, 2);
    putLe(z, cdSize, 4);
    putLe(z, cd, 4);
    putLe(z, 0, 2);
    return z;
}

} // namespace

// A package whose files clash with the target (a file where the target has a folder)
// is refused before anything moves: the target stays byte for byte as it was.
TEST(UnpackUtil, MergeIsAllOrNothing)
{
    const QString target = rwtest::makeTempDir(QStringLiteral("merge")) + QStringLiteral("/effect/7_Glow");
    QDir().mkpath(target + QStringLiteral("/pkg/sub"));
    writeFile(target + QStringLiteral("/pkg/a.txt"), "old a");
    writeFile(target + QStringLiteral("/pkg/sub/x.txt"), "old x");
    writeFile(target + QStringLiteral("/keep.txt"), "mine");
    const QString archive = target + QStringLiteral("/file.zip");
    // The first three entries could be merged; the last one wants a file where pkg/sub is a
    // folder. It stands at the end, so a merge that finds the clash only on reaching it would
    // already have replaced a.txt and keep.txt.
    ASSERT_TRUE(writeZip(archive, {{QStringLiteral("pkg/a.txt"), "new a"},
                                   {QStringLiteral("pkg/b.txt"), "new b"},
                                   {QStringLiteral("keep.txt"), "theirs"},
                                   {QStringLiteral("pkg/sub"), "a file where a folder is"}}));
    // Taken after the archive is written, so the archive itself belongs to the state that must not
    // change.
    const auto before = snapshot(target);
    QString error;
    EXPECT_FALSE(UnpackUtil::unzipArchive(archive, target, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(snapshot(target), before);

    // Without the clash the same package replaces and adds its files, and nothing else.
    ASSERT_TRUE(writeZip(archive, {{QStringLiteral("pkg/a.txt"), "new a"}, {QStringLiteral("pkg/b.txt"), "new b"}}));
    ASSERT_TRUE(UnpackUtil::unzipArchive(archive, target, &error)) << error.toStdString();
    auto want = before;
    want[QStringLiteral("pkg/a.txt")] = "new a";
    want[QStringLiteral("pkg/b.txt")] = "new b";
    // The second archive has other bytes than the one in the earlier snapshot, so its entry is
    // taken from the current tree. keep.txt isn't in this package and must still read "mine".
    want[QStringLiteral("file.zip")] = snapshot(target).value(QStringLiteral("file.zip"));
    EXPECT_EQ(snapshot(target), want);
}

// A small archive that would unpack to far more than it could hold is refused before
// anything is written.
TEST(UnpackUtil, PackagesBeyondTheUnpackBudgetAreRefused)
{
    const QString item = rwtest::makeTempDir(QStringLiteral("bomb")) + QStringLiteral("/effect/9_Bomb");
    QDir().mkpath(item);
    struct Case {
        const char* label;
        uint32_t announced;
    };
    // 3u << 30 is 3221225472, which fits an unsigned 32-bit field but not a signed one. The second
    // size is ten times smaller, yet still far beyond what two bytes of deflate data can unpack
    // to.
    for (const Case& c : {Case{"3 GiB", 3u << 30}, Case{"300 MiB from a few bytes", 300u << 20}}) {
        const QString archive = item + QStringLiteral("/file.zip");
        writeFile(archive, bombZip("9_Bomb/huge.bin", c.announced));
        QString error;
        EXPECT_FALSE(UnpackUtil::unzipArchive(archive, item, &error)) << c.label;
        // The unit in the message ties the refusal to the size check; a complaint about a damaged
        // archive would be a different failure.
        EXPECT_TRUE(error.contains(QStringLiteral("MB"))) << c.label << ": " << error.toStdString();
        EXPECT_EQ(tree(item), QStringList{QStringLiteral("file.zip")}) << c.label;
    }
}

TEST(UnpackUtil, ZipsAFolderWithProgress)
{
    const QString root = rwtest::makeTempDir(QStringLiteral("zip"));
    const QString proj = root + QStringLiteral("/Proj");
    writeFile(proj + QStringLiteral("/Proj.pve"), "{}");
    writeFile(proj + QStringLiteral("/Material/a.mp4"), QByteArray(5000, 'a'));
    writeFile(proj + QStringLiteral("/Material/b.png"), QByteArray(3000, 'b'));
    // No file path implies this folder, so it survives only if it gets an entry of its own.
    QDir().mkpath(proj + QStringLiteral("/Empty"));

    std::vector<double> progress;
    // The zip is created beside the folder and named after it, so the result for root/Proj is
    // root/Proj.zip.
    ASSERT_TRUE(UnpackUtil::createZipFileWithDirectory(proj, [&](double v) { progress.push_back(v); }));
    // Names start with the folder's own name. Material has no entry of its own because its files
    // already imply it, while Empty appears with a trailing slash.
    EXPECT_EQ(zipNames(root + QStringLiteral("/Proj.zip")),
              (QStringList{QStringLiteral("Proj/Empty/"), QStringLiteral("Proj/Material/a.mp4"),
                           QStringLiteral("Proj/Material/b.png"), QStringLiteral("Proj/Proj.pve")}));
    ASSERT_FALSE(progress.empty());
    // Progress must end at exactly 1 and rise strictly, so a value reported twice would fail as
    // well.
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    for (size_t i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i], progress[i - 1]);

    // Media is stored as it is (archiving costs a copy), the project file is deflated.
    {
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(root + QStringLiteral("/Proj.zip")).constData(), ZIP_RDONLY, &err);
        ASSERT_NE(za, nullptr);
        const struct {
            const char* name;
            zip_int32_t method;
        } methods[] = {{"Proj/Material/a.mp4", ZIP_CM_STORE},
                       {"Proj/Material/b.png", ZIP_CM_STORE},
                       {"Proj/Proj.pve", ZIP_CM_DEFLATE}};
        for (const auto& m : methods) {
            zip_stat_t st;
            zip_stat_init(&st);
            ASSERT_EQ(zip_stat(za, m.name, 0, &st), 0) << m.name;
            EXPECT_EQ(st.comp_method, m.method) << m.name;
        }
        zip_close(za);
    }

    // The archive unpacks to the same tree.
    const QString back = root + QStringLiteral("/back");
    // The target folder doesn't exist yet and no error text is asked for; both are accepted. The
    // entries begin with "Proj/", so the copy to compare lies one level below it.
    ASSERT_TRUE(UnpackUtil::unzipArchive(root + QStringLiteral("/Proj.zip"), back));
    EXPECT_EQ(tree(back + QStringLiteral("/Proj")), tree(proj));

    // An empty folder gives one folder entry for itself.
    const QString empty = root + QStringLiteral("/Lonely");
    QDir().mkpath(empty);
    // Progress is optional: an empty callback is accepted.
    ASSERT_TRUE(UnpackUtil::createZipFileWithDirectory(empty, nullptr));
    EXPECT_EQ(zipNames(empty + QStringLiteral(".zip")), QStringList{QStringLiteral("Lonely/")});

    // A missing folder gives false and no zip.
    EXPECT_FALSE(UnpackUtil::createZipFileWithDirectory(root + QStringLiteral("/Nothing"), nullptr));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Nothing.zip")));
}

// The check is the third argument and is asked while the archive is being made; once it answers
// true, the call returns false and leaves no file behind. The first part cancels from the start,
// the second part way through.
TEST(UnpackUtil, CancelLeavesNoZip)
{
    const QString root = rwtest::makeTempDir(QStringLiteral("cancel"));
    const QString proj = root + QStringLiteral("/Proj");
    for (int i = 0; i < 8; ++i) {
        QByteArray data(300000, '\0');
        for (int k = 0; k < data.size(); ++k)
            data[k] = char((k * (i + 3) * 2654435761u) >> 13);
        writeFile(proj + QStringLiteral("/f%1.bin").arg(i), data);
    }

    // Cancelled before the first entry: no zip, no progress.
    std::vector<double> progress;
    EXPECT_FALSE(UnpackUtil::createZipFileWithDirectory(proj, [&](double v) { progress.push_back(v); },
                                                        [] { return true; }));
    EXPECT_TRUE(progress.empty());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Proj.zip")));

    // Cancelled while the archive is being written.
    bool cancel = false;
    progress.clear();
    EXPECT_FALSE(UnpackUtil::createZipFileWithDirectory(
        proj,
        [&](double v) {
            progress.push_back(v);
            // The progress callback raises the flag that the check below reads, so the cancel
            // always comes after a quarter of the work and doesn't depend on timing.
            if (v >= 0.25)
                cancel = true;
        },
        [&] { return cancel; }));
    // Proves that the quarter was reached, and with it that at least one progress value exists for
    // the next line to read.
    EXPECT_TRUE(cancel);
    EXPECT_LT(progress.back(), 1.0);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Proj.zip")));
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), QStringList());  // no temporary file either

    // Without a check nothing cancels.
    EXPECT_TRUE(UnpackUtil::createZipFileWithDirectory(proj, nullptr));
}

// In a folder with several files the images thumb.png and bg0.png are left out, while a lone image
// is returned.
TEST(UnpackUtil, PackageFolderSubset)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("subset"));
    for (const char* n : {"thumb.png", "config.json", "bg0.png", "clip.mp4"})
        writeFile(dir + QLatin1Char('/') + QLatin1String(n), "x");
    const auto list = UnpackUtil::obtainZipSubsetWithFilePath(dir);
    ASSERT_TRUE(list.has_value());
    // The result holds full paths in name order, not in the order the files were written.
    EXPECT_EQ(*list, (QStringList{dir + QStringLiteral("/clip.mp4"), dir + QStringLiteral("/config.json")}));

    const QString single = rwtest::makeTempDir(QStringLiteral("single"));
    writeFile(single + QStringLiteral("/only.png"), "x");
    EXPECT_EQ(*UnpackUtil::obtainZipSubsetWithFilePath(single), QStringList{single + QStringLiteral("/only.png")});
    // A missing folder gives no value at all, which a caller can tell apart from an empty list.
    EXPECT_FALSE(UnpackUtil::obtainZipSubsetWithFilePath(dir + QStringLiteral("/none")).has_value());
}
