#include "ProjectItemMapping.h"

#include "ColorUtils.h"
#include "EMBookmark.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "MaterialLoading.h"
#include "Prefetch.h"
#include "SaturatingCast.h"
#include "SourceMaterialType.h"
#include "StringUtils.h"
#include "VEProjectChange.h"
#include "VEMediaHelper.h"
#include "VESlideRect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentMap>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// The microseconds of an animation time the editor holds in seconds: the whole
// number a file gave or a typed value meant (2.01 s is 2,010,000 µs, not
// 2,009,999.9999999998), so that a save writes back what was read.
double animationMicros(double seconds)
{
    const double micros = seconds * 1000000.0;
    const double whole = std::round(micros);
    return std::abs(micros - whole) < 1e-3 ? whole : micros;
}

const QString kSlash = QStringLiteral("/");
const QString kBackslash = QStringLiteral("\\");


KFPVERect toRecord(const SLIDE_RECT& r, const KFPVEUnknownKeys& unknownKeys = KFPVEUnknownKeys())
{
    KFPVERect out(r.top, r.bottom, r.left, r.right);
    out.UnknownKeys = unknownKeys;
    return out;
}

SLIDE_RECT fromRecord(const KFPVERect& r)
{
    SLIDE_RECT out;
    out.left = r.Left;
    out.top = r.Top;
    out.right = r.Right;
    out.bottom = r.Bottom;
    return out;
}

using kf::truncToInt64;

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

QString netRoot()
{
    return KFFileManager::sharedManager().netMaterialPath();
}

// Every occurrence of the network-material folder followed by "/" becomes "*".
QString toNetworkForm(QString path, const QString& root)
{
    if (!root.isEmpty())
        path.replace(root + kSlash, QStringLiteral("*"));
    return path;
}

QString fileName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The file name up to its first "." and after its last "." (both the whole
// name when it has none).
void baseAndExtension(const QString& path, QString* base, QString* ext)
{
    const QString n = fileName(path);
    const qsizetype first = n.indexOf(QLatin1Char('.'));
    const qsizetype last = n.lastIndexOf(QLatin1Char('.'));
    *base = first < 0 ? n : n.left(first);
    *ext = last < 0 ? n : n.mid(last + 1);
}

bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

void copyIfMissing(const QString& from, const QString& to)
{
    if (from.isEmpty() || QFileInfo::exists(to) || !QFileInfo(from).isFile())
        return;
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::copy(from, to);  // a failed copy is not reported: the record keeps its reference
}

// The folder of an archive that carries the library packages the project uses,
// laid out as the library folder is.
const QString kArchiveLibrary = QStringLiteral("Library");

// What a library file belongs to, relative to the library folder: the kind
// and item folders of its package ("overlay/glow"), or the file itself when it
// lies directly in a kind folder.
QString packageOf(const QString& relative)
{
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() >= 3)
        return parts.at(0) + kSlash + parts.at(1);
    return parts.join(kSlash);
}

// Copies what is missing at `to` of `from`: a file, or a folder with the files
// below it. Only regular files are copied (no link is followed out of the
// folder); a package's zip is left out when it was unpacked beside itself.
void copyMissing(const QString& from, const QString& to)
{
    const QFileInfo source(from);
    if (source.isSymLink())
        return;
    if (source.isFile()) {
        copyIfMissing(from, to);
        return;
    }
    if (!source.isDir())
        return;
    const QDir dir(from);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isSymLink())
            continue;
        if (entry.isFile() && entry.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0
            && QFileInfo(dir.filePath(entry.completeBaseName())).isDir())
            continue;
        copyMissing(entry.filePath(), to + kSlash + entry.fileName());
    }
}

// The folder of the project file being read.
QString projectFolder()
{
    const QString projectFile = KFProjectManager::sharedManager().projectFile();
    return projectFile.isEmpty() ? QString() : QFileInfo(projectFile).absolutePath();
}

// The file an archive path ("?Material\x") names below the folder of the project
// file being read; "" when it would lie outside it.
QString archiveFile(const QString& stored)
{
    QString relative = stored.mid(1);
    relative.replace(kBackslash, kSlash);
    const QString folder = projectFolder();
    return folder.isEmpty() ? QString() : ProjectItemMapping::resolveUnder(folder, relative);
}

// Puts back into the library folder the package of the library file at
// `relative` that an archive carries beside its project file being read,
// leaving alone what is there already. True when `full` is there afterwards.
bool restoreFromArchive(const QString& relative, const QString& full)
{
    // An archive's project file (TimeZoom 360) has its library in "Library"
    // beside it (a folder of that name beside any other project is none of its
    // business); a saved project its own "<name>.assets".
    const KFProjectModelPtr model = KFProjectManager::sharedManager().projectModel();
    const QString projectFile = KFProjectManager::sharedManager().projectFile();
    const QString folder = projectFolder();
    const QString package = packageOf(relative);
    if (!model || folder.isEmpty() || package.isEmpty())
        return false;
    const QString library = model->TimeZoom == 360 ? folder + kSlash + kArchiveLibrary
                                                   : ProjectItemMapping::assetsFolder(projectFile);
    const QString from = ProjectItemMapping::resolveUnder(library, package);
    const QString to = ProjectItemMapping::resolveUnder(KFFileManager::sharedManager().netMaterialPath(), package);
    if (from.isEmpty() || to.isEmpty() || !QFileInfo::exists(from))
        return false;
    copyMissing(from, to);
    return fileExists(full);
}

// An archive carries the package of each library file its items use.
void archivePackageOf(const QString& path, const QString& root)
{
    if (path.isEmpty() || root.isEmpty() || !path.startsWith(root + kSlash))
        return;
    const QString package = packageOf(path.mid(root.size() + 1));
    const QString from = ProjectItemMapping::resolveUnder(root, package);
    if (package.isEmpty() || from.isEmpty())
        return;
    copyMissing(from, KFProjectManager::sharedManager().archiveDirectory() + kSlash + kArchiveLibrary + kSlash + package);
}

// A local file in an archive: copied into its Material folder, named there by
// its archive form ("?Material\<copy name>").
QString archiveLocalCopy(const QString& path)
{
    if (path.isEmpty() || KFPVE::pathForm(path) != KFPVE::PathForm::Local)
        return path;
    QString native = path;
    native.replace(kBackslash, kSlash);
    const QString name = ProjectItemMapping::archiveCopyName(native);
    copyIfMissing(native, KFProjectManager::sharedManager().archiveDirectory() + QStringLiteral("/Material/") + name);
    return QStringLiteral("?Material\\") + name;
}

// The open's progress (the manager's load counters).
double progressFraction()
{
    const auto& pm = KFProjectManager::sharedManager();
    const int64_t total = pm.materialCount();
    if (total <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(pm.progressCount()) / static_cast<double>(total), 0.0, 1.0);
}

bool isMusic(const KFTrackMaterialModel& item)
{
    return item.materialType() == KFMaterialTypeAudio;
}

// The in and out points of an item in µs. An in point before the source's
// start is written as 0 with the out point moved out by as much, so that the
// item comes back with the length it had and the times stay unsigned.
void cutTimes(const KFTrackMaterialModel& item, uint64_t& in, uint64_t& out)
{
    double left = item.mediaLeftTime();
    double right = item.mediaRightTime();
    KFTrackMaterialModel::keepCutInSource(left, right);
    in = KFPVE::secondsToUnsignedMicros(left);
    out = KFPVE::secondsToUnsignedMicros(right);
}

// The record an offline item was read from, with the times the timeline gave it
// since (moved or trimmed); everything else as it was read.
KFPVEMaterialModelPtr offlineToRecord(const KFTrackMaterialModel& item)
{
    auto rec = std::make_shared<KFPVEMaterialModel>(*item.offlineRecord());
    const uint64_t start = KFPVE::secondsToUnsignedMicros(item.mediaOriginTime());
    if (start != rec->StartTimeLine) {
        const int64_t shift = int64_t(start) - int64_t(rec->StartTimeLine);
        rec->EndTimeLine = uint64_t(std::max<int64_t>(0, int64_t(rec->EndTimeLine) + shift));
        rec->StartTimeLine = start;
    }
    cutTimes(item, rec->StartCutTime, rec->EndCutTime);
    return rec;
}

