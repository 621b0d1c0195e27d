/*
 * Keeps the application's files on disk: the catalogue cache of materials, thumbnails, the local
 * media bin, freeze frames and reversed videos. The constructor works out the folders once and
 * creates them; later methods build their paths from those members, for catalogue items through
 * categoryDirectory() and itemDirectory(), for local files through localThumbDirectory(). A null
 * path from the two catalogue helpers means that a name was refused, and callers stop there. JSON
 * is read by readDictionaryFromJsonFile(), which yields an object even on failure, and written by
 * saveJsonData(), which like writeFileAtomically() goes through a temporary file. Thumbnails are
 * found again by their stem, whatever their extension.
 */
#include "KFFileManager.h"

#include "AppIdentity.h"
#include "AtomicFile.h"
#include "EMBookmark.h"
#include "StringUtils.h"
#include "VEMediaHelper.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QStandardPaths>

#include <functional>
#include <iomanip>
#include <ostream>
#include <streambuf>

#include <sys/stat.h>

using nlohmann::json;

// One text, searched as a whole by isImportableFileName(). The literals are joined by the
// compiler, so each line but the last must end in a comma, or the last entry of one line would
// merge with the first of the next.
const char* const KFImportFileTypes =
    "jpg,jpeg,bmp,png,gif,tiff,dts,webm,m1v,m2t,mp2v,mpe,mpv2,ogm,ogv,vp6,wm,webp,mtv,mkv,avi,"
    "flv,f4v,mp4,m4v,wmv,3gp,3g2,3gp2,asf,mov,vob,mpg,rmvb,ivr,nut,h261,h264,ram,dat,dv,dif,yuv,"
    "qt,mod,tod,mts,ts,m2ts,tp,trp,m2p,m2v,mpv,nsv,divx,mp3,mp2,wma,m4a,aac,wav,ogg,rm,"
    "flac,opus,oga,aiff,aif,ape,wv,ac3,mka,amr,heic,heif";

