// The filmstrip of a video clip: still pictures of the source laid side by
// side, fetched on the thread pool for the visible slotList only and handed to
// the main thread one by one.
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFMaterialType.h"
#include "KFTrackMaterialView.h"
#include "Dispatch.h"
#include "StringUtils.h"

#include <QByteArray>
#include <QSet>

#include <cmath>
#include <vector>

namespace {

constexpr int kDecodeHeight = 300;

// Everything the job reads, copied when it starts: the clip may be edited,
// re-scaled or deleted while it runs.
struct FilmstripJob {
    QString path;
    double speed = 1;
    double leftTime = 0;
    double totalTime = 0;
    double secondWidth = 0;
    double placedWidth = 0;  // P'
    int decodeWidth = 0;     // D
    QSize shownSize;         // the picture's size on screen, in device pixels
    double pixelRatio = 1;
    QList<int> slotList;        // already shown ones taken out
};

} // namespace

double KFTrackMaterialView::placedSlotWidth(double h, double r)
{
    return std::floor(double(float(h * r)));
}

double KFTrackMaterialView::sourceAspect() const
{
    if (!m_materialModel || m_materialModel->height() == 0)
        return 0;
    return double(float(m_materialModel->width()) / float(m_materialModel->height()));
}

bool KFTrackMaterialView::drawsFilmstrip() const
{
    if (!m_materialModel || !m_materialModel->isVideo() || m_materialModel->isOffline())
        return false;
    switch (m_materialModel->materialType()) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeSticker:
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPSticker:
        return true;
    default:
        return false;
    }
}

QList<int> KFTrackMaterialView::visibleSlots(double x, double w, double h, double r, double visibleWidth,
                                             double offsetX)
{
    QList<int> out;
    const double p = slotWidth(h, r);
    if (!(p > 0) || !std::isfinite(p))
        return out;
    // The smallest k >= 0 with (k + 1) × P >= O − x.
    int k = std::max(0, int(std::ceil((offsetX - x) / p - 1)));
    while (k > 0 && k * p >= offsetX - x)
        --k;
    while ((k + 1) * p < offsetX - x)
        ++k;
    const double end = std::min(visibleWidth + offsetX - x, w);
    for (int i = k; i * p < end; ++i)
        out.append(i);
    return out;
}

void KFTrackMaterialView::drawPicturesOfVideo(double visibleWidth, double offsetX)
{
    if (!drawsFilmstrip())
        return;
    const QRectF f = frame();
    if (offsetX - (f.x() + f.width()) > 0) {
        removeAllPictures();
        return;
    }
    QList<int> slotList = visibleSlots(f.x(), f.width(), f.height(), sourceAspect(), visibleWidth, offsetX);
    const int first = slotList.isEmpty() ? 0 : slotList.first();
    const int last = slotList.isEmpty() ? 0 : slotList.last();
    for (auto it = m_drawPictureDictionary.begin(); it != m_drawPictureDictionary.end();) {
        const int index = it.key().toInt();
        if (index >= first && index <= last) {
            slotList.removeAll(index);
            ++it;
            continue;
        }
        if (QWidget* v = it.value()) {
            v->hide();
            v->deleteLater();
        }
        it = m_drawPictureDictionary.erase(it);
    }
    drawPicturesWithArray(slotList, visibleWidth, offsetX);
}

