#include "KFTrackMaterialView.h"

#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTimelineResources.h"
#include "KFTrackContent.h"
#include "KFTrackLook.h"
#include "Prefetch.h"
#include "VECompositionBuilder.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

using namespace kftl::look;

constexpr double kEdgeBand = 15.0;

QImage imageAt(const QString& path)
{
    return path.isEmpty() ? QImage() : QImage(path);
}

// The two edge bands of a view w × h: 15 pt each, or the whole view when narrower.
void edgeBands(double w, double h, QRectF& left, QRectF& right)
{
    const double e = std::max(0.0, std::min(kEdgeBand, w));
    left = QRectF(0, 0, e, h);
    right = QRectF(w - e, 0, e, h);
}

bool windowIsKey(const QWidget* w)
{
    return w->window() && w->window()->isActiveWindow();
}

} // namespace

// ---- KFTrackZoomView ------------------------------------------------------------------

KFTrackZoomView::KFTrackZoomView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    kftl::showWithoutPosting(this);
    customUpdateTrackingAreas();
}

void KFTrackZoomView::setFrame(const QRectF& f)
{
    storeFrame(this, f);
    customUpdateTrackingAreas();
}

void KFTrackZoomView::setIsSelected(bool b)
{
    m_isSelected = b;
    update();
}

void KFTrackZoomView::customUpdateTrackingAreas()
{
    edgeBands(frame().width(), frame().height(), m_leftArea, m_rightArea);
}

void KFTrackZoomView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintSegment(p, rect(), m_isSelected);
}

void KFTrackZoomView::paintSegment(QPainter& p, const QRectF& r, bool selected)
{
    QColor fill(Qt::yellow);
    fill.setAlphaF(0.2);
    p.fillRect(r.adjusted(1, 1, -1, -1), fill);
    kf::strokeInsideRect(p, r, 0, kBorderWidth, selected ? kBorderSelected : kBorder);
}

void KFTrackZoomView::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pt = e->position();
    const bool in = windowIsKey(this) && (m_leftArea.contains(pt) || m_rightArea.contains(pt));
    if (in != m_inBand) {
        m_inBand = in;
        if (in)
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::ArrowCursor);
    }
    QWidget::mouseMoveEvent(e);
}

void KFTrackZoomView::enterEvent(QEnterEvent* e)
{
    QMouseEvent move(QEvent::MouseMove, e->position(), e->scenePosition(), e->globalPosition(), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    mouseMoveEvent(&move);
}

void KFTrackZoomView::leaveEvent(QEvent*)
{
    if (m_inBand) {
        m_inBand = false;
        setCursor(Qt::ArrowCursor);
    }
}

// ---- KFTrackMaterialView ----------------------------------------------------------------

KFTrackMaterialView::KFTrackMaterialView(QWidget* parent)
    : QWidget(parent)
    , m_builder(std::make_unique<VECompositionBuilder>())
{
    kftl::initResources();
    setMouseTracking(true);
    kftl::showWithoutPosting(this);
    m_builder->setTransitionBadgeHider([self = QPointer<KFTrackMaterialView>(this)] {
        if (self)
            self->hideTransitionBadge();
    });
    setFrame(QRectF(0, 0, 10, 73));
}

KFTrackMaterialView::~KFTrackMaterialView()
{
    if (m_drawnByRow)
        updateRowArea(drawnRect());
}

QRectF KFTrackMaterialView::frameAtScale() const
{
    const QRectF f = frame();
    return QRectF(m_secondWidth * m_materialModel->mediaOriginTime(), f.y(),
                  m_materialModel->durationOnTimeline() * m_secondWidth, f.height());
}

void KFTrackMaterialView::frameFromModel()
{
    if (m_materialModel)
        setFrame(frameAtScale());
}

void KFTrackMaterialView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    m_materialModel = model;
    m_builder->setMaterialModel(model);
    if (m_secondWidth != 0)
        frameFromModel();

    QString icon;
    bool describe = false;
    QImage cover;
    switch (model->materialType()) {
    case KFMaterialTypeVideo:
    case KFMaterialTypePIPVideo:
        icon = QStringLiteral("iconVideo");
        break;
    case KFMaterialTypeImage:
    case KFMaterialTypePIPImage:
        icon = QStringLiteral("iconPhoto");
        break;
    case KFMaterialTypeSticker:
    case KFMaterialTypePIPSticker:
        icon = QStringLiteral("iconSticker");
        break;
    case KFMaterialTypeText:
        icon = QStringLiteral("ico_wenzi1");
        break;
    case KFMaterialTypeTextTemplate:
        describe = true;
        cover = kf::imageNamed(QStringLiteral("ico_wenzi1"));
        break;
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
    case KFMaterialTypeOverlay:
        describe = true;
        break;
    case KFMaterialTypeAudio:
        icon = QStringLiteral("iconAudio");
        break;
    default:
        break;
    }
    m_look.icon = !icon.isEmpty();
    if (m_look.icon)
        m_look.iconImage = kf::imageNamed(icon);
    m_look.name = m_look.icon;
    m_look.describe = describe;
    m_look.badge = false;
    // The name the project file gives it: a caption renamed by its typed text
    // keeps that name when its view is made again (an undone delete, a redo).
    const QString shown = model->strDisplayText().isEmpty() ? model->name() : model->strDisplayText();
    m_look.nameText = shown;
    m_look.describeText = shown;
    setCoverImage(cover);
    m_look.cover = !cover.isNull();
    // A cover job still running for the previous item hands back nothing.
    ++m_coverSerial;
    m_coverLoading = false;
    m_preparedCover.reset();
    m_coverPending = cover.isNull() && model->materialType() != KFMaterialTypeTextTemplate;
    layoutSubviews();
    refreshOfflineLook();
}

