#include "KFVideoSubtitleView.h"

#include "Dispatch.h"
#include "KFLayerPictures.h"
#include "KFSubtitleToPicture.h"
#include "KFTextCaptionBuilder.h"
#include "NotificationCenter.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "rdve.h"

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
const QString kSubtitleModel = QStringLiteral("subtitleModel");

VE_COMPOSITION previewComposition()
{
    return VEMediaManager::shareVirualVideo().hVirualVideo();
}

float f32(double v) { return float(v); }
} // namespace

KFVideoSubtitleView::KFVideoSubtitleView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    // The text panel's cancel: the editing of the item's layers is undone.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("SubtitleCancelClickedInEditNotification"),
                                                    [this](const Notification& n) {
                                                        cancelEditing(n.userInfo.value(QStringLiteral("materialModel"))
                                                                          .value<KFTrackMaterialModelPtr>());
                                                    });
}

KFVideoSubtitleView::~KFVideoSubtitleView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void KFVideoSubtitleView::cancelEditing(const KFTrackMaterialModelPtr& item)
{
    if (!item || item != m_materialModel || m_foundLayers.isEmpty())
        return;
    auto& layers = item->subtitleArray();
    if (layers.size() != m_foundLayers.size())
        return;
    // The layers as the editing found them (past their setters: the panel's
    // cancel has put back the project's changed mark), each keeping its caption.
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const KFSubtitleBaseModelPtr& found = m_foundLayers.at(i);
        KFSubtitleBaseModelPtr& live = layers[i];
        if (!found || !live)
            continue;
        KFSubtitleBaseModelPtr restored = found->clone();
        restored->hCaption = live->hCaption;
        restored->editable = live->editable;
        live = restored;
    }
    item->setStrDisplayText(m_originLabel);
    // Then the editing ends as at done, which finds nothing changed: no undo step.
    subtitleDoneClickedInEdit(layers.isEmpty() ? KFSubtitleBaseModelPtr() : layers.first());
    hide();
}

QRectF KFVideoSubtitleView::clipRectFor(const SLIDE_RECT& r) const
{
    const double W = width(), H = height();
    return {r.left * W, r.top * H, (r.right - r.left) * W, (r.bottom - r.top) * H};
}

SLIDE_RECT KFVideoSubtitleView::rtShowFor(const QRectF& c) const
{
    const double W = width(), H = height();
    return SLIDE_RECT{f32(c.x() / W), f32(c.y() / H), f32((c.x() + c.width()) / W), f32((c.y() + c.height()) / H)};
}

QList<QWidget*> KFVideoSubtitleView::textViewArray() const
{
    QList<QWidget*> out;
    for (const QPointer<QWidget>& b : m_boxes)
        out << b.data();
    return out;
}

void KFVideoSubtitleView::removeBoxes()
{
    for (const QPointer<QWidget>& b : m_boxes)
        delete b.data();
    m_boxes.clear();
    m_selectedSubtitle = -1;
}

// ---- showing and ending ---------------------------------------------------------------------

void KFVideoSubtitleView::deleteSubtitleCaption(const KFTrackMaterialModelPtr& item)
{
    if (!item)
        return;
    for (const KFSubtitleBaseModelPtr& layer : item->subtitleArray())
        if (layer && layer->hCaption)
            rdVESetCaptionStatus(previewComposition(), layer->hCaption, 0);
}

void KFVideoSubtitleView::addSubtitle(KFSubtitleBaseModel& layer, const KFTrackMaterialModel& item)
{
    // A caption the engine refuses leaves the layer without a handle.
    KFTextCaptionBuilder::shared().addSubtitle(layer, item, VEMediaManager::shareVirualVideo());
}

