/*
 * Unpacks zip packages into a folder and zips a folder, both with libzip. Unpacking goes through
 * three stages: the archive's entries are vetted by name, kind and announced size; they are
 * extracted into a temporary folder inside the target; PackageMerge then renames the result into
 * place. A refusal in the first two stages therefore touches no file the target already had, and
 * the temporary folder goes with its owner on every return. Zipping queues its entries first and
 * lets zip_close do the reading and compressing, so the progress and cancel callbacks are
 * registered just before that call.
 */
#include "UnpackUtil.h"
#include "SourceMaterialType.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Why a package is refused reaches the user inside the library's download message; this
// names the translation context of those words so that lupdate files them there.
struct UnpackTexts {
    Q_DECLARE_TR_FUNCTIONS(UnpackUtil)
};

constexpr zip_int64_t kMaxEntries = 100000;
// What a package may unpack to: never more than kMaxPackageSize, and never more than
// kMaxExpansion times its archive (beyond a floor for small archives of text), so a
// small download cannot fill the disk.
constexpr zip_uint64_t kMaxPackageSize = zip_uint64_t(2) << 30;   // 2 GiB
constexpr zip_uint64_t kMaxExpansion = 100;
constexpr zip_uint64_t kExpansionFloor = zip_uint64_t(256) << 20; // 256 MiB

// The floor applies first and the cap last: a 1 MiB archive gets 256 MiB, one of 10 MiB gets 1000
// MiB, and one of 30 MiB, which would get 3000 MiB, is held to 2 GiB. A file that is missing
// counts as size 0.
zip_uint64_t unpackBudget(const QString& archivePath)
{
    const zip_uint64_t archive = zip_uint64_t(std::max<qint64>(0, QFileInfo(archivePath).size()));
    return std::min(kMaxPackageSize, std::max(kExpansionFloor, archive * kMaxExpansion));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Why an entry name is refused, or empty when it is acceptable.
QString refusedName(const QString& name)
{
    if (name.isEmpty())
        return UnpackTexts::tr("empty entry name");
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return UnpackTexts::tr("absolute entry %1").arg(name);
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return UnpackTexts::tr("absolute entry %1").arg(name);
    // Both slashes count as separators, so "a\..\b" is caught as well as "a/../b". Only a whole
    // component of two dots is refused: "a..b" passes, while "a/../b" is refused although it would
    // stay inside.
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (p == QLatin1String(".."))
            return UnpackTexts::tr("entry %1 climbs out of its folder").arg(name);
        for (QChar c : p)
            if (c.unicode() < 0x20)
                return UnpackTexts::tr("entry %1 has control characters").arg(name);
    }
    return QString();
}