namespace {

const QString kCategoryJson = QStringLiteral("category.json");
const QString kCategoryUpdateTimeJson = QStringLiteral("category_updatetime.json");
const QString kUpdateTimeJson = QStringLiteral("updatetime.json");
const QString kTempCategoryJson = QStringLiteral("tempCategory.json");
const QString kThumb = QStringLiteral("thumb");

// A std::streambuf that writes into a QIODevice, so JSON can be streamed into a
// temporary file of AtomicFile; a failed device write puts the stream into its bad state.
class DeviceStreamBuf : public std::streambuf
{
public:
    // The device is borrowed, not owned, and must outlive the buffer. No put area is set up, so
    // nothing is held back here: single characters go through overflow(), blocks through xsputn().
    explicit DeviceStreamBuf(QIODevice* device) : m_device(device) {}

protected:
    int_type overflow(int_type ch) override
    {
        // Called with the end marker there is no character to write; any value other than eof
        // reports success.
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return m_device->write(&c, 1) == 1 ? ch : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        // A count smaller than n makes the stream set its bad state, which saveJsonData() checks
        // at the end. A device error of -1 is reported as nothing written.
        const qint64 written = m_device->write(s, n);
        return written < 0 ? 0 : static_cast<std::streamsize>(written);
    }

private:
    QIODevice* m_device;
};

// Writes data to path through a temporary file renamed over the old file.
bool writeFileAtomically(const QString& path, const QByteArray& data)
{
    return AtomicFile::write(path, data);
}

// The text of a name up to its first ".".
QString stemOf(const QString& name)
{
    // Cuts at the first dot, not the last: "thumb.old.jpg" gives "thumb", and a name that starts
    // with a dot gives an empty stem.
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Regular files (links to files included) directly in a folder, in name order.
QStringList filesIn(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The first file directly in `directory` whose stem is `stem`, as a full path.
QString firstFileWithStem(const QString& directory, const QString& stem)
{
    // With several matches the first in name order wins: "thumb.jpg" comes before "thumb.png".
    for (const QString& entry : filesIn(directory))
        if (stemOf(entry) == stem)
            return directory + QLatin1Char('/') + entry;
    return {};
}

// Every entry below a folder as a path relative to it, depth first in name
// order. Linked folders are listed but not entered.
QStringList subpathsOfDirectory(const QString& root)
{
    QStringList out;
    // A std::function rather than plain auto, because the lambda has to call itself. A folder is
    // listed before its content, for example "a", "a/x.png", "b.mp4".
    std::function<void(const QString&, const QString&)> walk = [&](const QString& dir,
                                                                 const QString& prefix) {
        const QFileInfoList entries = QDir(dir).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& fi : entries) {
            const QString rel = prefix.isEmpty() ? fi.fileName() : prefix + QLatin1Char('/') + fi.fileName();
            out.append(rel);
            // Not entering linked folders also keeps a link that points back up the tree from
            // making the walk endless.
            if (fi.isDir() && !fi.isSymLink())
                walk(fi.filePath(), rel);
        }
    };
    walk(root, QString());
    return out;
}

} // namespace

// ---- the instance and its folders ----------------------------------------------------

KFFileManager& KFFileManager::sharedManager()
{
    static KFFileManager instance;  // made once, safe against concurrent first use
    return instance;
}

KFFileManager::KFFileManager()
{
    // The custom…Path() functions create their folders as a side effect, so making the instance
    // already touches the disk. Methods that use a member afterwards do not check its folder again
    // unless they write to it.
    m_cachesMainPath = customCachesMainPath();
    m_draftPath = customDraftPath();
    m_subtitlesImagePath = customSubtitlesImagePath();
    m_netMaterialPath = customNetMaterialPath();
    m_audioBGImagePath = customAudioBGImagePath();
    m_freezeFramePath = customFreezeFramePath();
    m_runBackwardVideoPath = customRunBackwardVideoPath();
}

QString KFFileManager::customCachesMainPath() const { return AppIdentity::appCacheDir(); }

QString KFFileManager::customDraftPath() const
{
    const QString p = customCachesMainPath() + QStringLiteral("/Draft");
    createDirectoryAtPath(p);
    return p;
}

QString KFFileManager::customSubtitlesImagePath() const
{
    const QString p = customCachesMainPath() + QStringLiteral("/SubtitlesImage");
    createDirectoryAtPath(p);
    return p;
}

void KFFileManager::setSubtitlesImagePath(const QString& path)
{
    // The result is not looked at: the new path is taken even when its folder could not be made.
    createDirectoryAtPath(path);
    m_subtitlesImagePath = path;
}

QString KFFileManager::customNetMaterialPath() const
{
    const QString p = customCachesMainPath() + QStringLiteral("/NetMaterial");
    createDirectoryAtPath(p);
    return p;
}

QString KFFileManager::customAudioBGImagePath() const
{
    // Creates the "local" folder, which the media bin and the thumbnails of local files use as
    // well, but not the picture itself; saveAudioBGImage() writes that.
    const QString local = customNetMaterialPath() + QStringLiteral("/local");
    createDirectoryAtPath(local);
    return local + QStringLiteral("/audioBackground.jpg");
}

QString KFFileManager::customFreezeFramePath() const
{
    const QString p = AppIdentity::appDataDir() + QStringLiteral("/FreezeFrame");
    createDirectoryAtPath(p);
    return p;
}

QString KFFileManager::cachedFreezeFramePath() const
{
    // Only names the place inside the cache; unlike customFreezeFramePath() it creates nothing.
    // keptFilePath() uses it to recognise paths that still point there.
    return m_cachesMainPath + QStringLiteral("/FreezeFrame");
}

// Maps a freeze frame in the cache to its copy in the data folder, making the copy on first need.
// The input path comes back unchanged when it lies elsewhere, when the file is gone and no copy
// exists, or when copying fails, so the answer is never empty for a path that was not.
QString KFFileManager::keptFilePath(const QString& path) const
{
    const QFileInfo info(path);
    // Both sides are cleaned so that spellings such as "a/./b" and "a/b" compare equal. Only files
    // directly in the folder qualify, since the parent path has to match exactly.
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(cachedFreezeFramePath()) || !isSafeName(info.fileName()))
        return path;
    const QString kept = m_freezeFramePath + QLatin1Char('/') + info.fileName();
    // Looked up before the source is, so a project keeps its picture after the cache has been
    // cleared.
    if (QFileInfo(kept).isFile())
        return kept;
    if (!info.isFile())
        return path;
    createDirectoryAtPath(m_freezeFramePath);
    // Copied, not moved: a project of an earlier version may still name the cache.
    return QFile::copy(path, kept) ? kept : path;
}

QString KFFileManager::customRunBackwardVideoPath() const
{
    const QString p = customCachesMainPath() + QStringLiteral("/ReverseTmpDir");
    createDirectoryAtPath(p);
    return p;
}

bool KFFileManager::createDirectoryAtPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // An existing folder counts as success, as does a link to one; mkpath() also makes missing
    // parents.
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path);
}

// Tells whether a name can be a single path component. Separators, "." and ".." are refused so
// that folder + "/" + name stays directly in that folder, and a NUL because system calls would end
// the path there.
bool KFFileManager::isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QChar(0));
}

// The size limit for a file of a transition package, chosen by its name: any ".frag" file or
// "config.json", in any case. 0 stands for no limit, which is how packageFileProblem() takes it.
qint64 KFFileManager::mostTransitionFileBytes(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".frag"), Qt::CaseInsensitive))
        return kMostShaderBytes;
    if (name.compare(QLatin1String("config.json"), Qt::CaseInsensitive) == 0)
        return kMostPackageConfigBytes;
    return 0;
}

QString KFFileManager::packageFileProblem(const QString& path, qint64 most)
{
    // Through a link: the file it names is the one read.
    struct stat st {};
    // An empty result means no objection. A missing file gives none either: this judges only what
    // is there, and opening the file will report its absence.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    // Folders, pipes and devices are refused; opening a pipe, for one, could wait forever for a
    // writer.
    if (!S_ISREG(st.st_mode))
        return QCoreApplication::translate("KFFileManager", "not a regular file");
    // A size of exactly `most` passes. The message counts in units of 1024 bytes, so a limit of
    // 65536 reads as "64 KB".
    if (most > 0 && st.st_size > most)
        return QCoreApplication::translate("KFFileManager", "larger than %1 KB").arg(most / 1024);
    return QString();
}

