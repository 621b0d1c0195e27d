#pragma once
// Reading a text-template package: its description ("config.json") and the
// layers it yields, placed on the picture, in the order the engine captions
// are made (background, videos, images, colour blocks, texts).
//
// Text and colour layers come back without a file: the renderer draws them
// and fits text boxes (fitTextRect) afterwards.
//
// A missing, unreadable or invalid description fails with a message. A
// package whose template name or layer file names would lead out of the
// package folder (absolute names, ".." components) is refused as a whole.

#include "KFSubtitleModels.h"

#include <QByteArray>
#include <QString>

namespace KFSubtitleTemplate {

struct Result {
    KFSubtitleModelPtr model;            // null on failure
    QList<KFSubtitleBaseModelPtr> layers;
    QString packageFolder;               // the folder that holds the description
    QString errorMessage;                // empty on success
    bool ok() const { return model != nullptr; }
};

// Reads the description file at `configPath` and builds its layers.
Result readDescription(const QString& configPath);
// The same over the description's text, for a package in `packageFolder`.
Result readDescriptionText(const QByteArray& text, const QString& packageFolder);

// The template box in picture fractions (the whole picture when width is 0).
SLIDE_RECT templateBox(const KFSubtitleModel& model);
// A rectangle given in fractions of the template box, placed on the picture;
// unchanged when the template's width is 0.
SLIDE_RECT placeInBox(const KFSubtitleModel& model, const SLIDE_RECT& inBox);

// Fits a text layer's placed rectangle to its rendered picture:
// r = (aspectRatio, or the box's own width/height when 0) / projectAspect;
// a box wider than r with multiLine <= 1 is narrowed to left + r·height,
// otherwise its bottom moves to top + width / r. Degenerate input (empty
// box, r not positive) leaves the rectangle as it is.
// A layer's place on a picture of projectAspect (width / height) where the
// template, drawn for 16:9, keeps its proportions about its box's centre.
SLIDE_RECT keepProportions(const KFSubtitleModel& model, const SLIDE_RECT& rtShow, double projectAspect);
SLIDE_RECT fitTextRect(const SLIDE_RECT& rtShow, double aspectRatio, int32_t multiLine, double projectAspect);
// Where a text layer's caption is drawn: its own place while that lies within
// the picture (a place on an edge, to single-precision rounding, counts as
// within). A place that runs out of it is made smaller about its centre when it
// is taller or wider than the picture (the picture keeps its shape: smaller
// type), then moved inside. Empty or non-finite places are left as they are.
SLIDE_RECT keepInPicture(const SLIDE_RECT& rtShow);

// A file name from a package that stays inside the package folder: not
// absolute, no ".." component ("/" and "\\" both separate), no NUL. An empty
// name is harmless (it names the folder itself) and allowed.
bool isSafePackageName(const QString& name);
// folder + "/" + name, or a null text when the name is not safe.
QString packageFilePath(const QString& folder, const QString& name);

} // namespace KFSubtitleTemplate