void KFVideoSubtitleView::setMaterialModel(const KFTrackMaterialModelPtr& item)
{
    const bool rebuild = item && item == m_materialModel;
    if (m_materialModel) {
        // The item that is left keeps its edits, as long as its captions are
        // in the composition it was taken in: an item of a project closed since
        // has none, and captions made for it now would belong to nothing.
        if (m_composition == previewComposition()) {
            deleteSubtitleCaption(m_materialModel);
            subtitleDoneClickedInEdit(nullptr);
            // Another item taken (a click on another clip while the panel is
            // open) ends the editing of this one as done does, with its undo step.
            if (!rebuild)
                endEditing(m_materialModel);
        }
    }
    m_materialModel = item;
    removeBoxes();
    m_builtSize = size();
    if (!item) {
        m_foundLayers.clear();
        m_originLayers.clear();
        return;
    }
    const auto& layers = item->subtitleArray();
    if (!rebuild) {
        m_foundLayers = KFTextCaptionBuilder::snapshotLayers(layers);
        m_originLabel = item->strDisplayText();
    }
    bool hidden = false;
    for (qint64 i = 0; i < layers.size(); ++i) {
        const KFSubtitleBaseModelPtr& layer = layers.at(i);
        QWidget* box = nullptr;
        if (layer) {
            if (layer->hCaption) {
                rdVESetCaptionStatus(previewComposition(), layer->hCaption, 0);
                hidden = true;
            }
            layer->editable = i == item->selectedSubtitle();
            if (layer->editable)
                m_selectedSubtitle = i;
            const QRectF clip = clipRectFor(layer->rtShow);
            if (auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer);
                text && layer->subtitleType == KFSubtitleTypeText) {
                auto* t = new KFCropTextView(this);
                t->setDrawsCaption(true);
                t->setClipRect(clip);
                t->setViewTag(i);
                // A text wider than the picture wraps within it; one its picture
                // wraps in its place wraps there, at the lines the picture has.
                t->richTextView()->setWrapWidth(text->numberOfLines > 1 && clip.width() > 0
                                                    ? clip.width()
                                                    : width() * KFSubtitleToPicture::kWrapWidthFraction);
                // The box draws the text so that it fills the layer's place; the
                // layer keeps its own size, which the box scales (a layer never
                // rendered has no height per point and is drawn at its size).
                // A layer without a size of its own is shown at the size that
                // fills its place, kept beside its saved fields: building the
                // boxes changes nothing a save writes.
                if (!rebuild)
                    text->boxFontSize = 0;
                if (text->heightPercentage > 0) {
                    const double shown = clip.height() / text->heightPercentage;
                    if (!(text->fontSize > 0) && !(text->boxFontSize > 0))
                        text->boxFontSize = std::max(1.0, std::round(shown));
                    t->setFontScale(shown / text->shownFontSize());
                }
                t->setTextModel(text);
                // An untouched layer keeps its place: the box stays where the
                // caption's pictures are laid out (a place wider or taller than
                // the text, as a grown box is, is not fitted to the text here),
                // and the box draws the caption's lines in that place.
                t->setClipRect(clip);
                // Told of changes only from now on: fitting the box to its text
                // is no edit.
                t->mDelegate = this;
                box = t;
            } else if (!layer->filePath.isEmpty()) {
                auto* b = new KFCropImageView(this);
                b->setClipRect(clip);
                b->setViewTag(i);
                b->mDelegate = this;
                const auto video = std::dynamic_pointer_cast<KFSubtitleVideoModel>(layer);
                b->setImageFilePath(video && !video->imagePath.isEmpty() ? video->imagePath : layer->filePath);
                b->setEditabled(layer->editable);
                box = b;
            }
        }
        if (box)
            box->show();
        m_boxes.append(box);
    }
    // The screen keeps the last frame drawn, the captions in it: drawn again
    // without them, or a box whose text the user changes shows over the old picture.
    if (hidden)
        rdVEPreviewRefresh(previewComposition());
    if (!rebuild) {
        // The layers as the boxes first showed them: what the editing is
        // measured from (an untouched layer draws its picture as it was).
        m_originLayers = KFTextCaptionBuilder::snapshotLayers(item->subtitleArray());
        m_composition = previewComposition();
    }
}

