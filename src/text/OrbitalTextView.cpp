#include "OrbitalTextView.h"

#include "KFCaptionField.h"
#include "KFTextBgView.h"
#include "NotificationCenter.h"
#include "TextDynamicEffectView.h"
#include "TextStyleView.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "VerbalContentView.h"

#include <QPainter>
#include <QTimer>

namespace {
const QColor kPanelGrey(25, 25, 25);

KFTextBgView* captionLayer()
{
    return qobject_cast<KFTextBgView*>(VEMediaManager::shareVirualVideo().textBGView());
}
} // namespace

OrbitalTextView::OrbitalTextView(const QRect& frame, QWidget* parent)
    : KFEditTextPage(parent)
{
    setGeometry(frame);
    m_segmentView = new KFEditSegmentView(this);
    m_segmentView->mDelegate = this;
    m_segmentView->setTitleTypeArray({KFEditTabItemTypeTextStyle, KFEditTabItemTypeTextDynamic});
    m_styleView = new TextStyleView(this);
    m_effectView = new TextDynamicEffectView(this);
    m_effectView->hide();
    QPointer<OrbitalTextView> self(this);
    m_effectView->doubleClickBlock = [self](EffectButton* tile) {
        if (self)
            self->reloadDataAfterDoubleClicking(tile);
    };
    m_lineView = new QWidget(this);
    m_lineView->setAutoFillBackground(true);
    QPalette pal = m_lineView->palette();
    pal.setColor(QPalette::Window, kPanelGrey);
    m_lineView->setPalette(pal);
    m_contentView = new VerbalContentView(this);
    layoutPages();

    auto& nc = NotificationCenter::defaultCenter();
    for (const char* name : {"SubtitleChangeTextInVideoNotification", "SubtitleChangeFrameInVideoNotification",
                             "SubtitleExchangeModelInVideoNotification"}) {
        nc.addObserver(this, QString::fromLatin1(name), [this](const Notification& n) {
            setSubtitleModel(n.userInfo.value(QStringLiteral("subtitleModel")).value<KFSubtitleBaseModelPtr>());
        });
    }
}

void OrbitalTextView::install()
{
    KFEditTextPage::setFactory([](const QRect& frame, QWidget* parent) { return new OrbitalTextView(frame, parent); });
}

// ---- layout ----------------------------------------------------------------------------------

void OrbitalTextView::layoutPages()
{
    const int W = width(), H = height();
    const int pageH = std::max(0, H - 45);
    m_segmentView->setGeometry((W - 190) / 2, 0, 190, 30);
    m_styleView->setGeometry(0, 45, 306, pageH);
    m_effectView->setGeometry(0, 45, 306, pageH);
    m_lineView->setGeometry(0, 45, 5, pageH);
    m_contentView->setGeometry(306 + 35, 30 + 50, 200, std::max(0, H - 80));
}

void OrbitalTextView::resizeEvent(QResizeEvent* e)
{
    KFEditTextPage::resizeEvent(e);
    layoutPages();
}

void OrbitalTextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kPanelGrey);
}

void OrbitalTextView::showStylePage(bool style)
{
    m_styleView->setHidden(!style);
    m_effectView->setHidden(style);
}

// ---- binding ---------------------------------------------------------------------------------

void OrbitalTextView::setSubtitleModel(const KFSubtitleBaseModelPtr& layer)
{
    m_subtitleModel = layer;
    const uint64_t kind = layer ? layer->subtitleType : 0;
    if (!layer || kind == 0) {
        m_styleView->show();
        m_contentView->show();
        m_effectView->hide();
        m_segmentView->setTitleTypeArray({KFEditTabItemTypeTextStyle, KFEditTabItemTypeTextDynamic});
        const auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer);
        m_styleView->setTextModel(text);
        m_contentView->setTextModel(text);
        m_effectView->setSubtitleModel(layer);
    } else if (kind <= 4) {
        m_styleView->hide();
        m_contentView->hide();
        m_effectView->show();
        m_segmentView->setTitleTypeArray({KFEditTabItemTypeTextDynamic});
        m_styleView->setTextModel(nullptr);
        m_contentView->setTextModel(nullptr);
        m_effectView->setSubtitleModel(layer);
    }
}

