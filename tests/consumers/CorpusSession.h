#pragma once
// The corpus of small projects under tests/data/corpus, each a recipe of what a
// user does in the running editor: the project's shape chosen in the start
// window, files and library packages added as the library adds them, clips
// picked on the timeline and their panels opened with the toolbar's edit tool,
// values typed into the pages' fields, tiles clicked, the crop, zoom and mosaic
// editors dragged, captions typed in the text panel, each ended with 确定. The
// project is then saved with Ctrl+S.
//
// A recipe is one step a line ("#" starts a note):
//   shape 9:16                         the start window's shape (16:9 unless named)
//   add <kind> <source>                kind: video picture pip-video pip-picture music
//                                      sticker pip-sticker filter effect overlay caption title;
//                                      source: a made medium (clip, clip2, square, portrait, face, red,
//                                      blue, pip, green, tone), a package of the sample
//                                      catalogue (<category>/<item>) or a file (its absolute path)
//   at <seconds>                       the playhead there (where the next item goes)
//   length <clip> <seconds>            the clip's right edge dragged to that length
//   transition <clip> <category/item>  a transition added to the main-track clip
//   freeze <clip> <seconds>            a freeze frame at that time into the clip
//   panel <clip>                       the clip's panel opened; then, until done or cancel:
//     tab <title>                      the page of that tab title (调色, 美颜, 混合, …)
//     field <label> <value>            typed into the page's field beside that label
//     choose <label> <entry>           the entry picked in the list beside that label
//     tile <title>                     the tile of that title on a tile page
//     background colour|blur|picture [<colour or source>]
//     rotate | flip | reverse          the video page's buttons
//     animation <tab title> <tile>     a clip animation from the 动效 page
//     done | cancel
//   crop <clip> <left> <top> <right> <bottom>   the crop box's edges moved in (fractions)
//   zoom <clip> <seconds> <left> <top> <right> <bottom>
//   mosaic <clip> | delogo <clip>      a region added in the mosaic editor
//   text <clip> <layer> <text…>        a caption's text layer typed anew in the text panel
//   text-size <clip> <layer> <size>
//   text-animation <clip> <layer> <tile index>
//   preview <seconds> <seconds> <seconds>       the times the preview is compared at
//   differs <seconds> <seconds>        a look shows: the pictures at the two times differ
//                                      (a clip with the look against the same clip without)
//   loudness <from> <to> <source> <dB>  the sound there within dB of the source's own
// Clips are named by the order they were added (0, 1, …).
#include "../app/AppTestSupport.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class KFEditMainView;
class OrbitalTextView;
class RDTextField;

namespace corpus {

struct Step {
    QString verb;
    QStringList args;
    int line = 0;
    QString text() const { return (QStringList{verb} + args).join(QLatin1Char(' ')); }
};

// A sound expectation of a recipe: [from, to) as loud as the source's own sound
// there (the source from its start), within `tolerance` dB.
struct LoudnessCheck {
    double from = 0, to = 0;
    QString source;
    double tolerance = 2;
};

// Two times whose pictures must differ somewhere, in every file.
struct LookCheck {
    double with = 0, without = 0;
};

struct Recipe {
    QString name;      // the file's name without ".recipe"
    QString summary;   // its first note line
    bool portrait = false;
    std::vector<Step> steps;
    std::vector<double> previewTimes;
    std::vector<LoudnessCheck> loudness;
    std::vector<LookCheck> looks;
    QString error;     // why it could not be read
};

Recipe readRecipe(const QString& path);
// The recipe files of the corpus folder, by name.
QStringList recipeNames();
QString recipePath(const QString& name);

// A medium the recipes name, made with FFmpeg's test sources (cached).
QString madeMedium(const QString& name);

// The running editor a recipe is carried out in.
class Session : public apptest::TextShellTest {
public:
    // Opens the editor with a project of the recipe's shape, the material server
    // running for the clip animations.
    void start(const Recipe& recipe);
    // Carries the recipe out; the first step that cannot be done ends it with the
    // step and what was missing.
    QString build(const Recipe& recipe);
    // Saves the project with Ctrl+S as `path` (the save window answered).
    bool save(const QString& path);
    // The timeline's length, seconds.
    double length() const;

protected:
    void settle();
    // The text panel opened on a caption clip's text layer (its box on the preview
    // clicked), `edit` done in it, the panel closed with 确定; answers why not.
    QString inTextPanel(const QString& clip, int layer, const std::function<QString(OrbitalTextView*)>& edit);
    // `value` typed into a panel's field in place of what it shows, then Return.
    static bool typeIntoField(RDTextField* field, const QString& value);

private:
    QString apply(const Step& s);
    QString applyPanel(const Step& s);
    QString applyRegion(const Step& s);
    QString applyText(const Step& s);

    KFTrackMaterialView* clip(const QString& index) const;
    bool select(KFTrackMaterialView* v, double fraction = 0.5);
    void drag(QPoint from, QPoint to, int steps = 8);
    QString addItem(const QString& kind, const QString& source);
    QWidget* currentPage() const;
    // The text panel of a caption clip, its layer's box picked on the preview.
    OrbitalTextView* openTextPanel(KFTrackMaterialView* v, int layer);
    void closeTextPanel();

    std::shared_ptr<void> m_server;
    QList<KFTrackMaterialView*> m_added;  // in the order the recipe added them
    KFEditMainView* m_panel = nullptr;    // the panel a "panel" step opened
};

// Where a catalogue package is unpacked as the library leaves a download, and its
// main file; empty when the package is not in the catalogue.
QString libraryPackage(const QString& categoryAndItem);

} // namespace corpus