void KFTrackMaterialView::setCoverImage(const QImage& cover)
{
    m_coverSource = cover;
    m_coverShownSize = QSize();
    m_look.coverImage = cover;
}

void KFTrackMaterialView::fitCoverToView()
{
    if (m_coverSource.isNull())
        return;
    if (m_pixelRatio <= 0)
        m_pixelRatio = devicePixelRatioF();
    const QSize shown = shownCoverSize(m_coverSource, frame().height(), m_pixelRatio);
    if (shown == m_coverShownSize)
        return;
    m_coverShownSize = shown;
    m_look.coverImage = fittedCover(m_coverSource, shown, m_pixelRatio);
}

QSize KFTrackMaterialView::shownCoverSize(const QImage& cover, double height, double pixelRatio)
{
    const double w = cover.height() > 0 ? cover.width() * height / cover.height() : 16.0 * height / 9.0;
    return QSize(std::max(1, int(std::ceil(w * pixelRatio))), std::max(1, int(std::ceil(height * pixelRatio))));
}

QImage KFTrackMaterialView::fittedCover(const QImage& cover, const QSize& shown, double pixelRatio)
{
    // Only a picture larger than its place is scaled (once): painting it
    // would otherwise shrink it smoothly on every paint.
    if (cover.width() <= shown.width() && cover.height() <= shown.height())
        return cover;
    QImage fitted = cover.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(pixelRatio);
    return fitted;
}

void KFTrackMaterialView::refreshOfflineLook()
{
    const bool offline = m_materialModel && m_materialModel->isOffline();
    setToolTip(offline ? tr("The media file of this clip is missing or unreadable") : QString());
    if (offline) {
        m_look.cover = false;
        removeAllPictures();
    }
    lookChanged();
}

void KFTrackMaterialView::setSecondWidth(double s)
{
    m_secondWidth = s;
    if (!m_materialModel)
        return;
    reframe(frameAtScale());
    // Slot 0 shows the clip's first frame at any scale: only the others,
    // taken at times that follow the scale, go.
    removePicturesFromSlot(1);
    // A zoom re-frames every clip of the project, most of them far from the
    // view: those out of sight lay out their segments and badge when shown.
    if (m_outOfSight) {
        m_layoutPending = true;
        return;
    }
    // The segments follow the new scale at once: a clip without a filmstrip
    // never re-lays them later.
    placeSegments();
    if (m_look.badge)
        placeBadge(std::min(s, frame().width() - 4));
}