// ---- JSON files -------------------------------------------------------------------------

json KFFileManager::readDictionaryFromJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return json::object();
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, bad JSON comes back as a discarded value. That, a file that
    // cannot be opened and a top level that is no object all give {}, so callers can go straight
    // to find() but cannot tell these cases from an empty object.
    json value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return json::object();
    return value;
}

bool KFFileManager::saveJsonData(const json& value, const QString& fileName, const QString& directory)
{
    // The name is checked here once for the catalogue writers, which pass their file names on
    // unchecked.
    if (!isSafeName(fileName) || !createDirectoryAtPath(directory))
        return false;
    AtomicFile::Writer file(directory + QLatin1Char('/') + fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Streamed straight into the temporary file; anything that stops the write
    // half-way (a value JSON cannot hold, a full disk) drops the temporary file
    // and leaves the old one in place.
    DeviceStreamBuf buf(&file);
    std::ostream os(&buf);
    try {
        // The JSON library takes the field width as its indentation, here two spaces per level. It
        // throws for a string that is not valid UTF-8, which is why the write sits in a try block.
        os << std::setw(2) << value;
    } catch (const std::exception&) {
        file.cancelWriting();
        return false;
    }
    os.flush();
    // Device errors do not throw; they show up only in the stream state. The position test also
    // refuses a file into which nothing was written, so that an empty file never replaces a good
    // one.
    if (!os.good() || file.pos() <= 0) {
        file.cancelWriting();
        return false;
    }
    return AtomicFile::commit(file);
}

bool KFFileManager::removeFileWithType(const QString& extension, const QString& directory)
{
    QDir dir(directory);
    // An empty path would make QDir mean the current working directory, and files there would be
    // deleted.
    if (directory.isEmpty() || !dir.exists())
        return false;
    QString wanted = extension;
    // Lets callers write the extension as "mp4" or ".mp4".
    wanted.remove(QLatin1Char('.'));
    for (const QString& entry : filesIn(directory)) {
        const int dot = entry.lastIndexOf(QLatin1Char('.'));
        // A name without a dot is compared as a whole.
        const QString ext = dot < 0 ? entry : entry.mid(dot + 1);
        if (ext.compare(wanted, Qt::CaseInsensitive) == 0)
            dir.remove(entry);
    }
    return true;
}

// ---- catalogue cache --------------------------------------------------------------------------

QString KFFileManager::categoryDirectory(const QString& category) const
{
    if (category.isEmpty())  // kinds without a folder of their own
        return m_netMaterialPath;
    // Null, as opposed to the folder returned for an empty category, marks a refused name.
    // itemDirectory() and the save and read methods test for it with isNull().
    if (!isSafeName(category))
        return {};
    return m_netMaterialPath + QLatin1Char('/') + category;
}

QString KFFileManager::itemDirectory(const QString& item, const QString& category) const
{
    const QString dir = categoryDirectory(category);
    if (dir.isNull() || !isSafeName(item))
        return {};
    return dir + QLatin1Char('/') + item;
}

bool KFFileManager::saveMaterialCategory(const QString& category, const json& value,
                                         const QString& fileName) const
{
    // Every catalogue record, lists and update times alike, is written through this overload; the
    // others only choose the file name.
    const QString dir = categoryDirectory(category);
    return !dir.isNull() && saveJsonData(value, fileName, dir);
}

bool KFFileManager::saveMaterialCategory(const QString& category, const json& value) const
{
    return saveMaterialCategory(category, value, kCategoryJson);
}

json KFFileManager::readCategoryUpdateTime(const QString& category, const QString& fileName) const
{
    const QString dir = categoryDirectory(category);
    if (dir.isNull() || !isSafeName(fileName))
        return json::object();
    return readDictionaryFromJsonFile(dir + QLatin1Char('/') + fileName);
}

json KFFileManager::readCategoryUpdateTime(const QString& category) const
{
    return readCategoryUpdateTime(category, kCategoryUpdateTimeJson);
}

bool KFFileManager::saveCategoryUpdateTime(const QString& category, const json& value,
                                           const QString& fileName) const
{
    return saveMaterialCategory(category, value, fileName);
}

bool KFFileManager::saveCategoryUpdateTime(const QString& category, const json& value) const
{
    return saveMaterialCategory(category, value, kCategoryUpdateTimeJson);
}

json KFFileManager::readCategoryItems(const QString& category, const QString& fileName) const
{
    // Lists and update times are both JSON objects in the category folder, so one reader serves
    // both.
    return readCategoryUpdateTime(category, fileName);
}

// ---- material items ---------------------------------------------------------------------------

bool KFFileManager::saveMaterialItem(const QString& item, const QString& category,
                                     const json& updateTime) const
{
    const QString dir = itemDirectory(item, category);
    // The inner braces make a key and value pair, so this stores {"update_time": …}, the key that
    // readMaterialItem() looks up.
    return !dir.isNull() && saveJsonData(json{{"update_time", updateTime}}, kUpdateTimeJson, dir);
}

json KFFileManager::readMaterialItem(const QString& item, const QString& category) const
{
    const QString dir = itemDirectory(item, category);
    // A JSON null stands for no known update time, whether the name was refused, the file is
    // missing or unreadable, or the key is not in it.
    if (dir.isNull())
        return nullptr;
    const json dict = readDictionaryFromJsonFile(dir + QLatin1Char('/') + kUpdateTimeJson);
    auto it = dict.find("update_time");
    return it == dict.end() ? json(nullptr) : *it;
}

bool KFFileManager::saveMaterialItemImage(const QString& item, const QString& category,
                                          const QByteArray& imageData, const QString& fileName) const
{
    const QString dir = itemDirectory(item, category);
    if (dir.isNull() || !isSafeName(fileName) || imageData.isEmpty() || !createDirectoryAtPath(dir))
        return false;
    // The extension follows the data, not the caller: PNG bytes saved as "thumb" become
    // "thumb.png", unknown ones "thumb.img". readMaterialItemImage() searches by stem and so needs
    // no extension.
    QString type = typeForImageData(imageData);
    if (type.isNull())
        type = QStringLiteral("img");
    return writeFileAtomically(dir + QLatin1Char('/') + fileName + QLatin1Char('.') + type, imageData);
}

QString KFFileManager::readMaterialItemImage(const QString& item, const QString& category,
                                             const QString& fileName) const
{
    const QString dir = itemDirectory(item, category);
    if (dir.isNull() || !isSafeName(fileName))
        return {};
    const QString found = firstFileWithStem(dir, fileName);
    // When nothing is stored the answer is the path without an extension, not an empty text, so a
    // caller has to check that the file exists.
    return found.isEmpty() ? dir + QLatin1Char('/') + fileName : found;
}

QString KFFileManager::readThumbImageOfMaterial(const QString& path)
{
    QString folder = QFileInfo(path).path();
    // Effect packages keep their thumbnail one folder further up.
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only a whole folder name counts, in any case and at any depth. For
    // "/c/effect/7/pkg/config.json" the folder "/c/effect/7/pkg" becomes "/c/effect/7", and the
    // thumbnail is looked for there.
    const bool isEffect = std::any_of(parts.begin(), parts.end(), [](const QString& p) {
        return p.compare(QLatin1String("effect"), Qt::CaseInsensitive) == 0;
    });
    if (isEffect)
        folder = QFileInfo(folder).path();
    const QString found = firstFileWithStem(folder, kThumb);
    return found.isEmpty() ? folder + QLatin1Char('/') + kThumb : found;
}

// True once the item folder holds, at any depth, an entry with one of the listed texts in its
// relative path. Thumbnails are passed over first, since they are pictures too and would make an
// item look downloaded when only its preview is there.
bool KFFileManager::isExistMaterialItem(const QString& item, const QString& category) const
{
    static const char* const kKinds[] = {".mp4", ".mov", ".flv", ".webm", ".mp3", ".png",
                                         ".jpg", ".bmp", ".jpeg", ".frag", "config.json"};
    const QString dir = itemDirectory(item, category);
    if (dir.isNull() || !QFileInfo(dir).isDir())
        return false;
    for (const QString& rel : subpathsOfDirectory(dir)) {
        if (rel.contains(QLatin1String("thumb.")))
            continue;
        for (const char* kind : kKinds)
            if (rel.contains(QLatin1String(kind)))
                return true;
    }
    return false;
}

// The order within each list matters: getMaterialItemFilePath() tries the kinds from left to
// right. An unknown kind gives an empty list, and with it no file.
QStringList KFFileManager::materialFileKinds(int64_t kind)
{
    switch (kind) {
    case KFLibraryKindOpening:
    case KFLibraryKindBackdrop:
        return {".mp4", ".mov", ".flv", ".webm", ".png", ".jpg", ".bmp"};
    case KFLibraryKindText:
    case 4:
    case 5:
    case KFLibraryKindEffect:
    case KFLibraryKindMediaAnimate:
        return {"config.json"};
    case KFLibraryKindTransition:
        return {".frag", ".jpeg", "config.json"};
    case KFLibraryKindFilter:
        return {".frag"};
    case KFLibraryKindOverlay:
    case KFLibraryKindSticker:
        return {".mp4", ".webm", ".png"};
    case KFLibraryKindCloudMusic:
    case KFLibraryKindAudio:
        return {".mp3"};
    default:
        return {};
    }
}

QString KFFileManager::getMaterialItemFilePath(const QString& item, const QString& category,
                                               int64_t kind) const
{
    const QString dir = itemDirectory(item, category);
    if (dir.isNull() || !QFileInfo(dir).isDir())
        return QStringLiteral("");
    const QStringList kinds = materialFileKinds(kind);
    if (kinds.isEmpty())
        return QStringLiteral("");
    const QStringList entries = subpathsOfDirectory(dir);
    // Kinds form the outer loop, so a better kind wins over an earlier name. For a transition
    // holding "config.json" and "main.frag", the answer is "main.frag", although "config.json"
    // sorts first.
    for (const QString& k : kinds)
        for (const QString& rel : entries)
            if (rel.contains(k) && !rel.contains(kThumb))
                return dir + QLatin1Char('/') + rel;
    return QStringLiteral("");
}

bool KFFileManager::removeMaterialItem(const QString& item, const QString& category) const
{
    const QString dir = itemDirectory(item, category);
    if (dir.isNull())
        return false;
    if (!QFileInfo(dir).isDir())
        return true;  // nothing cached
    // Packages lie in the item folder in several shapes (a plain file, a zip and what
    // was unpacked beside it or into a folder of the item's name): everything but the
    // thumbnail and the update time belongs to the package.
    bool gone = true;
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : entries) {
        const QString name = fi.fileName();
        // The part before the first dot is compared, so "thumb.jpg" and "thumb.png" both stay.
        if (name == kUpdateTimeJson || name.section(QLatin1Char('.'), 0, 0) == kThumb)
            continue;
        bool removed;
        if (fi.isSymLink() || !fi.isDir())
            removed = QFile::remove(fi.filePath());  // a link goes itself, never what it points to
        else
            removed = QDir(fi.filePath()).removeRecursively();
        // One failure does not stop the loop; the rest is still removed and the result is false.
        gone = gone && removed;
    }
    return gone;
}