// Drops empty and "." components: "./a//b/" becomes "a/b", and "./" becomes the empty text. It
// leaves ".." alone, so refusedName must have passed the name first.
QString cleanRelative(const QString& name)
{
    QStringList out;
    for (const QString& p : QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')))
        if (!p.isEmpty() && p != QLatin1String("."))
            out << p;
    return out.join(QLatin1Char('/'));
}

// Moving a staged package into its target folder, all or nothing. Every clash is
// looked for before anything moves (a file where the target has a real folder);
// then files move one by one, each replaced file first set aside in the staging
// folder, and a failure puts everything back as it was.
class PackageMerge {
public:
    explicit PackageMerge(const QString& aside) : m_aside(aside) {}

    // False (nothing changed) when some file of src would replace a real folder of dst.
    bool check(const QString& src, const QString& dst) const
    {
        const QFileInfoList entries = QDir(src).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& e : entries) {
            const QString target = dst + QLatin1Char('/') + e.fileName();
            const QFileInfo t(target);
            if (e.isDir()) {
                // Only a real folder at the target needs a deeper look. Where nothing, a file or a
                // link stands there, move makes a fresh folder, and nothing below it can clash.
                if (t.isDir() && !t.isSymLink() && !check(e.filePath(), target))
                    return false;
            } else if (t.isDir() && !t.isSymLink()) {
                return false;
            }
        }
        return true;
    }

    // Moves src into dst; on failure everything moved so far goes back.
    bool move(const QString& src, const QString& dst)
    {
        if (moveTree(src, dst))
            return true;
        undo();
        return false;
    }

private:
    // One completed change. It is recorded only after it succeeded, so a change that fails halfway
    // must put its own set-aside file back.
    struct Step {
        QString moved;    // a file now in the target (or a folder made there)
        QString from;     // where it came from ("" for a folder made)
        QString setAside; // what stood at `moved` before, now in the aside folder ("" for nothing)
    };

    static bool renamePath(const QString& from, const QString& to)
    {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    }

    // Puts what stands at target aside (a file, or a link where a folder is needed).
    bool putAside(const QString& target, QString* where)
    {
        *where = m_aside + QStringLiteral("/%1").arg(m_asideCount++);
        // The counter gives flat names "0", "1" and so on, so files of one name from different
        // folders do not overwrite each other here.
        return renamePath(target, *where);
    }

    bool moveTree(const QString& src, const QString& dst)
    {
        // Hidden entries must be listed too: what is missed here would stay in the staging folder
        // and be deleted with it.
        const QFileInfoList entries = QDir(src).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& e : entries) {
            const QString target = dst + QLatin1Char('/') + e.fileName();
            const QFileInfo t(target);
            // exists follows links and is false for a dangling one, which still occupies the name;
            // isSymLink catches that case.
            const bool exists = t.exists() || t.isSymLink();
            if (e.isDir()) {
                // Links found where a folder is needed are replaced by real folders, so
                // nothing is written through them.
                if (!(t.isDir() && !t.isSymLink())) {
                    Step step{target, QString(), QString()};
                    if (exists && !putAside(target, &step.setAside))
                        return false;
                    if (!QDir().mkdir(target)) {
                        if (!step.setAside.isEmpty())
                            renamePath(step.setAside, target);
                        return false;
                    }
                    // Recorded before the contents move, so that undo, going backwards, empties
                    // the folder before it removes it. A real folder that was already there is not
                    // recorded and stays.
                    m_steps.push_back(step);
                }
                if (!moveTree(e.filePath(), target))
                    return false;
            } else {
                Step step{target, e.filePath(), QString()};
                if (exists && !putAside(target, &step.setAside))
                    return false;
                if (!renamePath(e.filePath(), target)) {
                    // This step is not in m_steps yet, so undo would not know of the file set
                    // aside.
                    if (!step.setAside.isEmpty())
                        renamePath(step.setAside, target);
                    return false;
                }
                m_steps.push_back(step);
            }
        }
        return true;
    }

    void undo()
    {
        // Newest first: with the steps "folder made, file moved in", the file returns to staging
        // and then rmdir finds the folder empty. Within a step the moved item leaves before the
        // old one returns, since both need the same path.
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            if (it->from.isEmpty())
                QDir().rmdir(it->moved); // a folder made for the package, empty again
            else
                renamePath(it->moved, it->from);
            if (!it->setAside.isEmpty())
                renamePath(it->setAside, it->moved);
        }
        m_steps.clear();
    }

    QString m_aside;
    int m_asideCount = 0;
    std::vector<Step> m_steps;
};

// What libzip reports, in the interface's words (its own texts are English).
QString zipWords(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP: return UnpackTexts::tr("not a zip archive");
    case ZIP_ER_INCONS: return UnpackTexts::tr("the archive is inconsistent");
    case ZIP_ER_CRC: return UnpackTexts::tr("a checksum does not match");
    case ZIP_ER_EOF: return UnpackTexts::tr("the archive ends too early");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return UnpackTexts::tr("the archive cannot be read");
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT: return UnpackTexts::tr("the archive cannot be opened");
    case ZIP_ER_MEMORY: return UnpackTexts::tr("not enough memory");
    case ZIP_ER_COMPNOTSUPP: return UnpackTexts::tr("a compression method that is not supported");
    case ZIP_ER_ZLIB: return UnpackTexts::tr("damaged compressed data");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD: return UnpackTexts::tr("encrypted entries");
    default: break;
    }
    return UnpackTexts::tr("archive error %1").arg(code);
}