void OrbitalTextView::setEditField(KFTextField* box)
{
    m_editField = box;
    m_styleView->setEditField(box);
    if (KFTextBgView* layer = captionLayer())
        m_styleView->setCropTextView(layer->cropTextView());
    m_effectView->setEditField(box);
    m_contentView->setEditField(box);
}

void OrbitalTextView::setParam(const SubtitleParamPtr& p)
{
    m_param = p;
    m_styleView->setParam(p);
    m_effectView->setParam(p);
    m_contentView->setParam(p);
    // A free caption alone shows its traits and alignment.
    if (p && !m_subtitleModel)
        m_styleView->refresFont();
}

void OrbitalTextView::editSegmentView(KFEditSegmentView*, int64_t index)
{
    if (m_segmentView->titleTypeArray().size() < 2)
        return;
    if (index == 0)
        showStylePage(true);
    else if (index == 1)
        showStylePage(false);
}

void OrbitalTextView::clickBtn(int64_t index)
{
    showStylePage(index == 0);
}

// ---- the edit panel's page -----------------------------------------------------------------------

void OrbitalTextView::doneButtonAction()
{
    TextStyleView::closeColorPanel();
    if (m_subtitleModel)
        NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleDoneClickedInEditNotification"), nullptr,
                                                 {{QStringLiteral("subtitleModel"), QVariant::fromValue(m_subtitleModel)}});
}

void OrbitalTextView::resetButtonAction()
{
    if (m_subtitleModel)
        NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleResetClickedInEditNotification"), nullptr,
                                                 {{QStringLiteral("subtitleModel"), QVariant::fromValue(m_subtitleModel)}});
}

void OrbitalTextView::bindTextItem(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    const auto& layers = model->subtitleArray();
    qint64 i = std::max<qint64>(0, model->selectedSubtitle());
    // A text item opens on a text layer, however it was opened (a double click on
    // the timeline selects none, the first layer is the template's background):
    // its panel is the whole text panel, styles included. A layer that is no text,
    // chosen on the picture afterwards, shows its animations alone.
    const auto isText = [&layers](qint64 k) {
        return k < layers.size() && std::dynamic_pointer_cast<KFSubtitleTextModel>(layers.at(k))
            && layers.at(k)->subtitleType == KFSubtitleTypeText;
    };
    if (!isText(i)) {
        for (qint64 k = 0; k < layers.size(); ++k)
            if (isText(k)) {
                i = k;
                model->setSelectedSubtitle(k);
                break;
            }
    }
    // Without a layer there, nothing of an earlier item stays bound.
    setSubtitleModel(i < layers.size() ? layers.at(i) : KFSubtitleBaseModelPtr());

    KFTextField* last = nullptr;
    for (const auto& box : model->textParamFields()) {
        if (!box)
            continue;
        box->setIsVisable(true);
        box->setIsShowBorder(false);
        last = box;
    }
    if (KFTextBgView* layer = captionLayer())
        layer->setEditTextField(last);
    if (last) {
        last->setIsShowBorder(true);
        last->setOldparam(last->param() ? last->param()->mutableCopy() : nullptr);
        last->setOrignparam(last->param() ? last->param()->mutableCopy() : nullptr);
    }
    setEditField(last);
    setParam(last ? last->param() : nullptr);
}

void OrbitalTextView::captionBoxPressed(QObject* object)
{
    auto* box = qobject_cast<KFTextField*>(object);
    if (!box)
        return;
    if (KFTextBgView* layer = captionLayer())
        layer->setEditTextField(box);
    setEditField(box);
    setParam(box->param());
    // Cancel restores the state at the last click.
    box->setOldparam(box->param() ? box->param()->mutableCopy() : nullptr);
    box->setOrignparam(box->param() ? box->param()->mutableCopy() : nullptr);
}