// ---- package and music lookups ----------------------------------------------------------------

QString KFFileManager::findFilePackagePath(const QString& path, bool isReturnFilePath) const
{
    if (isReturnFilePath && QFileInfo::exists(path))
        return path;
    // For "/m/kind/item/item/clip.mp4" the name is "item". Dropping the file and then both
    // trailing "item" folders leaves "/m/kind/", whose files are searched for a record of that
    // name.
    QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return QStringLiteral("");
    const QString name = parts.at(parts.size() - 2);
    // The kind folder: the path without its file and without the trailing
    // folders named after the item (the item folder and its unpacked package).
    // Taken apart by position, so a folder elsewhere in the path that happens
    // to carry the same text is left alone.
    parts.removeLast();
    while (!parts.isEmpty() && parts.last() == name)
        parts.removeLast();
    // Nothing left, or only the empty part before a leading "/": there is no kind folder to
    // search, and the root folder is not read.
    if (parts.isEmpty() || (parts.size() == 1 && parts.first().isEmpty()))
        return QStringLiteral("");
    const QString folder = parts.join(QLatin1Char('/')) + QLatin1Char('/');
    // Every file in the folder is tried as JSON. Those that are not, or that hold no "data" list,
    // simply give no answer.
    for (const QString& entry : filesIn(folder)) {
        const QString found = findPackagePathFromFile(folder + entry, name);
        if (!found.isEmpty())
            return found;
    }
    return QStringLiteral("");
}

