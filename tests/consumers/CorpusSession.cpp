/*
 * Turns a text recipe into typed steps and expected checks, then carries the steps out in the
 * running editor with real clicks, drags and posted notifications. readRecipe parses the file into
 * a Recipe; start must come next, since it opens the editor and sets the window, hub and timeline
 * that the later calls use. build then feeds the steps one by one to apply, where an empty string
 * means success and other text says what went wrong. Added clips are kept in m_added, whose
 * positions are the clip numbers in recipes, and a non-null m_panel sends steps to the panel
 * handler instead.
 */
#include "CorpusSession.h"

#include "../material/LocalMaterialServer.h"
#include "BottomToolView.h"
#include "InitalContentWindowController.h"
#include "KFEditMainView.h"
#include "KFEditViewManager.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "BaseVideoView.h"
#include "KFTrackRuler.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "MainAPI.h"
#include "UnpackUtil.h"
#include "VECompositionBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextStream>

#include <cmath>

namespace corpus {

namespace {

const QString kCorpusDir = QStringLiteral(RW_TEST_DATA_DIR "/corpus");

bool number(const QString& s, double* out)
{
    bool ok = false;
    *out = s.toDouble(&ok);
    return ok && std::isfinite(*out);
}

// The portrait of the beauty steps: the face of the test photo cropped and
// enlarged, so that it fills a good part of a small picture (the face finder
// needs a face of some size in the picture it is given).
QString facePicture()
{
    const QString photo = QStringLiteral(RW_FACE_PHOTO);
    // An empty path stands for a medium that could not be made; addItem turns it into a "no
    // source" message.
    if (!QFileInfo::exists(photo))
        return QString();
    const QString out = rwtest::makeTempDir(QStringLiteral("face")) + QStringLiteral("/face.png");
    return rwtest::runFfmpeg({QStringLiteral("-i"), photo, QStringLiteral("-vf"),
                              QStringLiteral("crop=180:180:135:35,scale=512:512")},
                             out)
               ? out
               : QString();
}

// Library kinds by the catalogue's category folder: the kind that finds the
// package's main file, and the track type its tile's 添加 posts.
struct Category {
    // Compared with the part before the slash in a recipe's source, and also used as the folder
    // name in the catalogue and in the material folder.
    const char* folder;
    int64_t kind;
};
const Category kCategories[] = {
    {"text", KFLibraryKindText},         {"effect", KFLibraryKindEffect},   {"transition", KFLibraryKindTransition},
    {"filter", KFLibraryKindFilter},     {"overlay", KFLibraryKindOverlay}, {"sticker", KFLibraryKindSticker},
};

} // namespace

// ---- recipes ------------------------------------------------------------------------------------

QString recipePath(const QString& name)
{
    return kCorpusDir + QLatin1Char('/') + name + QStringLiteral(".recipe");
}

QStringList recipeNames()
{
    QStringList out;
    // Sorted by name, so the order of the recipes does not depend on the file system. The seven
    // characters of ".recipe" are cut off, and recipePath puts them back.
    for (const QString& f : QDir(kCorpusDir).entryList({QStringLiteral("*.recipe")}, QDir::Files, QDir::Name))
        out << f.chopped(int(qstrlen(".recipe")));
    return out;
}

Recipe readRecipe(const QString& path)
{
    Recipe r;
    // Only the last suffix goes: "a.b.recipe" is named "a.b".
    r.name = QFileInfo(path).completeBaseName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        r.error = QStringLiteral("cannot read %1").arg(path);
        return r;
    }
    QTextStream in(&f);
    int line = 0;
    while (!in.atEnd()) {
        // Counted before notes and blank lines are skipped, so the number in an error message is
        // the line an editor shows.
        ++line;
        const QString text = in.readLine().trimmed();
        if (text.startsWith(QLatin1Char('#'))) {
            // A bare "#" leaves the summary empty, and the next note with text then supplies it.
            if (r.summary.isEmpty())
                r.summary = text.mid(1).trimmed();
            continue;
        }
        // Runs of spaces count as one, so doubled spaces inside a caption's text do not survive;
        // the words are later joined again with single spaces.
        QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        // The braces evaluate from left to right: takeFirst removes the verb before `words` is
        // copied, so args holds just what follows it. With parentheses that order would not be
        // guaranteed.
        Step s{words.takeFirst(), words, line};
        if (s.verb == QLatin1String("shape")) {
            // The start window offers these two shapes and no other.
            if (s.args.value(0) != QLatin1String("9:16") && s.args.value(0) != QLatin1String("16:9"))
                r.error = QStringLiteral("line %1: shape is 16:9 or 9:16").arg(line);
            // A recipe without a shape line keeps the default, false, and so opens as 16:9.
            r.portrait = s.args.value(0) == QLatin1String("9:16");
        } else if (s.verb == QLatin1String("preview")) {
            for (const QString& w : s.args) {
                double t = 0;
                if (!number(w, &t))
                    r.error = QStringLiteral("line %1: %2 is no time").arg(line).arg(w);
                // Pushed even when the word is no time; r.error then marks the recipe as
                // unreadable. Reading goes on after an error, and a later bad line replaces the
                // message.
                r.previewTimes.push_back(t);
            }
        } else if (s.verb == QLatin1String("differs")) {
            LookCheck c;
            // The size is tested first because args[0] and args[1] must exist before they are
            // indexed.
            if (s.args.size() != 2 || !number(s.args[0], &c.with) || !number(s.args[1], &c.without))
                r.error = QStringLiteral("line %1: differs <seconds> <seconds>").arg(line);
            r.looks.push_back(c);
        } else if (s.verb == QLatin1String("loudness")) {
            LoudnessCheck c;
            if (s.args.size() != 4 || !number(s.args[0], &c.from) || !number(s.args[1], &c.to)
                || !number(s.args[3], &c.tolerance))
                r.error = QStringLiteral("line %1: loudness <from> <to> <source> <dB>").arg(line);
            // The source stays a plain name here; only the three numbers around it are checked.
            c.source = s.args.value(2);
            r.loudness.push_back(c);
        } else {
            // Any other verb is stored unchecked, so a misspelt one is reported by build when its
            // step is reached, not by the reader.
            r.steps.push_back(s);
        }
    }
    // The times may be spread over several preview lines; their total counts. An error already
    // found is kept, since it names the line at fault.
    if (r.previewTimes.size() != 3 && r.error.isEmpty())
        r.error = QStringLiteral("a recipe names three preview times");
    return r;
}

