#include "KFTextCaptionBuilder.h"

#include "KFLayerPictures.h"
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "KFSubtitleTemplate.h"
#include "KFSubtitleToPicture.h"
#include "SaturatingCast.h"
#include "StringUtils.h"
#include "VEMediaManager.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"

#include <QFileInfo>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

int wholeDegrees(double angle)
{
    const int64_t v = kf::truncToInt64(angle);
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The ratio text boxes are fitted against: the project's shape, else the
// composition's own frame.
double fittingAspect(const QSizeF& frameSize)
{
    const double project = KFProjectManager::sharedManager().aspectRationValue();
    if (project > 0 && std::isfinite(project))
        return project;
    if (frameSize.width() > 0 && frameSize.height() > 0)
        return frameSize.width() / frameSize.height();
    return 16.0 / 9.0;
}

void restoreSavedLayer(KFSubtitleBaseModel& layer, const KFSubtitleBaseModel& saved)
{
    layer.rtShow = saved.rtShow;
    // What a newer version saved with the layer goes back with it.
    layer.unknownKeys = saved.unknownKeys;
    layer.unknownPlaceKeys = saved.unknownPlaceKeys;
    // The user's animation and angle are saved with the layer; once chosen they
    // are the layer's, not the template's.
    layer.motion = saved.motion;
    layer.angle = saved.angle;
    if (saved.motionTime > 0)
        layer.motionTime = saved.motionTime;
    auto* text = dynamic_cast<KFSubtitleTextModel*>(&layer);
    auto* savedText = dynamic_cast<const KFSubtitleTextModel*>(&saved);
    if (text && savedText) {
        if (!savedText->fontName.isEmpty())
            text->fontName = savedText->fontName;
        // An empty saved text is the user's: the layer draws nothing.
        text->textContent = savedText->textContent;
        if (savedText->textColor.isValid())
            text->textColor = savedText->textColor;
        if (savedText->fontSize != 0)
            text->fontSize = savedText->fontSize;
        text->bold = savedText->bold;
        text->italic = savedText->italic;
        text->underline = savedText->underline;
        text->textAlignment = savedText->textAlignment;
        text->vertical = savedText->vertical;
        text->alpha = savedText->alpha;
        text->strokeWidth = savedText->strokeWidth;
        text->borderColor = savedText->borderColor;
        text->shadow = savedText->shadow;
        text->shadowColor = savedText->shadowColor;
        return;
    }
    auto* colour = dynamic_cast<KFSubtitleColorModel*>(&layer);
    auto* savedColour = dynamic_cast<const KFSubtitleColorModel*>(&saved);
    if (colour && savedColour)
        colour->rgbColor = savedColour->rgbColor;
}

KFTextCaptionBuilder* g_shared = nullptr;

} // namespace

SLIDE_RECT KFTextCaptionBuilder::shownPlace(const KFSubtitleBaseModel& layer)
{
    // Text is never cut by the picture's edge; other layers are pictures of the
    // package, placed as the template (or the user) put them.
    if (dynamic_cast<const KFSubtitleTextModel*>(&layer))
        return KFSubtitleTemplate::keepInPicture(layer.rtShow);
    return layer.rtShow;
}

SLIDE_RECT KFTextCaptionBuilder::captionPlace(const KFSubtitleBaseModel& layer)
{
    const SLIDE_RECT shown = shownPlace(layer);
    if (!dynamic_cast<const KFSubtitleTextModel*>(&layer) || layer.pictureFrame.isEmpty())
        return shown;
    return KFSubtitleToPicture::pixelPlace(shown, layer.pictureFrame);
}

KFTextCaptionBuilder::KFTextCaptionBuilder() = default;

KFTextCaptionBuilder::~KFTextCaptionBuilder()
{
    if (g_shared == this)
        g_shared = nullptr;
}

KFTextCaptionBuilder& KFTextCaptionBuilder::shared()
{
    if (!g_shared)
        g_shared = new KFTextCaptionBuilder; // lives for the process
    return *g_shared;
}

void KFTextCaptionBuilder::install()
{
    VETextBuilder::setShared(&shared());
}

// ---- building ------------------------------------------------------------------------