void KFVideoSubtitleView::subtitleDoneClickedInEdit(const std::shared_ptr<KFSubtitleBaseModel>& layer)
{
    const KFTrackMaterialModelPtr item = m_materialModel;
    if (!item)
        return;
    const QSizeF size(width(), height());
    const auto& layers = item->subtitleArray();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const KFSubtitleBaseModelPtr& l = layers.at(i);
        if (!l)
            continue;
        // Drawn for the picture as it is now, which the editing may have resized;
        // a layer drawn as it was at that size takes the picture it had.
        const bool text = std::dynamic_pointer_cast<KFSubtitleTextModel>(l) && l->subtitleType == KFSubtitleTypeText;
        if ((text || std::dynamic_pointer_cast<KFSubtitleColorModel>(l)) && !size.isEmpty()) {
            const QString path = KFLayerPictures::draw(*l, size);
            if (!path.isEmpty())
                l->filePath = path;
        }
        addSubtitle(*l, *item);
    }
    if (layer) {
        // The editing ends here, with its undo step. The overlay lets the item
        // go, so nothing it does later re-creates captions for it.
        endEditing(item);
        m_materialModel.reset();
        QPointer<KFVideoSubtitleView> self(this);
        dispatch::mainAfter(100, [self] {
            if (!self)
                return;
            rdVEPreviewRefresh(previewComposition());
            // The panel opened again meanwhile: the boxes are the new editing's.
            if (!self->m_materialModel)
                self->removeBoxes();
        }, this);
    }
}

void KFVideoSubtitleView::endEditing(const KFTrackMaterialModelPtr& item)
{
    // One undo step from the layers as the editing found them to the layers as
    // they are now, unless they are the same (an editing that changed nothing
    // is no edit). A layer without a size of its own (fitted to its place) was
    // shown at its box's size: one the editing changed keeps that size as its
    // own, one left as it was keeps having none.
    const auto& layers = item->subtitleArray();
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layers.at(i));
        if (!text)
            continue;
        if (!(text->fontSize > 0) && text->boxFontSize > 0 && i < m_originLayers.size()
            && !KFTextCaptionBuilder::sameLayers({m_originLayers.at(i)}, KFTextCaptionBuilder::snapshotLayers({text})))
            text->fontSize = text->boxFontSize;
        text->boxFontSize = 0;
    }
    const KFTrackMaterialModel::SubtitleList origin = m_foundLayers;
    m_foundLayers.clear();
    m_originLayers.clear();
    // The name typing gave the item goes back: the undo step names the item from
    // what it was to what was typed.
    item->setStrDisplayText(m_originLabel);
    const KFTrackMaterialModel::SubtitleList now = KFTextCaptionBuilder::snapshotLayers(layers);
    if (!origin.isEmpty() && !KFTextCaptionBuilder::sameLayers(origin, now))
        NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleLayersChangedNotification"), nullptr,
                                                 {{QStringLiteral("materialModel"), QVariant::fromValue(item)},
                                                  {QStringLiteral("originSubtitleArray"), QVariant::fromValue(origin)},
                                                  {QStringLiteral("subtitleArray"), QVariant::fromValue(now)}});
}

void KFVideoSubtitleView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A new size builds the boxes again, while they are shown: a hidden
    // overlay leaves the item's captions on.
    if (m_materialModel && isVisible() && size() != m_builtSize) {
        const qint64 selected = m_selectedSubtitle;
        if (selected >= 0)
            m_materialModel->setSelectedSubtitle(selected);
        setMaterialModel(m_materialModel);
    }
}

void KFVideoSubtitleView::subtitleChangeTextInEdit(const std::shared_ptr<KFSubtitleTextModel>& layer)
{
    if (!layer)
        return;
    // The layer's own box: the panel may have chosen its layer after the boxes
    // were made (opened on the item, no box picked), when none was selected.
    for (qsizetype i = 0; i < m_boxes.size(); ++i)
        if (auto* b = qobject_cast<KFCropTextView*>(m_boxes.at(i).data()); b && b->textModel() == layer.get())
            m_selectedSubtitle = i;
    if (m_selectedSubtitle < 0 || m_selectedSubtitle >= m_boxes.size())
        return;
    auto* box = qobject_cast<KFCropTextView*>(m_boxes.at(m_selectedSubtitle).data());
    if (!box)
        return;
    // The box does not report back what the panel told it, but the layer takes
    // the place the box takes for the new text or size: what the panel shows
    // is what the caption becomes. A box the panel's layer leaves as it was
    // leaves the layer's place alone: the box was fitted to the text when it
    // was made, and that is no edit.
    const QRectF clip = box->clipRect();
    box->setIsNotSendDelegate(true);
    box->setTextModel(layer);
    nameByTyping(m_selectedSubtitle, layer->textContent);
    if (box->clipRect() == clip)
        return;
    if (KFSubtitleBaseModel* l = layerAt(m_selectedSubtitle))
        l->setRtShow(rtShowFor(box->clipRect()));
}