QString KFFileManager::findPackagePathFromFile(const QString& jsonFile, const QString& itemName)
{
    const json dict = readDictionaryFromJsonFile(jsonFile);
    auto data = dict.find("data");
    if (data == dict.end() || !data->is_array())
        return QStringLiteral("");
    // Converted once to UTF-8, the form in which the JSON library holds its strings, so that no
    // record has to be converted for the comparison.
    const std::string wanted = itemName.toStdString();
    for (const json& record : *data) {
        if (!record.is_object())
            continue;
        auto n = record.find("name");
        if (n == record.end() || !n->is_string() || n->get_ref<const std::string&>() != wanted)
            continue;
        // "file_package" is preferred to "file". When a matching record has neither as a non-empty
        // text, the search goes on to the next record with the same name.
        for (const char* key : {"file_package", "file"}) {
            auto v = record.find(key);
            if (v != record.end() && v->is_string() && !v->get_ref<const std::string&>().empty())
                return QString::fromStdString(v->get<std::string>());
        }
    }
    return QStringLiteral("");
}

namespace {
// The record of a music list whose download address (up to "?v") hashes to
// the stem of fileName; `key` picks the answer ("name" or "file").
QString musicFromFile(const QString& jsonFile, const QString& fileName, const char* key)
{
    const QString stem = stemOf(fileName);
    const json dict = KFFileManager::readDictionaryFromJsonFile(jsonFile);
    auto data = dict.find("data");
    if (data == dict.end() || !data->is_array())
        return QStringLiteral("");
    for (const json& record : *data) {
        if (!record.is_object())
            continue;
        auto f = record.find("file");
        if (f == record.end() || !f->is_string())
            continue;
        QString address = QString::fromStdString(f->get<std::string>());
        // Only the part before "?v" goes into the hash: "a.mp3?v=2" is hashed as "a.mp3", so a new
        // version number still matches. When "file" is the wanted answer, it is returned in full
        // with that ending.
        const int q = address.indexOf(QLatin1String("?v"));
        if (q >= 0)
            address = address.left(q);
        if (kf::MD5ForLower16Bate(address) != stem)
            continue;
        // The first record that matches decides: if it lacks the wanted key, the result is empty
        // and later records are not tried.
        auto v = record.find(key);
        if (v != record.end() && v->is_string())
            return QString::fromStdString(v->get<std::string>());
        return QStringLiteral("");
    }
    return QStringLiteral("");
}
} // namespace

