// The part of VEMediaHelper that turns a probed file into a new timeline item:
// it makes clip models and reads the per-user thumbnails, so it lives with the
// project model; probing and frames stay with the engine-side models below.
#include "VEMediaHelper.h"

#include "EMBookmark.h"
#include "KFFileManager.h"
#include "KFTrackMaterialModel.h"
#include "SourceMaterialType.h"
#include "VEProjectChange.h"

#include <QFileInfo>

#include <cstring>

namespace {

void startAccess(const QString& path)
{
    EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
}

// A new item for the file at `path` (access to it started): zoom 0, volume 100.
KFTrackMaterialModelPtr newItem(const QString& path)
{
    startAccess(path);
    auto item = KFTrackMaterialModel::create();
    item->setFilePath(path);
    item->setZoom(0);
    item->setVolume(100);
    return item;
}

QString codecName(const char* field)
{
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, 128)));
}

void setTimes(KFTrackMaterialModel& item, double seconds)
{
    item.setMediaLeftTime(0);
    item.setMediaRightTime(seconds);
    item.setMediaTotalTime(seconds);
}

double durationSeconds(int64_t us)
{
    return us > 0 ? static_cast<double>(us) / 1000000.0 : 0.0;
}

bool inList(const QString& ext, const char* list)
{
    return ext.size() >= 2 && kf::extensionInList(ext, list);
}

QSizeF videoSize(const VE_VIDEO_INFO& v)
{
    return QSizeF(v.width, v.height);
}

void setLastFacts(KFTrackMaterialModel& item, const VEMediaHelper::Facts& f)
{
    item.setHasAudioTrack(f.audio.channels > 0);
    item.setFrameRate(static_cast<float>(f.video.frameRate));
    item.setVideoAspect(static_cast<float>(f.video.aspect));
    item.setWidth(f.video.width);
    item.setHeight(f.video.height);
}

} // namespace

KFTrackMaterialModelPtr VEMediaHelper::getLocalMediaInfo(const QString& path, bool* readable, Covers covers)
{
    ve::ProjectChangeSuppressor noChange;  // a new item: nothing in the project changed
    auto item = newItem(path);
    const QFileInfo info(path);
    item->setName(info.fileName());
    item->setFileSize(info.exists() ? static_cast<uint64_t>(info.size()) : 0);

    Facts f;
    const bool read = probe(path, &f);
    if (readable)
        *readable = read;
    if (!read)
        return item;

    const QString ext = kf::extensionOfPath(item->name());
    const auto& fm = KFFileManager::sharedManager();
    const bool later = covers == Covers::WhenShown;
    QString cover = fm.readThumbFromLocal(path);
    // The thumbnail kind to make when there is none yet (-1: none to make).
    int makeLater = -1;
    const double seconds = durationSeconds(f.duration);

    if (inList(ext, kf::KFImageExtensions)) {
        item->setIsImage(true);
        if (cover.isEmpty()) {
            if (later)
                makeLater = KFFileManager::kThumbOfPicture;
            else
                cover = fm.readThumbFromLocal(path, KFFileManager::kThumbOfPicture);
        }
        setTimes(*item, 5.0);
    }
    if (inList(ext, kf::KFAudioExtensions)) {
        item->setIsAudio(true);
        if (cover.isEmpty() && f.video.width > 0) {
            if (later) {
                makeLater = KFFileManager::kThumbOfSound;
            } else {
                const QImage thumb = firstFrameOfMedia(path, videoSize(f.video), 300);
                item->setThumImage(thumb);
                if (!thumb.isNull())
                    cover = fm.saveThumbImageToLocal(thumb, path);
            }
        }
        item->setFrameWhenShown(f.video.width > 0);
        setTimes(*item, seconds);
    }
    item->setAudioEncoder(codecName(f.audio.codecName));
    item->setVideoEncoder(codecName(f.video.codecName));
    item->setNChannels(f.audio.channels);
    item->setAudioBitRate(static_cast<float>(f.audio.bitRate));
    item->setVideoBitRate(f.video.bitRate);
    item->setFrameRate(static_cast<float>(f.video.frameRate));
    if (inList(ext, kf::KFVideoExtensions)) {
        item->setIsVideo(true);
        if (later) {
            if (cover.isEmpty())
                makeLater = KFFileManager::kThumbOfVideo;
        } else {
            if (cover.isEmpty()) {
                const QImage thumb = firstFrameOfMedia(path, videoSize(f.video), 300);
                item->setThumImage(thumb);
                if (!thumb.isNull())
                    fm.saveThumbImageToLocal(thumb, path);
            }
            cover = fm.readThumbFromLocal(path, KFFileManager::kThumbOfVideo);
        }
        item->setFrameWhenShown(true);
        setTimes(*item, seconds);
    }
    item->setCover(cover);
    if (makeLater >= 0)
        item->setCoverWhenShown(fm.plannedThumbPath(path), makeLater);
    setLastFacts(*item, f);
    return item;
}