ProjectItemMapping::ItemValues readItem(const KFTrackMaterialModel& item, uint64_t lineType, bool isArchive,
                                        const QString& root, KFPVEMaterialModelPtr made = nullptr)
{
    ProjectItemMapping::ItemValues v;
    if (item.offlineRecord()) {
        // An offline item writes back the record it was read from: nothing of it is lost
        // while its file is away.
        v.rec = offlineToRecord(item);
        v.complete = true;
        return v;
    }
    const VEMedia& media = *item.media();
    const VEAudio& audio = *item.audio();
    auto rec = made ? std::move(made) : std::make_shared<KFPVEMaterialModel>();
    v.rec = rec;
    rec->MaterialType = lineType;

    v.filePath = item.filePath();
    v.coverPath = item.coverPath(); // a cover not made yet is written by the name it will have
    // A library package named its cover before the thumbnail was on disk
    // ("<folder>/thumb"): once it is there, the file is named, as an opening of the
    // project names it, so that a save, an opening and a save write the same.
    if (v.coverPath.endsWith(QLatin1String("/thumb")) && !QFileInfo::exists(v.coverPath)) {
        const QString now = KFFileManager::readThumbImageOfMaterial(v.filePath);
        if (QFileInfo(now).path() == QFileInfo(v.coverPath).path())
            v.coverPath = now;
    }
    if (isArchive && (root.isEmpty() || !v.filePath.contains(root)))
        v.archiveCover = item.cover(); // the file the archive copies (made now if need be)
    rec->strDisplayText = item.strDisplayText().isEmpty() ? item.name() : item.strDisplayText();

    rec->HasAudioTrack = item.hasAudioTrack();
    rec->IsImage = item.isImage();
    rec->IsAudio = item.isAudio();
    rec->StartTimeLine = KFPVE::secondsToUnsignedMicros(item.mediaOriginTime());
    rec->TotalTime = KFPVE::secondsToUnsignedMicros(item.mediaTotalTime());
    rec->EndTimeLine = saturatingAdd(rec->StartTimeLine, rec->TotalTime);
    cutTimes(item, rec->StartCutTime, rec->EndCutTime);
    if (const auto& t = item.transitionModel()) {
        rec->Trans = std::make_shared<KFPVETransitionModel>();
        v.transFile = t->filePath();
        v.transCover = t->cover();
        rec->Trans->strDisplayText = t->strDisplayText().isEmpty() ? t->name() : t->strDisplayText();
        rec->Trans->UnknownKeys = t->unknownKeys();
        KFPVE::setTransitionTimes(*rec->Trans, item.mediaRightTime());
    }

    rec->Width = truncToInt64(media.mediaSize().width());
    rec->Height = truncToInt64(media.mediaSize().height());
    rec->rcMediaPos = toRecord(media.showRect(), item.unknownPlaceKeys());
    rec->ReversePlay = media.isReverse();
    rec->ReverseFile = media.reversePath();
    rec->Angle = media.videoRotate();
    const int64_t flip = media.videoFlip();
    rec->HFlip = flip == 1 || flip == 3;
    rec->VFlip = flip == 2 || flip == 3;
    rec->VideoTransparency = media.alpha();
    rec->bkType = media.backgroundType();
    v.background = media.backgroundColor();
    rec->bkImage = media.backgroundImagePath();
    rec->Contrast = media.contrast();
    rec->Saturation = media.saturability();
    rec->Brightness = media.brightness();
    rec->WhiteBalance = media.tonality();
    rec->Sharp = media.sharpen();
    rec->Vignette = media.vignetting();
    rec->BeautyBlur = media.beautyBlurIntensity();
    rec->BeautyBright = media.beautyBrightIntensity();
    rec->BeautyTone = media.beautyToneIntensity();
    rec->BeautyThinFace = media.beautyThinFaceIntensity();
    rec->BeautyBigEye = media.beautyBigEyeIntensity();
    rec->Mute = media.audioMute();
    if (isMusic(item)) {
        rec->Speed = audio.audioSpeed();
        rec->Volume = audio.audioFactor();
        rec->FadeIn = audio.audioFadeIn();
        rec->FadeOut = audio.audioFadeOut();
        rec->AudioEffect = audio.audioEffect();
        rec->AudioNsLevel = audio.audioNsLevel();
    } else {
        rec->Speed = media.videoSpeed();
        rec->Volume = media.audioFactor();
        rec->FadeIn = media.audioFadeIn();
        rec->FadeOut = media.audioFadeOut();
        rec->AudioEffect = media.audioEffect();
        rec->AudioNsLevel = media.audioNsLevel();
    }
    rec->MediaBlend = std::max<int64_t>(0, media.mediaBlend());
    v.mask = media.mediaMask();
    rec->MA_StartTime = animationMicros(media.maStartTime());
    rec->MA_DurationTime = animationMicros(media.maDurationTime());
    rec->MA_EndAnimation = truncToInt64(static_cast<double>(media.maEndAnimation()) * 1000000.0);
    v.maConfig = media.maConfig();

    rec->rcCrop = toRecord(media.originClipRect(), item.unknownCropKeys());
    for (const auto& z : media.zoomModelArray()) {
        const KFPVERect r = toRecord(z->originRtZoom());
        rec->Scale.append(KFPVEZoomModel(r.Top, r.Bottom, r.Left, r.Right, KFPVE::secondsToSignedMicros(z->startTime()),
                                         KFPVE::secondsToSignedMicros(z->startTime() + z->durationTime())));
        rec->Scale.last().UnknownKeys = z->unknownKeys();
    }
    for (const auto& m : media.mosaicModelArray())
        rec->MosaicList.append(toRecord(m->originRtMosaic(), m->unknownKeys()));
    for (const auto& d : media.deLogoModelArray())
        rec->DelogoList.append(toRecord(d->originRtDeLogo(), d->unknownKeys()));
    // The layers the item shows, else the records it was read or added with: what
    // is saved does not wait for a window to build the layers.
    const auto& layers = item.subtitleArray().isEmpty() ? item.subtitlePVEArray() : item.subtitleArray();
    if (!layers.isEmpty())
        rec->TextParam = ProjectItemMapping::layersToRecords(layers);
    rec->UnknownKeys = item.unknownKeys();
    return v;
}

// The values of readItem in their file form: paths in their network or archive form,
// the colour as a number, the mask as a resource. Reads nothing of the item.
KFPVEMaterialModelPtr finishRecord(ProjectItemMapping::ItemValues& v, bool isArchive, const QString& root)
{
    KFPVEMaterialModel* rec = v.rec.get();
    if (v.complete) {
        if (isArchive) {
            // An offline item's record names no file outside the archive either:
            // its file is copied when it is back, else the opening says it is missing.
            rec->FilePath = archiveLocalCopy(rec->FilePath);
            rec->MaterialCover = archiveLocalCopy(rec->MaterialCover);
            rec->ReverseFile = archiveLocalCopy(rec->ReverseFile);
            rec->bkImage = archiveLocalCopy(rec->bkImage);
            rec->MaterialPath = rec->ReversePlay ? rec->ReverseFile : rec->FilePath;
        }
        return std::move(v.rec);
    }
    const QString& filePath = v.filePath;
    QString path;
    QString cover;
    if (!root.isEmpty() && filePath.contains(root)) {
        path = toNetworkForm(filePath, root);
        cover = toNetworkForm(v.coverPath, root);
    } else if (!isArchive) {
        path = filePath;
        cover = v.coverPath;
    } else {
        const QString copyName = ProjectItemMapping::archiveCopyName(filePath);
        const QString coverName = ProjectItemMapping::archiveCoverName(filePath);
        path = QStringLiteral("?Material/") + copyName;
        const QString folder = KFProjectManager::sharedManager().archiveDirectory() + QStringLiteral("/Material/");
        copyIfMissing(filePath, folder + copyName);
        // An item without a cover picture (music) names none: the archive holds
        // only what it names.
        if (QFileInfo(v.archiveCover).isFile()) {
            cover = QStringLiteral("?Material/") + coverName;
            copyIfMissing(v.archiveCover, folder + coverName);
        }
    }
    path.replace(kSlash, kBackslash).replace(QStringLiteral("*effect"), QStringLiteral("*VideoEffect"));
    cover.replace(kSlash, kBackslash).replace(QStringLiteral("jpeg"), QStringLiteral("jpg"));

    if (isArchive && filePath.contains(QStringLiteral("/cloud_music/"), Qt::CaseInsensitive)) {
        // Online music in an archive is named after its package, which the
        // opening side downloads again.
        const QString p = KFFileManager::sharedManager().findFilePackagePath(filePath, false);
        if (!p.isEmpty()) {
            const qsizetype q = p.indexOf(QStringLiteral("?v"));
            const QString address = q < 0 ? p : p.left(q);
            QString base, ext;
            baseAndExtension(address, &base, &ext);
            path = QStringLiteral("*Music\\%1.%2").arg(kf::MD5ForLower16Bate(address), ext);
            cover = QStringLiteral("|Images\\imgMusic.png");
        }
    }
    if (isArchive) {
        // The archive carries the library packages its items use, laid out as
        // the library folder is, and its own copies of the reversed clip and the
        // background picture, so that it opens where neither the media nor the
        // caches are.
        if (path.startsWith(QLatin1String("*Music\\"))) {
            copyIfMissing(filePath, KFProjectManager::sharedManager().archiveDirectory() + kSlash + kArchiveLibrary
                                        + QStringLiteral("/cloud_music/") + path.mid(7));
        } else if (!root.isEmpty() && filePath.contains(root)) {
            archivePackageOf(filePath, root);
            archivePackageOf(v.coverPath, root);
        }
        archivePackageOf(v.transFile, root);
        archivePackageOf(v.transCover, root);
        archivePackageOf(v.maConfig, root);
        rec->ReverseFile = archiveLocalCopy(rec->ReverseFile);
        rec->bkImage = archiveLocalCopy(rec->bkImage);
    }
    rec->FilePath = path;
    rec->MaterialCover = cover;
    rec->MaterialPath = rec->ReversePlay ? rec->ReverseFile : rec->FilePath;
    if (rec->Trans) {
        rec->Trans->TransFile = toNetworkForm(v.transFile, root).replace(kSlash, kBackslash);
        rec->Trans->TransCover = toNetworkForm(v.transCover, root).replace(kSlash, kBackslash);
        if (isArchive) {
            // A transition made from a file of the user's own travels as a copy.
            rec->Trans->TransFile = archiveLocalCopy(rec->Trans->TransFile);
            rec->Trans->TransCover = archiveLocalCopy(rec->Trans->TransCover);
        }
        rec->Trans->strMaterialType = v.transFile.contains(QLatin1String(".frag")) ? QStringLiteral("shader")
                                                                                  : QStringLiteral("image");
    }
    rec->bkColor = static_cast<uint64_t>(std::max<int64_t>(0, kf::decimalBGRIntValue(v.background)));
    rec->MediaMask = KFPVE::maskReference(v.mask);
    rec->MA_Config = toNetworkForm(v.maConfig, root).replace(kSlash, kBackslash);
    return std::move(v.rec);
}