// ---- media --------------------------------------------------------------------------------------

QString madeMedium(const QString& name)
{
    if (name == QLatin1String("clip"))
        return rwtest::makeGradientVideo(3, 320, 180);
    if (name == QLatin1String("clip2"))
        return rwtest::makeGradientVideo(2, 320, 180);
    if (name == QLatin1String("short"))
        return rwtest::makeGradientVideo(1.5, 320, 180);
    if (name == QLatin1String("square"))
        return rwtest::makeGradientVideo(1, 240, 180);
    if (name == QLatin1String("portrait"))
        return rwtest::makeGradientVideo(2, 1080, 1920);
    if (name == QLatin1String("pip"))
        return rwtest::makeGradientVideo(3, 160, 120, 25, false);
    if (name == QLatin1String("red"))
        return rwtest::makeColorPicture(QStringLiteral("red"), 320, 180);
    if (name == QLatin1String("blue"))
        return rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180);
    if (name == QLatin1String("squarepicture"))
        return rwtest::makeColorPicture(QStringLiteral("0xd0a040"), 240, 180);
    if (name == QLatin1String("green"))
        return rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120);
    if (name == QLatin1String("tone"))
        return rwtest::makeTone(3, 330);
    if (name == QLatin1String("face")) {
        // Made at the first request and kept for the whole run, an empty result included, so
        // FFmpeg is not started for it again.
        static const QString face = facePicture();
        return face;
    }
    return QString();
}

