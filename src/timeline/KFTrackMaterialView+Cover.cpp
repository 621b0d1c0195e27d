// The cover of a clip view, asked for at its first paint (or prepared ahead
// for a view not painted yet): read and fitted to its size on screen by a job
// on a cover pool, handed back to the main thread (with the other results of
// its frame) and shown if the view still shows the same item.
#include "Dispatch.h"
#include "KFMaterialType.h"
#include "KFPictureCache.h"
#include "KFTrackMaterialView.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>

namespace {

// Behind the main thread and the filmstrips (nice 5): a prepared cover is for
// a view that is not on screen yet.
constexpr int kPrepareNice = 10;

} // namespace

// Everything the job reads, copied on the main thread when it is made, but
// the item itself for a cover file: making a pending cover is the item's own
// (thread-safe) work. A job prepared ahead may also be started on the cover
// pool once its view is painted: whichever start comes first runs it.
struct KFTrackMaterialView::CoverJob {
    bool fromThumbnail = false;  // the thumbnail (or the first frame) rather than the cover file
    QImage thumbnail;            // a set thumbnail
    bool frameWhenShown = false; // else the first frame of `path`
    QString path;
    std::weak_ptr<KFTrackMaterialModel> item;
    double height = 0;
    double pixelRatio = 1;
    std::atomic<bool> taken{false};
};

QThreadPool* KFTrackMaterialView::coverPool()
{
    // A cover is one picture read (or one frame decoded): two threads keep a
    // screenful short without taking cores from the filmstrips.
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = dispatch::applicationPool(2);
    return pool;
}

QThreadPool* KFTrackMaterialView::coverPreparePool()
{
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = dispatch::applicationPool(1);
    return pool;
}

std::shared_ptr<KFTrackMaterialView::CoverJob> KFTrackMaterialView::makeCoverJob()
{
    if (!m_coverPending || !m_materialModel)
        return nullptr;
    m_coverPending = false;
    auto job = std::make_shared<CoverJob>();
    switch (m_materialModel->materialType()) {
    case KFMaterialTypeVideo:
    case KFMaterialTypePIPVideo:
    case KFMaterialTypeSticker:
    case KFMaterialTypePIPSticker:
    case KFMaterialTypeAudio:
        job->fromThumbnail = true;
        job->thumbnail = m_materialModel->storedThumImage();
        job->frameWhenShown = m_materialModel->isFrameWhenShown();
        job->path = m_materialModel->filePath();
        if (job->thumbnail.isNull() && !job->frameWhenShown)
            return nullptr;
        break;
    case KFMaterialTypeImage:
    case KFMaterialTypePIPImage:
    case KFMaterialTypeText:
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
    case KFMaterialTypeOverlay:
        job->item = m_materialModel;
        break;
    default:
        return nullptr;
    }
    job->height = frame().height();
    job->pixelRatio = devicePixelRatioF();
    m_coverLoading = true;
    return job;
}

void KFTrackMaterialView::loadCoverIfPending()
{
    if (const std::shared_ptr<CoverJob> job = makeCoverJob()) {
        runCoverJob(job, coverPool());
    } else if (m_preparedCover) {
        // Shown before the prepare pool came to it: it goes ahead of the views
        // still off screen.
        const std::shared_ptr<CoverJob> prepared = std::move(m_preparedCover);
        if (!prepared->taken)
            runCoverJob(prepared, coverPool());
    }
}

bool KFTrackMaterialView::prepareCover()
{
    const std::shared_ptr<CoverJob> job = makeCoverJob();
    if (!job)
        return false;
    m_preparedCover = job;
    runCoverJob(job, coverPreparePool());
    return true;
}

void KFTrackMaterialView::runCoverJob(const std::shared_ptr<CoverJob>& job, QThreadPool* pool)
{
    QPointer<KFTrackMaterialView> self(this);
    const uint64_t serial = m_coverSerial;
    const std::weak_ptr<KFTrackMaterialModel> shownItem = m_materialModel;
    const bool behind = pool == coverPreparePool();
    pool->start([job, self, serial, shownItem, behind] {
        if (job->taken.exchange(true))
            return;
        if (behind)
            dispatch::lowerThreadPriority(kPrepareNice); // the pool's one thread serves nothing else
        QImage source;
        // Held while the cover is made, let go of on the main thread.
        KFTrackMaterialModelPtr keep;
        if (job->fromThumbnail) {
            source = job->thumbnail;
            if (source.isNull() && job->frameWhenShown && !job->path.isEmpty())
                source = KFPictureCache::shared().firstFrame(job->path);
        } else if ((keep = job->item.lock())) {
            source = KFPictureCache::shared().picture(keep->cover());
        }
        QSize shown;
        QImage fitted;
        if (!source.isNull()) {
            shown = shownCoverSize(source, job->height, job->pixelRatio);
            fitted = fittedCover(source, shown, job->pixelRatio);
        }
        if (dispatch::applicationClosing())
            return;
        // Handed over with the other results of the same frame: the covers of a
        // zoom out or a fit, coming back one by one, are painted together.
        dispatch::mainInFrame([self, serial, shownItem, keep = std::move(keep), source, fitted, shown] {
            // The view may be gone, or show another item by now: then nothing.
            if (!self || self->m_coverSerial != serial)
                return;
            self->m_coverLoading = false;
            self->m_preparedCover.reset();
            if (source.isNull() || shownItem.expired() || self->m_materialModel != shownItem.lock())
                return;
            self->showLoadedCover(source, fitted, shown);
        });
    });
}

void KFTrackMaterialView::showLoadedCover(const QImage& source, const QImage& fitted, const QSize& shown)
{
    m_coverSource = source;
    m_coverShownSize = shown;
    m_look.coverImage = fitted;
    m_look.cover = !m_materialModel->isOffline();
    // Kept when the row's height (or the screen) is the one the job fitted it to.
    layoutSubviews();
    lookChanged();
}
