#pragma once
// What a part of a render split across processes records of itself, as a tag of its
// container: which span of the render it is (segment K of N, the whole sound, or a span
// --from/--to), of which project, at which settings, from which sources (and whether
// some were missing), and how many frames and sound samples it holds. The join reads it
// to take only the parts of one render, whole and in order; a resumed render reads it to
// keep a part that is already there. The part proves itself where it is made: its render
// decodes it to its end, counts what it holds against the record and records the digest
// of its packets (sealPart); the join and a resumed render then only read its packets
// again and compare their digest with the record, which a part cut or changed since fails.
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

struct AVFormatContext;

struct RenderPart {
    QString project;     // a digest of the project file as it was rendered
    QString projectName; // its file name, for messages
    QString container;   // the part's extension: "mp4", "mov", "mkv"
    QString settings;    // the picture's settings (a segment) or the sound's (the sound), in words
    int segment = 0;     // K of K/N; 0 for the sound
    int segments = 0;    // N; 0 for the sound
    // A span of the render (--from/--to, microseconds; to < 0 = the end): not a part the
    // join takes.
    bool span = false;
    int64_t from = 0, to = -1;
    QString sources;        // a digest of every source file as it was read
    bool sourcesMissing = false; // rendered without some of its sources (--allow-missing)
    int64_t frames = 0;     // the pictures it holds (0 for the sound)
    int64_t samples = 0;    // the sound samples (per channel) it holds (0 for a segment)
    // The digest of its packets, set once it was decoded to its end where it was made
    // (empty before: the record of a part not proven).
    QString packets;

    bool isSound() const { return segments == 0 && !span; }
    bool isSegment() const { return segments > 0; }
    bool operator==(const RenderPart&) const = default;
    // The same part of the same render, proven or not.
    bool samePartAs(const RenderPart& other) const;
    // "segment 2 of 4", "the sound", "the sound from 10 s to 20 s"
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
// Whether the file decodes to its end with no damage and with the frames and sound
// samples its record states: an empty text, or why not ("holds 767 of its 904 frames").
QString checkHolds(const QString& path, const RenderPart& record);
// Proves the part just rendered at `path`: decodes it to its end (checkHolds) and writes
// the record with the digest of its packets into it (a stream copy to a temporary file
// beside it, renamed over it). An empty text, or why not.
QString sealPart(const QString& path, const RenderPart& record);
// Whether the part's packets are those its record vouches for, by reading them (never
// decoding): an empty text, or why not (a part not proven where it was made, one whose
// packets were cut or changed since).
QString checkSealed(const QString& path, const RenderPart& record);
// The digest of a file's packets, as sealPart records it; empty when it cannot be read
// to its end.
QString packetsDigest(const QString& path);
// The digest of a project file's bytes (empty when it cannot be read).
QString projectDigest(const QString& path);
// A digest of the source files (each one's path, size, modification time and its first
// and last blocks); `missing` set when one of them is not there or cannot be read.
QString sourcesDigest(const QStringList& paths, bool* missing);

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