void KFVideoSubtitleView::nameByTyping(qint64 tag, const QString& text)
{
    // The text typed names the item on the timeline, as the editing's end does:
    // a draft written while the user types keeps the name with the text.
    if (!m_materialModel || tag < 0 || tag >= m_foundLayers.size())
        return;
    const auto* found = dynamic_cast<const KFSubtitleTextModel*>(m_foundLayers.at(tag).get());
    const QString name = text.simplified();
    if (found && found->textContent != text && !name.isEmpty())
        m_materialModel->setStrDisplayText(name);
    else
        m_materialModel->setStrDisplayText(m_originLabel);
}

// ---- boxes ----------------------------------------------------------------------------------

void KFVideoSubtitleView::post(const QString& name, const KFSubtitleBaseModelPtr& layer)
{
    if (!layer)
        return;
    NotificationCenter::defaultCenter().post(name, nullptr, {{kSubtitleModel, QVariant::fromValue(layer)}});
}

KFSubtitleBaseModel* KFVideoSubtitleView::layerAt(qint64 tag) const
{
    if (!m_materialModel || m_materialModel->subtitleArray().isEmpty() || tag < 0
        || tag >= m_materialModel->subtitleArray().size())
        return nullptr;
    return m_materialModel->subtitleArray().at(tag).get();
}

void KFVideoSubtitleView::boxPressed(qint64 tag)
{
    m_selectedSubtitle = tag;
    for (qint64 i = 0; i < m_boxes.size(); ++i) {
        if (auto* t = qobject_cast<KFCropTextView*>(m_boxes.at(i).data()))
            t->setEditabled(i == m_selectedSubtitle);
        else if (auto* b = qobject_cast<KFCropImageView*>(m_boxes.at(i).data()))
            b->setEditabled(i == m_selectedSubtitle);
    }
    if (!m_materialModel || m_selectedSubtitle < 0 || m_selectedSubtitle >= m_materialModel->subtitleArray().size())
        return;
    const auto& layers = m_materialModel->subtitleArray();
    for (qint64 i = 0; i < layers.size(); ++i)
        if (layers.at(i))
            layers.at(i)->editable = i == m_selectedSubtitle;
    post(QStringLiteral("SubtitleExchangeModelInVideoNotification"), layers.at(m_selectedSubtitle));
    m_materialModel->setSelectedSubtitle(m_selectedSubtitle);
}

void KFVideoSubtitleView::cropTextViewMouseDown(KFCropTextView* box, QMouseEvent*)
{
    boxPressed(box->viewTag());
}

void KFVideoSubtitleView::cropImageViewMouseDown(KFCropImageView* box, QMouseEvent*)
{
    boxPressed(box->viewTag());
}

void KFVideoSubtitleView::cropTextViewClipRectChanged(KFCropTextView* box, const QRectF& rect)
{
    KFSubtitleBaseModel* layer = layerAt(box->viewTag());
    if (!layer)
        return;
    layer->setRtShow(rtShowFor(rect));
    post(QStringLiteral("SubtitleChangeFrameInVideoNotification"), m_materialModel->subtitleArray().at(box->viewTag()));
}

void KFVideoSubtitleView::cropImageViewClipRectChanged(KFCropImageView* box, const QRectF& rect)
{
    if (KFSubtitleBaseModel* layer = layerAt(box->viewTag()))
        layer->setRtShow(rtShowFor(rect));
}