QString libraryPackage(const QString& categoryAndItem)
{
    // "filter/abc" gives category "filter" and item "abc". Everything after the first slash
    // belongs to the item, so a shelf must not be written in the recipe.
    const QString category = categoryAndItem.section(QLatin1Char('/'), 0, 0);
    const QString item = categoryAndItem.section(QLatin1Char('/'), 1);
    int64_t kind = -1;
    for (const Category& c : kCategories)
        if (category == QLatin1String(c.folder))
            kind = c.kind;
    if (kind < 0 || item.isEmpty())
        return QString();
    // The catalogue holds <category>/<shelf>/<item>/package.zip.
    QString zip;
    QDirIterator it(QStringLiteral(RW_SAMPLE_CATALOGUE "/") + category, {QStringLiteral("package.zip")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // The loop runs to the end, so if two shelves hold an item of the same name, the one visited
    // last is taken.
    while (it.hasNext()) {
        const QString p = it.next();
        if (QFileInfo(p).dir().dirName() == item)
            zip = p;
    }
    if (zip.isEmpty())
        return QString();
    // As a download leaves it: the zip in its item folder, unpacked beside it. The
    // item folder bears the name of the package's own folder.
    QString top;
    {
        // Unpacked once into a scratch folder only to learn the name of the package's own folder,
        // which need not be the catalogue's item name.
        const QString probe = rwtest::makeTempDir(QStringLiteral("probe"));
        if (!UnpackUtil::unzipArchive(zip, probe))
            return QString();
        top = QDir(probe).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
    }
    KFFileManager& fm = KFFileManager::sharedManager();
    const QString folder = fm.netMaterialPath() + QLatin1Char('/') + category + QLatin1Char('/') + top;
    // A package unpacked by an earlier step or recipe is found here and used as it is, without a
    // second copy.
    const QString main = fm.getMaterialItemFilePath(top, category, kind);
    if (!main.isEmpty())
        return main;
    // QFile::copy does not create folders, so the item folder has to exist first. Nor does it
    // overwrite: a zip already lying there stays and is the one unpacked.
    QDir().mkpath(folder);
    const QString local = folder + QLatin1Char('/') + top + QStringLiteral(".zip");
    QFile::copy(zip, local);
    if (UnpackUtil::unzipArchiveWithFilePath(local).isEmpty())
        return QString();
    // The catalogue's update time beside it, as the library keeps it: a package
    // without it would go again the next time the library shows its tile.
    QFile record(QFileInfo(zip).dir().filePath(QStringLiteral("item.json")));
    const QString updated = record.open(QIODevice::ReadOnly)
                                ? QJsonDocument::fromJson(record.readAll()).object().value(QStringLiteral("update_time")).toString()
                                : QString();
    fm.saveMaterialItem(top, category, updated.toStdString());
    return fm.getMaterialItemFilePath(top, category, kind);
}

// ---- the editor ---------------------------------------------------------------------------------

void Session::settle()
{
    // The first pass delivers what is already queued, the short wait lets brief timers fire, and
    // the last pass handles what those queued in turn.
    QApplication::processEvents();
    QTest::qWait(5);
    QApplication::processEvents();
}

void Session::start(const Recipe& recipe)
{
    // Before the window: the clip panel reads the animations' catalogue once.
    auto server = std::make_shared<rwtest::LocalMaterialServer>();
    if (server->start()) {
        qputenv(MainAPI::kServerAddressVariable, server->base().toUtf8());
        // Held as shared_ptr<void>, which still destroys the server by its real type. It lives as
        // long as the session, because the editor may ask it at any time after launch.
        m_server = server;
    }
    // The mask pictures where the editor's binary finds them beside itself.
    VECompositionBuilder::setResourceFolders({QStringLiteral(RW_EDITOR_RESOURCES "/Images/MediaMask/detail")});
    AppDelegate* d = delegate();
    d->launch({});
    InitalContentController* shapes = d->initalContentWC()->contentViewController();
    QTest::mouseClick(recipe.portrait ? shapes->phoneBtn() : shapes->defaultBtn(), Qt::LeftButton);
    // On failure ASSERT_TRUE leaves only start itself, with window, hub and timeline not yet set;
    // the caller has to check for the fatal failure before going on to build.
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    window = d->mainWC();
    hub = d->homeVC();
    timeline = hub->bottomMainView()->trackMainView()->contentView();
    window->resize(1500, 1000);
    settle();
    // A preview of even sides, the size every consumer renders at (the encoder
    // takes even sides only): the window a little lower until it is.
    QWidget* preview = hub->videoMainView()->contentView()->trackVideoView();
    // At most six tries, so a window of 1000 ends no lower than 994. Both sides are measured again
    // each time, after settle has let the layout follow.
    for (int tries = 0; tries < 6 && (preview->width() % 2 || preview->height() % 2); ++tries) {
        window->resize(window->width(), window->height() - 1);
        settle();
    }
    // A fine scale: the edges of clips are dragged to tenths of a second.
    hub->bottomMainView()->trackMainView()->setSecondWidth(100);
    settle();
}

double Session::length() const
{
    return timeline->maxSeekTime();
}

bool Session::save(const QString& path)
{
    // The runner answers in place of the save window. It captures `path` by value because it stays
    // installed after this call has returned.
    KFFilePanels::setSaveRunner([path](QWidget*, const QString&, const QString&) { return path; });
    // The shortcut needs the active window, so focus is brought back before the key is sent.
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    settle();
    // The file alone proves nothing if `path` existed before; the project must also count as
    // unchanged. Gives up after ten seconds.
    return QTest::qWaitFor([&] { return QFileInfo::exists(path) && !KFProjectManager::sharedManager().isProjectChanged(); },
                           10000);
}

// Answers null for text that is no number and for a number out of range, and the steps report
// that. Only addItem appends to m_added, so a freeze frame gets no number and does not shift those
// of later clips.
KFTrackMaterialView* Session::clip(const QString& index) const
{
    bool ok = false;
    const int i = index.toInt(&ok);
    return ok && i >= 0 && i < m_added.size() ? m_added.at(i) : nullptr;
}

bool Session::select(KFTrackMaterialView* v, double fraction)
{
    if (!clickClip(v, fraction))
        return false;
    settle();
    // The next press on the timeline is no double click.
    QTest::qWait(QApplication::doubleClickInterval() + 20);
    // The click alone does not count as success: the timeline must now hold this very clip as its
    // current one.
    return timeline->currentDragView() == v;
}

// Moves in small steps, as a hand would: 80 pixels in 8 steps stop at 10, 20 and so on.
// Multiplying before dividing makes the last move land exactly on `to`, where the button is
// released.
void Session::drag(QPoint from, QPoint to, int steps)
{
    wt::press(window, from);
    for (int k = 1; k <= steps; ++k)
        wt::moveTo(window, from + (to - from) * k / steps);
    wt::release(window, to);
    settle();
}

QString Session::addItem(const QString& kind, const QString& source)
{
    // Note the crossing: the recipe word "filter" posts KFMaterialTypeEffect and "effect" posts
    // KFMaterialTypeFilter, whereas kCategories pairs the library kinds by like names.
    static const QMap<QString, uint64_t> kinds = {
        {QStringLiteral("video"), KFMaterialTypeVideo},         {QStringLiteral("picture"), KFMaterialTypeImage},
        {QStringLiteral("pip-video"), KFMaterialTypePIPVideo},   {QStringLiteral("pip-picture"), KFMaterialTypePIPImage},
        {QStringLiteral("music"), KFMaterialTypeAudio},          {QStringLiteral("sticker"), KFMaterialTypeSticker},
        {QStringLiteral("pip-sticker"), KFMaterialTypePIPSticker}, {QStringLiteral("filter"), KFMaterialTypeEffect},
        {QStringLiteral("effect"), KFMaterialTypeFilter},        {QStringLiteral("overlay"), KFMaterialTypeOverlay},
        {QStringLiteral("caption"), KFMaterialTypeTextTemplate}, {QStringLiteral("title"), KFMaterialTypeText},
    };
    if (!kinds.contains(kind))
        return QStringLiteral("no kind %1").arg(kind);
    // The order of the tests matters: an absolute path also contains slashes and must be caught
    // before the package test. A word without a slash is a made medium.
    const QString path = source.startsWith(QLatin1Char('/'))  ? source
                         : source.contains(QLatin1Char('/')) ? libraryPackage(source)
                                                             : madeMedium(source);
    if (path.isEmpty())
        return QStringLiteral("no source %1").arg(source);
    // The post returns no view, so the new clip is found by comparing the timeline before and
    // after.
    const QList<KFTrackMaterialView*> before = timeline->allMaterialViews();
    // As the library's 添加 posts it.
    NotificationCenter::defaultCenter().post(QStringLiteral("sourceItemAdd"), nullptr,
                                             {{QStringLiteral("trackMaterialType"), QVariant::fromValue<qulonglong>(kinds.value(kind))},
                                              {QStringLiteral("materialItemName"), QFileInfo(source).fileName()},
                                              {QStringLiteral("materialItemPath"), path}});
    settle();
    for (KFTrackMaterialView* v : timeline->allMaterialViews())
        if (!before.contains(v)) {
            // Only the first new view is recorded, which keeps one number for each add step.
            m_added << v;
            // Text layers are built a moment later.
            if (kind == QLatin1String("caption") || kind == QLatin1String("title"))
                (void)QTest::qWaitFor([v] { return !v->materialModel()->subtitleArray().isEmpty(); }, 8000);
            return QString();
        }
    return QStringLiteral("nothing was added");
}

QString Session::build(const Recipe& recipe)
{
    for (const Step& s : recipe.steps) {
        const QString why = apply(s);
        if (!why.isEmpty())
            return QStringLiteral("line %1 (%2): %3").arg(s.line).arg(s.text(), why);
    }
    // Every panel step has to be closed by done or cancel, the last one included.
    if (m_panel && m_panel->isVisible())
        return QStringLiteral("a panel is left open");
    return QString();
}

QString Session::apply(const Step& s)
{
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    BottomToolView* tools = hub->bottomMainView()->toolView();
    const QStringList& a = s.args;
    // Tested before any verb: while a panel is open even "add" or "at" goes to applyPanel.
    if (m_panel)
        return applyPanel(s);
    if (s.verb == QLatin1String("add"))
        return a.size() == 2 ? addItem(a[0], a[1]) : QStringLiteral("add <kind> <source>");
    if (s.verb == QLatin1String("at")) {
        double t = 0;
        if (!number(a.value(0), &t))
            return QStringLiteral("at <seconds>");
        // As a click on the ruler puts it there.
        KFTrackRuler* ruler = host->rulerView();
        ruler->mDelegate()->trackRulerSeekTimeChanged(ruler, t);
        settle();
        return QString();
    }
    if (s.verb == QLatin1String("length")) {
        KFTrackMaterialView* v = clip(a.value(0));
        double seconds = 0;
        if (!v || !number(a.value(1), &seconds))
            return QStringLiteral("length <clip> <seconds>");
        const auto m = v->materialModel();
        // Three pixels inside the right edge at half height, so that the press grabs the clip's
        // edge and not what lies beside it.
        const QPoint local(v->width() - 3, v->height() / 2);
        QScrollArea* area = timeline->scrollView();
        const QPoint inArea = v->mapTo(area->widget(), local);
        // Scrolling moves the clip within the window, so the edge's window position is worked out
        // only afterwards.
        area->ensureVisible(inArea.x(), inArea.y());
        QApplication::processEvents();
        const QPoint edge = v->mapTo(window, local);
        // At 100 pixels a second, taking a 3 s clip to 2 s gives (2 - 3) * 100 = -100, a drag to
        // the left.
        const int dx = int(std::lround((seconds - m->durationOnTimeline()) * host->secondWidth()));
        drag(edge, edge + QPoint(dx, 0));
        // The result is read back from the model, as the drag may stop early or snap. 0.05 s is
        // five pixels at the scale set by start.
        if (std::abs(m->durationOnTimeline() - seconds) > 0.05)
            return QStringLiteral("the clip is %1 s long").arg(m->durationOnTimeline());
        return QString();
    }
    if (s.verb == QLatin1String("transition")) {
        KFTrackMaterialView* v = clip(a.value(0));
        const QString path = libraryPackage(a.value(1));
        // The post below names no clip, so the target has to be selected first.
        if (!v || path.isEmpty() || !select(v))
            return QStringLiteral("transition <clip> <category/item>");
        NotificationCenter::defaultCenter().post(QStringLiteral("sourceItemAdd"), nullptr,
                                                 {{QStringLiteral("trackMaterialType"), QVariant::fromValue<qulonglong>(KFMaterialTypeTransition)},
                                                  {QStringLiteral("materialItemName"), a.value(1).section(QLatin1Char('/'), 1)},
                                                  {QStringLiteral("materialItemPath"), path}});
        settle();
        return v->materialModel()->transitionModel() ? QString() : QStringLiteral("no transition was set");
    }
    if (s.verb == QLatin1String("freeze")) {
        KFTrackMaterialView* v = clip(a.value(0));
        double t = 0;
        if (!v || !number(a.value(1), &t))
            return QStringLiteral("freeze <clip> <seconds>");
        const auto m = v->materialModel();
        // The share of the clip's width to click on: 1 s into a 4 s clip is 0.25. The click thus
        // falls on the same moment as the playhead.
        const double f = t / m->durationOnTimeline();
        KFTrackRuler* ruler = host->rulerView();
        // `t` counts from the clip's start, the ruler from the timeline's: 1 s into a clip that
        // starts at 5 s seeks to 6 s.
        ruler->mDelegate()->trackRulerSeekTimeChanged(ruler, m->mediaOriginTime() + t);
        settle();
        if (!select(v, f) || !tools->freezeFrameButton()->isEnabled())
            return QStringLiteral("the freeze frame tool is not there");
        // Success is judged by the number of clips on the timeline, which must have grown after
        // the click.
        const int before = int(timeline->allMaterialViews().size());
        wt::click(tools->freezeFrameButton());
        settle();
        return timeline->allMaterialViews().size() > before ? QString() : QStringLiteral("no freeze frame was made");
    }
    if (s.verb == QLatin1String("panel")) {
        KFTrackMaterialView* v = clip(a.value(0));
        if (!select(v) || !tools->editButton()->isEnabled())
            return QStringLiteral("the clip cannot be picked");
        wt::click(tools->editButton());
        settle();
        m_panel = hub->editMainView();
        if (!m_panel || !m_panel->isVisible()) {
            // Cleared again, because a non-null m_panel would send every later step to applyPanel.
            m_panel = nullptr;
            return QStringLiteral("no panel opened");
        }
        return QString();
    }
    if (s.verb == QLatin1String("crop") || s.verb == QLatin1String("zoom") || s.verb == QLatin1String("mosaic")
        || s.verb == QLatin1String("delogo"))
        return applyRegion(s);
    // The prefix takes in text, text-size and text-animation alike, so a new verb beginning with
    // "text" would land here too unless it is tested earlier.
    if (s.verb.startsWith(QLatin1String("text")))
        return applyText(s);
    return QStringLiteral("no such step");
}

} // namespace corpus