QList<KFSubtitleBaseModelPtr> KFTextCaptionBuilder::placeLayers(const QString& path,
                                                                const KFTrackMaterialModel::SubtitleList& saved,
                                                                double aspect, bool* read)
{
    const KFSubtitleTemplate::Result description = KFSubtitleTemplate::readDescription(path);
    if (read)
        *read = description.ok();
    if (!description.ok())
        return {};
    QList<KFSubtitleBaseModelPtr> layers = description.layers;
    const KFSubtitleModel& box = *description.model;
    // The saved layers are the user's, whatever the template holds now: of the
    // same count, each goes back on the template's layer of its index; else each
    // on the template's next layer of its kind, in order. A layer the template
    // gained since keeps the template's own values; a saved layer the template
    // has no place for is kept as it was saved.
    QList<qsizetype> savedFor(layers.size(), -1);
    QList<bool> taken(saved.size(), false);
    for (qsizetype i = 0; i < layers.size(); ++i) {
        if (saved.size() == layers.size()) {
            if (saved.at(i)) {
                savedFor[i] = i;
                taken[i] = true;
            }
            continue;
        }
        for (qsizetype j = 0; j < saved.size(); ++j) {
            if (!taken[j] && saved.at(j) && saved.at(j)->subtitleType == layers[i]->subtitleType) {
                savedFor[i] = j;
                taken[j] = true;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < layers.size(); ++i) {
        const KFSubtitleBaseModelPtr& layer = layers[i];
        if (savedFor[i] >= 0) {
            // A saved place was fitted to its text when it was last set: fitted again
            // it would move a little on every open, and an untouched layer would
            // shrink save after save.
            restoreSavedLayer(*layer, *saved.at(savedFor[i]));
            continue;
        }
        layer->rtShow = KFSubtitleTemplate::keepProportions(box, layer->rtShow, aspect);
        if (auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer)) {
            // Fitted to its text as drawn for a picture of one height, whatever size
            // the caller draws for: the preview, an export and the render command
            // place the layer alike.
            text->rtShow = KFSubtitleTemplate::fitTextRect(
                text->rtShow, KFSubtitleToPicture::naturalAspect(text->textContent, text->fontName), text->multiLine,
                aspect);
        }
    }
    // Layers saved beyond the template's (a template that lost one since) are
    // kept and drawn as they were saved.
    for (qsizetype j = 0; j < saved.size(); ++j)
        if (!taken[j] && saved.at(j))
            layers.append(saved.at(j)->clone());
    return layers;
}

std::optional<QList<KFSubtitleBaseModelPtr>> KFTextCaptionBuilder::recordLayers(const KFTrackMaterialModel& item,
                                                                                const QSizeF& frameSize)
{
    bool read = false;
    QList<KFSubtitleBaseModelPtr> layers =
        placeLayers(item.filePath(), KFLayerPictures::savedLayers(item), fittingAspect(frameSize), &read);
    if (!read)
        return std::nullopt;
    return layers;
}

QList<KFSubtitleBaseModelPtr> KFTextCaptionBuilder::buildLayers(const QString& path,
                                                                const KFTrackMaterialModel::SubtitleList& saved,
                                                                const QSizeF& frameSize, double aspect)
{
    const QList<KFSubtitleBaseModelPtr> layers = placeLayers(path, saved, aspect);
    QList<KFSubtitleBaseModel*> drawn;
    for (const auto& layer : layers)
        drawn << layer.get();
    KFLayerPictures::drawAll(drawn, frameSize);
    return layers;
}

void KFTextCaptionBuilder::setUpText(const QString& path, const KFTrackMaterialModelPtr& item, float currentTime,
                                     VEVirualVideo& composition)
{
    (void)currentTime;
    if (!item)
        return;
    // A second build replaces the first: its captions go before the new ones come.
    removeTextMaterialOfVirualVideo(item, composition);
    const QSizeF frame = composition.pictureSize();
    const QList<KFSubtitleBaseModelPtr> layers =
        buildLayers(path, item->subtitlePVEArray(), frame, fittingAspect(frame));
    for (const auto& layer : layers)
        addSubtitle(*layer, *item, composition);
    item->setSubtitleArray(layers);

    VE_COMPOSITION comp = composition.hVirualVideo();
    rdVEPreviewConintue(comp);
    rdVEPreviewSeek(comp, KFPVE::secondsToSignedMicros(item->mediaOriginTime()));
    rdVEPreviewPause(comp);
}

KFTextCaptionBuilder::RowsSource& KFTextCaptionBuilder::rowsSource()
{
    static RowsSource source;
    return source;
}

void KFTextCaptionBuilder::setRowsSource(RowsSource source) { rowsSource() = std::move(source); }

int KFTextCaptionBuilder::captionsAbove(const KFTrackMaterialModel& item, const KFSubtitleBaseModel* layer)
{
    const KFProjectManager::MaterialDic rows =
        rowsSource() ? rowsSource()() : KFProjectManager::sharedManager().materialArrayDic();
    bool found = false;
    int above = 0;
    // The export adds an item's layers in their order: the later ones lie above.
    bool later = false;
    for (const KFSubtitleBaseModelPtr& own : item.subtitleArray()) {
        if (!own)
            continue;
        if (later && own->hCaption)
            ++above;
        if (own.get() == layer)
            later = true;
    }
    for (const QString& key : KFProjectManager::rowOrder(rows)) {
        for (const KFTrackMaterialModelPtr& other : rows.value(key)) {
            if (!other)
                continue;
            if (other.get() == &item) {
                found = true;
                continue;
            }
            if (!found)
                continue;
            for (const KFSubtitleBaseModelPtr& layer : other->subtitleArray())
                if (layer && layer->hCaption)
                    ++above;
        }
    }
    // An item not (yet) on a row goes on top of the others, as a new one does.
    return above;
}

VE_CAPTION KFTextCaptionBuilder::addLayerCaption(VE_COMPOSITION comp, KFSubtitleBaseModel& layer,
                                                 const KFTrackMaterialModel& item, int below)
{
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(item);
    layer.nTimelineStart = t.start;
    layer.nTimelineEnd = t.nominalEnd;
    const QByteArray picture = kf::charValue(layer.filePath);
    VE_CAPTION c = rdVECreateCaption(comp, kf::cString(picture), t.start, t.nominalEnd, captionPlace(layer));
    if (!c)
        return nullptr;
    rdVEAddCaption(comp, below, c);
    rdVESetCaptionAnimation(comp, c, layer.motion);
    rdVESetCaptionAnimationTime(comp, c, layer.motionTime > 0 ? KFPVE::secondsToSignedMicros(layer.motionTime) : 1000000);
    rdVESetCaptionStatus(comp, c, 1);
    rdVESetCaptionAngle(comp, c, wholeDegrees(layer.angle));
    return c;
}

void KFTextCaptionBuilder::addSubtitle(KFSubtitleBaseModel& layer, const KFTrackMaterialModel& item,
                                       VEVirualVideo& composition)
{
    VE_COMPOSITION comp = composition.hVirualVideo();
    if (layer.hCaption) {
        rdVEDeleteCaption(comp, layer.hCaption);
        layer.hCaption = nullptr;
    }
    layer.captionPath.clear();
    layer.hCaption = addLayerCaption(comp, layer, item, captionsAbove(item, &layer));
    if (layer.hCaption)
        layer.captionPath = layer.filePath;
}

bool KFTextCaptionBuilder::redrawForFrameSize(VEVirualVideo& composition, const KFTrackMaterialModel* skip)
{
    const QSizeF frame = composition.pictureSize();
    if (!composition.hVirualVideo() || frame.isEmpty())
        return false;
    const KFProjectManager::MaterialDic rows =
        rowsSource() ? rowsSource()() : KFProjectManager::sharedManager().materialArrayDic();
    struct Redrawn {
        KFTrackMaterialModelPtr item;
        KFSubtitleBaseModelPtr layer;
        QString was;
    };
    std::vector<Redrawn> redrawn;
    QList<KFSubtitleBaseModel*> layers;
    for (const QString& key : KFProjectManager::rowOrder(rows)) {
        for (const KFTrackMaterialModelPtr& item : rows.value(key)) {
            if (!item || item.get() == skip)
                continue;
            for (const KFSubtitleBaseModelPtr& layer : item->subtitleArray()) {
                if (!layer || !KFLayerPictures::isDrawn(*layer) || !layer->hCaption)
                    continue;
                redrawn.push_back({item, layer, layer->filePath});
                layers << layer.get();
            }
        }
    }
    KFLayerPictures::drawAll(layers, frame);
    bool made = false;
    for (Redrawn& r : redrawn) {
        if (r.layer->filePath.isEmpty() || r.layer->filePath == r.was) {
            r.layer->filePath = r.was;
            continue;
        }
        addSubtitle(*r.layer, *r.item, composition);
        made = true;
    }
    if (made)
        rdVEPreviewRefresh(composition.hVirualVideo());
    return made;
}

void KFTextCaptionBuilder::restackText(const KFTrackMaterialModelPtr& item, VEVirualVideo& composition)
{
    if (!item)
        return;
    // Only the captions the item has: a layer the engine refused stays without one.
    for (const KFSubtitleBaseModelPtr& layer : item->subtitleArray())
        if (layer && layer->hCaption)
            addSubtitle(*layer, *item, composition);
}

KFTrackMaterialModel::SubtitleList KFTextCaptionBuilder::snapshotLayers(const KFTrackMaterialModel::SubtitleList& layers)
{
    KFTrackMaterialModel::SubtitleList out;
    for (const auto& layer : layers) {
        KFSubtitleBaseModelPtr copy = layer ? layer->clone() : nullptr;
        if (copy) {
            // A snapshot names no engine object; it outlives the captions it saw.
            copy->hCaption = nullptr;
            copy->captionPath.clear();
        }
        out.append(copy);
    }
    return out;
}

bool KFTextCaptionBuilder::sameLayers(const KFTrackMaterialModel::SubtitleList& a,
                                      const KFTrackMaterialModel::SubtitleList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const KFSubtitleBaseModel* x = a.at(i).get();
        const KFSubtitleBaseModel* y = b.at(i).get();
        if (!x || !y) {
            if (x != y)
                return false;
            continue;
        }
        // A text or colour layer's picture is drawn from its values for the frame of
        // the day: two of them with the same values are alike whatever size each was
        // drawn for. Other layers show their package's files.
        if (x->subtitleType != y->subtitleType || (!KFLayerPictures::isDrawn(*x) && x->filePath != y->filePath)
            || !ve::rectEqual(x->rtShow, y->rtShow)
            || x->angle != y->angle || x->motion != y->motion || x->motionTime != y->motionTime)
            return false;
        const auto* tx = dynamic_cast<const KFSubtitleTextModel*>(x);
        const auto* ty = dynamic_cast<const KFSubtitleTextModel*>(y);
        if (bool(tx) != bool(ty))
            return false;
        if (tx
            && (!KFSubtitleToPicture::drawsAlike(*tx, *ty) || tx->fontSize != ty->fontSize || tx->alpha != ty->alpha
                || tx->vertical != ty->vertical))
            return false;
        const auto* cx = dynamic_cast<const KFSubtitleColorModel*>(x);
        const auto* cy = dynamic_cast<const KFSubtitleColorModel*>(y);
        if (bool(cx) != bool(cy) || (cx && cx->rgbColor != cy->rgbColor))
            return false;
    }
    return true;
}

