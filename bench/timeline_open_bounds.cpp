// Opening project files at the bounds the reader sets (the largest file, the
// most items, the most lines of each kind with a picture on every picture
// line at once, the longest single text, as a clip's name and
// as a caption), each as the editor
// opens it: the file read and its items mapped (behind the loading window),
// the timeline's rows, clip views and engine objects built with the first
// paint (the main thread), and the first picture of the preview. Each file is
// opened in a process of its own, so that its peak memory is its own. Aim:
// the whole open within 2 s up to 20,000 items, within 10 s up to 100,000, in
// 1.5 GB. After the open, a click on a clip of the main track, a split of it
// and the split's undo are timed on the timeline just opened (aim: each
// within 16 ms up to 20,000 items).
//
//   timeline_open_bounds [items=N[,N...]] [mb=M] [keep=folder] [case...]
//
// Cases: items, size, lines, name, caption (all by default). items=N and mb=M
// make the files for other bounds than the reader's; several counts
// (items=500,2000,20000,100000) give a table, each case at each count; with a folder, the files
// (<case>.pve) are written there and kept, to open in the editor or a profiler.
#include "ChildRun.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "ProjectFileWriter.h"
#include "ProjectMedia.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

constexpr qint64 kMiB = 1024 * 1024;

// Processor time of the whole process (all threads), seconds: on a loaded
// machine the wall times tell the waiting, this the work.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

KFPVEMaterialModelPtr clip(const QString& file, uint64_t start, uint64_t length)
{
    auto rec = std::make_shared<KFPVEMaterialModel>();
    rec->FilePath = bench::fileForm(file);
    rec->StartTimeLine = start;
    rec->EndCutTime = rec->TotalTime = length;
    rec->Speed = rec->Volume = rec->VideoTransparency = 1;
    rec->rcMediaPos = rec->rcCrop = {0, 1, 0, 1};
    return rec;
}