// Copies one entry in pieces of up to 64 KiB and succeeds only when the bytes read equal the
// announced size exactly. On failure a partial file may remain at outPath; unzipArchive leaves
// that to the removal of its staging folder.
bool extractEntry(zip_t* za, zip_uint64_t index, zip_uint64_t size, const QString& outPath, QString* error)
{
    if (!QDir().mkpath(QFileInfo(outPath).path())) {
        setError(error, UnpackTexts::tr("cannot create %1").arg(QFileInfo(outPath).path()));
        return false;
    }
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
        setError(error, zipWords(zip_error_code_zip(zip_get_error(za))));
        return false;
    }
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        zip_fclose(zf);
        setError(error, UnpackTexts::tr("cannot write %1").arg(outPath));
        return false;
    }
    std::vector<char> buffer(1 << 16);
    zip_uint64_t total = 0;
    bool ok = true;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n < 0) {
            setError(error, zipWords(zip_error_code_zip(zip_file_get_error(zf))));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        // Tested before the write: an entry announced with 10 bytes that delivers 12 in its first
        // piece is stopped with nothing written. unzipArchive checks the sum of the announced
        // sizes against its budget, so that budget holds only if each entry keeps to its own size.
        if (total > size || out.write(buffer.data(), n) != n) {
            setError(error, UnpackTexts::tr("entry larger than announced or not writable"));
            ok = false;
            break;
        }
    }
    zip_fclose(zf);
    out.close();
    if (ok && total != size) {
        setError(error, UnpackTexts::tr("entry shorter than announced"));
        ok = false;
    }
    return ok;
}

bool isTransitionLike(const QString& categoryFolderName)
{
    return categoryFolderName.compare(QLatin1String("transition"), Qt::CaseInsensitive) == 0
           || categoryFolderName.compare(QLatin1String("effect"), Qt::CaseInsensitive) == 0
           || categoryFolderName.compare(QLatin1String("mediaAnimate"), Qt::CaseInsensitive) == 0;
}

// State shared by the two libzip callbacks, which get it as a plain pointer. It points at the
// caller's functions, so both it and they must live until zip_close is done. steps is the number
// of entries queued, at least 1; last is the highest fraction reported so far.
struct ZipProgress {
    const UnpackUtil::ProgressBlock* progress = nullptr;
    const UnpackUtil::CancelCheck* cancelled = nullptr;
    double steps = 1;
    double last = 0;
};

} // namespace

// With "/m/effect/12/a.zip" d1 is "/m/effect/12", d2 is "/m/effect" and the category "effect"
// selects d1; with "/m/text/12/a.zip" the result is "/m/text".
QString UnpackUtil::unpackFolderFor(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QString();
    const QString d1 = path.left(slash);
    const int slash2 = d1.lastIndexOf(QLatin1Char('/'));
    const QString d2 = slash2 <= 0 ? QStringLiteral("/") : d1.left(slash2);
    // The category folder is the one that holds the archive's item folder.
    const QString category = QFileInfo(d2).fileName();
    return isTransitionLike(category) ? d1 : d2;
}

QString UnpackUtil::unzipArchiveWithFilePath(const QString& path, QString* error)
{
    const QString target = unpackFolderFor(path);
    if (target.isEmpty() || target == QLatin1String("/")) {
        setError(error, UnpackTexts::tr("no folder to unpack into"));
        return QString();
    }
    // A package unpacked into its category folder may write only into its own item
    // folder: not over "category.json", a "SaveList" file or another item.
    const QString itemFolder = QFileInfo(path).path();
    // For "/m/text/12/a.zip" this is "12", so the entry "12/a.json" passes and "category.json"
    // refuses the package. When the target is the item folder itself, no limit is needed and the
    // text is empty.
    const QString onlyBelow = target == itemFolder ? QString() : QFileInfo(itemFolder).fileName();
    return unzipArchive(path, target, error, onlyBelow) ? path : QString();
}

