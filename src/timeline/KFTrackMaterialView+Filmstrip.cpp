// The filmstrip of a video clip: still pictures of the source laid side by
// side, fetched on the filmstrip pool for the visible slotList only, handed to
// the main thread one by one and painted by one layer of the clip view.
#include "KFAudioPeaks.h"
#include "KFImageView.h"
#include "KFMaterialType.h"
#include "KFTrackMaterialView.h"
#include "Dispatch.h"
#include "StringUtils.h"
#include "VEProxyStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>

#include <cmath>
#include <vector>

namespace {

constexpr int kDecodeHeight = 300;
constexpr int kFilmstripNice = 5;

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

QThreadPool* KFTrackMaterialView::filmstripPool()
{
    // Made on first use, on the main thread; half the cores, at least two:
    // decoding already spreads over threads of its own. When the editor quits,
    // running jobs stop at their next picture.
    static QPointer<QThreadPool> pool;
    if (!pool)
        pool = dispatch::applicationPool(std::max(2, QThread::idealThreadCount() / 2));
    return pool;
}

KFTrackMaterialView::Filmstrip::Filmstrip(KFTrackMaterialView* owner)
    : QWidget(owner)
    , m_owner(owner)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    kftl::showWithoutPosting(this);
}

void KFTrackMaterialView::Filmstrip::paintEvent(QPaintEvent* e)
{
    const bool waveform = m_owner->drawsWaveform();
    if (m_owner->m_drawPictureDictionary.isEmpty() && !waveform)
        return;
    QPainter p(this);
    m_owner->paintFilmstrip(p, e->rect());
    if (waveform)
        m_owner->paintWaveform(p, e->rect(), this);
}

bool KFTrackMaterialView::drawsWaveform() const
{
    return m_materialModel && m_materialModel->materialType() == KFMaterialTypeAudio && !m_materialModel->isOffline();
}

void KFTrackMaterialView::paintWaveform(QPainter& p, const QRect& dirty, QWidget* painted) const
{
    if (!drawsWaveform() || !(m_secondWidth > 0))
        return;
    const auto peaks = KFAudioPeaks::outline(m_materialModel->filePath(), painted);
    if (!peaks || peaks->empty())
        return;
    // Column x shows the file's sound from leftTime + x / secondWidth × speed on: the
    // highest peak within it, as a bar about the middle of the view.
    const double speed = m_materialModel->playSpeed() > 0 ? m_materialModel->playSpeed() : 1.0;
    const double left = m_materialModel->mediaLeftTime();
    const double perPixel = speed / m_secondWidth * KFAudioPeaks::kPerSecond;
    const double mid = height() / 2.0, half = std::max(1.0, height() / 2.0 - 3);
    const int from = std::max(dirty.left(), 0), to = std::min(dirty.right() + 1, width());
    const double first = left * KFAudioPeaks::kPerSecond;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(120, 200, 255, 200), 1));
    for (int x = from; x < to; ++x) {
        const double a = first + x * perPixel, b = first + (x + 1) * perPixel;
        const auto i0 = qsizetype(std::max(0.0, std::floor(a)));
        const auto i1 = qsizetype(std::max(double(i0 + 1), std::ceil(b)));
        if (i0 >= qsizetype(peaks->size()))
            break;
        float most = 0;
        for (qsizetype i = i0; i < std::min<qsizetype>(i1, qsizetype(peaks->size())); ++i)
            most = std::max(most, (*peaks)[size_t(i)]);
        const double h = most * half;
        if (h >= 0.5)
            p.drawLine(QPointF(x + 0.5, mid - h), QPointF(x + 0.5, mid + h));
    }
    p.restore();
}

