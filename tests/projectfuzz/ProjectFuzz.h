#pragma once
// The project-file fuzzer: random, seeded project files of every record the
// reader accepts (within the ranges the editor offers), each opened in the
// editor with no panel opened; the preview's picture at the start, middle and
// end of every item and transition is set against the file `reelwright-render`
// makes of the same project at the preview's size, block by block, the two
// lengths against each other, and the preview's sound (the player's own mixer)
// against the file's, window by window (rwtest::comparePreviewWithFile).
//
// A case is a project file whose paths name the run's media by placeholders
// (kMediaMark, kLibraryMark, kAnimationMark), so that a kept file replays on any
// machine: the child that opens it writes the file with the placeholders
// replaced by where the media and the library's packages lie there.
//
// Each case runs in a child process of the test program (the editor's
// singletons are the process's own); a crash or a hang ends one case, named.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <random>

namespace projectfuzz {

// "@MEDIA@/clip.mp4": a file the parent made (makeMedia).
inline constexpr char kMediaMark[] = "@MEDIA@";
// "@LIBRARY@sticker/Star": the main file of a package of the sample catalogue, as
// the library leaves a download (in network form, as the editor saves it).
inline constexpr char kLibraryMark[] = "@LIBRARY@";
// "@ANIMATION@ZoomIn": the description of a clip animation of the catalogue,
// unpacked outside the library folder (kept by its own path).
inline constexpr char kAnimationMark[] = "@ANIMATION@";

// A random project of the seed's (placeholders in its paths).
QJsonObject randomProject(uint32_t seed);

// Smaller projects made from `p`, each one thing left out: an item, a track, a
// field of an item or a transition; the first ones leave out the most.
std::vector<QJsonObject> smallerProjects(const QJsonObject& p);

QByteArray projectText(const QJsonObject& p);
// What a save of the opened project (`saved`) lost of the file it opened (`given`,
// placeholders replaced): the values that did not come back and that the
// loading note (`note`, what the open told the user) does not name, each named
// with its item ("; " between); none when all did.
std::optional<QString> valuesNotBack(const QJsonObject& given, const QJsonObject& saved, const QString& note);
std::optional<QJsonObject> readProject(const QString& path, QString* note = nullptr);
// The case with a note line ("//" first, which the child takes off) saying what broke.
bool writeCase(const QString& path, const QJsonObject& p, const QString& note);

// A broken check: which one ("preview-render", "preview-render-sound", "length", "open", "render",
// "round-trip", "crash", "hang") and what was seen.
struct Failure {
    QString check;
    QString detail;
};

struct ChildOptions {
    // The media every child uses (made once by the parent).
    QString media;
    // The whole case: the open, the pictures, the render.
    int limitSeconds = 300;
    // Where the child's pictures are kept when a case fails (empty: not kept).
    QString dump;
    // Checks left out (by name), for the runs that must stay green while a fault
    // they find is mended elsewhere.
    QStringList skipped;
};

// The media of the runs, made in a folder of this program's sandbox.
QString makeMedia();

// The outcome of one project opened and rendered in a child process.
std::optional<Failure> runInChild(const QJsonObject& project, const ChildOptions& options);

// The smallest project found (each candidate run in a child) that breaks the same
// check; stops trying at `deadlineMs` (since the epoch) with what it has.
QJsonObject shrinkInChildren(const QJsonObject& project, const Failure& failure, const ChildOptions& options,
                             qint64 deadlineMs);

} // namespace projectfuzz
