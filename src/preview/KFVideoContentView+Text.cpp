// Captions of a text clip on the preview while the text panel is open, the
// boxes that follow layers an undo or redo put back, and the demonstration of
// their entrance animations in the item composition.
#include "BaseVideoView.h"
#include "KFLayerPictures.h"
#include "KFSubtitleModels.h"
#include "KFVideoContentView.h"
#include "KFVideoSubtitleView.h"
#include "SaturatingCast.h"
#include "VEPlayFinishBridge.h"

#include <algorithm>

void KFVideoContentView::configText(QObject* view)
{
    setMaterialView(view);
    m_subtitleView->setMaterialModel(kfnote::materialModelOfView(view));
    m_subtitleView->show();
    m_subtitleView->raise();
}

void KFVideoContentView::subtitleChangeTextInEdit(const KFSubtitleBaseModelPtr& textModel)
{
    if (auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(textModel))
        m_subtitleView->subtitleChangeTextInEdit(text);
}

void KFVideoContentView::subtitleDoneClickedInEdit(const KFSubtitleBaseModelPtr& layer)
{
    m_subtitleView->subtitleDoneClickedInEdit(layer);
    m_subtitleView->hide();
    m_demoRestoresOverlay = false;
}

void KFVideoContentView::endTextEditing()
{
    const KFTrackMaterialModelPtr item = m_subtitleView->materialModel();
    if (!item || item->subtitleArray().isEmpty())
        return;
    subtitleDoneClickedInEdit(item->subtitleArray().first());
}

void KFVideoContentView::editTextChangeRtShow(const KFTrackMaterialModelPtr& item)
{
    if (!item)
        return;
    // The overlay's boxes hold the layers the undo replaced: they are made again.
    if (!m_subtitleView->isHidden() && m_subtitleView->materialModel() == item)
        m_subtitleView->setMaterialModel(item);
    if (!boxStandsForLayer() || kfnote::materialModelOfView(m_materialView) != item)
        return;
    if (!item->selectedLayer())
        return;
    m_cropBoxView->setClipRect(layersBox(*item));
    turnBoxAs(*item);
}

void KFVideoContentView::subtitleChangeMotionInEdit(const KFSubtitleBaseModelPtr&)
{
    const KFTrackMaterialModelPtr model = m_subtitleView->materialModel();
    const QString path = model ? model->filePath() : QString();
    if (path.isEmpty())
        return;
    m_previewVideoView->show();
    m_trackVideoView->hide();
    m_currentPreviewPath = path;
    // Cleared, so an earlier demonstration's captions are gone; no scene: the
    // captions play over black.
    if (!clearPreviewVirualVideo())
        return;
    const QSizeF size = m_subtitleView->size();
    // Counted again each step: rendering may not change the list, but a
    // layer list that shrinks must not be read past its end.
    for (qsizetype i = 0; i < model->subtitleArray().size(); ++i) {
        const KFSubtitleBaseModelPtr layer = model->subtitleArray()[i];
        if (!layer)
            continue;
        if (auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer))
            text->filePath = KFLayerPictures::draw(*text, size);
        addSubtitleToTrackModel(layer, model);
    }
    m_subtitleView->hide();
    m_demoRestoresOverlay = true;
    m_demonstrating = true;
    VE_COMPOSITION h = m_previewVirualVideo->hVirualVideo();
    m_demoFinish->attach(h);
    rdVEPreview(h);
}

void KFVideoContentView::addSubtitleToTrackModel(const KFSubtitleBaseModelPtr& layer, const KFTrackMaterialModelPtr&)
{
    if (!layer || !m_previewVirualVideo || !m_previewVirualVideo->hVirualVideo())
        return;
    VE_COMPOSITION h = m_previewVirualVideo->hVirualVideo();
    if (auto it = m_demoCaptions.find(layer.get()); it != m_demoCaptions.end()) {
        rdVEDeleteCaption(h, it->second);
        m_demoCaptions.erase(it);
    }
    const double d = std::max(0.7, layer->motionTime);
    const int64_t E = kf::truncToInt64(d * 1000000.0);
    VE_CAPTION c = rdVECreateCaption(h, layer->filePath.toUtf8().constData(), 0, E, layer->rtShow);
    rdVEAddCaption(h, 0, c);
    rdVESetCaptionAnimation(h, c, layer->motion);
    rdVESetCaptionAnimationTime(h, c, E);
    rdVESetCaptionStatus(h, c, 1);
    rdVESetCaptionAngle(h, c, int(std::clamp(layer->angle, -1.0e9, 1.0e9)));
    if (c)
        m_demoCaptions[layer.get()] = c;
}

int KFVideoContentView::doPlayComplete()
{
    // Runs on the main thread (the bridge queued it) while the canvas lives.
    if (m_previewVirualVideo && m_previewVirualVideo->hVirualVideo())
        rdVEPreviewStop(m_previewVirualVideo->hVirualVideo());
    deletePreviewVirualVideo(m_currentPreviewPath);
    showTrackVirualVideo();
    if (m_demoRestoresOverlay) {
        m_subtitleView->show();
        m_subtitleView->raise();
    }
    m_demoRestoresOverlay = false;
    return 1;
}

VE_CAPTION KFVideoContentView::demonstrationCaption(const KFSubtitleBaseModel* layer) const
{
    const auto it = m_demoCaptions.find(layer);
    return it == m_demoCaptions.end() ? nullptr : it->second;
}

void KFVideoContentView::forgetDemonstrationCaptions(bool deleteFromEngine)
{
    VE_COMPOSITION h = m_previewVirualVideo ? m_previewVirualVideo->hVirualVideo() : nullptr;
    if (deleteFromEngine && h) {
        for (const auto& [layer, caption] : m_demoCaptions)
            rdVEDeleteCaption(h, caption);
    }
    m_demoCaptions.clear();
}