bool UnpackUtil::unzipArchive(const QString& archivePath, const QString& targetFolder, QString* error,
                              const QString& onlyBelow)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        setError(error, UnpackTexts::tr("not a readable archive: %1").arg(zipWords(err)));
        return false;
    }
    struct Closer {
        zip_t* z;
        ~Closer() { zip_discard(z); }
    } closer{za};

    const zip_int64_t count = zip_get_num_entries(za, 0);
    if (count <= 0 || count > kMaxEntries) {
        setError(error, count <= 0 ? UnpackTexts::tr("empty archive") : UnpackTexts::tr("too many entries"));
        return false;
    }
    struct Entry {
        zip_uint64_t index;
        QString relative;
        bool isDir;
        zip_uint64_t size;
    };
    std::vector<Entry> entries;
    zip_uint64_t total = 0;
    const zip_uint64_t budget = unpackBudget(archivePath);
    // This pass only reads what the archive says about its entries; the first write comes after
    // every entry has been accepted, so one bad entry refuses the package with nothing unpacked.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!raw) {
            setError(error, UnpackTexts::tr("unreadable entry name"));
            return false;
        }
        const QString name = QString::fromUtf8(raw);
        const QString why = refusedName(name);
        if (!why.isEmpty()) {
            setError(error, why);
            return false;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The upper 16 bits hold the Unix mode: 0xA1FF masked with S_IFMT gives 0xA000, a symbolic
        // link. The field is read this way only for entries marked as made on Unix. Unpacked by
        // extractEntry, a link would become a plain file holding the link's target.
        if (zip_file_get_external_attributes(za, zip_uint64_t(i), 0, &opsys, &attributes) == 0
            && opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
            setError(error, UnpackTexts::tr("entry %1 is a link").arg(name));
            return false;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) != 0) {
            setError(error, zipWords(zip_error_code_zip(zip_get_error(za))));
            return false;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            setError(error, UnpackTexts::tr("entry %1 is encrypted").arg(name));
            return false;
        }
        const bool isDir = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        // A size the archive does not give counts as 0, and extractEntry then refuses the entry if
        // it delivers any byte.
        const zip_uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        total += size;
        if (total > budget) {
            setError(error, UnpackTexts::tr("the package would unpack to more than %1 MB").arg(budget >> 20));
            return false;
        }
        const QString relative = cleanRelative(name);
        if (relative.isEmpty())
            continue;  // "./" and the like
        if (!onlyBelow.isEmpty() && relative.section(QLatin1Char('/'), 0, 0) != onlyBelow) {
            setError(error, UnpackTexts::tr("entry %1 lies outside the folder %2").arg(name, onlyBelow));
            return false;
        }
        entries.push_back({zip_uint64_t(i), relative, isDir, size});
    }
    if (entries.empty()) {
        setError(error, UnpackTexts::tr("empty archive"));
        return false;
    }

    if (!QDir().mkpath(targetFolder)) {
        setError(error, UnpackTexts::tr("cannot create %1").arg(targetFolder));
        return false;
    }
    // Placed inside the target so that the later renames stay on one filesystem, which std::rename
    // needs. The folder and all it holds, set-aside files included, are deleted when staging goes
    // out of scope.
    QTemporaryDir staging(targetFolder + QStringLiteral("/.rwunpack-XXXXXX"));
    if (!staging.isValid()) {
        setError(error, UnpackTexts::tr("cannot write into %1").arg(targetFolder));
        return false;
    }
    const QString staged = staging.path() + QStringLiteral("/new");
    if (!QDir().mkpath(staged)) {
        setError(error, UnpackTexts::tr("cannot write into %1").arg(targetFolder));
        return false;
    }
    for (const Entry& e : entries) {
        const QString out = staged + QLatin1Char('/') + e.relative;
        if (e.isDir) {
            if (!QDir().mkpath(out)) {
                setError(error, UnpackTexts::tr("cannot create %1").arg(e.relative));
                return false;
            }
            continue;
        }
        // Happens when "a/b" came before a file "a". In the opposite order mkpath fails on the
        // existing file.
        if (QFileInfo(out).isDir()) {
            setError(error, UnpackTexts::tr("entry %1 is both a file and a folder").arg(e.relative));
            return false;
        }
        if (!extractEntry(za, e.index, e.size, out, error))
            return false;
    }
    // The staged files and the files they replace stay apart: the package is
    // unpacked into "new", replaced files are set aside in "old".
    PackageMerge merge(staging.path() + QStringLiteral("/old"));
    if (!merge.check(staged, targetFolder)) {
        setError(error, UnpackTexts::tr("the package would replace a folder in %1").arg(targetFolder));
        return false;
    }
    // The aside folder must exist before the first move, and the && keeps that order. move undoes
    // its own work on failure, so nothing is left to restore here.
    if (!QDir().mkpath(staging.path() + QStringLiteral("/old")) || !merge.move(staged, targetFolder)) {
        setError(error, UnpackTexts::tr("cannot move the package into %1").arg(targetFolder));
        return false;
    }
    return true;
}