// Shared by the name and the package lookup. An existing path is returned as it is, for both;
// otherwise the lists lying beside the missing file are searched for the record that its name was
// hashed from.
QString KFFileManager::musicLookup(const QString& path, bool wantName) const
{
    if (QFileInfo::exists(path))
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const QString folder = path.left(slash + 1);  // the path less its last component, by position
    if (folder.isEmpty() || name.isEmpty())
        return QStringLiteral("");
    for (const QString& entry : filesIn(folder)) {
        const QString found = wantName ? findMusicNameFromFile(folder + entry, name)
                                       : findMuiscPackageFromFile(folder + entry, name);
        if (!found.isEmpty())
            return found;
    }
    return QStringLiteral("");
}

QString KFFileManager::findMusicNameWithPath(const QString& path) const { return musicLookup(path, true); }

QString KFFileManager::findMusicNameFromFile(const QString& jsonFile, const QString& fileName)
{
    return musicFromFile(jsonFile, fileName, "name");
}

QString KFFileManager::findMuiscPackagePath(const QString& path) const { return musicLookup(path, false); }

QString KFFileManager::findMuiscPackageFromFile(const QString& jsonFile, const QString& fileName)
{
    return musicFromFile(jsonFile, fileName, "file");
}

// ---- local files ------------------------------------------------------------------------------

bool KFFileManager::isImportableFileName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = fileName.mid(dot + 1);
    // A comma is refused because the list is searched as one text: "mp4,m4v" would otherwise match
    // across two entries. The minimum of two characters keeps a single letter from matching inside
    // some entry.
    if (ext.size() < 2 || ext.contains(QLatin1Char(',')))
        return false;
    return QString::fromLatin1(KFImportFileTypes).contains(ext, Qt::CaseInsensitive);
}

QStringList KFFileManager::findFilesInDirectorys(const QStringList& paths, QStringList* leftOut) const
{
    QStringList out;
    // Each path is walked on its own and in order, so a file reached from two of them appears
    // twice in the result.
    for (const QString& p : paths)
        out += importableFilesBelow(p, leftOut);
    // One write of the settings for the whole import.
    EMBookmark::defaultShareBookmark().saveOpenFilesToBookmarks(out);
    return out;
}

QStringList KFFileManager::findFilesInPath(const QString& path) const
{
    const QStringList out = importableFilesBelow(path);
    EMBookmark::defaultShareBookmark().saveOpenFilesToBookmarks(out);
    return out;
}

// Collects importable files below a path, or the path itself when it is a file. What is passed
// over for its type, its absence or its link target goes to leftOut when the caller gives one; a
// folder met a second time is skipped silently.
QStringList KFFileManager::importableFilesBelow(const QString& path, QStringList* leftOut)
{
    QStringList out;
    QSet<QString> visitedFolders;  // canonical paths: a link loop is entered once
    // A link below a chosen folder is followed only while it stays inside that folder:
    // choosing a folder is no choice of what its links lead to (a home folder, "/").
    const QFileInfo root(path);
    // Empty when a single file was chosen, and leadsOut() then restricts nothing.
    const QString inside = root.isDir() ? root.canonicalFilePath() : QString();
    const auto leadsOut = [&inside](const QFileInfo& fi) {
        if (inside.isEmpty() || !fi.isSymLink())
            return false;
        const QString target = fi.canonicalFilePath();
        // The added "/" keeps a neighbour with a longer name out: for "/media/a" the target
        // "/media/ab/x" leads outside. The root folder already ends in "/", and a second one would
        // match nothing.
        return target != inside && !target.startsWith(inside == QLatin1String("/") ? inside : inside + QLatin1Char('/'));
    };
    std::function<void(const QString&)> walk = [&](const QString& p) {
        const QFileInfo fi(p);
        // The chosen path itself may be any link, since the user picked it; the rule applies only
        // to links met below it.
        if (!fi.exists() || (p != path && leadsOut(fi))) {
            // Gone since it was chosen, a link whose target is gone or one leading out of
            // the chosen folder: named, not dropped.
            if (leftOut)
                leftOut->append(p);
            return;
        }
        if (fi.isDir()) {
            const QString canonical = fi.canonicalFilePath();
            if (canonical.isEmpty() || visitedFolders.contains(canonical))
                return;
            visitedFolders.insert(canonical);
            const QStringList entries = QDir(p).entryList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
            for (const QString& e : entries)
                walk(p + QLatin1Char('/') + e);
            return;
        }
        if (isImportableFileName(fi.fileName()))
            out.append(p);
        else if (leftOut)
            leftOut->append(p);
    };
    walk(path);
    return out;
}

// ---- thumbnails of local files ------------------------------------------------------------------

QString KFFileManager::localThumbDirectory(const QString& path) const
{
    // Each source path gets a folder named after its hash, which avoids having to turn a full path
    // into a valid file name.
    return m_netMaterialPath + QStringLiteral("/local/") + QString::number(EMBookmark::pathHash(path));
}

QString KFFileManager::readThumbFromLocal(const QString& path) const
{
    return firstFileWithStem(localThumbDirectory(path), kThumb);
}

QString KFFileManager::plannedThumbPath(const QString& path) const
{
    // Must match what saveThumbImageDataToLocal() builds for the type "jpg". It only names the
    // file and creates nothing.
    return localThumbDirectory(path) + QLatin1Char('/') + kThumb + QStringLiteral(".jpg");
}

