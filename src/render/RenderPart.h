#pragma once
// What a part of a render split across processes records of itself, as a tag of its
// container: which segment of how many it is (or that it is the sound), of which project
// and at which settings. The join reads it to take only the parts of one render, whole and
// in order; a resumed render reads it to keep a part that is already there.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct AVFormatContext;

struct RenderPart {
    QString project;     // a digest of the project file as it was rendered
    QString projectName; // its file name, for messages
    QString container;   // the part's extension: "mp4", "mov", "mkv"
    QString settings;    // the picture's settings (a segment) or the sound's (the sound), in words
    int segment = 0;     // K of K/N; 0 for the sound
    int segments = 0;    // N; 0 for the sound

    bool isSound() const { return segments == 0; }
    bool operator==(const RenderPart&) const = default;
    // "segment 2 of 4", "the sound"
    QString what() const;

    QString toText() const;
    static std::optional<RenderPart> fromText(const QString& text);
};

// The key of the record among the container's tags.
inline constexpr char kRenderPartTag[] = "reelwright_part";

// The record of an opened file; none when it carries none.
std::optional<RenderPart> renderPartOf(const AVFormatContext* file);
// The record of a file; none when it carries none or cannot be opened.
std::optional<RenderPart> readRenderPart(const QString& path);
// Whether the file reads to its end: every packet there, none damaged.
bool readsWhole(const QString& path);
// The digest of a project file's bytes (empty when it cannot be read).
QString projectDigest(const QString& path);

// Why files given to the join are not the parts of one render, whole and in order (the
// picture parts in their order, the sound last), in `container`: a message and its items;
// an empty message when they are. Each file's record is given beside it (none for a file
// that carries none).
struct PartsRefusal {
    QString message;
    QStringList items;
};
struct GivenPart {
    QString path;
    std::optional<RenderPart> record;
};
PartsRefusal checkRenderParts(const QList<GivenPart>& pictures, const GivenPart& sound, const QString& container);