bool write(const QString& path, const KFProjectModel& model)
{
    QString error;
    if (ProjectFileWriter::writeFile(path, model, &error))
        return true;
    std::printf("FAIL: %s not written: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(error));
    return false;
}

// The project of `items` records over the media (a main line, one
// picture-in-picture clip in five, one music item in ten), each display name
// `padding` characters long.
bool writeItems(const QString& path, int items, const bench::ProjectMedia& media, int padding)
{
    KFProjectModel model;
    for (int type : {0, 6, 4}) {
        model.TimeLine.append(std::make_shared<KFPVETimeLineModel>());
        model.TimeLine.back()->LineType = type;
    }
    const QString pad(padding, QLatin1Char('x'));
    uint64_t mainAt = 0;
    for (int i = 0; i < items; ++i) {
        const int line = i % 10 == 9 ? 2 : (i % 5 == 0 ? 1 : 0);
        const QString& file = line == 2   ? media.sound
                              : line == 1 ? media.pictures[i % media.pictures.size()]
                              : (i % 2)   ? media.videos[i % media.videos.size()]
                                          : media.pictures[i % media.pictures.size()];
        auto rec = clip(file, line == 0 ? mainAt : uint64_t(i) * 2000000, 2000000);
        if (line == 0)
            mainAt += 2000000;
        rec->strDisplayText = pad;
        model.TimeLine[line]->MaterialList.append(rec);
    }
    return write(path, model);
}

// As many lines as a project may hold of the main, picture-in-picture and
// music kinds, the `items` shared out among them, each line's clips one after
// another from the start: at any moment a picture on every picture line.
bool writeLines(const QString& path, int items, const bench::ProjectMedia& media)
{
    KFProjectModel model;
    for (uint64_t type : {0, 6, 4}) {
        const qsizetype most = KFPVE::maxLinesOfTrackType(*KFPVE::trackTypeForLineType(type));
        for (qsizetype l = 0; l < most; ++l) {
            auto line = std::make_shared<KFPVETimeLineModel>();
            line->LineType = type;
            line->LineIndex = l;
            model.TimeLine.append(line);
        }
    }
    const qsizetype perLine = std::max<qsizetype>(1, items / model.TimeLine.size());
    for (qsizetype l = 0; l < model.TimeLine.size(); ++l) {
        auto& line = model.TimeLine[l];
        for (qsizetype i = 0; i < perLine; ++i) {
            const QString& file = line->LineType == 4 ? media.sound : media.pictures[(l + i) % media.pictures.size()];
            line->MaterialList.append(clip(file, uint64_t(i) * 2000000, 2000000));
        }
    }
    return write(path, model);
}

// One clip whose display name, or one text item whose one layer's text, is
// `chars` characters long.
bool writeLongText(const QString& path, qint64 chars, const bench::ProjectMedia& media, bool caption)
{
    KFProjectModel model;
    auto main = std::make_shared<KFPVETimeLineModel>();
    main->MaterialList.append(clip(media.pictures.front(), 0, 5000000));
    model.TimeLine.append(main);
    const QString text(chars, QLatin1Char('x'));
    if (!caption) {
        main->MaterialList.front()->strDisplayText = text;
        return write(path, model);
    }
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = KFPVELineTypeText;
    auto item = std::make_shared<KFPVEMaterialModel>();
    item->MaterialType = 3;
    item->StartTimeLine = 0;
    item->EndCutTime = item->TotalTime = 5000000;
    item->Speed = item->Volume = item->VideoTransparency = 1;
    auto layer = std::make_shared<KFPVETextModel>();
    layer->rcTextPos = {0.1f, 0.9f, 0.1f, 0.9f};
    layer->FontName = QStringLiteral("DejaVu Sans");
    layer->FontSize = 48;
    layer->Transpancy = 1;
    layer->Text = text;
    item->TextParam.append(layer);
    line->MaterialList.append(item);
    model.TimeLine.append(line);
    return write(path, model);
}

qsizetype itemsOf(const KFProjectManager& pm)
{
    qsizetype n = 0;
    for (const auto& list : pm.materialArrayDic())
        n += list.size();
    return n;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Responses {
    double click = 0, split = 0, undo = 0;
    // The main thread's processor time of each (on a loaded machine the wall
    // times tell the waiting too).
    double clickCpu = 0, splitCpu = 0, undoCpu = 0;
    int rounds = 0;
};

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + t.tv_nsec / 1e6;
}

// A click on a clip of the main track in view (the press and the release as
// the window system hands them on, and what they queue), a split of it at
// its middle and the undo of the split, as the timeline just opened takes
// them; each a few times, on other clips.
Responses respond(QApplication& app, KFTrackMainView& host)
{
    KFTrackContent* canvas = host.contentView();
    Responses out;
    std::vector<double> clicks, splits, undos, clickCpus, splitCpus, undoCpus;
    auto& undo = KFTrackUndoManager::sharedManager();
    for (int round = 0; round < 7; ++round) {
        const auto& main = canvas->materialViewDic().value(QStringLiteral("0"));
        KFTrackMaterialView* v = nullptr;
        int inView = 0;
        for (KFTrackMaterialView* c : main) {
            if (!c || c->isHidden() || !c->materialModel())
                continue;
            const QRectF f = c->frame();
            if (f.right() <= canvas->scrollOffsetX() || f.x() >= canvas->scrollOffsetX() + canvas->width())
                continue;
            if (inView++ == round + 1) {
                v = c;
                break;
            }
        }
        if (!v)
            break;
        QWidget* target = v;
        const QPointF local(v->width() / 2.0, v->height() / 2.0);
        const QPointF scene = target->mapTo(target->window(), local);
        const QPointF global = target->mapToGlobal(local);
        QElapsedTimer t;
        t.start();
        double cpu = threadMs();
        QMouseEvent press(QEvent::MouseButtonPress, local, scene, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, scene, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        app.processEvents();
        clicks.push_back(ms(t));
        clickCpus.push_back(threadMs() - cpu);
        const KFTrackMaterialModelPtr m = v->materialModel();
        canvas->setSeekTime(m->mediaOriginTime() + m->durationOnTimeline() / 2);
        app.processEvents();
        t.start();
        cpu = threadMs();
        host.segmentationSelectedMaterialView();
        app.processEvents();
        splits.push_back(ms(t));
        splitCpus.push_back(threadMs() - cpu);
        t.start();
        cpu = threadMs();
        undo.undoWithFinishBlock([&](bool, bool, const KFTrackUndoModelPtr& r) { host.undoActionWithModel(r); });
        app.processEvents();
        undos.push_back(ms(t));
        undoCpus.push_back(threadMs() - cpu);
        ++out.rounds;
    }
    out.click = median(clicks);
    out.split = median(splits);
    out.undo = median(undos);
    out.clickCpu = median(clickCpus);
    out.splitCpu = median(splitCpus);
    out.undoCpu = median(undoCpus);
    return out;
}

// Opens `path` as the editor does and prints the steps; 0 when opened.
int openOnce(QApplication& app, const QString& what, const QString& path)
{
    KFTrackMainView host;
    host.resize(1600, 330);
    host.setSecondWidth(17.5);
    host.show();
    app.processEvents();

    QElapsedTimer whole, step;
    whole.start();
    const double cpu0 = cpuSeconds();
    step.start();
    const auto read = KFProjectOpening::readFile(path);
    const double readMs = ms(step);
    const double readCpuMs = (cpuSeconds() - cpu0) * 1000;
    if (!read.ok()) {
        std::printf("  %-40s %6.1f MB: refused in %.0f ms: %s\n", qPrintable(what),
                    double(QFileInfo(path).size()) / kMiB, readMs, qPrintable(read.errorMessage));
        return 0;
    }
    if (!KFProjectOpening::adoptFile(path, read).ok)
        return 1;
    step.restart();
    const auto loaded = KFProjectOpening::initProjectData();
    if (!KFProjectOpening::finishLoad(loaded))
        return 1;
    const double mapMs = ms(step);
    const double mapCpuMs = (cpuSeconds() - cpu0) * 1000 - readCpuMs;
    const auto& pm = KFProjectManager::sharedManager();
    step.restart();
    host.refreshUIWithCategoryArray(pm.categoryArray(), pm.materialArrayDic());
    app.processEvents();
    host.repaint();
    const double mainMs = ms(step);
    const double mainCpuMs = (cpuSeconds() - cpu0) * 1000 - readCpuMs - mapCpuMs;
    step.restart();
    std::vector<uint8_t> px(size_t(640) * 360 * 4);
    const bool pictured = rdve::testing::renderFrame(VEMediaManager::shareVirualVideo().hVirualVideo(), 0, 640, 360,
                                                     px.data(), 1) == RDVE_OK;
    const double pictureMs = ms(step);
    const double wholeMs = ms(whole);
    const double openCpuMs = (cpuSeconds() - cpu0) * 1000;
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const Responses resp = respond(app, host);
    // 2 s up to 20,000 items, 10 s (with the loading window's bar) up to the bound.
    const double aimMs = itemsOf(pm) <= 20000 ? 2000 : 10000;
    std::printf("  %-40s %6.1f MB: read %6.0f ms, map %6.0f ms, timeline %6.0f ms, first picture %5.0f ms%s; "
                "whole %6.0f ms%s (processor %6.0f ms); peak %5.0f MiB\n",
                qPrintable(what), double(QFileInfo(path).size()) / kMiB, readMs, mapMs, mainMs, pictureMs,
                pictured ? "" : " (NONE)", wholeMs, wholeMs > aimMs ? " (OVER THE AIM)" : "", openCpuMs,
                u.ru_maxrss / 1024.0);
    std::printf("  %-40s processor: read %6.0f ms, map %6.0f ms, timeline %6.0f ms\n", "", readCpuMs, mapCpuMs,
                mainCpuMs);
    if (resp.rounds > 0)
        std::printf("  %-40s click %6.1f ms, split %6.1f ms, undo %6.1f ms (processor %.1f, %.1f, %.1f ms; medians "
                    "of %d on the main track; aim < 16)\n",
                    "", resp.click, resp.split, resp.undo, resp.clickCpu, resp.splitCpu, resp.undoCpu, resp.rounds);
    else
        std::printf("  %-40s no clip on the main track in view to click\n", "");
    std::fflush(stdout);
    // The process ends here: what the open built is left to the exit.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    if (argc == 5 && std::strcmp(argv[1], "--open") == 0) {
        qputenv("XDG_CACHE_HOME", argv[4]);
        QApplication app(argc, argv);
        return openOnce(app, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QTemporaryDir home;
    const QString cache = home.path() + QStringLiteral("/cache");
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    QApplication app(argc, argv);
    QStringList cases;
    // items=N and mb=M try other bounds than the reader's (files of other sizes).
    qint64 fileBound = KFPVE::kMaxProjectFileSize;
    QList<int> counts{int(KFPVE::kMaxProjectItems)};
    QString keep;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("items="))) {
            counts.clear();
            for (const QString& n : arg.mid(6).split(QLatin1Char(',')))
                counts << std::max(1, n.toInt());
        }
        else if (arg.startsWith(QLatin1String("keep=")))
            keep = QDir(arg.mid(5)).absolutePath();
        else if (arg.startsWith(QLatin1String("mb=")))
            fileBound = std::max<qint64>(1, arg.mid(3).toLongLong()) * kMiB;
        else
            cases << arg;
    }
    if (cases.isEmpty())
        cases = {QStringLiteral("items"), QStringLiteral("size"), QStringLiteral("lines"), QStringLiteral("name"),
                 QStringLiteral("caption")};
    bench::ProjectMedia media;
    if (!bench::makeProjectMedia((keep.isEmpty() ? home.path() : keep) + QStringLiteral("/media"), media))
        return 1;

    std::printf("opening files at the reader's bounds (%lld MB a file, 1 main, 10 picture-in-picture and "
                "10 music lines; 6 pictures, 3 videos, 1 sound), each in a process of its own\n",
                static_cast<long long>(fileBound / kMiB));
    std::fflush(stdout);
    if (!keep.isEmpty())
        QDir().mkpath(keep);
    // A long text leaves room for the rest of its file.
    const qint64 longest = fileBound - 4096;
    int failed = 0;
    for (const int items : std::as_const(counts))
    for (const QString& c : cases) {
        const QString path = (keep.isEmpty() ? home.path() : keep) + QLatin1Char('/') + c + QStringLiteral(".pve");
        QString what;
        bool written = false;
        if (c == QLatin1String("items")) {
            what = QStringLiteral("%1 items").arg(items);
            written = writeItems(path, items, media, 0);
        } else if (c == QLatin1String("size")) {
            // As many items as a project may hold, their names filling the file.
            if (!writeItems(path, items, media, 0))
                return 1;
            const qint64 room = fileBound - 4096 - QFileInfo(path).size();
            what = QStringLiteral("%1 items filling the file").arg(items);
            written = writeItems(path, items, media, int(room / items));
        } else if (c == QLatin1String("lines")) {
            what = QStringLiteral("%1 items on 21 lines").arg(items);
            written = writeLines(path, items, media);
        } else if (c == QLatin1String("name") || c == QLatin1String("caption")) {
            const bool caption = c == QLatin1String("caption");
            what = caption ? QStringLiteral("one caption of %1 MB").arg(longest / kMiB)
                           : QStringLiteral("one clip name of %1 MB").arg(longest / kMiB);
            written = writeLongText(path, longest, media, caption);
        } else {
            std::printf("unknown case %s\n", qPrintable(c));
            return 2;
        }
        if (!written) {
            ++failed;
            continue;
        }
        const bench::ChildRun run = bench::runChild({bench::selfPath(argv[0]), "--open", what.toStdString(),
                                                     path.toStdString(), cache.toStdString()});
        if (!run.ok) {
            std::printf("  %-40s FAILED (the open did not end well)\n", qPrintable(what));
            ++failed;
        }
        std::fflush(stdout);
        if (keep.isEmpty())
            QFile::remove(path);
    }
    return failed ? 1 : 0;
}