QString KFFileManager::readThumbFromLocal(const QString& path, int64_t type) const
{
    // A stored thumbnail is used without opening the source again. Otherwise one is made now, with
    // 0 for an image, 1 for audio and 2 for video.
    const QString cached = readThumbFromLocal(path);
    if (!cached.isEmpty())
        return cached;
    switch (type) {
    case 0:
        return saveThumbForLocalImage(path);
    case 1:
        return saveThumbForLocalAudio(path);
    case 2:
        return saveThumbForLocalVideo(path);
    default:
        return QStringLiteral("");
    }
}

namespace {

// The picture at the start of a file through the engine (its probe and snapshot,
// with their guards on what they open), in the display shape: an anamorphic or
// rotated video comes out as it is shown. The cover art of an audio file is its
// picture. A null image when the file has none the engine can read.
QImage engineFrameAtStart(const QString& path)
{
    VEMediaHelper::Facts facts;
    // A file without a picture size, such as audio with no cover art, ends here with a null image.
    if (!VEMediaHelper::probe(path, &facts) || facts.video.width <= 0 || facts.video.height <= 0)
        return QImage();
    // Taken at most 300 high: the thumbnail is far smaller still.
    return VEMediaHelper::snapshotFrameOfMedia(path, 0, QSizeF(facts.video.width, facts.video.height), 300);
}

} // namespace

QString KFFileManager::saveThumbForLocalImage(const QString& path) const
{
    // Through the engine first, as the preview draws it: upright by its EXIF
    // orientation, a HEIC photo, a photo too large for a whole decode read at a
    // reduced scale. Qt reads what the engine does not (an SVG, an icon file).
    QImage image = engineFrameAtStart(path);
    if (image.isNull()) {
        QImageReader reader(path);
        // Without this Qt would return the pixels as stored and ignore the EXIF orientation.
        reader.setAutoTransform(true);
        image = reader.read();
    }
    const QString stored = image.isNull()
        ? QString()
        : saveThumbImageDataToLocal(imageToJpegData(compressOriginalImage(image)), path, QStringLiteral("jpg"));
    // An image can stand in for its own thumbnail, so a failure gives back the source path; the
    // audio and video versions give an empty text.
    return stored.isEmpty() ? path : stored;
}

QString KFFileManager::saveThumbForLocalAudio(const QString& path) const
{
    const QImage art = engineFrameAtStart(path);
    if (art.isNull())
        return QStringLiteral("");
    return saveThumbImageDataToLocal(imageToJpegData(compressOriginalImage(art)), path, QStringLiteral("jpg"));
}

QString KFFileManager::saveThumbForLocalVideo(const QString& path) const
{
    const QImage frame = engineFrameAtStart(path);
    if (frame.isNull() || frame.width() == 0)
        return QStringLiteral("");
    return saveThumbImageDataToLocal(imageToJpegData(compressOriginalImage(frame)), path, QStringLiteral("jpg"));
}

QString KFFileManager::saveThumbImageToLocal(const QImage& image, const QString& path) const
{
    // Stores the picture at the size it comes in, unlike the saveThumbForLocal… methods, which
    // reduce it first. A null image encodes to no data and is refused in the next step.
    return saveThumbImageDataToLocal(imageToJpegData(image), path, QStringLiteral("jpg"));
}

QString KFFileManager::saveThumbImageDataToLocal(const QByteArray& data, const QString& path,
                                                 const QString& imageType) const
{
    // The type becomes part of the file name and therefore has to pass the same check as a name.
    if (data.isEmpty() || !isSafeName(imageType))
        return QStringLiteral("");
    const QString dir = localThumbDirectory(path);
    if (!createDirectoryAtPath(dir))
        return QStringLiteral("");
    const QString target = dir + QLatin1Char('/') + kThumb + QLatin1Char('.') + imageType;
    return writeFileAtomically(target, data) ? target : QStringLiteral("");
}

QString KFFileManager::saveThumbImage(const QImage& image, const QString& directory,
                                      const QString& fileName)
{
    if (!isSafeName(fileName) || !createDirectoryAtPath(directory))
        return QStringLiteral("");
    const QByteArray data = imageToJpegData(image);
    if (data.isEmpty())
        return QStringLiteral("");
    const QString target = directory + QLatin1Char('/') + fileName + QStringLiteral(".jpg");
    return writeFileAtomically(target, data) ? target : QStringLiteral("");
}

bool KFFileManager::isExistAudioBGImage() const { return QFileInfo::exists(m_audioBGImagePath); }

bool KFFileManager::saveAudioBGImage(const QImage& image) const
{
    // The first picture stored stays: a later call reports success without writing.
    if (isExistAudioBGImage())
        return true;
    const QByteArray data = imageToJpegData(image);
    // The folder was made at start-up but may have been deleted since.
    if (data.isEmpty() || !createDirectoryAtPath(QFileInfo(m_audioBGImagePath).path()))
        return false;
    return writeFileAtomically(m_audioBGImagePath, data);
}

bool KFFileManager::isExistRunBackwardVideo(const QString& path) { return QFileInfo::exists(path); }

