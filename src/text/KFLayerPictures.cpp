/*
 * Draws text and colour layers from a copy that has been through the project's record form and
 * back. draw makes that copy with asSaved, passes it to KFSubtitleToPicture and writes a text
 * layer's measures back to the live layer. drawAll runs draw across the thread pool and stores the
 * resulting path in the layer's filePath.
 */
#include "KFLayerPictures.h"

#include "KFSubtitleToPicture.h"
#include "ProjectItemMapping.h"

#include <QtConcurrent/QtConcurrentMap>

#include <vector>

namespace KFLayerPictures {

bool isDrawn(const KFSubtitleBaseModel& layer)
{
    return dynamic_cast<const KFSubtitleTextModel*>(&layer) || dynamic_cast<const KFSubtitleColorModel*>(&layer);
}

KFSubtitleBaseModelPtr asSaved(const KFSubtitleBaseModel& layer)
{
    // The conversion works on a clone, so the caller's layer is not part of the list being
    // converted.
    const ProjectItemMapping::LayerList back =
        ProjectItemMapping::recordsToLayers(ProjectItemMapping::layersToRecords({layer.clone()}));
    return back.isEmpty() ? layer.clone() : back.front();
}

KFTrackMaterialModel::SubtitleList savedLayers(const KFTrackMaterialModel& item)
{
    const auto& layers = item.subtitleArray().isEmpty() ? item.subtitlePVEArray() : item.subtitleArray();
    KFTrackMaterialModel::SubtitleList out;
    // A null entry stays null in its place, so indexes still match the item's own list.
    for (const KFSubtitleBaseModelPtr& layer : layers)
        out.append(layer ? asSaved(*layer) : nullptr);
    return out;
}

QString draw(KFSubtitleBaseModel& layer, const QSizeF& frameSize)
{
    const KFSubtitleBaseModelPtr saved = asSaved(layer);
    if (auto* text = dynamic_cast<KFSubtitleTextModel*>(&layer)) {
        auto* savedText = dynamic_cast<KFSubtitleTextModel*>(saved.get());
        // A text layer whose record reads back as no text (its kind code damaged)
        // keeps being drawn as it is.
        KFSubtitleTextModel& drawn = savedText ? *savedText : *text;
        const QString path = KFSubtitleToPicture::convertSubtitleText(drawn, frameSize);
        text->pictureFrame = path.isEmpty() ? QSizeF() : KFSubtitleToPicture::targetOf(frameSize);
        // When no text layer came back, the drawing worked on the layer itself and there is
        // nothing to copy.
        if (&drawn != text) {
            text->fontName = drawn.fontName;
            text->aspectRatio = drawn.aspectRatio;
            text->numberOfLines = drawn.numberOfLines;
            text->heightPercentage = drawn.heightPercentage;
        }
        return path;
    }
    if (auto* colour = dynamic_cast<KFSubtitleColorModel*>(&layer)) {
        const auto* savedColour = dynamic_cast<const KFSubtitleColorModel*>(saved.get());
        return KFSubtitleToPicture::convertSubtitleColor(savedColour ? *savedColour : *colour, frameSize);
    }
    return QString();
}

void drawAll(const QList<KFSubtitleBaseModel*>& layers, const QSizeF& frameSize)
{
    // Null and undrawn layers are dropped first, as the mapped function dereferences its argument.
    // blockingMap returns once the last layer is done, so the paths are set by then.
    std::vector<KFSubtitleBaseModel*> drawn;
    for (KFSubtitleBaseModel* layer : layers)
        if (layer && isDrawn(*layer))
            drawn.push_back(layer);
    // Each layer is its own object, drawn into its own file: the pool's threads share
    // nothing but the picture cache.
    QtConcurrent::blockingMap(drawn,
                              [frameSize](KFSubtitleBaseModel* layer) { layer->filePath = draw(*layer, frameSize); });
}

} // namespace KFLayerPictures