void KFTrackMaterialView::prefetchView() const
{
    __builtin_prefetch(&m_materialModel);
    __builtin_prefetch(&m_outOfSight);
    __builtin_prefetch(&m_drawPictureDictionary);
    __builtin_prefetch(static_cast<const KFFramedView*>(this));
}

void KFTrackMaterialView::prefetchItem() const
{
    // With the count of its owners, kept just before an item made by make_shared.
    const char* item = reinterpret_cast<const char*>(m_materialModel.get());
    if (item)
        __builtin_prefetch(item - 16);
    platform::prefetchObject(item, sizeof(KFTrackMaterialModel));
}

void KFTrackMaterialView::prefetchMedia() const
{
    if (const KFTrackMaterialModel* m = m_materialModel.get()) {
        platform::prefetchObject(m->media().get(), sizeof(VEMedia));
        platform::prefetchObject(m->audio().get(), sizeof(VEAudio));
    }
}

void KFTrackMaterialView::setFrame(const QRectF& f)
{
    noteFilmstripMoved(f);
    reframe(f);
}

void KFTrackMaterialView::noteFilmstripMoved(const QRectF& f)
{
    const QRectF was = frame();
    if (m_filmstripMoved || (f.x() == was.x() && f.width() == was.width()) || !drawsFilmstrip())
        return;
    // Told once until its pictures are laid out again: packing a long main
    // track moves each clip after the edit one step.
    if (KFTrackContent* c = canvas()) {
        m_filmstripMoved = true;
        c->filmstripMoved(this);
    }
}

void KFTrackMaterialView::reframe(const QRectF& f)
{
    if (m_outOfSight) {
        keepFrame(f);
        m_layoutPending = true;
        return;
    }
    placeWidget(f);
}

namespace {
// Where a clip of frame `f` is drawn: its frame rounded, and a clip shorter than
// a pixel (a few frames, zoomed far out) one pixel wide rather than not at all.
QRect drawnRectOf(const QRectF& f)
{
    QRect r = kftl::displayRect(f);
    if (r.width() == 0 && r.height() > 0 && f.width() > 0)
        r.setWidth(1);
    return r;
}
} // namespace

QRect KFTrackMaterialView::drawnRect() const
{
    return drawnRectOf(frame());
}

bool KFTrackMaterialView::wantsRowDrawing(const QRectF& f) const
{
    const QRect r = drawnRectOf(f);
    // Shorter than a pixel, its row draws it selected too (a widget of no width shows nothing).
    const bool subPixel = kftl::displayRect(f).width() == 0 && !r.isEmpty();
    if ((m_look.selected && !subPixel) || r.isEmpty() || (r.width() > 2 * kBorderWidth && r.height() > 2 * kBorderWidth))
        return false;
    return canvas() != nullptr;
}

KFTrackContent* KFTrackMaterialView::canvas() const
{
    // Asked once per parent: a zoom lays out every clip at each step.
    if (const QObject* p = parent(); p != m_askedParent) {
        auto* self = const_cast<KFTrackMaterialView*>(this);
        self->m_askedParent = p;
        self->m_canvas =
            p ? qobject_cast<KFTrackContent*>(p->property(kftl::kClipCanvas).value<QObject*>()) : nullptr;
    }
    return m_canvas;
}

void KFTrackMaterialView::updateRowArea(const QRect& r)
{
    // The rows themselves: they are opaque, so a repaint asked of the
    // content under them would leave them as they were.
    if (m_canvas && !r.isEmpty() && !isHidden())
        m_canvas->updateRowsAt(r);
}