QString KFFileManager::reversedCopyPath(const QString& source) const
{
    const QFileInfo info(source);
    const qint64 modified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
    // Size and modification time are part of the hashed text, so a source edited in place gets a
    // new file name and its old reversed copy is no longer picked up. A missing source counts as
    // size 0 and time 0.
    const QString identity = QStringLiteral("%1\n%2\n%3").arg(source).arg(info.size()).arg(modified);
    return QStringLiteral("%1/%2.mp4").arg(QDir::cleanPath(m_runBackwardVideoPath)).arg(qulonglong(EMBookmark::pathHash(identity)));
}

QString KFFileManager::autoNamingFile(const QString& name, const QString& directory,
                                      const QString& fileType)
{
    if (!QFileInfo(directory).isDir())
        return name + QStringLiteral("_1");
    QSet<QString> taken;
    for (const QString& entry : filesIn(directory))
        if (entry.contains(fileType, Qt::CaseInsensitive))
            taken.insert(entry.toLower());
    // Takes the lowest free number: with "clip_1.mp4" and "CLIP_2.MP4" present, the result is
    // "clip_3.mp4". It ends because the set of taken names is finite. Nothing is created, so the
    // name is not reserved.
    for (qint64 n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1_%2.%3").arg(name).arg(n).arg(fileType);
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

// ---- local media bin ------------------------------------------------------------------------------

namespace {

// The file paths the items of a bin record name.
QSet<QString> binFilePaths(const json& bin)
{
    QSet<QString> out;
    const auto data = bin.find("data");
    if (data == bin.end() || !data->is_array())
        return out;
    for (const json& item : *data) {
        if (!item.is_object())
            continue;
        const auto path = item.find("filePath");
        if (path != item.end() && path->is_string())
            out.insert(QString::fromStdString(path->get<std::string>()));
    }
    return out;
}

} // namespace

bool KFFileManager::saveLocalMaterial(const json& value) const
{
    // Has to be read before the save, which overwrites the same file.
    const QSet<QString> before = binFilePaths(readLocalMaterial());
    if (!saveJsonData(value, kCategoryJson, m_netMaterialPath + QStringLiteral("/local")))
        return false;
    // A file whose last item left the bin is no longer remembered.
    const QSet<QString> gone = before - binFilePaths(value);
    EMBookmark::defaultShareBookmark().removeFileBookmarks(QStringList(gone.cbegin(), gone.cend()));
    return true;
}

json KFFileManager::readLocalMaterial() const
{
    return readDictionaryFromJsonFile(m_netMaterialPath + QStringLiteral("/local/") + kCategoryJson);
}

bool KFFileManager::saveTempLocalMaterial(const json& value) const
{
    // A separate file beside the bin's own record; saving it leaves that record and the file
    // bookmarks alone.
    return saveJsonData(value, kTempCategoryJson, m_netMaterialPath + QStringLiteral("/local"));
}

json KFFileManager::readTempLocalMaterial() const
{
    return readDictionaryFromJsonFile(m_netMaterialPath + QStringLiteral("/local/") + kTempCategoryJson);
}

// ---- images -----------------------------------------------------------------------------------------

QString KFFileManager::typeForImageData(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    // Goes by the leading bytes and never decodes, so a match does not prove the image is
    // readable. A null result means unknown.
    switch (static_cast<unsigned char>(data.at(0))) {
    case 0x89:
        return QStringLiteral("png");
    case 0xFF:
        return QStringLiteral("jpeg");
    case 'G':
        return QStringLiteral("gif");
    case 'I':
    case 'M':
        return QStringLiteral("tiff");
    case 'R':
        // RIFF also wraps sound and video, so the first letter is not enough: bytes 8 to 11 must
        // read "WEBP", which needs at least 12 bytes.
        if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
            return QStringLiteral("webp");
        return {};
    default:
        return {};
    }
}

QImage KFFileManager::compressOriginalImage(const QImage& image)
{
    // Left alone only when both sides are under 100: 80 x 60 stays, while 50 x 120 is reduced to
    // 42 x 100.
    if (image.isNull() || (image.width() < 100 && image.height() < 100))
        return image;
    int w, h;
    if (image.width() >= image.height()) {
        w = 100;
        // The longer side becomes 100: 1920 x 1080 gives 100 x 56. The minimum of 1 matters for
        // extreme shapes: 3000 x 10 would round to a height of 0 and an empty image.
        h = qMax(1, qRound(image.height() * 100.0 / image.width()));
    } else {
        h = 100;
        w = qMax(1, qRound(image.width() * 100.0 / image.height()));
    }
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray KFFileManager::imageToJpegData(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha channel, so the image is brought to an opaque format first. A null image
    // or a failed encoding gives empty data, which the callers take as nothing to store.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", kJpegQuality))
        return {};
    return data;
}

// ---- documents folder -------------------------------------------------------------------------------

QString DirectoriesFile::filePath(const QString& name)
{
    // The name is appended without a separator, so it has to bring its own leading "/" to land
    // inside the documents folder. The path is made as a folder when it is not one yet, and is
    // returned even if that fails.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + name;
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
    return path;
}