bool UnpackUtil::createZipFileWithDirectory(const QString& folderIn, ProgressBlock progress, CancelCheck cancelled)
{
    QString folder = folderIn;
    // With the slash kept, "a/b/" would give the zip path "a/b/.zip" inside the folder and an
    // empty file name for the top entry. A lone "/" is left as it is.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    const QString zipPath = QStringLiteral("%1.zip").arg(folder);
    const QFileInfo parent(info.absolutePath());
    if (!parent.isDir() || !parent.isWritable())
        return false;

    // Every entry below the folder as a relative path, in a stable order.
    QStringList relatives;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        it.next();
        relatives << base.relativeFilePath(it.filePath());
    }
    std::sort(relatives.begin(), relatives.end());
    // An empty text stands for the folder itself, which an empty folder needs to get its one
    // entry.
    if (relatives.isEmpty())
        relatives << QString();

    auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    const QString top = info.fileName();
    // An entry that cannot be added does not stop the work: the rest is still archived, but the
    // result is false.
    bool allOk = true;
    int written = 0;
    for (const QString& rel : relatives) {
        if (isCancelled()) {
            zip_discard(za);
            QFile::remove(zipPath);
            return false;
        }
        const QString full = rel.isEmpty() ? folder : folder + QLatin1Char('/') + rel;
        const QFileInfo fi(full);
        QString name = rel.isEmpty() ? top : top + QLatin1Char('/') + rel;
        if (fi.isDir()) {
            if (!QDir(full).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                continue;
            if (zip_dir_add(za, name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
                allOk = false;
            else
                ++written;
            continue;
        }
        zip_source_t* src = zip_source_file(za, QFile::encodeName(full).constData(), 0, -1);
        if (!src) {
            allOk = false;
            continue;
        }
        const zip_int64_t idx = zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(src);
            allOk = false;
            continue;
        }
        // Video, sound and pictures are compressed already: deflating them again costs
        // time and gains nothing, so they are stored; text such as the project file
        // is deflated.
        zip_set_file_compression(za, zip_uint64_t(idx), UnpackUtil::isDeflatedInZip(name) ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
        ++written;
    }

    ZipProgress state;
    state.progress = &progress;
    state.cancelled = &cancelled;
    state.steps = std::max(1, written);
    // The second argument is the smallest advance worth a call: with 5 entries it is 1 / 20, four
    // chances per entry.
    zip_register_progress_callback_with_state(
        za, 1.0 / (state.steps * 4.0),
        [](zip_t*, double fraction, void* ud) {
            auto* s = static_cast<ZipProgress*>(ud);
            // Reported in whole entries, never 1.0 before the archive is closed.
            const double value = std::floor(fraction * s->steps) / s->steps;
            // With 4 entries a fraction of 0.6 becomes floor(2.4) / 4 = 0.5. A repeat of 0.5 is
            // dropped because it does not exceed last, and 1.0 is left to the end of
            // createZipFileWithDirectory.
            if (value > s->last && value < 1.0 && *s->progress) {
                s->last = value;
                (*s->progress)(value);
            }
        },
        nullptr, &state);
    zip_register_cancel_callback_with_state(
        za,
        [](zip_t*, void* ud) -> int {
            auto* s = static_cast<ZipProgress*>(ud);
            // A result other than 0 makes zip_close give up with an error, which leads to the
            // cleanup below.
            return (*s->cancelled && (*s->cancelled)()) ? 1 : 0;
        },
        nullptr, &state);

    // A failed zip_close leaves the archive open, so it still has to be discarded.
    if (zip_close(za) != 0) {
        zip_discard(za);
        QFile::remove(zipPath);
        return false;
    }
    if (isCancelled()) {
        QFile::remove(zipPath);
        return false;
    }
    if (progress)
        progress(1.0);
    return allOk;
}

bool UnpackUtil::isDeflatedInZip(const QString& name)
{
    static const QStringList text = {QStringLiteral("pve"), QStringLiteral("json"), QStringLiteral("txt")};
    // suffix is the text after the last dot: "p.PVE" is deflated, "p.json.bak" is stored.
    return text.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive);
}

std::optional<QStringList> UnpackUtil::obtainZipSubsetWithFilePath(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists() || !QFileInfo(folder).isReadable())
        return std::nullopt;
    QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // The loop runs over a copy because names shrinks as it goes and its size decides about
    // pictures.
    const QStringList walk = names;
    QStringList out;
    for (const QString& name : walk) {
        if (name.contains(QLatin1String("thumb"))) {
            names.removeOne(name);
            continue;
        }
        QString ext;
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) {
            ext = name.mid(dot + 1);
            const int q = ext.lastIndexOf(QLatin1Char('?'));
            if (q >= 0)
                ext = ext.left(q);
            ext = ext.toLower();
        }
        // Sorted by name, "a.png" and "b.png" give only "b.png": the first goes while two names
        // are left, the second stays as the last one. With "a.json" and "b.png" the picture goes.
        if (names.size() >= 2 && !ext.isEmpty()
            && QString::fromLatin1(kf::KFImageExtensions).contains(ext)) {
            names.removeOne(name);
            continue;
        }
        out << QStringLiteral("%1/%2").arg(folder, name);
    }
    return out;
}