// Where the package of a library file comes from.
struct LibraryPackage {
    QString address;      // empty: none known
    bool unasked = false; // no catalogue knew it and the material server could not be asked
};

// The package of the library file at `full`: as the catalogue kept from the
// library's last visit names it, else as the material server's catalogue names
// it now (a profile whose library never reached the server keeps no catalogue).
LibraryPackage libraryPackageOf(const QString& full)
{
    LibraryPackage out;
    out.address = KFFileManager::sharedManager().findFilePackagePath(full, true);
    if (!out.address.isEmpty())
        return out;
    const QString root = netRoot();
    if (root.isEmpty() || !full.startsWith(root + kSlash))
        return out;
    const QString kind = full.mid(root.size() + 1).section(kSlash, 0, 0);
    const QString item = QFileInfo(QFileInfo(full).path()).fileName();
    const MaterialLoading::CatalogueAnswer answer = MaterialLoading::askCatalogue(kind, item);
    out.unasked = !answer.asked;
    out.address = answer.package;
    return out;
}

// The path a record names, or "" when the record is to be skipped. *unfetched
// tells that its package was missing and could not be fetched; *unknown that a
// library file is neither in the library folder nor in the archive beside the
// project file, and the catalogue does not know its package.
QString resolveRecordPath(const KFPVEMaterialModel& rec, bool* network, bool* unfetched, bool* unknown = nullptr,
                          bool* outside = nullptr)
{
    QString path = rec.FilePath;
    path.replace(QStringLiteral("*Music"), QStringLiteral("*cloud_music"))
        .replace(QStringLiteral("*VideoEffect"), QStringLiteral("*effect"))
        .replace(kBackslash, kSlash);
    *network = false;
    *unfetched = false;
    if (unknown)
        *unknown = false;
    if (path.isEmpty())
        return QString();
    const auto& fm = KFFileManager::sharedManager();
    if (path.startsWith(QLatin1Char('*'))) {
        *network = true;
        const QString relative = path.mid(1);
        const QString full = ProjectItemMapping::resolveUnder(netRoot(), relative);
        if (full.isEmpty()) {
            if (outside)
                *outside = true;
            return QString();
        }
        QString pkg;
        if (full.contains(QStringLiteral("/cloud_music/"))) {
            const QString name = fm.findMusicNameWithPath(full);
            const QString folder = full.left(full.size() - fileName(full).size());
            const QString candidate = folder + name + kSlash + name + QStringLiteral(".mp3");
            if (!name.isEmpty() && KFFileManager::isSafeName(name) && fileExists(candidate)) {
                path = candidate;
                pkg = candidate;
            } else if (fileExists(full) || restoreFromArchive(relative, full)) {
                // Music an archive brought, or that is in the library folder as the
                // file names it, plays as it is.
                return full;
            } else {
                path = full;
                pkg = fm.findMuiscPackagePath(full);
            }
        } else {
            path = full;
            if (!fileExists(full))
                restoreFromArchive(relative, full);
            const LibraryPackage found = libraryPackageOf(full);
            if (found.unasked) {
                // Not known here and the library could not be asked: it may be
                // fetched when the project is next opened.
                *unfetched = true;
                return path;
            }
            pkg = found.address;
        }
        if (pkg.isEmpty()) {
            // Kept, as a package that cannot be fetched is, and named.
            if (unknown)
                *unknown = true;
            return path;
        }
        if (!fileExists(pkg))
            *unfetched = !MaterialLoading::downPackage(pkg, path);
        return path;
    }
    if (path.startsWith(QLatin1Char('?'))) {
        // Archive paths stay inside the project's folder.
        const QString full = archiveFile(rec.FilePath);
        return fileExists(full) ? full : QString();
    }
    path = fm.keptFilePath(path);
    return fileExists(path) ? path : QString();
}

// Where the library file a stored value names ("*...") stands after a read:
// there (also for a value of another form), not fetched, or unknown.
enum class LibraryFile { There, Unfetched, Unknown };

// Brings the library file at `full`, named by the stored value, into the
// library folder when it is missing: from the archive beside the project file,
// else from the material server when the catalogue knows its package.
LibraryFile restoreLibraryFile(const QString& stored, const QString& full)
{
    if (!stored.startsWith(QLatin1Char('*')) || full.isEmpty() || fileExists(full))
        return LibraryFile::There;
    QString relative = stored.mid(1);
    relative.replace(kBackslash, kSlash);
    if (restoreFromArchive(relative, full))
        return LibraryFile::There;
    const LibraryPackage found = libraryPackageOf(full);
    if (found.unasked)
        return LibraryFile::Unfetched;
    const QString pkg = found.address;
    if (pkg.isEmpty())
        return LibraryFile::Unknown;
    return MaterialLoading::downPackage(pkg, full) ? LibraryFile::There : LibraryFile::Unfetched;
}

// A speed the editor does not offer (0 or below would give an item without a
// length or with a negative one, 1e-300 would stretch a clip over the
// timeline's whole range) reads as the nearest it offers.
double boundedSpeed(double speed)
{
    return KFPVE::playableSpeed(speed);
}

// A record whose out point lies before its in point has no length to show.
bool isDamaged(const KFPVEMaterialModel& rec)
{
    return rec.EndCutTime < rec.StartCutTime;
}

// The name the user knows an item by.
QString displayName(const KFPVEMaterialModel& rec, const QString& path)
{
    if (!rec.strDisplayText.isEmpty())
        return rec.strDisplayText;
    return QFileInfo(path.isEmpty() ? QString(rec.FilePath).replace(kBackslash, kSlash) : path).fileName();
}

// The name of a library item in the notes about its package: a text template by
// the template's name (its record's text is the caption it shows), any other
// item as the user knows it.
QString packageName(const KFPVEMaterialModel& rec, const QString& path)
{
    if (QString(rec.FilePath).replace(kBackslash, kSlash).startsWith(QLatin1String("*text/")))
        return QFileInfo(QFileInfo(QString(rec.FilePath).replace(kBackslash, kSlash)).path()).fileName();
    return displayName(rec, path);
}

// The name of an item's animation for the load's notes.
QString animationOf(const KFPVEMaterialModel& rec, const QString& path)
{
    return QCoreApplication::translate("ProjectItemMapping", "the animation of %1").arg(displayName(rec, path));
}