void KFTrackMaterialView::placeWidget(const QRectF& f)
{
    const bool was = m_drawnByRow;
    const QRect before = drawnRect();
    m_drawnByRow = wantsRowDrawing(f);
    if (m_drawnByRow) {
        // No width: Qt neither shows, hides nor paints it; the row paints it.
        const QRect after = drawnRectOf(f);
        if (!was && isVisible())
            setAttribute(Qt::WA_DontShowOnScreen, false);
        keepFrame(f);
        setGeometry(QRect(after.topLeft(), QSize(0, after.height())));
        if (was && before != after)
            updateRowArea(before);
        if (!was || before != after)
            updateRowArea(after);
    } else {
        if (was)
            updateRowArea(before);
        storeFrame(this, f);
    }
    if (m_overlay)
        m_overlay->setGeometry(rect());
    layoutSubviews();
    customUpdateTrackingAreas();
}

void KFTrackMaterialView::placeSegments()
{
    for (KFTrackZoomView* v : std::as_const(m_zoomViewArray))
        if (v->zoomModel())
            v->setFrame(zoomViewFrame(*v->zoomModel()));
}

void KFTrackMaterialView::layOutIfPending()
{
    if (!std::exchange(m_layoutPending, false))
        return;
    placeWidget(frame());
    placeSegments();
}

double KFTrackMaterialView::coverWidth() const
{
    const double h = frame().height();
    const QImage& img = m_coverSource;
    if (img.isNull() || img.height() <= 0)
        return 16.0 * h / 9.0;
    return img.width() * h / img.height();
}

void KFTrackMaterialView::layoutSubviews()
{
    const double w = frame().width();
    const double h = frame().height();
    m_look.nameRect = kftl::displayRect(QRectF(23, 2, w - 27, 20));
    const double pw = coverWidth();
    if (!m_coverSource.isNull()) {
        m_look.coverRect = kftl::displayRect(QRectF(0, 0, pw, h));
        fitCoverToView();
    }
    m_look.describeRect = kftl::displayRect(QRectF(pw + 4, (h - 30) / 2, w - pw - 8, 30));
    placeBadge(std::min(m_secondWidth, w - 4));
}

void KFTrackMaterialView::placeBadge(double m)
{
    const double w = frame().width();
    const double h = frame().height();
    m_look.badgeRect = kftl::displayRect(QRectF(w - m - 2, (h - 30) / 2, m, 30));
    syncParts();
}

void KFTrackMaterialView::setSelected(double d)
{
    m_selected = d;
    // A press deselects every clip: only those whose look changes are repainted.
    if (m_look.selected != (d != 0)) {
        m_look.selected = d != 0;
        // A narrow clip selected is a widget again (drawn over the selection's
        // shadow, as a pressed clip is), and its row's again once deselected;
        // one shorter than a pixel stays its row's, in the selection's colour.
        askRowDrawingAgain();
        lookChanged();
    }
    if (d != 0) {
        setTransitionSelected(0);
        setZoomSelectedIndex(-1);
    }
}

void KFTrackMaterialView::setTransitionSelected(double d)
{
    m_transitionSelected = d;
    if (m_look.badgeSelected != (d != 0)) {
        m_look.badgeSelected = d != 0;
        lookChanged();
    }
}

void KFTrackMaterialView::refreshTransitionImageView(const KFTrackMaterialModelPtr& transition)
{
    if (!m_materialModel || !transition)
        return;
    m_materialModel->setTransitionModel(transition);
    m_look.badgeImage = imageAt(transition->cover());
    m_look.badge = true;
    raiseOverlay();
    placeBadge(std::min(transition->mediaRightTime() * m_secondWidth, frame().width() - 4));
    lookChanged();
}

// ---- zoom segments ----------------------------------------------------------------------

QRectF KFTrackMaterialView::zoomViewFrame(const VEZoomModel& z) const
{
    const double h = frame().height();
    const double w = z.durationTime() * m_secondWidth;
    const double x = std::max(2.0, z.startTime() * m_secondWidth);
    const double width = frame().width() <= x + w ? w - 2 : w;
    return QRectF(x, (h - 30) / 2, width, 30);
}

KFTrackZoomView* KFTrackMaterialView::makeZoomView(const VEZoomModelPtr& z) const
{
    auto* self = const_cast<KFTrackMaterialView*>(this);
    auto* view = new KFTrackZoomView(self);
    view->setZoomModel(z);
    view->setFrame(zoomViewFrame(*z));
    view->show();
    self->m_zoomViewArray.append(view);
    return view;
}

