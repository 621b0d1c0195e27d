/*
 * Turns a text template's JSON description into a Result holding the model, the package folder and
 * a flat list of layers with their places and file paths. readDescription loads the file and hands
 * its bytes to readDescriptionText, which checks size and nesting, parses, builds the model and
 * checks the file names before it fills in any place or path. Places are fractions of the picture,
 * with layer rectangles given relative to the template's box. The functions that reshape
 * rectangles keep no state and return their input unchanged when its numbers cannot be used.
 */
#include "KFSubtitleTemplate.h"

#include "JsonFields.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace KFSubtitleTemplate {

namespace {

using json = nlohmann::json;

// The translation context of the reader's messages, named so that lupdate files the
// texts where they are looked up.
struct TextTemplate {
    Q_DECLARE_TR_FUNCTIONS(TextTemplate)
};

// Tested on the file's size before it is read and again on the text itself, because
// readDescriptionText can be called without a file. A text of exactly this size still passes.
constexpr qint64 kMaxDescriptionSize = 16ll * 1024 * 1024;
constexpr int kMaxDepth = 64;

Result failure(const QString& message)
{
    Result r;
    r.errorMessage = message;
    return r;
}

} // namespace

// Judges the name by its text alone, without touching the disk. Only a whole path part equal to
// ".." is refused, so "a/../b" fails while "a..b" passes.
bool isSafePackageName(const QString& name)
{
    if (name.contains(QChar(0)))
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    if (QDir::isAbsolutePath(name))
        return false;
    // Backslashes count as separators on every platform, so "a\..\b" is split and refused like
    // "a/../b".
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = unified.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part == QLatin1String(".."))
            return false;
    }
    return true;
}

// Returns a null string for a refused name, so a caller can tell it from a usable path.
QString packageFilePath(const QString& folder, const QString& name)
{
    if (!isSafePackageName(name))
        return QString();
    return folder + QLatin1Char('/') + name;
}

SLIDE_RECT templateBox(const KFSubtitleModel& m)
{
    // A width of zero means the template has no box of its own and covers the whole picture;
    // placeInBox follows the same rule and leaves layer rectangles as they are.
    if (m.width == 0)
        return SLIDE_RECT{0, 0, 1, 1};
    const double left = m.centerX - m.width / 2;
    const double top = m.centerY - m.height / 2;
    return SLIDE_RECT{float(left), float(top), float(left + m.width), float(top + m.height)};
}

SLIDE_RECT placeInBox(const KFSubtitleModel& m, const SLIDE_RECT& r)
{
    if (m.width == 0)
        return r;
    // With centerX 0.5 and width 0.4 the box starts at 0.3, so a layer whose left is 0.25 lands at
    // 0.3 + 0.25 * 0.4 = 0.4.
    const double boxLeft = m.centerX - m.width / 2;
    const double boxTop = m.centerY - m.height / 2;
    return SLIDE_RECT{float(boxLeft + r.left * m.width), float(boxTop + r.top * m.height),
                      float(boxLeft + r.right * m.width), float(boxTop + r.bottom * m.height)};
}