QString OrbitalTextView::captionText() const
{
    return m_param ? m_param->textContent : QString();
}

void OrbitalTextView::hideCaptionLayerViews()
{
    if (QWidget* layer = VEMediaManager::shareVirualVideo().textBGView()) {
        for (QObject* child : layer->children())
            if (auto* w = qobject_cast<QWidget*>(child))
                w->hide();
    }
}

void OrbitalTextView::endCaptionEditing(const KFTrackMaterialModelPtr& model)
{
    hideCaptionLayerViews();
    if (!model)
        return;
    for (const auto& box : model->textParamFields())
        if (box)
            box->disEdit(true);
}

void OrbitalTextView::restoreCaptions(const KFTrackMaterialModelPtr& model)
{
    hideCaptionLayerViews();
    if (!model)
        return;
    // A text template's layers are edited on the picture's overlay, which puts them back.
    NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleCancelClickedInEditNotification"), nullptr,
                                             {{QStringLiteral("materialModel"), QVariant::fromValue(model)}});
    for (const auto& box : model->textParamFields())
        if (box && box->orignparam())
            box->restoreParam(box->orignparam());
    if (m_editField)
        setParam(m_editField->param());
}

// ---- animation preview -------------------------------------------------------------------------

void OrbitalTextView::reloadDataAfterDoubleClicking(EffectButton* sender)
{
    KFTextField* bound = m_editField;
    if (!sender || !bound || !bound->param())
        return;
    const int motion = sender->tag();
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    VE_COMPOSITION h = shared.hVirualVideo();
    bound->setIsNeed(true);
    bound->setIsVisable(false);
    rdVEPreviewPause(h);

    // The item holding the box: its siblings are re-made with it.
    QList<QPointer<KFTextField>> boxes;
    if (QWidget* layer = shared.textBGView())
        for (KFTextField* b : layer->findChildren<KFTextField*>(Qt::FindDirectChildrenOnly))
            boxes << b;
    for (const auto& b : std::as_const(boxes)) {
        if (!b || !b->param())
            continue;
        b->setIsShowContent(false);
        SubtitleParam& p = *b->param();
        if (p.imageaddress.isEmpty())
            continue;
        if (b == bound) {
            p.motion = motion;
            p.fadeInTime = p.fadeOutTime = 1000000;
            if (p.motionTime() == 0)
                p.setMotionTime(1.0);
        }
        if (p.caption)
            rdVEDeleteCaption(h, p.caption);
        p.caption = nullptr;
        b->saveResultImage();
        KFTextField::addToVirualVideo(p);
    }
    SubtitleParam& p = *bound->param();
    if (p.imageaddress.isEmpty()) {
        p.motion = motion;
        if (p.motionTime() == 0)
            p.setMotionTime(1.0);
        if (p.caption)
            rdVEDeleteCaption(h, p.caption);
        p.caption = nullptr;
        bound->saveResultImage();
        KFTextField::addToVirualVideo(p);
        bound->update();
    }
    const int64_t start = int64_t(m_param ? m_param->nTimelineStart : p.nTimelineStart);
    rdVEPreview(h);
    rdVEPreviewSeek(h, start);
    const double seconds = m_param ? m_param->motionTime() : p.motionTime();
    QPointer<OrbitalTextView> self(this);
    QPointer<KFTextField> box(bound);
    QTimer::singleShot(int(seconds * 1000), this, [self, box, boxes, start] {
        VE_COMPOSITION h = VEMediaManager::shareVirualVideo().hVirualVideo();
        rdVEPreviewPause(h);
        rdVEPreviewSeek(h, start);
        if (box) {
            box->setIsVisable(self ? !self->isLeave() : false);
            box->setIsNeed(false);
            box->update();
        }
        for (const auto& b : boxes) {
            if (!b)
                continue;
            b->setIsShowContent(true);
            b->show();
            if (b->param() && b->param()->caption)
                rdVESetCaptionStatus(h, b->param()->caption, 0);
        }
    });
}