void KFTrackMaterialView::makeZoomViews() const
{
    if (m_zoomViewsMade)
        return;
    auto* self = const_cast<KFTrackMaterialView*>(this);
    self->m_zoomViewsMade = true;
    if (!m_materialModel || !m_materialModel->media())
        return;
    const VEMediaPtr& media = m_materialModel->media();
    const auto zooms = media->zoomModelArray();
    for (int k = 0; k < zooms.size(); ++k) {
        if (zooms.at(k))
            makeZoomView(zooms.at(k))->setIsSelected(k == media->selectedZoom());
    }
    if (m_zoomViewArray.isEmpty())
        return;
    // The badge and the border stay above the segments (raised once: raising
    // after each of a thousand segments would walk the children a thousand times).
    if (!m_overlay)
        self->m_overlay = new Overlay(self);
    self->raiseOverlay();
    self->update();
}

KFTrackZoomView* KFTrackMaterialView::addZoomView(const VEZoomModelPtr& z)
{
    if (!z)
        return nullptr;
    makeZoomViews();
    KFTrackZoomView* view = makeZoomView(z);
    if (!m_overlay)
        m_overlay = new Overlay(this);
    raiseOverlay();
    return view;
}

KFTrackZoomView* KFTrackMaterialView::addZoomModelToTrackView(const VEZoomModelPtr& z)
{
    if (!z || !m_materialModel)
        return nullptr;
    KFTrackZoomView* view = addZoomView(z);
    const VEMediaPtr& media = m_materialModel->media();
    media->zoomModelArray().append(z);
    media->setSelectedZoom(media->zoomModelArray().size() - 1);
    return view;
}

void KFTrackMaterialView::setZoomSelectedIndex(int64_t i)
{
    m_zoomSelectedIndex = i;
    if (!m_zoomViewsMade) {
        // Painted segments show the media's selection.
        if (m_materialModel && m_materialModel->media() && i < m_materialModel->media()->zoomModelArray().size()) {
            if (m_materialModel->media()->selectedZoom() != i && !m_materialModel->media()->zoomModelArray().isEmpty())
                update();
            m_materialModel->media()->setSelectedZoom(i);
        }
        return;
    }
    if (i >= m_zoomViewArray.size())
        return;
    for (int k = 0; k < m_zoomViewArray.size(); ++k) {
        if (m_zoomViewArray[k]->isSelected() != (k == i))
            m_zoomViewArray[k]->setIsSelected(k == i);
    }
    if (m_materialModel)
        m_materialModel->media()->setSelectedZoom(i);
}

KFTrackZoomView* KFTrackMaterialView::bringZoomViewToFront(int64_t i)
{
    makeZoomViews();
    if (i < 0 || i >= m_zoomViewArray.size())
        return nullptr;
    // Only the view comes to the front: the segments keep their places in the
    // array and in the media's list (which the file and the engine hold in
    // that order), so a press changes nothing a save writes.
    KFTrackZoomView* view = m_zoomViewArray.at(int(i));
    view->raise();
    setZoomSelectedIndex(i);
    raiseOverlay();
    return view;
}

QList<KFTrackZoomView*> KFTrackMaterialView::zoomViewsFrontToBack() const
{
    makeZoomViews();
    QList<KFTrackZoomView*> out;
    if (m_zoomViewArray.isEmpty())
        return out;
    // Views on their way out (deleted later) are children still, but no segments.
    const QSet<KFTrackZoomView*> segments(m_zoomViewArray.cbegin(), m_zoomViewArray.cend());
    const QObjectList& kids = children();  // in stacking order, the frontmost last
    for (auto it = kids.crbegin(); it != kids.crend(); ++it)
        if (auto* z = qobject_cast<KFTrackZoomView*>(*it); z && segments.contains(z))
            out.append(z);
    return out;
}