void KFTrackMaterialView::paintFilmstrip(QPainter& p, const QRect& dirty) const
{
    for (const FilmstripPicture& pic : std::as_const(m_drawPictureDictionary)) {
        if (!pic.rect.intersects(dirty) || pic.image.isNull())
            continue;
        // Made at its size on screen: drawn unscaled, centred in its slot
        // (shrunk only if the row has become lower since).
        const double dpr = pic.image.devicePixelRatio();
        QSizeF s(pic.image.width() / dpr, pic.image.height() / dpr);
        if (s.width() > pic.rect.width() + 0.5 || s.height() > pic.rect.height() + 0.5)
            s.scale(pic.rect.size(), Qt::KeepAspectRatio);
        const QRectF r(pic.rect.x() + (pic.rect.width() - s.width()) / 2.0,
                       pic.rect.y() + (pic.rect.height() - s.height()) / 2.0, s.width(), s.height());
        p.drawImage(r, pic.image);
    }
}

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
    m_filmstripMoved = false;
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
        updateFilmstrip(it.value().rect);
        it = m_drawPictureDictionary.erase(it);
    }
    drawPicturesWithArray(slotList, visibleWidth, offsetX);
}

void KFTrackMaterialView::drawPicturesIfMoved(double visibleWidth, double offsetX)
{
    if (!m_filmstripMoved)
        return;
    const QRectF f = frame();
    if (f.right() < offsetX || f.left() > offsetX + visibleWidth) {
        m_filmstripMoved = false;
        return;
    }
    drawPicturesOfVideo(visibleWidth, offsetX);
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
    filmstripPool()->start([job, self, item] {
        // A little behind the main thread (and the decoder threads started
        // from here inherit it), so arriving pictures never keep it waiting
        // for a core; not the idle class, which starves the strips on a busy
        // machine.
        dispatch::lowerThreadPriority(kFilmstripNice);
        bool complete = false;
        // The source's proxy once it is made: the same pictures, decoded at a fraction of the cost.
        const QByteArray path = kf::charValue(VEProxyStore::shared().previewFile(job->path));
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
                if (!complete || dispatch::applicationClosing())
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
                // BGRA bytes are a 32-bit (opaque) RGB picture on a
                // little-endian machine. Scaled here to its size on screen, so
                // painting a strip costs the main thread no scaling and no
                // conversion.
                QImage image = QImage(buffer.data(), job->decodeWidth, kDecodeHeight, job->decodeWidth * 4,
                                      QImage::Format_RGB32)
                                   .scaled(job->shownSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                if (image.constBits() == buffer.data())
                    image = image.copy();  // the buffer is reused for the next slot
                image.setDevicePixelRatio(job->pixelRatio);
                dispatch::mainInFrame([self, item, i, image, w = job->placedWidth] {
                    // The clip view or its item may be gone by now: then nothing.
                    if (!self || item.expired() || self->materialModel() != item.lock())
                        return;
                    self->showPicture(i, w, image);
                });
            }
            rdVEMediaSnapshotClose(snap);
        }
        if (dispatch::applicationClosing())
            return;
        // After its pictures, which come in with the other results of their frame.
        dispatch::mainInFrame([self, complete] {
            if (self)
                self->filmstripJobEnded(complete);
        });
    });
}

void KFTrackMaterialView::showPicture(int index, double placedWidth, const QImage& image)
{
    FilmstripPicture pic{image, kftl::displayRect(QRectF(index * placedWidth, 0, placedWidth, frame().height()))};
    auto it = m_drawPictureDictionary.find(QString::number(index));
    if (it != m_drawPictureDictionary.end()) {
        updateFilmstrip(it->rect);
        *it = pic;
    } else {
        m_drawPictureDictionary.insert(QString::number(index), pic);
    }
    // Pictures arriving together are painted together, in the next frame.
    updateFilmstrip(pic.rect);
}

void KFTrackMaterialView::filmstripJobEnded(bool complete)
{
    --m_filmstripJobs;
    if (!complete)
        return;
    updateZoomView();
}

void KFTrackMaterialView::removePicturesFromSlot(int first)
{
    // Iterating would detach an empty map: an allocation per clip at every zoom step.
    if (m_drawPictureDictionary.isEmpty())
        return;
    for (auto it = m_drawPictureDictionary.begin(); it != m_drawPictureDictionary.end();) {
        if (it.key().toInt() < first) {
            ++it;
            continue;
        }
        updateFilmstrip(it.value().rect);
        it = m_drawPictureDictionary.erase(it);
    }
}

void KFTrackMaterialView::removeAllPictures()
{
    if (m_drawPictureDictionary.isEmpty())
        return;
    m_drawPictureDictionary.clear();
    updateFilmstrip(rect());
}