SLIDE_RECT keepProportions(const KFSubtitleModel& m, const SLIDE_RECT& r, double projectAspect)
{
    // Packages are drawn for a 16:9 picture: on another shape the box keeps its
    // width and centre and takes the height that keeps its proportions, and
    // every layer keeps its place inside it (a circle stays round).
    constexpr double kDrawnFor = 16.0 / 9.0;
    // Conditions written as !(x > 0) also catch NaN, which x <= 0 would let through.
    if (m.width == 0 || !(m.height > 0) || !(projectAspect > 0) || !std::isfinite(projectAspect)
        || std::abs(projectAspect - kDrawnFor) < 1e-6)
        return r;
    const double k = projectAspect / kDrawnFor;
    // On a 4:3 picture k is 0.75, so a box 0.4 high becomes 0.3 high at the same width. On a
    // picture wider than 16:9 the height stays and the width is divided by k instead, so the box
    // never grows.
    const double h = m.height * (k < 1 ? k : 1), w = m.width * (k < 1 ? 1 : 1 / k);
    const double sx = w / m.width, sy = h / m.height;
    auto x = [&](float v) { return float(m.centerX + (double(v) - m.centerX) * sx); };
    auto y = [&](float v) { return float(m.centerY + (double(v) - m.centerY) * sy); };
    return SLIDE_RECT{x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

SLIDE_RECT fitTextRect(const SLIDE_RECT& rt, double aspectRatio, int32_t multiLine, double projectAspect)
{
    const double w = double(rt.right) - rt.left;
    const double h = double(rt.bottom) - rt.top;
    if (!(w > 0) || !(h > 0) || !(projectAspect > 0) || !std::isfinite(projectAspect))
        return rt;
    const double boxRatio = w / h;
    // aspectRatio is divided by the picture's own shape because rt is in fractions of width and
    // height: a ratio of 4 on a picture twice as wide as high becomes 2 in those units.
    const double r = (aspectRatio > 0 && std::isfinite(aspectRatio) ? aspectRatio : boxRatio) / projectAspect;
    if (!(r > 0) || !std::isfinite(r))
        return rt;
    SLIDE_RECT out = rt;
    // The left top corner stays put. With r = 2, a rectangle 0.8 by 0.2 on a single line narrows
    // to 0.4 by 0.2; with multiLine 2 it keeps its width and grows to 0.8 by 0.4, which may take
    // its bottom past 1.
    if (boxRatio > r && multiLine <= 1)
        out.right = float(rt.left + r * h);
    else
        out.bottom = float(rt.top + w / r);
    return out;
}

SLIDE_RECT keepInPicture(const SLIDE_RECT& rt)
{
    // Absorbs float rounding, so a rectangle that just touches the edge is returned untouched.
    constexpr double kSlack = 1e-6;
    double left = rt.left, top = rt.top;
    double w = double(rt.right) - rt.left, h = double(rt.bottom) - rt.top;
    if (!(w > 0) || !(h > 0) || !std::isfinite(left) || !std::isfinite(top) || !std::isfinite(w) || !std::isfinite(h))
        return rt;
    if (left >= -kSlack && top >= -kSlack && left + w <= 1 + kSlack && top + h <= 1 + kSlack)
        return rt;
    // The caption's picture is drawn for its place's shape: scaled alike both
    // ways, it shows the same lines, only smaller.
    const double k = std::min({1.0, 1.0 / w, 1.0 / h});
    const double cx = left + w / 2, cy = top + h / 2;
    w *= k;
    h *= k;
    // A rectangle that fits but sticks out is only shifted: left 0.7 with width 0.5 moves to 0.5.
    // One 1.25 by 0.4 is first scaled by 0.8 to 1 by 0.32. The inner max keeps the upper bound
    // from falling below zero through rounding, since std::clamp needs ordered bounds.
    left = std::clamp(cx - w / 2, 0.0, std::max(0.0, 1 - w));
    top = std::clamp(cy - h / 2, 0.0, std::max(0.0, 1 - h));
    return SLIDE_RECT{float(left), float(top), float(std::min(1.0, left + w)), float(std::min(1.0, top + h))};
}

Result readDescriptionText(const QByteArray& text, const QString& packageFolder)
{
    if (text.trimmed().isEmpty())
        return failure(TextTemplate::tr("The text template's description is empty."));
    if (text.size() > kMaxDescriptionSize)
        return failure(TextTemplate::tr("The text template's description is too large."));
    // Runs before the parser, so text nested too deeply is turned down without building a tree
    // from it.
    if (!JsonFields::nestingWithinLimit(text, kMaxDepth))
        return failure(TextTemplate::tr("The text template's description is damaged."));
    json doc;
    try {
        doc = json::parse(text.constData(), text.constData() + text.size());
    } catch (const std::exception&) {
        return failure(TextTemplate::tr("The text template's description is damaged or incomplete."));
    }
    // A bare array, number or string is valid JSON too and gets this far.
    if (!doc.is_object())
        return failure(TextTemplate::tr("The text template's description is not a template description."));

    KFSubtitleModelPtr model;
    try {
        model = KFSubtitleModel::fromJson(doc);
    } catch (const std::exception&) {
        return failure(TextTemplate::tr("The text template's description is damaged or incomplete."));
    }

    // Every file the package names must stay inside its folder.
    auto refuse = [](const QString& name) {
        return failure(TextTemplate::tr("The text template names a file outside its package: %1").arg(name));
    };
    // The background's file name is not in the description; it is the model's name with "0.png"
    // added, so that composed name is what gets checked.
    const bool hasBackground = model->background && model->background->count > 0;
    if (hasBackground && !isSafePackageName(model->name + QStringLiteral("0.png")))
        return refuse(model->name);
    for (const auto& v : model->Video) {
        if (!isSafePackageName(v->name))
            return refuse(v->name);
        if (!isSafePackageName(v->thumb))
            return refuse(v->thumb);
    }
    for (const auto& i : model->Image) {
        if (!isSafePackageName(i->name))
            return refuse(i->name);
    }

    Result r;
    r.model = model;
    r.packageFolder = packageFolder;
    if (hasBackground) {
        auto& b = model->background;
        b->rtShow = templateBox(*model);
        b->filePath = packageFilePath(packageFolder, model->name + QStringLiteral("0.png"));
        r.layers.append(b);
    }
    // Layers are appended by kind: background, videos, images, colour rectangles, then texts.
    // Within a kind they keep the model's order.
    for (const auto& v : model->Video) {
        v->rtShow = placeInBox(*model, v->videoShow);
        v->videoPath = packageFilePath(packageFolder, v->name);
        v->imagePath = packageFilePath(packageFolder, v->thumb);
        v->filePath = v->videoPath;
        r.layers.append(v);
    }
    for (const auto& i : model->Image) {
        i->rtShow = placeInBox(*model, i->imageShow);
        i->filePath = packageFilePath(packageFolder, i->name);
        r.layers.append(i);
    }
    for (const auto& c : model->colorRect) {
        c->rtShow = placeInBox(*model, c->colorShow);
        r.layers.append(c);
    }
    for (const auto& t : model->text) {
        t->rtShow = placeInBox(*model, t->textShow);
        r.layers.append(t);
    }
    return r;
}

Result readDescription(const QString& configPath)
{
    QFile file(configPath);
    // Tested apart from open so that a missing file and an unreadable one give different messages.
    if (!file.exists())
        return failure(
            TextTemplate::tr("The text template's description %1 is missing.").arg(QDir::toNativeSeparators(configPath)));
    if (!file.open(QIODevice::ReadOnly))
        return failure(TextTemplate::tr("The text template's description %1 could not be read: %2")
                           .arg(QDir::toNativeSeparators(configPath), file.errorString()));
    if (file.size() > kMaxDescriptionSize)
        return failure(TextTemplate::tr("The text template's description is too large."));
    const QByteArray text = file.readAll();
    // The folder holding the description is the package folder, made absolute so that the layers'
    // paths do not depend on the current directory later.
    return readDescriptionText(text, QFileInfo(configPath).absolutePath());
}

} // namespace KFSubtitleTemplate