void KFTrackMaterialView::deleteZoomViewAtIndex(int64_t i)
{
    makeZoomViews();
    if (i < 0 || i >= m_zoomViewArray.size())
        return;
    KFTrackZoomView* view = m_zoomViewArray.takeAt(int(i));
    view->hide();
    view->deleteLater();
    if (!m_materialModel)
        return;
    // The model goes whether or not the engine knows the segment: a segment
    // left in the model would come back at the next redraw and be saved.
    const VEMediaPtr& media = m_materialModel->media();
    auto& zooms = media->zoomModelArray();
    if (i >= zooms.size())
        return;
    const VEZoomModelPtr& z = zooms.at(int(i));
    if (media->hMedia() && z->hZoom()) {
        rdVEMediaDeleteZoom(media->hMedia(), z->hZoom());
        z->setHZoom(nullptr);
    }
    zooms.removeAt(int(i));
}

void KFTrackMaterialView::updateZoomView()
{
    if (!m_materialModel || !m_materialModel->media())
        return;
    for (KFTrackZoomView* v : std::as_const(m_zoomViewArray)) {
        v->hide();
        v->deleteLater();
    }
    m_zoomViewArray.clear();
    m_zoomViewsMade = false;
    // Part widgets cover what the view paints: over them the segments are views.
    if (m_parts)
        makeZoomViews();
    update();
}

void KFTrackMaterialView::paintSegments(QPainter& p, const QRect& dirty) const
{
    if (m_zoomViewsMade || !m_materialModel || !m_materialModel->media())
        return;
    const VEMediaPtr& media = m_materialModel->media();
    const auto& zooms = media->zoomModelArray();
    for (int k = 0; k < zooms.size(); ++k) {
        if (!zooms.at(k))
            continue;
        // Where its view would lie: the frame rounded as a widget's geometry is.
        const QRect r = kftl::displayRect(zoomViewFrame(*zooms.at(k)));
        if (r.intersects(dirty))
            KFTrackZoomView::paintSegment(p, r, k == media->selectedZoom());
    }
}

void KFTrackMaterialView::updateZoomTimeline(const VEZoomModelPtr& z)
{
    if (!z || !m_materialModel || !z->hZoom())
        return;
    VE_MEDIA m = m_materialModel->media()->hMedia();
    if (!m)
        return;
    rdVEMediaUpdateZoom(m, z->hZoom(), KFPVE::secondsToSignedMicros(z->startTime()), KFPVE::secondsToSignedMicros(z->durationTime()), z->rtZoom());
}

void KFTrackMaterialView::addZoomModelToVirualVideo(const VEZoomModelPtr& z)
{
    if (!z || !m_materialModel)
        return;
    VE_MEDIA m = m_materialModel->media()->hMedia();
    if (!m)
        return;
    SLIDE_RECT r;
    r.left = 0.25f;
    r.top = 0.25f;
    r.right = 0.75f;
    r.bottom = 0.75f;
    z->setRtZoom(r);
    z->setHZoom(rdVEMediaAddZoom(m, KFPVE::secondsToSignedMicros(z->startTime()), KFPVE::secondsToSignedMicros(z->durationTime()), r));
}

// ---- out of sight ------------------------------------------------------------------------------

void KFTrackMaterialView::setOutOfSight(bool out)
{
    if (out == m_outOfSight || (out && isHidden()))
        return;
    if (!out)
        layOutIfPending();
    if (out && m_drawnByRow)
        updateRowArea(drawnRect());
    QWidget::setVisible(!out);
    m_outOfSight = out;
    if (!out && m_drawnByRow)
        updateRowArea(drawnRect());
}

void KFTrackMaterialView::askRowDrawingAgain()
{
    if (wantsRowDrawing(frame()) == m_drawnByRow) {
        if (m_drawnByRow)
            updateRowArea(drawnRect());
    } else if (m_outOfSight) {
        m_layoutPending = true;
    } else {
        placeWidget(frame());
    }
}

bool KFTrackMaterialView::event(QEvent* e)
{
    // Moved into or out of a canvas: whether its row draws it is asked again.
    if (e->type() == QEvent::ParentChange)
        askRowDrawingAgain();
    return QWidget::event(e);
}

void KFTrackMaterialView::keepOutOfSight()
{
    if (m_drawnByRow)
        updateRowArea(drawnRect());
    QWidget::setVisible(false);
    m_outOfSight = true;
}

