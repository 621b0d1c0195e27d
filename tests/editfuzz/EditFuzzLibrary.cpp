// Items from the library: filters, effects, overlays, stickers, music and its
// voice effects, picture-in-picture placement.
//
// The library's packages are made once per program in the per-user library
// folder, laid out as the library leaves a download there
// (<kind>/<item>/<item>/<main file>, a thumbnail beside; music as
// cloud_music/<item>/<item>.mp3 named by the music list), and an item is added
// as a tile's 添加 posts it. The archive check moves these packages away while
// it opens the unpacked archive, as on another user's machine.
#include "EditFuzz.h"

#include "AudioSetUpView.h"
#include "BaseVideoView.h"
#include "CropBoxView.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFEditViewManager.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "StringUtils.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace editfuzz {

namespace {

// The first number of an entry matches the arguments applyLibrary reads for that kind: "sticker"
// reads arg(0) to arg(2), so 3, and "pip-resize" reads arg(0) to arg(3), so 4. The strings are
// compared literally there; one with no branch would end in the final return false.
const KindInfo kLibraryKinds[] = {
    {"filter", 2, 2},     {"effect", 2, 2},     {"overlay", 2, 2},     {"sticker", 3, 2},
    {"music", 2, 2},      {"music-audio", 3, 3}, {"pip-move", 3, 3},    {"pip-resize", 4, 3},
    {"library-transition", 2, 2},
};

// A library item: the name the library shows, the type its 添加 posts, and its main file.
struct LibraryItem {
    QString name;
    // Matters for filters, effects, overlays and transitions, whose steps post it as it stands;
    // the music and sticker steps pass a type of their own.
    int type;
    // Absolute path of the file to load, not of the package folder; where a package has a
    // config.json, it is that file.
    QString path;
};

// No list may be empty: a step's argument is reduced modulo the list's size, and a size of zero
// would divide by zero.
struct Library {
    QList<LibraryItem> filters, effects, overlays, stickers, music, transitions;
};

// Makes the parent folders first, as QFile creates none, and replaces what an earlier run left
// under the same name. A file that can't be opened is skipped without a report.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// An unreadable file gives an empty array, which a caller can't tell from a file with nothing in
// it.
QByteArray fileData(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture with a see-through surround: a coloured disc, as stickers and overlays are.
QByteArray discPicture(QColor color, int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the surround is see-through only because of this
    // fill.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    // The disc leaves 15% free on each side: for 160 x 90 it is an ellipse of 112 x 63 starting at
    // (24, 13.5).
    p.drawEllipse(QRectF(w * 0.15, h * 0.15, w * 0.7, h * 0.7));
    p.end();
    // The picture takes a way through a temporary file because the packages need encoded PNG
    // bytes; the suffix tells QImage which format to write.
    const QString tmp = rwtest::makeTempDir(QStringLiteral("disc")) + QStringLiteral("/disc.png");
    img.save(tmp);
    return fileData(tmp);
}

// The three weights add up to 1.0, so white stays white and black stays black; pure red becomes a
// grey of 0.299. Alpha is set to 1.0 whatever the input had.
const char* kGreyFrag = "varying vec2 textureCoordinate;\n"
                        "uniform sampler2D inputImageTexture;\n"
                        "void main() {\n"
                        "    vec4 c = texture2D(inputImageTexture, textureCoordinate);\n"
                        "    float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
                        "    gl_FragColor = vec4(y, y, y, 1.0);\n"
                        "}\n";
// Shared by a filter, which loads it directly, and an effect, which reaches it through its
// config.json. A channel of 0.2 comes out as 0.8.
const char* kInvertFrag = "varying vec2 textureCoordinate;\n"
                          "uniform sampler2D inputImageTexture;\n"
                          "void main() { gl_FragColor = vec4(1.0 - texture2D(inputImageTexture, textureCoordinate).rgb, 1.0); }\n";

// Writes the packages to disk on the first call and hands out the same object afterwards, so
// references into its lists stay good for the rest of the program. The paths in it lead to files
// only while moveLibraryAway's handle is not holding the packages aside.
const Library& library()
{
    static const Library made = [] {
        Library lib;
        const QString net = KFFileManager::sharedManager().netMaterialPath();
        const QByteArray thumb = fileData(rwtest::makeColorPicture(QStringLiteral("gray"), 8, 8));
        // <net>/<kind>/<folder>/<folder>/<file>: the package unpacked beside its zip.
        auto package = [&](const QString& kind, const QString& folder, const QList<std::pair<QString, QByteArray>>& files) {
            const QString item = net + QLatin1Char('/') + kind + QLatin1Char('/') + folder;
            writeFile(item + QStringLiteral("/thumb.png"), thumb);
            // Plain text standing where the downloaded zip lies; the unpacked files are written
            // separately below.
            writeFile(item + QLatin1Char('/') + folder + QStringLiteral(".zip"), "the downloaded package");
            for (const auto& [name, data] : files)
                writeFile(item + QLatin1Char('/') + folder + QLatin1Char('/') + name, data);
            // The first file of the list becomes the item's main file, so the list must not be
            // empty and its order counts: a config.json goes before the shader or picture it
            // names.
            return item + QLatin1Char('/') + folder + QLatin1Char('/') + files.first().first;
        };
        // The type constants run crosswise to the list names: filters are posted as
        // KFMaterialTypeEffect, and the effects below as KFMaterialTypeFilter. Go by the constant
        // when looking for the clip an item leads to.
        lib.filters = {
            {QStringLiteral("黑白"), KFMaterialTypeEffect, package(QStringLiteral("filter"), QStringLiteral("黑白"), {{QStringLiteral("grey.frag"), kGreyFrag}})},
            {QStringLiteral("反色"), KFMaterialTypeEffect, package(QStringLiteral("filter"), QStringLiteral("反色"), {{QStringLiteral("invert.frag"), kInvertFrag}})},
        };
        // One effect of each config form, a shader and a blended picture. The folder carries a
        // "31_" prefix that the shown name lacks, so the two can't be used for one another.
        lib.effects = {
            {QStringLiteral("闪白"), KFMaterialTypeFilter,
             package(QStringLiteral("effect"), QStringLiteral("31_闪白"),
                     {{QStringLiteral("config.json"), R"({"type": "shader", "file": "invert.frag"})"},
                      {QStringLiteral("invert.frag"), kInvertFrag}})},
            {QStringLiteral("光斑"), KFMaterialTypeFilter,
             package(QStringLiteral("effect"), QStringLiteral("31_光斑"),
                     {{QStringLiteral("config.json"), R"({"type": "overlay", "file": "spot.png", "blend": "screen", "loop": true})"},
                      {QStringLiteral("spot.png"), discPicture(QColor(255, 220, 80), 160, 90)}})},
        };
        // A still picture and a video, so both sorts of overlay file get used.
        lib.overlays = {
            {QStringLiteral("光晕"), KFMaterialTypeOverlay,
             package(QStringLiteral("overlay"), QStringLiteral("光晕"), {{QStringLiteral("glow.png"), discPicture(QColor(255, 255, 255, 160), 320, 180)}})},
            {QStringLiteral("雪花"), KFMaterialTypeOverlay,
             package(QStringLiteral("overlay"), QStringLiteral("雪花"),
                     {{QStringLiteral("snow.mp4"), fileData(rwtest::makeTestVideo(2, 160, 90, 25, false))}})},
        };
        lib.stickers = {
            {QStringLiteral("星星"), KFMaterialTypeSticker,
             package(QStringLiteral("sticker"), QStringLiteral("星星"), {{QStringLiteral("star.png"), discPicture(QColor(240, 200, 0), 120, 120)}})},
            {QStringLiteral("爱心"), KFMaterialTypeSticker,
             package(QStringLiteral("sticker"), QStringLiteral("爱心"), {{QStringLiteral("heart.png"), discPicture(QColor(230, 40, 90), 100, 80)}})},
        };
        // A bare shader and one reached through a config with a parameter. In the circle, a pixel
        // switches to the second clip once progress passes its distance from the centre; the
        // corners lie about 0.707 away, so the frame is fully switched from there on, before
        // progress reaches 1.
        lib.transitions = {
            {QStringLiteral("圆形"), KFMaterialTypeTransition,
             package(QStringLiteral("transition"), QStringLiteral("圆形"),
                     {{QStringLiteral("circle.frag"),
                       "vec4 transition(vec2 uv) { return distance(uv, vec2(0.5)) < progress ? getToColor(uv) : getFromColor(uv); }\n"}})},
            {QStringLiteral("溶解"), KFMaterialTypeTransition,
             package(QStringLiteral("transition"), QStringLiteral("溶解"),
                     {{QStringLiteral("config.json"), R"({"shader": "mix.frag", "params": {"amount": 1.0}})"},
                      {QStringLiteral("mix.frag"),
                       "uniform float amount;\nvec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress * amount); }\n"}})},
        };
        // Music is not unpacked; the music list names where each piece came from.
        const QString music = net + QStringLiteral("/cloud_music");
        QStringList records;
        int n = 0;
        for (const auto& [name, seconds] : {std::pair{QStringLiteral("欢乐"), 3.0}, std::pair{QStringLiteral("宁静"), 2.0}}) {
            const QString main = music + QLatin1Char('/') + name + QLatin1Char('/') + name + QStringLiteral(".mp3");
            // The pieces differ in length and in tone: the second argument is 330 for the first
            // and 440 for the second.
            writeFile(main, fileData(rwtest::makeTone(seconds, 330.0 + 110.0 * n)));
            writeFile(music + QLatin1Char('/') + name + QStringLiteral("/thumb.png"), thumb);
            lib.music.append({name, KFMaterialTypeAudio, main});
            // The record's file name (fuzz0, fuzz1) differs from the local one, so the name field
            // is what ties a record to its folder. The name is put in before the number, which
            // works as no name holds a % marker.
            records << QStringLiteral(R"({"name": "%1", "file": "http://127.0.0.1:9/music/fuzz%2.mp3?v=1"})").arg(name).arg(n);
            ++n;
        }
        const QString list = music + QStringLiteral("/SaveList_97.json");
        // Written after the loop, when the records are complete: joined by commas they form one
        // "data" array. UTF-8 keeps the Chinese names whole.
        writeFile(list, QStringLiteral(R"({"data": [%1]})").arg(records.join(QStringLiteral(", "))).toUtf8());
        return lib;
    }();
    return made;
}

} // namespace

std::vector<KindInfo> libraryKinds()
{
    return {std::begin(kLibraryKinds), std::end(kLibraryKinds)};
}

// Renames the packages to "<name>.away" and returns a handle whose destruction puts them back. The
// caller must hold it as long as the library should look empty; shared_ptr<void> still runs ~Away,
// since it keeps the deleter of the type it was made with.
std::shared_ptr<void> Session::moveLibraryAway()
{
    // Whatever the opening brings into the library's kind folders goes again
    // afterwards, and the user's own packages come back.
    struct Away {
        // Original paths, without the suffix, of the entries whose rename succeeded; the others
        // stayed in place and must not be deleted on the way back.
        QStringList moved;
        QHash<QString, QStringList> before;  // kind folder -> its entries before
        ~Away()
        {
            // Removes names that are new since the snapshot. Say "A" was there before, and now
            // there are "A.away", a fresh "A" and "B": B goes here, while the fresh A is left to
            // the next loop.
            for (auto it = before.begin(); it != before.end(); ++it) {
                const QDir dir(it.key());
                for (const QString& e : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                    if (it.value().contains(e) || e.endsWith(QStringLiteral(".away")))
                        continue;
                    if (QFileInfo(dir.filePath(e)).isDir())
                        QDir(dir.filePath(e)).removeRecursively();
                    else
                        QFile::remove(dir.filePath(e));
                }
            }
            // The path is cleared first because QFile::rename refuses to overwrite: a package made
            // anew under the old name would otherwise keep the user's own from coming back.
            for (const QString& f : moved) {
                if (QFileInfo(f).isDir())
                    QDir(f).removeRecursively();
                else
                    QFile::remove(f);
                QFile::rename(f + QStringLiteral(".away"), f);
            }
        }
    };
    auto away = std::make_shared<Away>();
    const QString net = KFFileManager::sharedManager().netMaterialPath();
    // Every package of the library's kind folders: the run's own and whatever
    // was downloaded from the material server.
    QStringList packages;
    for (const char* kind : {"filter", "effect", "overlay", "sticker", "cloud_music", "mediaAnimate", "transition",
                             "text", "opening", "backdrop", "audio"}) {
        const QString dir = net + QLatin1Char('/') + QLatin1String(kind);
        const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        // Taken before the renames, so it holds the original names. A kind folder that doesn't
        // exist gives an empty list, and whatever turns up in it later is removed.
        away->before.insert(dir, entries);
        // Entries already ending in ".away" are left alone, or they would get the suffix twice.
        for (const QString& e : entries)
            if (!e.endsWith(QStringLiteral(".away")))
                packages << dir + QLatin1Char('/') + e;
    }
    for (const QString& f : packages)
        if (QFile::rename(f, f + QStringLiteral(".away")))
            away->moved << f;
    return away;
}

// Plays one library step and returns false where the project offers nothing to do it on, such as
// no audio clip for "music-audio". Arguments are brought into range by modulo, which relies on
// their not being negative.
bool Session::applyLibrary(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    const Library& lib = library();
    KFTrackMainView* host = hub->bottomMainView()->trackMainView();
    // Adds the item as its tile's 添加 (or 添加到画中画) posts it, the playhead at a
    // fraction of the project's length.
    auto addItem = [&](const LibraryItem& item, int type, int at) {
        // An argument of 250 gives 50, half the project's length; the largest fraction is 0.99, so
        // the playhead stays short of the very end.
        host->setSeekTime(timeline->maxSeekTime() * (at % 100) / 100.0);
        settle();
        NotificationCenter::defaultCenter().post(QStringLiteral("sourceItemAdd"), nullptr,
                                                 {{QStringLiteral("trackMaterialType"), QVariant::fromValue<qulonglong>(uint64_t(type))},
                                                  {QStringLiteral("materialItemName"), item.name},
                                                  {QStringLiteral("materialItemPath"), item.path}});
        settle();
        // True means the item was posted, not that a clip was seen to appear.
        return true;
    };
    auto pick = [&](const QList<LibraryItem>& list, int a) -> const LibraryItem& { return list.at(a % list.size()); };

    if (s.kind == QLatin1String("filter"))
        return addItem(pick(lib.filters, arg(0)), pick(lib.filters, arg(0)).type, arg(1));
    if (s.kind == QLatin1String("effect"))
        return addItem(pick(lib.effects, arg(0)), pick(lib.effects, arg(0)).type, arg(1));
    if (s.kind == QLatin1String("overlay"))
        return addItem(pick(lib.overlays, arg(0)), pick(lib.overlays, arg(0)).type, arg(1));
    if (s.kind == QLatin1String("music"))
        return addItem(pick(lib.music, arg(0)), KFMaterialTypeAudio, arg(1));
    if (s.kind == QLatin1String("sticker")) {
        // 添加 puts it on the main track, 添加到画中画 on a picture-in-picture row.
        const bool pip = arg(2) % 2;
        return addItem(pick(lib.stickers, arg(0)), pip ? KFMaterialTypePIPSticker : KFMaterialTypeSticker, arg(1));
    }

    if (s.kind == QLatin1String("library-transition")) {
        // A main-track clip selected, then the transition tile's 添加.
        const QList<KFTrackMaterialView*> main = mainClips();
        // The empty check has to come first, as it guards the modulo by the list's size.
        if (main.isEmpty() || !select(main.at(arg(0) % main.size())))
            return false;
        const LibraryItem& t = pick(lib.transitions, arg(1));
        // Posted directly, not through addItem, which would move the playhead after the clip was
        // selected.
        NotificationCenter::defaultCenter().post(QStringLiteral("sourceItemAdd"), nullptr,
                                                 {{QStringLiteral("trackMaterialType"), QVariant::fromValue<qulonglong>(uint64_t(t.type))},
                                                  {QStringLiteral("materialItemName"), t.name},
                                                  {QStringLiteral("materialItemPath"), t.path}});
        settle();
        return true;
    }

    if (s.kind == QLatin1String("music-audio")) {
        QList<KFTrackMaterialView*> music;
        for (KFTrackMaterialView* v : clips())
            if (v->materialModel()->materialType() == KFMaterialTypeAudio)
                music << v;
        if (music.isEmpty())
            return false;
        KFTrackMaterialView* v = music.at(arg(0) % music.size());
        timeline->scrollView()->ensureWidgetVisible(v);
        settle();
        KFEditMainView* panel = openEditPanel(v);
        if (!panel)
            return false;
        auto* page = dynamic_cast<AudioSetUpView*>(panel->page(KFEditTabItemTypeAudio));
        if (!page || !page->isVisible())
            return false;
        // 0 is the sound slider, 1 ease in, 2 ease out and 3 the list of voice effects.
        const int what = arg(1) % 4;
        const int value = arg(2) % 100;
        if (what == 3) {
            // 变声: a few steps down the list of voice effects, by the keyboard.
            QComboBox* list = page->audioComboBox();
            list->setFocus();
            // One to four key presses: a value of 49 goes down twice, 50 goes up three times.
            for (int k = 0; k <= value % 4; ++k)
                QTest::keyClick(list, value < 50 ? Qt::Key_Down : Qt::Key_Up);
        } else {
            VideoSlider* slider = what == 0 ? page->soundSlider() : what == 1 ? page->easeInSlider() : page->easeOutSlider();
            if (!slider || !slider->isVisible())
                return false;
            // Keeps two pixels off either end: on a slider 204 wide, 0 gives x = 2, 50 gives 102
            // and 99 gives 200.
            const int x = 2 + (slider->width() - 4) * value / 100;
            wt::click(slider, QPoint(x, slider->height() / 2));
        }
        settle();
        wt::click(panel->doneButton());
        settle();
        return true;
    }

    // Both kinds share the seek, the selecting click and the drag; they differ in where the drag
    // starts and in which arguments give its distance.
    if (s.kind == QLatin1String("pip-move") || s.kind == QLatin1String("pip-resize")) {
        QList<KFTrackMaterialView*> pips;
        for (KFTrackMaterialView* v : clips()) {
            const uint64_t t = v->materialModel()->materialType();
            if (t == KFMaterialTypePIPVideo || t == KFMaterialTypePIPImage || t == KFMaterialTypePIPSticker)
                pips << v;
        }
        if (pips.isEmpty())
            return false;
        const KFTrackMaterialModelPtr m = pips.at(arg(0) % pips.size())->materialModel();
        // The playhead a little into the clip, where it plays.
        host->setSeekTime(m->mediaOriginTime() + std::min(0.2, m->durationOnTimeline() / 2));
        settle();
        KFVideoContentView* canvas = hub->videoMainView()->contentView();
        QWidget* picture = canvas->trackVideoView();
        if (!m->media() || !m->media()->hMedia() || !picture->isVisible())
            return false;
        const QRectF box = canvas->pointsOf(m->media()->showRect());
        // Its part on the picture: a box dragged partly off it is grabbed there.
        const QRectF shown = box.intersected(QRectF(picture->rect()).adjusted(1, 1, -1, -1));
        // Also catches a box wholly off the picture, whose intersection is empty. The floor of 6
        // leaves room for the quarter offsets below.
        if (shown.width() < 6 || shown.height() < 6)
            return false;
        // A press on the clip selects it (the box comes up over it). Where
        // another item lies over its middle, the user presses on a part of it
        // in sight.
        const QPointF c = shown.center();
        const QPointF q(shown.width() / 4, shown.height() / 4);
        QPoint centre;
        bool picked = false;
        // The middle, then four points a quarter of the size away from it: for a part of 80 x 40
        // they are off by 20 and 10, so they remain inside it.
        for (const QPointF at : {c, c - q, c + q, c + QPointF(q.x(), -q.y()), c + QPointF(-q.x(), q.y())}) {
            centre = at.toPoint();
            wt::click(picture, centre);
            settle();
            QTest::qWait(QApplication::doubleClickInterval() + 20);  // the next press is no double click
            // Both tests are needed: the canvas must hold this very clip's media, and its box must
            // be up, before a drag can act on it.
            picked = canvas->media() == m->media() && canvas->cropBoxVisible();
            if (picked)
                break;
        }
        if (!picked)
            return false;
        // Gives -80 to 79 across and -60 to 59 down, so 100 across means 20 to the right. A resize
        // reads one argument further on, since arg(1) picks its handle.
        const QPointF by(arg(s.kind == QLatin1String("pip-move") ? 1 : 2) % 160 - 80,
                         arg(s.kind == QLatin1String("pip-move") ? 2 : 3) % 120 - 60);
        // The point whose click selected the clip, which need not be the middle; a move starts
        // there, so the press lands on the same item.
        QPoint from = centre;
        if (s.kind == QLatin1String("pip-resize")) {
            // One of the box's handles on the picture: the corners and the
            // middles of the sides.
            const QRectF r = canvas->cropBoxView()->clipRect();
            const QPointF handles[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft(),
                                       QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                       QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())};
            bool onPicture = false;
            for (int k = 0; k < 8 && !onPicture; ++k) {
                // Starts at the asked-for handle and goes round: 6 tries 6, 7, 0, 1 and so on
                // until one lies on the picture, as a press outside it would miss the widget.
                from = handles[(arg(1) + k) % 8].toPoint();
                onPicture = picture->rect().contains(from);
            }
            if (!onPicture)
                return false;
        }
        const QPoint to = from + by.toPoint();
        wt::press(picture, from);
        // Four even moves, the last at the release point itself: 20 across passes 5, 10, 15 and
        // 20. The target isn't clamped, so a drag may end off the picture.
        for (int k = 1; k <= 4; ++k)
            wt::moveTo(picture, from + (to - from) * k / 4);
        wt::release(picture, to);
        settle();
        // Keeps the next step's press from counting as the second half of a double click.
        QTest::qWait(QApplication::doubleClickInterval() + 20);
        return true;
    }
    return false;
}

} // namespace editfuzz
