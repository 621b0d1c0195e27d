// The cover of a clip view, asked for at its first paint: read and fitted to
// its size on screen by a job on the cover pool, handed back to the main
// thread and shown if the view still shows the same item.
#include "Dispatch.h"
#include "KFMaterialType.h"
#include "KFPictureCache.h"
#include "KFTrackMaterialView.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>

namespace {

// Set when the editor quits: a job still running hands nothing back.
std::atomic<bool> g_quitting{false};

// Everything the job reads, copied on the main thread when it starts, but the
// item itself for a cover file: making a pending cover is the item's own
// (thread-safe) work.
struct CoverJob {
    bool fromThumbnail = false;  // the thumbnail (or the first frame) rather than the cover file
    QImage thumbnail;            // a set thumbnail
    bool frameWhenShown = false; // else the first frame of `path`
    QString path;
    std::weak_ptr<KFTrackMaterialModel> item;
    double height = 0;
    double pixelRatio = 1;
};

} // namespace

QThreadPool* KFTrackMaterialView::coverPool()
{
    // Owned by the application (made on first use, on the main thread). A
    // cover is one picture read (or one frame decoded): two threads keep a
    // screenful short without taking cores from the filmstrips.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(2);
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, pool, [p = pool.data()] {
                g_quitting = true;
                p->clear();
            });
    }
    return pool;
}

void KFTrackMaterialView::loadCoverIfPending()
{
    if (!m_coverPending || !m_materialModel)
        return;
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
            return;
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
        return;
    }
    job->height = frame().height();
    job->pixelRatio = devicePixelRatioF();

    m_coverLoading = true;
    QPointer<KFTrackMaterialView> self(this);
    const uint64_t serial = m_coverSerial;
    const std::weak_ptr<KFTrackMaterialModel> shownItem = m_materialModel;
    coverPool()->start([job, self, serial, shownItem] {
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
        if (g_quitting)
            return;
        dispatch::mainAsync([self, serial, shownItem, keep = std::move(keep), source, fitted, shown] {
            // The view may be gone, or show another item by now: then nothing.
            if (!self || self->m_coverSerial != serial)
                return;
            self->m_coverLoading = false;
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