KFTrackMaterialModelPtr VEMediaHelper::getNetworkMediaInfo(const QString& path)
{
    ve::ProjectChangeSuppressor noChange;  // a new item: nothing in the project changed
    auto item = newItem(path);
    const QString thumb = KFFileManager::readThumbImageOfMaterial(path);

    const QString fileName = QFileInfo(path).fileName();
    item->setName(fileName.section(QLatin1Char('.'), 0, 0));
    const QString ext = kf::extensionOfPath(fileName);

    QString probePath = path;
    if (ext.size() >= 2 && QStringLiteral(".frag,config.json,").contains(ext, Qt::CaseInsensitive)) {
        item->setIsImage(false);
        item->setIsAudio(false);
        item->setCover(thumb);
        setTimes(*item, 5.0);
        if (thumb.isEmpty())
            return item;
        probePath = thumb;
    }

    Facts f;
    if (!probe(probePath, &f))
        return item;
    const double seconds = durationSeconds(f.duration);
    if (inList(ext, kf::KFImageExtensions)) {
        item->setIsImage(true);
        item->setCover(probePath);
        setTimes(*item, 5.0);
    }
    // A file of the user's own (outside the library folder, no thumbnail beside
    // it) gets the cover a project reading it gives it: its thumbnail in the
    // cache, made now as for a file brought in through the bin (when that fails,
    // named where it is made when a view first asks for it). Never the name of a
    // file that is not made ("<folder>/thumb").
    const auto& fm = KFFileManager::sharedManager();
    const QString library = fm.netMaterialPath();
    const bool ownFile = !QFileInfo(thumb).isFile() && (library.isEmpty() || !path.contains(library));
    auto ownCover = [&](int64_t kind) {
        const QString made = kind >= 0 ? fm.readThumbFromLocal(path, kind) : fm.readThumbFromLocal(path);
        item->setCover(made);
        if (made.isEmpty() && kind >= 0)
            item->setCoverWhenShown(fm.plannedThumbPath(path), kind);
    };
    if (inList(ext, kf::KFAudioExtensions)) {
        item->setIsAudio(true);
        if (ownFile)
            ownCover(f.video.width > 0 ? KFFileManager::kThumbOfSound : -1);
        else
            item->setCover(thumb);
        item->setFrameWhenShown(f.video.width > 0);  // taken when a view first shows it
        setTimes(*item, seconds);
    }
    if (inList(ext, kf::KFVideoExtensions)) {
        item->setIsVideo(true);
        if (ownFile)
            ownCover(KFFileManager::kThumbOfVideo);
        else
            item->setCover(thumb);
        item->setFrameWhenShown(true);  // taken when a view first shows it
        setTimes(*item, seconds);
    }
    setLastFacts(*item, f);
    return item;
}