void note(QStringList* list, const QString& name)
{
    if (list && !list->contains(name))
        list->append(name);
}

// The paths of a record read into `item` that the editor does not follow: an
// animation whose description would lie outside the library folder, a mask
// that is no mask of the editor's. The item has neither; the next save writes
// it without them.
void noteRefusedPaths(const KFPVEMaterialModel& rec, const KFTrackMaterialModel& item, const QString& path,
                      MappingNotes* notes)
{
    if (!notes)
        return;
    if (rec.MA_Config.startsWith(QLatin1Char('*')) && item.media()->maConfig().isEmpty())
        note(&notes->refused, QCoreApplication::translate("ProjectItemMapping", "the animation of %1: %2")
                                  .arg(displayName(rec, path), rec.MA_Config));
    if (!KFPVE::isMaskReference(rec.MediaMask))
        note(&notes->refused, QCoreApplication::translate("ProjectItemMapping", "the mask of %1: %2")
                                  .arg(displayName(rec, path), rec.MediaMask));
}

// The record with its speed, volume, fades and zoom-region times in the ranges
// the editor offers: the record itself when they are, else a copy with each
// value brought to the nearest in range, the item named in the notes. The item,
// and the record an offline item writes back, then hold only what the editor
// can play and edit; the next save writes the values in range.
KFPVEMaterialModelPtr withinRanges(const KFPVEMaterialModelPtr& rec, MappingNotes* notes)
{
    if (!rec)
        return rec;
    auto regionsOut = [&] {
        return std::any_of(rec->Scale.cbegin(), rec->Scale.cend(), [](const KFPVEZoomModel& z) {
            return KFPVE::boundedRegionTime(z.StartTimeLine) != z.StartTimeLine
                || KFPVE::boundedRegionTime(z.EndTimeLine) != z.EndTimeLine;
        });
    };
    // NaN compares unequal to itself, and so counts as out of range.
    const bool speedOut = !(boundedSpeed(rec->Speed) == rec->Speed);
    const bool otherOut = !(KFPVE::boundedVolume(rec->Volume) == rec->Volume)
                       || KFPVE::boundedFade(rec->FadeIn) != rec->FadeIn
                       || KFPVE::boundedFade(rec->FadeOut) != rec->FadeOut || regionsOut();
    if (!speedOut && !otherOut)
        return rec;
    if (speedOut)
        note(notes ? &notes->speeds : nullptr, displayName(*rec, QString()));
    if (otherOut)
        note(notes ? &notes->ranges : nullptr, displayName(*rec, QString()));
    auto in = std::make_shared<KFPVEMaterialModel>(*rec);
    in->Speed = boundedSpeed(in->Speed);
    in->Volume = KFPVE::boundedVolume(in->Volume);
    in->FadeIn = KFPVE::boundedFade(in->FadeIn);
    in->FadeOut = KFPVE::boundedFade(in->FadeOut);
    for (KFPVEZoomModel& z : in->Scale) {
        z.StartTimeLine = KFPVE::boundedRegionTime(z.StartTimeLine);
        z.EndTimeLine = KFPVE::boundedRegionTime(z.EndTimeLine);
    }
    return in;
}

// A local item's cover stays the picture its record names while that file
// exists (a picture is its own cover), rather than a thumbnail made anew.
void keepSavedCover(const KFPVEMaterialModel& rec, KFTrackMaterialModel& item)
{
    QString cover = rec.MaterialCover;
    cover.replace(kBackslash, kSlash);
    if (cover.isEmpty() || !QDir::isAbsolutePath(cover) || !QFileInfo(cover).isFile())
        return;
    item.setCover(cover);
}

// A library package whose thumbnail is not on disk yet (it is fetched apart from
// the package, when the library shows it) names its cover "<folder>/thumb". The
// thumbnail the record names in that folder is kept as the cover instead, so that
// a save writes what the file holds whether the thumbnail has arrived or not.
void keepSavedPackageCover(const KFPVEMaterialModel& rec, KFTrackMaterialModel& item, const QString& root)
{
    const QString planned = item.coverPath();
    if (!planned.endsWith(QLatin1String("/thumb")) || QFileInfo::exists(planned))
        return;
    QString stored = rec.MaterialCover;
    stored.replace(QStringLiteral("*VideoEffect"), QStringLiteral("*effect")).replace(kBackslash, kSlash);
    if (!stored.startsWith(QLatin1Char('*')) || root.isEmpty())
        return;
    const QString full = ProjectItemMapping::resolveUnder(root, stored.mid(1));
    const QFileInfo saved(full);
    if (full.isEmpty() || saved.path() != QFileInfo(planned).path() || saved.completeBaseName() != QFileInfo(planned).fileName())
        return;
    item.setCover(full);
}