bool KFTextCaptionBuilder::restoreLayers(const KFTrackMaterialModelPtr& item,
                                         const KFTrackMaterialModel::SubtitleList& snapshot, VEVirualVideo& composition)
{
    if (!item || snapshot.isEmpty() || snapshot.size() != item->subtitleArray().size())
        return false;
    // The layers are replaced whole, past their setters: an undo or redo that
    // puts back other layers is a change of the project all the same.
    if (!sameLayers(item->subtitleArray(), snapshot))
        ve::markProjectChanged();
    const QSizeF frame = composition.pictureSize();
    for (qsizetype i = 0; i < snapshot.size(); ++i) {
        const KFSubtitleBaseModelPtr& saved = snapshot.at(i);
        KFSubtitleBaseModelPtr& live = item->subtitleArray()[i];
        if (!saved || !live)
            continue;
        KFSubtitleBaseModelPtr restored = saved->clone();
        // The live layer's caption is the one to replace; the item keeps its selection.
        restored->hCaption = live->hCaption;
        restored->editable = live->editable;
        // A picture drawn here is drawn for the frame as it is now (the snapshot's
        // may be gone, or drawn before the preview changed size); a package's own
        // file is used as it is.
        if (!frame.isEmpty() || !QFileInfo::exists(restored->filePath)) {
            if (const QString drawn = KFLayerPictures::draw(*restored, frame); !drawn.isEmpty())
                restored->filePath = drawn;
        }
        // In the item's list first, so the caption stacks by the layer's place there.
        live = restored;
        addSubtitle(*live, *item, composition);
    }
    return true;
}

// ---- removing ------------------------------------------------------------------------

void KFTextCaptionBuilder::removeTextMaterialOfVirualVideo(const KFTrackMaterialModelPtr& item,
                                                           VEVirualVideo& composition)
{
    if (!item)
        return;
    for (const auto& layer : item->subtitleArray()) {
        if (layer && layer->hCaption) {
            rdVEDeleteCaption(composition.hVirualVideo(), layer->hCaption);
            layer->hCaption = nullptr;
        }
        if (layer)
            layer->captionPath.clear();
    }
    // Built again (the undo of a delete), the item comes back as it was edited,
    // not as it was read.
    if (!item->subtitleArray().isEmpty())
        item->setSubtitlePVEArray(snapshotLayers(item->subtitleArray()));
    item->subtitleArray().clear();
}
