#pragma once
// The pictures of a text template's layers, drawn from what the project file keeps
// of them. A layer in the editor can hold more than its record does (a colour with
// opacity, a fractional outline from a package, a value a panel left): drawn from
// the layer itself, the preview would show what the saved project, its export and
// the render command never can. Every consumer draws through here, so the preview,
// the export in the editor and the export of the reopened project (in the editor or
// in the render command) draw one picture, whatever windows built the layers.
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"

#include <QList>
#include <QSizeF>
#include <QString>

namespace KFLayerPictures {

// Whether the layer's picture is drawn here from its values (a text or a colour
// layer), rather than being a file of its package.
bool isDrawn(const KFSubtitleBaseModel& layer);

// A copy of `layer` holding only what the project file keeps of it, as an opened
// project reads it back.
KFSubtitleBaseModelPtr asSaved(const KFSubtitleBaseModel& layer);

// The item's layers as its project file keeps them: the layers it shows, else those
// read from its file (or kept from its last build). Copies: the item is left alone.
KFTrackMaterialModel::SubtitleList savedLayers(const KFTrackMaterialModel& item);

// The picture of a text or colour layer for a picture of `frameSize`, drawn from the
// layer's saved form; a text layer takes the measures of the drawing (aspectRatio,
// numberOfLines, heightPercentage) and, when its font is not installed, the name of
// the one drawn with. Empty for other kinds (they show their package's files) and when
// no picture could be written. Safe on the pool's threads for distinct layers.
QString draw(KFSubtitleBaseModel& layer, const QSizeF& frameSize);

// Draws every text and colour layer of `layers` into its filePath, several at once
// across the thread pool; other layers are left as they are.
void drawAll(const QList<KFSubtitleBaseModel*>& layers, const QSizeF& frameSize);

} // namespace KFLayerPictures