void KFTrackMaterialView::setVisible(bool visible)
{
    m_outOfSight = false;
    layOutIfPending();
    // A narrow clip's row repaints where it appears or goes (its widget has no area).
    if (m_drawnByRow)
        updateRowArea(drawnRect());
    QWidget::setVisible(visible);
    if (m_drawnByRow)
        updateRowArea(drawnRect());
}

// ---- edge bands and cursor ----------------------------------------------------------------

void KFTrackMaterialView::customUpdateTrackingAreas()
{
    edgeBands(frame().width(), frame().height(), m_leftArea, m_rightArea);
}

void KFTrackMaterialView::updateBandCursor(const QPointF& p)
{
    const bool in = windowIsKey(this) && (m_leftArea.contains(p) || m_rightArea.contains(p));
    if (in == m_inBand)
        return;
    m_inBand = in;
    setCursor(in ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void KFTrackMaterialView::mouseMoveEvent(QMouseEvent* e)
{
    updateBandCursor(e->position());
    QWidget::mouseMoveEvent(e);
}

void KFTrackMaterialView::enterEvent(QEnterEvent* e)
{
    // The segments' own edge bands take the pointer from here on.
    makeZoomViews();
    updateBandCursor(e->position());
    QWidget::enterEvent(e);
}

void KFTrackMaterialView::leaveEvent(QEvent* e)
{
    if (m_inBand) {
        m_inBand = false;
        setCursor(Qt::ArrowCursor);
    }
    QWidget::leaveEvent(e);
}

// ---- the composition builder ----------------------------------------------------------------

void KFTrackMaterialView::addMaterialToVirualVideo(const KFTrackMaterialModelPtr& item)
{
    if (!item)
        return;
    if (item->materialType() != KFMaterialTypeTransition)
        setMaterialModel(item);
    m_builder->addMaterialToVirualVideo(item);
    // The engine may have refused the file: the clip then looks missing.
    if (item == m_materialModel)
        refreshOfflineLook();
}

void KFTrackMaterialView::updateSceneTimeline(const KFTrackMaterialModelPtr& item, double seekTime)
{
    m_builder->updateSceneTimeline(item, seekTime);
}

void KFTrackMaterialView::removeMaterialOfVirualVideo()
{
    m_builder->removeMaterialOfVirualVideo();
}

void KFTrackMaterialView::removeTextMaterialOfVirualVideo()
{
    m_builder->removeTextMaterialOfVirualVideo();
}

void KFTrackMaterialView::restackTextMaterialOfVirualVideo()
{
    m_builder->restackTextMaterialOfVirualVideo();
}

void KFTrackMaterialView::removeTransitionMaterialOfVirualVideo()
{
    m_builder->removeTransitionMaterialOfVirualVideo();
}

void KFTrackMaterialView::paintEvent(QPaintEvent* e)
{
    // On another screen now: the cover is fitted again before it is drawn.
    if (const double dpr = devicePixelRatioF(); dpr != m_pixelRatio) {
        m_pixelRatio = dpr;
        fitCoverToView();
        syncParts();
    }
    loadCoverIfPending();
    QPainter p(this);
    // A clip no wider (or higher) than its border's two sides is all border,
    // which covers whatever would be painted under it: the whole project
    // zoomed out shows thousands of these.
    if (width() <= 2 * kBorderWidth || height() <= 2 * kBorderWidth) {
        if (!m_overlay)
            fillBorder(p, rect(), kBorderWidth, m_look.selected ? kBorderSelected : kBorder);
        return;
    }
    if (m_materialModel && m_materialModel->isOffline()) {
        p.fillRect(rect(), kOfflineBackground);
        p.fillRect(rect(), QBrush(kOfflineHatch, Qt::BDiagPattern));
    } else {
        p.fillRect(rect(), kClipBackground);
    }
    if (m_parts)
        return;
    paintParts(p, e->rect());
    paintSegments(p, e->rect());
    if (!m_overlay)
        paintBadgeAndBorder(p);
}