void KFTrackMaterialView::drawPicturesWithArray(const QList<int>& slotList, double, double)
{
    if (slotList.isEmpty() || !m_materialModel)
        return;
    const double r = sourceAspect();
    const double h = frame().height();
    auto job = std::make_shared<FilmstripJob>();
    const VEMediaPtr& media = m_materialModel->media();
    job->path = media->isReverse() && !media->reversePath().isEmpty() ? media->reversePath()
                                                                        : media->filePath();
    if (job->path.isEmpty())
        job->path = m_materialModel->filePath();
    job->speed = media->videoSpeed();
    job->leftTime = m_materialModel->mediaLeftTime();
    job->totalTime = m_materialModel->mediaTotalTime();
    job->secondWidth = m_secondWidth;
    job->placedWidth = placedSlotWidth(h, r);
    job->decodeWidth = int(kDecodeHeight * r);
    job->pixelRatio = devicePixelRatioF();
    job->shownSize = QSize(int(std::ceil(job->placedWidth * job->pixelRatio)), int(std::ceil(h * job->pixelRatio)));
    for (int i : slotList) {
        if (!m_drawPictureDictionary.contains(QString::number(i)))
            job->slotList.append(i);
    }
    if (job->slotList.isEmpty() || job->decodeWidth <= 0 || !(job->secondWidth > 0))
        return;

    ++m_filmstripJobs;
    QPointer<KFTrackMaterialView> self(this);
    const std::weak_ptr<KFTrackMaterialModel> item = m_materialModel;
    dispatch::globalAsync([job, self, item] {
        bool complete = false;
        const QByteArray path = kf::charValue(job->path);
        VE_SNAPSHOT snap = path.isNull() ? nullptr : rdVEMediaSnapshotOpen(path.constData());
        if (snap) {
            std::vector<uint8_t> buffer;
            try {
                buffer.resize(size_t(job->decodeWidth) * kDecodeHeight * 4);
            } catch (const std::bad_alloc&) {
                buffer.clear();
            }
            complete = !buffer.empty();
            for (int i : std::as_const(job->slotList)) {
                if (!complete)
                    break;
                const double xi = double(float(i * job->placedWidth));
                const double t = xi / job->secondWidth * job->speed + job->leftTime;
                int64_t us = int64_t(t * 1000000.0);
                us = std::min<int64_t>(us, int64_t(job->totalTime * 1000000.0) - 100000);
                us = std::max<int64_t>(us, 100000);
                if (rdVEMediaSnapshotBGRA(snap, 1, us, job->decodeWidth, kDecodeHeight, buffer.data()) <= 0) {
                    complete = false;
                    break;
                }
                // BGRA bytes are a 32-bit ARGB picture on a little-endian machine.
                // Scaled here to its size on screen, so painting a strip
                // costs the main thread no scaling.
                QImage image = QImage(buffer.data(), job->decodeWidth, kDecodeHeight, job->decodeWidth * 4,
                                      QImage::Format_ARGB32)
                                   .scaled(job->shownSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(job->pixelRatio);
                dispatch::mainAsync([self, item, i, image, w = job->placedWidth] {
                    // The clip view or its item may be gone by now: then nothing.
                    if (!self || item.expired() || self->materialModel() != item.lock())
                        return;
                    self->showPicture(i, w, image);
                });
            }
            rdVEMediaSnapshotClose(snap);
        }
        dispatch::mainAsync([self, complete] {
            if (self)
                self->filmstripJobEnded(complete);
        });
    });
}

void KFTrackMaterialView::showPicture(int index, double placedWidth, const QImage& image)
{
    auto* view = new KFImageView(this);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->setImageScaling(KFImageView::ScaleProportionallyDown);
    view->setImage(image);
    view->setGeometry(kftl::displayRect(QRectF(index * placedWidth, 0, placedWidth, frame().height())));
    view->show();
    m_iconImageView->raise();
    m_nameLabel->raise();
    m_border->raise();
    const QString key = QString::number(index);
    if (QWidget* old = m_drawPictureDictionary.value(key)) {
        old->hide();
        old->deleteLater();
    }
    m_drawPictureDictionary.insert(key, view);
}

void KFTrackMaterialView::filmstripJobEnded(bool complete)
{
    --m_filmstripJobs;
    if (!complete)
        return;
    updateZoomView();
    if (!m_transitionImageView->isHidden())
        m_transitionImageView->raise();
    m_border->raise();
}

void KFTrackMaterialView::removeAllPictures()
{
    for (const QPointer<QWidget>& v : std::as_const(m_drawPictureDictionary)) {
        if (v) {
            v->hide();
            v->deleteLater();
        }
    }
    m_drawPictureDictionary.clear();
}