void readMediaFields(const KFPVEMaterialModel& rec, KFTrackMaterialModel& item, const QString& root)
{
    VEMedia& media = *item.media();
    VEAudio& audio = *item.audio();
    item.setName(rec.strDisplayText);
    item.setHasAudioTrack(rec.HasAudioTrack);
    item.setIsImage(rec.IsImage);
    item.setIsAudio(rec.IsAudio);
    item.setMediaOriginTime(static_cast<double>(rec.StartTimeLine) / 1000000.0);
    item.setMediaTotalTime(static_cast<double>(rec.TotalTime) / 1000000.0);
    item.setMediaLeftTime(static_cast<double>(rec.StartCutTime) / 1000000.0);
    item.setMediaRightTime(static_cast<double>(rec.EndCutTime) / 1000000.0);

    media.setMediaSize(QSizeF(static_cast<double>(rec.Width), static_cast<double>(rec.Height)));
    media.setShowRect(fromRecord(rec.rcMediaPos));
    media.setIsReverse(rec.ReversePlay);
    media.setReversePath(rec.ReverseFile);
    media.setVideoRotate(rec.Angle);
    media.setVideoFlip((rec.HFlip ? 1 : 0) | (rec.VFlip ? 2 : 0));
    media.setAlpha(rec.VideoTransparency);
    media.setBackgroundType(rec.bkType);
    media.setBackgroundColor(kf::colorWithDecimalBGRValue(rec.bkColor));
    if (rec.bkImage.startsWith(QLatin1Char('?'))) {
        // The archive's copy; kept as stored when it would lie outside the project's folder.
        const QString inArchive = archiveFile(rec.bkImage);
        media.setBackgroundImagePath(inArchive.isEmpty() ? rec.bkImage : inArchive);
    } else {
        media.setBackgroundImagePath(rec.bkImage);
    }
    media.setContrast(rec.Contrast);
    media.setSaturability(rec.Saturation);
    media.setBrightness(rec.Brightness);
    media.setTonality(rec.WhiteBalance);
    media.setSharpen(rec.Sharp);
    media.setVignetting(rec.Vignette);
    media.setBeautyBlurIntensity(rec.BeautyBlur);
    media.setBeautyBrightIntensity(rec.BeautyBright);
    media.setBeautyToneIntensity(rec.BeautyTone);
    media.setBeautyThinFaceIntensity(rec.BeautyThinFace);
    media.setBeautyBigEyeIntensity(rec.BeautyBigEye);
    media.setAudioMute(rec.Mute);
    if (isMusic(item)) {
        audio.setAudioSpeed(boundedSpeed(rec.Speed));
        audio.setAudioFactor(rec.Volume);
        audio.setAudioFadeIn(rec.FadeIn);
        audio.setAudioFadeOut(rec.FadeOut);
        audio.setAudioEffect(static_cast<int32_t>(
            std::clamp<int64_t>(rec.AudioEffect, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
        audio.setAudioNsLevel(rec.AudioNsLevel);
    } else {
        media.setVideoSpeed(boundedSpeed(rec.Speed));
        media.setAudioFactor(rec.Volume);
        media.setAudioFadeIn(rec.FadeIn);
        media.setAudioFadeOut(rec.FadeOut);
        media.setAudioEffect(rec.AudioEffect);
        media.setAudioNsLevel(rec.AudioNsLevel);
    }
    // 0 is the first blend mode (the one the blend page's reset gives); only a
    // negative code means none.
    media.setMediaBlend(rec.MediaBlend < 0 ? -1 : rec.MediaBlend);
    // A reference to anything but a mask of the editor's shows no mask (and is
    // named in the load's notes).
    media.setMediaMask(KFPVE::isMaskReference(rec.MediaMask) ? KFPVE::maskNameFromReference(rec.MediaMask) : QString());
    media.setMaStartTime(rec.MA_StartTime / 1000000.0);
    media.setMaDurationTime(rec.MA_DurationTime / 1000000.0);
    media.setMaEndAnimation(rec.MA_EndAnimation / 1000000);
    if (rec.MA_Config.startsWith(QLatin1Char('*'))) {
        QString rel = rec.MA_Config.mid(1);
        rel.replace(kBackslash, kSlash);
        media.setMaConfig(ProjectItemMapping::resolveUnder(root, rel));
    } else if (!rec.MA_Config.isEmpty()) {
        // An animation package outside the material folder keeps its own path.
        QString path = rec.MA_Config;
        media.setMaConfig(path.replace(kBackslash, kSlash));
    }
    // A crop without area (a record without rcCrop) keeps the whole picture, as
    // the engine shows it; the crop editor and the placement measure from it.
    const SLIDE_RECT crop = fromRecord(rec.rcCrop);
    media.setOriginClipRect(crop.right > crop.left && crop.bottom > crop.top ? crop : ve::wholeRect());
    item.setUnknownCropKeys(rec.rcCrop.UnknownKeys);
    item.setUnknownPlaceKeys(rec.rcMediaPos.UnknownKeys);

    QList<VEZoomModelPtr> zooms;
    for (const auto& z : rec.Scale) {
        auto m = std::make_shared<VEZoomModel>();
        m->setOriginRtZoom(fromRecord(KFPVERect(z.Top, z.Bottom, z.Left, z.Right)));
        m->setUnknownKeys(z.UnknownKeys);
        m->setStartTime(static_cast<double>(z.StartTimeLine) / 1000000.0);
        // A region never ends before it starts.
        const double duration = (static_cast<double>(z.EndTimeLine) - static_cast<double>(z.StartTimeLine)) / 1000000.0;
        m->setDurationTime(std::max(0.0, duration));
        // A stored region was confirmed in the zoom editor: cancelling a later visit keeps it.
        m->setIsNeedDisplay(true);
        zooms.append(m);
    }
    media.setZoomModelArray(zooms);
    QList<VEMosaicModelPtr> mosaics;
    for (const auto& r : rec.MosaicList) {
        auto m = std::make_shared<VEMosaicModel>();
        m->setOriginRtMosaic(fromRecord(r));
        m->setUnknownKeys(r.UnknownKeys);
        mosaics.append(m);
    }
    media.setMosaicModelArray(mosaics);
    QList<VEDeLogoModelPtr> delogos;
    for (const auto& r : rec.DelogoList) {
        auto m = std::make_shared<VEDeLogoModel>();
        m->setOriginRtDeLogo(fromRecord(r));
        m->setUnknownKeys(r.UnknownKeys);
        delogos.append(m);
    }
    media.setDeLogoModelArray(delogos);
    if (!rec.TextParam.isEmpty())
        item.setSubtitlePVEArray(ProjectItemMapping::recordsToLayers(rec.TextParam));
    item.setUnknownKeys(rec.UnknownKeys);
}

void fillTextRecordCommon(KFPVETextModel& out, const KFSubtitleBaseModel& layer)
{
    out.rcTextPos = toRecord(layer.rtShow, layer.unknownPlaceKeys);
    out.UnknownKeys = layer.unknownKeys;
    out.TextAngle = layer.angle;
    out.Animation = layer.motion;
    out.MotionTime = truncToInt64(layer.motionTime);
    out.TextType = static_cast<int64_t>(layer.subtitleType);
}

uint64_t bgr(const QColor& c)
{
    return static_cast<uint64_t>(std::max<int64_t>(0, kf::decimalBGRIntValue(c)));
}

} // namespace

// ---- pieces ---------------------------------------------------------------------

QString ProjectItemMapping::archiveCopyName(const QString& path)
{
    QString base, ext;
    baseAndExtension(path, &base, &ext);
    return QStringLiteral("%1_%2.%3").arg(base).arg(EMBookmark::pathHash(path)).arg(ext);
}

QString ProjectItemMapping::archiveCoverName(const QString& path)
{
    QString base, ext;
    baseAndExtension(path, &base, &ext);
    return QStringLiteral("%1_%2.png").arg(base).arg(EMBookmark::pathHash(path));
}

QString ProjectItemMapping::resolveUnder(const QString& root, const QString& relative)
{
    if (root.isEmpty())
        return QString();
    const QString cleanRoot = QDir::cleanPath(root);
    const QString full = QDir::cleanPath(cleanRoot + kSlash + relative);
    if (full == cleanRoot || !full.startsWith(cleanRoot + kSlash))
        return QString();
    return full;
}

QString ProjectItemMapping::reverseCopyPath(const QString& source, const QString& reverseFile)
{
    if (reverseFile.isEmpty())
        return QString();
    if (QFileInfo(reverseFile).isFile())
        return reverseFile;
    const QString folder = QDir::cleanPath(KFFileManager::sharedManager().runBackwardVideoPath());
    const QString cleaned = QDir::cleanPath(reverseFile);
    if (!folder.isEmpty() && QFileInfo(cleaned).path() == folder && QFileInfo(cleaned).fileName() != QLatin1String(".."))
        return cleaned;
    return KFFileManager::sharedManager().reversedCopyPath(source);
}

double MappingProgress::step()
{
    const int64_t done = m_done.fetch_add(1) + 1;
    const int64_t total = m_total.load();
    if (total <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

// ---- writing -----------------------------------------------------------------------

namespace {

// Records on the main video line are kept in order of their start time, those
// of one start time in the views' order (as they are taken last first, each goes
// before those of its time already placed): the main line is read back in the
// file's order, so the next save writes the same line.
void place(ProjectItemMapping::RecordList& out, KFPVEMaterialModelPtr rec, uint64_t lineType)
{
    if (lineType == KFPVELineTypeVideo) {
        // `out` stays ordered by start: the first record that does not start
        // earlier is found by halving, not by walking the whole track.
        auto pos = std::lower_bound(out.begin(), out.end(), rec->StartTimeLine,
                                    [](const KFPVEMaterialModelPtr& r, uint64_t start) { return r->StartTimeLine < start; });
        out.insert(pos, std::move(rec));
    } else {
        out.append(std::move(rec));
    }
}

} // namespace

ProjectItemMapping::RecordList ProjectItemMapping::itemsToRecords(const ItemList& items, uint64_t lineType,
                                                                  bool isArchive, const ProgressBlock& progress,
                                                                  MappingProgress* run)
{
    RecordList out;
    const QString root = netRoot();
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (!*it)
            continue;
        ItemValues values = readItem(**it, lineType, isArchive, root);
        place(out, finishRecord(values, isArchive, root), lineType);
        if (run) {
            const double fraction = run->step();
            if (progress)
                progress(fraction * 0.5);
        }
    }
    return out;
}

void ProjectItemMapping::RecordReserve::fill(int count)
{
    qsizetype missing = 0;
    {
        QMutexLocker lock(&m_mutex);
        missing = count - qsizetype(m_records.size());
    }
    std::vector<KFPVEMaterialModelPtr> made;
    for (qsizetype i = 0; i < missing; ++i)
        made.push_back(std::make_shared<KFPVEMaterialModel>());
    QMutexLocker lock(&m_mutex);
    m_records.insert(m_records.end(), made.begin(), made.end());
}

std::vector<KFPVEMaterialModelPtr> ProjectItemMapping::RecordReserve::take(qsizetype count)
{
    QMutexLocker lock(&m_mutex);
    const qsizetype n = std::min<qsizetype>(count, qsizetype(m_records.size()));
    std::vector<KFPVEMaterialModelPtr> out(std::make_move_iterator(m_records.end() - n),
                                           std::make_move_iterator(m_records.end()));
    m_records.resize(m_records.size() - size_t(n));
    return out;
}

ProjectItemMapping::TrackValues ProjectItemMapping::readItems(const ItemList& items, uint64_t lineType,
                                                              RecordReserve* reserve)
{
    TrackValues out;
    out.lineType = lineType;
    out.root = netRoot();
    out.items.reserve(items.size());
    // The items of a long project lie apart in memory, each with its media and
    // its sound: read one by one, each read waits for memory. They are asked
    // for ahead (an item a few places before its media), so that the waits
    // overlap.
    constexpr qsizetype kAhead = 8;
    // Taken at once: the store is shared with the thread that fills it.
    std::vector<KFPVEMaterialModelPtr> made = reserve ? reserve->take(items.size()) : std::vector<KFPVEMaterialModelPtr>();
    const auto takeLast = [](std::vector<KFPVEMaterialModelPtr>& from) {
        KFPVEMaterialModelPtr rec = std::move(from.back());
        from.pop_back();
        return rec;
    };
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (i >= kAhead)
            platform::prefetchObject(items.at(i - kAhead).get(), sizeof(KFTrackMaterialModel));
        if (i >= kAhead / 2)
            if (const KFTrackMaterialModel* next = items.at(i - kAhead / 2).get()) {
                platform::prefetchObject(next->media().get(), sizeof(VEMedia));
                platform::prefetchObject(next->audio().get(), sizeof(VEAudio));
            }
        if (const KFTrackMaterialModelPtr& item = items.at(i))
            out.items.append(readItem(*item, lineType, false, out.root,
                                      made.empty() || item->offlineRecord() ? nullptr : takeLast(made)));
    }
    return out;
}

ProjectItemMapping::RecordList ProjectItemMapping::recordsOf(TrackValues values)
{
    RecordList out;
    out.reserve(values.items.size());
    for (ItemValues& v : values.items)
        place(out, finishRecord(v, false, values.root), values.lineType);
    return out;
}

ProjectItemMapping::TextRecordList ProjectItemMapping::layersToRecords(const LayerList& layers)
{
    TextRecordList out;
    for (const auto& layer : layers) {
        if (!layer)
            continue;
        auto rec = std::make_shared<KFPVETextModel>();
        fillTextRecordCommon(*rec, *layer);
        if (auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer)) {
            rec->FontName = text->fontName;
            rec->Text = text->textContent;
            rec->TextColor = bgr(text->textColor);
            rec->FontSize = truncToInt64(text->fontSize);
            rec->Bold = text->bold;
            rec->Italic = text->italic;
            rec->UnderLine = text->underline;
            rec->TextAlignment = static_cast<int64_t>(text->textAlignment % 3);
            rec->vertical = text->vertical;
            rec->Transpancy = text->alpha;
            rec->StrokeSize = truncToInt64(text->strokeWidth);
            rec->StrokeColor = bgr(text->borderColor);
            rec->Shadow = text->shadow;
            rec->ShadowColor = bgr(text->shadowColor);
        } else if (auto colour = std::dynamic_pointer_cast<KFSubtitleColorModel>(layer)) {
            rec->clrRect = static_cast<int64_t>(bgr(colour->rgbColor));
        }
        out.append(rec);
    }
    return out;
}

namespace {

// A record of a local media file (picture, video or sound the user brought in), as
// opposed to a network material or a record without a file.
// Settings a record may hold that neither the preview nor an export draws, named so
// that no one takes them for drawn. A picture-in-picture clip has no background (the
// editor sets none there): it is kept and saved back. The chroma key of the file's own
// keys is not the green screen the editor draws, and is not kept either.
void noteUndrawn(const KFPVEMaterialModel& rec, uint64_t trackType, const QString& name, QStringList* undrawn)
{
    QStringList settings;
    if (trackType == KFTrackTypePIP && (rec.bkType != 0 || rec.bkColor != 0 || !rec.bkImage.isEmpty()))
        settings << QCoreApplication::translate("ProjectItemMapping", "background, kept");
    if (rec.ChromaKey_Enabled)
        settings << QCoreApplication::translate("ProjectItemMapping", "chroma key, not kept");
    if (!settings.isEmpty())
        undrawn->append(QCoreApplication::translate("ProjectItemMapping", "%1 (%2)")
                            .arg(name, settings.join(QStringLiteral(", "))));
}

// The rows whose clips are files of the user's own: main, picture-in-picture, music.
bool holdsMediaFiles(uint64_t trackType)
{
    return trackType == KFTrackTypeMain || trackType == KFTrackTypePIP || trackType == KFTrackTypeMusic;
}

bool isLocalMedia(const KFPVEMaterialModel& rec)
{
    const KFPVE::PathForm form = KFPVE::pathForm(rec.FilePath);
    return !rec.FilePath.isEmpty() && (form == KFPVE::PathForm::Local || form == KFPVE::PathForm::Archive);
}

// How many layers the text template described at `path` holds now (its
// background, videos, pictures, colour blocks and texts); -1 when it cannot be read.
qsizetype templateLayerCount(const QString& path)
{
    constexpr qint64 kMaxDescription = 4 * 1024 * 1024;
    QFile file(path);
    if (file.size() > kMaxDescription || !file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    try {
        const nlohmann::json doc = nlohmann::json::parse(text.constData(), text.constData() + text.size());
        if (!doc.is_object())
            return -1;
        const KFSubtitleModelPtr model = KFSubtitleModel::fromJson(doc);
        if (!model)
            return -1;
        return (model->background && model->background->count > 0 ? 1 : 0) + model->Video.size()
            + model->Image.size() + model->colorRect.size() + model->text.size();
    } catch (const std::exception&) {
        return -1;
    }
}

// A package's own description rather than a media file: a text template's or an
// effect's "config.json", a shader, on a row of such packages. Its package reads it;
// it is never probed as media.
bool isPackageDescription(const QString& path, uint64_t trackType)
{
    switch (MaterialLoading::switchTrackTypeToMaterialType(trackType, path)) {
    case KFMaterialTypeText:
    case KFMaterialTypeTextTemplate:
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
    case KFMaterialTypeOverlay:
        break;
    default:
        return false;
    }
    const QString ext = kf::extensionOfPath(path);
    return ext.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0
           || ext.compare(QLatin1String("frag"), Qt::CaseInsensitive) == 0;
}

// The item of a record whose file is missing or unreadable: its place, length and
// settings as saved, no engine media, and the record kept to be written back.
KFTrackMaterialModelPtr offlineItem(const KFPVEMaterialModel& rec, uint64_t trackType,
                                    KFTrackMaterialModel::Offline why, const QString& root)
{
    auto item = KFTrackMaterialModel::create();
    item->setMaterialType(MaterialLoading::switchTrackTypeToMaterialType(trackType, rec.FilePath));
    QString path = rec.FilePath;
    path.replace(kBackslash, kSlash);
    item->setFilePath(path);
    item->media()->setFilePath(path);
    readMediaFields(rec, *item, root);
    if (item->name().isEmpty())
        item->setName(QFileInfo(path).fileName());
    item->setOffline(why, std::make_shared<const KFPVEMaterialModel>(rec));
    return item;
}

} // namespace

// ---- reading -----------------------------------------------------------------------

namespace {

std::atomic<bool> g_parallelProbing{true};

// Records read per batch: the batch's distinct local files are probed on the pool
// first, then its records are read in order, finding the answers in the probe cache.
// Small enough that progress moves and a cancel is seen promptly.
constexpr qsizetype kProbeBatch = 32;

// What one reading finds out of each distinct local file, once: a project cuts
// a few files into thousands of clips, and every record of a file would
// otherwise look for it on disk, probe it and look for its cover again.
struct FileFacts {
    // A local or archive path as a record names it, and the file it leads to
    // ("" when there is none). Such paths resolve without side effects.
    QHash<QString, QString> resolved;
    // The item a readable or unreadable local file makes, before any record's
    // settings: each record of the file gets a copy.
    struct Made {
        KFTrackMaterialModelPtr item;
        bool readable = false;
    };
    QHash<QString, Made> made;

    QString resolve(const KFPVEMaterialModel& rec, bool* network, bool* unfetched, bool* unknown, bool* outside)
    {
        if (rec.FilePath.isEmpty() || rec.FilePath.startsWith(QLatin1Char('*')))
            return resolveRecordPath(rec, network, unfetched, unknown, outside);
        *network = *unfetched = false;
        if (unknown)
            *unknown = false;
        const auto it = resolved.constFind(rec.FilePath);
        if (it != resolved.cend())
            return *it;
        const QString path = resolveRecordPath(rec, network, unfetched, unknown, outside);
        resolved.insert(rec.FilePath, path);
        return path;
    }

    KFTrackMaterialModelPtr localItem(const QString& path, bool* readable)
    {
        auto it = made.constFind(path);
        if (it == made.cend()) {
            Made m;
            m.item = VEMediaHelper::getLocalMediaInfo(path, &m.readable, VEMediaHelper::Covers::WhenShown);
            it = made.insert(path, m);
        }
        *readable = it->readable;
        return it->item->copy();
    }
};

void probeAhead(const ProjectItemMapping::RecordList& records, uint64_t trackType, qsizetype from, qsizetype to,
                FileFacts& facts)
{
    QStringList paths;
    QSet<QString> seen;
    for (qsizetype i = from; i < to; ++i) {
        const auto& rec = records[i];
        if (!rec || isDamaged(*rec) || !isLocalMedia(*rec) || rec->FilePath.startsWith(QLatin1Char('*')))
            continue;
        bool network = false;
        bool unfetched = false;
        // Local and archive paths resolve without side effects.
        const QString path = facts.resolve(*rec, &network, &unfetched, nullptr, nullptr);
        if (!network && !path.isEmpty() && !facts.made.contains(path) && !isPackageDescription(path, trackType)
            && !seen.contains(path)) {
            seen.insert(path);
            paths.append(path);
        }
    }
    if (paths.size() < 2)
        return;  // nothing to share out: the reading probes it itself
    auto& pm = KFProjectManager::sharedManager();
    QtConcurrent::blockingMap(paths, [&pm](const QString& path) {
        if (pm.isCancelOpen())
            return;
        VEMediaHelper::Facts facts;
        VEMediaHelper::probe(path, &facts);
    });
}

} // namespace

void ProjectItemMapping::setParallelProbing(bool parallel)
{
    g_parallelProbing = parallel;
}

namespace {

// The texts many items of a project hold alike (the file most clips are cut
// from, its cover, its name) kept once: each item's then shares one copy, so a
// walk that reads every item's texts (the draft, the changed mark) finds them
// in memory it has just used instead of one place per item.
class SharedTexts
{
public:
    QString operator()(const QString& text)
    {
        if (text.isEmpty())
            return text;
        const auto it = m_texts.constFind(text);
        if (it != m_texts.cend())
            return *it;
        m_texts.insert(text);
        return text;
    }
    void share(KFTrackMaterialModel& item)
    {
        item.setFilePath((*this)(item.filePath()));
        item.setName((*this)(item.name()));
        item.setStrDisplayText((*this)(item.strDisplayText()));
        item.shareCoverName((*this)(item.coverPath()));
        if (const auto& media = item.media())
            media->setFilePath((*this)(media->filePath()));
    }

private:
    QSet<QString> m_texts;
};

} // namespace

ProjectItemMapping::ItemList ProjectItemMapping::recordsToItems(const RecordList& records, uint64_t trackType,
                                                                const ProgressBlock& progress, MappingNotes* notes)
{
    ve::ProjectChangeSuppressor noChange;
    ItemList out;
    auto& pm = KFProjectManager::sharedManager();
    const QString root = netRoot();
    const bool parallel = g_parallelProbing;
    SharedTexts shared;
    FileFacts files;
    for (qsizetype index = 0; index < records.size(); ++index) {
        if (pm.isCancelOpen())
            return ItemList();
        if (parallel && index % kProbeBatch == 0)
            probeAhead(records, trackType, index, std::min(records.size(), index + kProbeBatch), files);
        const auto& stored = records[index];
        KFTrackMaterialModelPtr item;
        if (stored && isDamaged(*stored)) {
            note(notes ? &notes->damaged : nullptr, displayName(*stored, QString()));
        } else if (stored) {
            const KFPVEMaterialModelPtr rec = withinRanges(stored, notes);
            bool network = false;
            bool unfetched = false;
            bool unknown = false;
            bool outside = false;
            const QString path = files.resolve(*rec, &network, &unfetched, &unknown, &outside);
            if (outside)
                note(notes ? &notes->refused : nullptr, QDir::toNativeSeparators(rec->FilePath));
            if (unfetched)
                note(notes ? &notes->unfetched : nullptr, packageName(*rec, path));
            if (unknown)
                note(notes ? &notes->unrestored : nullptr, packageName(*rec, path));
            bool readable = true;
            if (path.isEmpty() && !network && isLocalMedia(*rec)) {
                item = offlineItem(*rec, trackType, KFTrackMaterialModel::Offline::Missing, root);
            } else if (rec->FilePath.isEmpty() && (holdsMediaFiles(trackType) || trackType == KFTrackTypeText)) {
                // A clip that names no file at all is kept in its place, as one whose file
                // is gone, and named by its place: left out, it would leave a gap no one
                // was told of. A caption that names no template keeps its layers and
                // their texts so, to be saved back as they were.
                item = offlineItem(*rec, trackType, KFTrackMaterialModel::Offline::Missing, root);
                if (item->name().isEmpty())
                    item->setName(QCoreApplication::translate("ProjectItemMapping", "a clip without a file, at %1 s")
                                      .arg(QString::number(rec->StartTimeLine / 1e6, 'f', 2)));
            } else if (!path.isEmpty()) {
                // A package outside the library (a project unpacked from an archive, a
                // template kept elsewhere) is made as the library's own packages are.
                item = network || isPackageDescription(path, trackType) ? VEMediaHelper::getNetworkMediaInfo(path)
                                                                        : files.localItem(path, &readable);
                if (!readable) {
                    // Damaged or not media: kept as it was saved, like a missing file.
                    item = offlineItem(*rec, trackType, KFTrackMaterialModel::Offline::Unreadable, root);
                    item->setFilePath(path);
                }
            }
            if (item && !item->isOffline()) {
                item->setMaterialType(
                    MaterialLoading::switchTrackTypeToMaterialType(trackType, rec->FilePath, item->frameRate() > 0));
                item->setMedia(std::make_shared<VEMedia>());
                item->setFilePath(path);
                item->media()->setFilePath(path);
                readMediaFields(*rec, *item, root);
                // A package's size is its thumbnail's, taken when its item is made: none
                // when the thumbnail was not on disk yet (it is fetched apart from the
                // package). The composition gives the item's media this size, so the
                // size the file holds is kept, whether the thumbnail arrived since or
                // is gone: the project saves as it was saved.
                if (isPackageDescription(path, trackType)) {
                    item->setWidth(rec->Width);
                    item->setHeight(rec->Height);
                }
                if (!network)
                    keepSavedCover(*rec, *item);
                else
                    keepSavedPackageCover(*rec, *item, root);
                noteRefusedPaths(*rec, *item, path, notes);
                if (!rec->TextParam.isEmpty() && isPackageDescription(path, trackType)) {
                    const qsizetype now = templateLayerCount(path);
                    if (now >= 0 && now != rec->TextParam.size())
                        note(notes ? &notes->layers : nullptr,
                             QCoreApplication::translate("ProjectItemMapping", "%1: %2 layers saved, %3 in the template")
                                 .arg(displayName(*rec, path))
                                 .arg(rec->TextParam.size())
                                 .arg(now));
                }

                switch (restoreLibraryFile(rec->MA_Config, item->media()->maConfig())) {
                case LibraryFile::Unfetched:
                    note(notes ? &notes->unfetched : nullptr, animationOf(*rec, path));
                    break;
                case LibraryFile::Unknown:
                    note(notes ? &notes->unrestored : nullptr, animationOf(*rec, path));
                    break;
                case LibraryFile::There:
                    break;
                }
                if (const QString config = item->media()->maConfig(); !config.isEmpty()) {
                    if (const QString why =
                            KFFileManager::packageFileProblem(config, KFFileManager::kMostAnimationConfigBytes);
                        !why.isEmpty())
                        note(notes ? &notes->unreadable : nullptr,
                             QCoreApplication::translate("ProjectItemMapping", "the animation of %1: %2 (%3)")
                                 .arg(displayName(*rec, path), QDir::toNativeSeparators(config), why));
                }

                if (!rec->ReverseFile.isEmpty()) {
                    // The copy an archive carries is played where it is; one that is
                    // not there is made again.
                    const QString source = item->media()->filePath();
                    QString reversed;
                    if (rec->ReverseFile.startsWith(QLatin1Char('?'))) {
                        const QString inArchive = archiveFile(rec->ReverseFile);
                        reversed = fileExists(inArchive) ? inArchive
                                                         : KFFileManager::sharedManager().reversedCopyPath(source);
                    } else {
                        reversed = reverseCopyPath(source, rec->ReverseFile);
                    }
                    item->media()->setReversePath(reversed);
                    if (!QFileInfo::exists(reversed))
                        MaterialLoading::reverseMaterialFile(item->media()->filePath(), reversed);
                }

                // A record without a placement (rcMediaPos missing or all zero: a file
                // of another tool or an older version) is placed here, once, as a clip
                // just added is: every consumer of the project draws what the item holds.
                const double a = pm.aspectRationValue();
                const bool placed = item->fitMissingPlacement(a);
                if (placed)
                    note(notes ? &notes->placed : nullptr, displayName(*rec, path));
                VEMedia& media = *item->media();
                const SLIDE_RECT r = media.showRect();
                double scale;
                if ((media.videoRotate() == 90 || media.videoRotate() == 270) && a > 0) {
                    // A turned clip's box is its fitted size times the scale, width
                    // and height swapped (as the preview lays it out): its width in
                    // picture heights, or its height in picture widths, is the scale.
                    scale = std::max(a * (r.right - r.left), (r.bottom - r.top) / a);
                } else {
                    scale = std::max<double>(r.right - r.left, r.bottom - r.top);
                }
                // An item placed here keeps the scale it was placed at (as one just
                // added); a degenerate placement keeps the default scale.
                if (!ve::rectIsZero(r) && !placed)
                    media.setScale(static_cast<float>(scale));

                if (rec->Trans && !rec->Trans->TransFile.isEmpty()) {
                    const KFPVE::PathForm transForm = KFPVE::pathForm(rec->Trans->TransFile);
                    QString f;
                    if (transForm == KFPVE::PathForm::Local || transForm == KFPVE::PathForm::Archive) {
                        // A transition made from a file of the user's own (or its copy
                        // in an archive) is read where it lies, and named when it is gone.
                        f = transForm == KFPVE::PathForm::Archive
                                ? archiveFile(rec->Trans->TransFile)
                                : QString(rec->Trans->TransFile).replace(kBackslash, kSlash);
                        if (!f.isEmpty() && !fileExists(f))
                            note(notes ? &notes->missing : nullptr, f);
                    } else {
                        QString rel = rec->Trans->TransFile.mid(1);
                        rel.replace(kBackslash, kSlash);
                        f = resolveUnder(root, rel);
                        if (!f.isEmpty() && !fileExists(f))
                            restoreFromArchive(rel, f);
                        const LibraryPackage found = f.isEmpty() ? LibraryPackage() : libraryPackageOf(f);
                        const QString pkg = found.address;
                        const QString name = rec->Trans->strDisplayText.isEmpty() ? QFileInfo(f).fileName()
                                                                                  : rec->Trans->strDisplayText;
                        if (found.unasked) {
                            note(notes ? &notes->unfetched : nullptr, name);
                        } else if (pkg.isEmpty() && !f.isEmpty()) {
                            // Kept, as one that cannot be fetched is, and named.
                            note(notes ? &notes->unrestored : nullptr,
                                 QCoreApplication::translate("ProjectItemMapping", "the transition %1 of %2")
                                     .arg(name, displayName(*rec, path)));
                        } else if (!pkg.isEmpty() && !QFileInfo::exists(pkg)
                                   && !MaterialLoading::downPackage(pkg, f)) {
                            note(notes ? &notes->unfetched : nullptr, name);
                        }
                    }
                    if (f.isEmpty()) {
                        // It leads out of the folder it names: no transition, and the user is told.
                        note(notes ? &notes->refused : nullptr,
                             QCoreApplication::translate("ProjectItemMapping", "the transition of %1: %2")
                                 .arg(displayName(*rec, path), rec->Trans->TransFile));
                    } else {
                        // A FIFO, a device or a file past the engine's bounds is read by
                        // neither the preview nor an export: named, as the render names it.
                        if (const QString why = KFFileManager::packageFileProblem(
                                f, KFFileManager::mostTransitionFileBytes(f));
                            !why.isEmpty())
                            note(notes ? &notes->unreadable : nullptr,
                                 QCoreApplication::translate("ProjectItemMapping", "the transition of %1: %2 (%3)")
                                     .arg(displayName(*rec, path), QDir::toNativeSeparators(f), why));
                        auto t = VEMediaHelper::getNetworkMediaInfo(f);
                        // The saved name is the one the library showed ("圆形"), not
                        // the package's file name.
                        if (!rec->Trans->strDisplayText.isEmpty())
                            t->setName(rec->Trans->strDisplayText);
                        t->setMaterialType(KFMaterialTypeTransition);
                        t->setUnknownKeys(rec->Trans->UnknownKeys);
                        item->setTransitionModel(t);
                    }
                }
            }
            if (item && notes)
                noteUndrawn(*rec, trackType, displayName(*rec, path), &notes->undrawn);
        }
        pm.incrementProgressCount();
        if (progress)
            progress(progressFraction());
        if (item) {
            shared.share(*item);
            out.append(item);
        }
    }
    return out;
}

KFTrackMaterialModelPtr ProjectItemMapping::readAgain(const KFTrackMaterialModel& offline, uint64_t trackType)
{
    if (!offline.offlineRecord() || !isLocalMedia(*offline.offlineRecord()) || isDamaged(*offline.offlineRecord()))
        return nullptr;
    const KFPVEMaterialModelPtr rec = offlineToRecord(offline);
    bool network = false;
    bool unfetched = false;
    if (resolveRecordPath(*rec, &network, &unfetched).isEmpty())
        return nullptr;
    // Not an open: its cancel (still set after a cancelled open) must not empty the
    // reading, and its progress is not this reading's.
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const bool cancelled = pm.isCancelOpen();
    const int64_t progress = pm.progressCount();
    pm.setIsCancelOpen(false);
    const ItemList items = recordsToItems({rec}, trackType);
    pm.setIsCancelOpen(cancelled);
    pm.setProgressCount(progress);
    return items.value(0);
}

ProjectItemMapping::LayerList ProjectItemMapping::recordsToLayers(const TextRecordList& records)
{
    LayerList out;
    for (const auto& rec : records) {
        if (!rec)
            continue;
        std::shared_ptr<KFSubtitleBaseModel> layer;
        if (rec->TextType == KFSubtitleTypeText) {
            auto text = std::make_shared<KFSubtitleTextModel>();
            text->fontName = rec->FontName;
            // A layer whose text the user deleted draws nothing, and reads
            // back so (a stand-in text would be drawn squeezed into the box
            // the empty text left).
            text->textContent = rec->Text;
            text->textColor = kf::colorWithDecimalBGRValue(rec->TextColor);
            text->fontSize = static_cast<double>(rec->FontSize);
            text->bold = rec->Bold != 0;
            text->italic = rec->Italic != 0;
            text->underline = rec->UnderLine != 0;
            text->textAlignment = static_cast<uint64_t>(((rec->TextAlignment % 3) + 3) % 3);
            text->vertical = rec->vertical != 0;
            text->alpha = rec->Transpancy;
            text->strokeWidth = static_cast<double>(rec->StrokeSize);
            text->borderColor = kf::colorWithDecimalBGRValue(rec->StrokeColor);
            text->shadow = rec->Shadow != 0;
            text->shadowColor = kf::colorWithDecimalBGRValue(rec->ShadowColor);
            layer = text;
        } else if (rec->TextType == KFSubtitleTypeColor) {
            auto colour = std::make_shared<KFSubtitleColorModel>();
            colour->rgbColor = kf::colorWithDecimalBGRValue(static_cast<uint64_t>(std::max<int64_t>(0, rec->clrRect)));
            layer = colour;
        } else {
            layer = std::make_shared<KFSubtitleBaseModel>();
        }
        layer->subtitleType = static_cast<uint64_t>(rec->TextType);
        layer->rtShow = fromRecord(rec->rcTextPos);
        layer->angle = rec->TextAngle;
        layer->motion = static_cast<int32_t>(
            std::clamp<int64_t>(rec->Animation, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        layer->motionTime = static_cast<double>(rec->MotionTime);
        layer->unknownKeys = rec->UnknownKeys;
        layer->unknownPlaceKeys = rec->rcTextPos.UnknownKeys;
        out.append(layer);
    }
    return out;
}

QString ProjectItemMapping::assetsFolder(const QString& projectFile)
{
    if (projectFile.isEmpty())
        return QString();
    const QFileInfo info(projectFile);
    return info.absolutePath() + kSlash + info.completeBaseName() + QStringLiteral(".assets");
}

void ProjectItemMapping::keepLibraryFilesBeside(const KFProjectModel& model, const QString& projectFile)
{
    const QString root = netRoot();
    const QString beside = assetsFolder(projectFile);
    if (root.isEmpty() || beside.isEmpty())
        return;
    auto keep = [&](const QString& stored) {
        if (!stored.startsWith(QLatin1Char('*')))
            return;
        QString relative = stored.mid(1);
        relative.replace(kBackslash, kSlash);
        const QString package = packageOf(relative);
        const QString from = resolveUnder(root, package);
        const QString to = resolveUnder(beside, package);
        if (!package.isEmpty() && !from.isEmpty() && !to.isEmpty() && QFileInfo::exists(from))
            copyMissing(from, to);
    };
    for (const auto& line : model.TimeLine) {
        if (!line)
            continue;
        for (const auto& rec : line->MaterialList) {
            if (!rec)
                continue;
            keep(rec->FilePath);
            keep(rec->MaterialCover);
            keep(rec->MA_Config);
            if (rec->Trans) {
                keep(rec->Trans->TransFile);
                keep(rec->Trans->TransCover);
            }
        }
    }
}