void KFVideoSubtitleView::cropTextViewContentTextChanged(KFCropTextView* box, const QString& text)
{
    auto* layer = dynamic_cast<KFSubtitleTextModel*>(layerAt(box->viewTag()));
    if (!layer || layer->subtitleType != KFSubtitleTypeText)
        return;
    layer->setTextContent(text);
    nameByTyping(box->viewTag(), text);
    post(QStringLiteral("SubtitleChangeTextInVideoNotification"), m_materialModel->subtitleArray().at(box->viewTag()));
}

void KFVideoSubtitleView::cropTextViewFontChanged(KFCropTextView* box, const QFont& font)
{
    auto* layer = dynamic_cast<KFSubtitleTextModel*>(layerAt(box->viewTag()));
    if (!layer || layer->subtitleType != KFSubtitleTypeText)
        return;
    const double shown = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    layer->setFontSize(box->fontScale() > 0 ? shown / box->fontScale() : shown);
    post(QStringLiteral("SubtitleChangeTextInVideoNotification"), m_materialModel->subtitleArray().at(box->viewTag()));
}

// ---- turned text layers ---------------------------------------------------------------------

void KFVideoSubtitleView::passOn(QMouseEvent* e)
{
    QWidget* behind = parentWidget();
    if (!behind)
        return;
    // The copy keeps the press's device and time: a copy stamped 0 would
    // reset the pointer's last press, and no double click would follow.
    QMouseEvent copy(e->type(), behind->mapFromGlobal(e->globalPosition()), e->scenePosition(), e->globalPosition(),
                     e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
    copy.setTimestamp(e->timestamp());
    QApplication::sendEvent(behind, &copy);
}

void KFVideoSubtitleView::mousePressEvent(QMouseEvent* e)
{
    passOn(e);
    e->accept();
    const QPointF p = e->position();
    m_clickedIndex = -1;
    if (!m_materialModel)
        return;
    const auto& layers = m_materialModel->subtitleArray();
    for (qint64 i = 0; i < layers.size(); ++i) {
        const KFSubtitleBaseModelPtr& l = layers.at(i);
        if (!l || l->subtitleType != KFSubtitleTypeText || l->angle == 0)
            continue;
        const double a = l->angle;
        double f = a;
        if (90 < a && a < 180)
            f = 180 - a;
        else if (180 < a && a < 270)
            f = a - 180;
        else if (270 < a && a < 360)
            f = 360 - a;
        const double t = f / 180 * M_PI;
        const QRectF r = clipRectFor(KFTextCaptionBuilder::shownPlace(*l)).normalized();
        const double w = r.width() * std::cos(t) + r.height() * std::sin(std::abs(t));
        const double h = r.height() * std::cos(t) + r.width() * std::sin(std::abs(t));
        const QRectF hit = QRectF(r.center().x() - w / 2, r.center().y() - h / 2, w, h).normalized();
        if (hit.contains(p)) {
            m_clickedIndex = i;
            m_startPoint = p;
            auto* box = i < m_boxes.size() ? qobject_cast<KFCropTextView*>(m_boxes.at(i).data()) : nullptr;
            m_originRect = box ? box->clipRect() : QRectF();
        }
    }
}

void KFVideoSubtitleView::mouseMoveEvent(QMouseEvent* e)
{
    passOn(e);
    e->accept();
    if (m_clickedIndex < 0 || m_clickedIndex >= m_boxes.size() || !m_materialModel)
        return;
    auto* box = qobject_cast<KFCropTextView*>(m_boxes.at(m_clickedIndex).data());
    if (!box)
        return;
    box->setClipRect(m_originRect.translated(e->position() - m_startPoint));
    if (KFSubtitleBaseModel* layer = layerAt(m_clickedIndex))
        box->setAngle(layer->angle);
}

void KFVideoSubtitleView::mouseReleaseEvent(QMouseEvent* e)
{
    passOn(e);
    e->accept();
    if (m_clickedIndex >= 0 && m_clickedIndex < m_boxes.size()) {
        auto* box = qobject_cast<KFCropTextView*>(m_boxes.at(m_clickedIndex).data());
        KFSubtitleBaseModel* layer = layerAt(m_clickedIndex);
        if (box && layer)
            layer->setRtShow(rtShowFor(box->clipRect()));
    }
    m_clickedIndex = -1;
}
