// How fast the project-file reader turns away what it must not open and stops
// when told to: a file of ten times the items a project may hold (still under
// the size limit) from the start of the read to its refusal; and the largest file within every
// limit (as many items as a project may hold, each with all its keys, as many of
// them with a text layer as the project's bound on regions and layers allows,
// their names filling the file), cancelled at several moments of its read, from
// the cancel to the read's return; and a file whose one item holds a single
// string as long as the file may be, cancelled the same way. Aims: a refusal
// within 1 s, a cancelled read back within 0.3 s.
//
//   project_read_limits [items=ten times the bound]
#include "KFProjectManager+Open.h"
#include "KFProjectModel.h"
#include "ProjectFileWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// A project file of `items` records on ten lines; each record carries
// `padding` characters of display name, so that the size can be set.
bool writeItems(const QString& path, qint64 items, int padding)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray pad(padding, 'x');
    const qint64 perLine = (items + 9) / 10;
    f.write("{\"AspectRation\":0,\"TimeLine\":[");
    qint64 written = 0;
    for (int l = 0; l < 10 && written < items; ++l) {
        f.write(l ? ",{" : "{");
        f.write(QByteArray("\"LineType\":") + (l ? "6" : "0") + ",\"LineIndex\":" + QByteArray::number(l)
                + ",\"MaterialList\":[");
        QByteArray chunk;
        for (qint64 i = 0; i < perLine && written < items; ++i, ++written) {
            chunk += i ? ",{" : "{";
            chunk += "\"FilePath\":\"\\\\home\\\\someone\\\\Videos\\\\clip_" + QByteArray::number(i)
                   + ".mp4\",\"strDisplayText\":\"" + pad + "\",\"StartTimeLine\":" + QByteArray::number(i * 1000000)
                   + ",\"EndCutTime\":1000000,\"TotalTime\":1000000,\"Speed\":1,\"Volume\":1,"
                     "\"rcMediaPos\":{\"Top\":0,\"Bottom\":1,\"Left\":0,\"Right\":1}}";
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        f.write("]}");
    }
    f.write("]}");
    return f.error() == QFileDevice::NoError;
}

// A project of as many items as a project may hold, every one with its whole
// set of keys, the first of them with a text layer each (as many as a project
// may hold), each name `padding` characters long, written as the editor writes
// it: the file of many small values that takes longest to build and free.
bool writeFull(const QString& path, int padding)
{
    KFProjectModel p;
    qsizetype layers = KFPVE::kMaxProjectRegions;
    const qsizetype perLine = KFPVE::kMaxProjectItems / 10;
    for (int l = 0; l < 10; ++l) {
        auto line = std::make_shared<KFPVETimeLineModel>();
        line->LineType = l ? 6 : 0;
        line->LineIndex = l;
        for (qsizetype i = 0; i < perLine; ++i) {
            auto m = std::make_shared<KFPVEMaterialModel>();
            m->FilePath = QStringLiteral("\\home\\someone\\Videos\\holiday\\clip_%1_%2.mp4").arg(l).arg(i);
            m->MaterialCover = m->FilePath + QStringLiteral(".jpg");
            m->strDisplayText = QStringLiteral("clip_%1_%2").arg(l).arg(i).leftJustified(padding, QLatin1Char('x'));
            m->StartTimeLine = uint64_t(i) * 2000000;
            m->EndCutTime = m->TotalTime = 2000000;
            m->Speed = m->Volume = m->VideoTransparency = 1;
            m->rcMediaPos = m->rcCrop = {0, 1, 0, 1};
            if (layers > 0) {
                --layers;
                auto t = std::make_shared<KFPVETextModel>();
                t->rcTextPos = {0.1f, 0.2f, 0.1f, 0.9f};
                t->FontName = QStringLiteral("Noto Sans");
                t->Text = QStringLiteral("Title of clip %1").arg(i);
                t->FontSize = 48;
                t->Transpancy = 1;
                m->TextParam.append(t);
            }
            line->MaterialList.append(m);
        }
        p.TimeLine.append(line);
    }
    QString error;
    if (!ProjectFileWriter::writeFile(path, p, &error)) {
        std::printf("FAIL: project not written: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

double msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// Reads `path` again and again, cancelling each read at the given fractions of
// `wholeMs` (a whole read's time); prints each stop and answers the slowest.
static double slowestStopAfterCancel(const QString& path, double wholeMs, std::initializer_list<double> fractions)
{
    double worst = 0;
    for (double at : fractions) {
        const auto wait = std::chrono::microseconds(qint64(wholeMs * at * 1000));
        std::atomic<bool> done{false};
        ProjectFileReader::Result r;
        std::thread reader([&] {
            r = KFProjectOpening::readFile(path);
            done = true;
        });
        std::this_thread::sleep_for(wait);
        const auto cancelAt = std::chrono::steady_clock::now();
        KFProjectOpening::cancelReads();
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const double stopMs = msSince(cancelAt);
        reader.join();
        worst = std::max(worst, r.cancelled ? stopMs : 0.0);
        std::printf("  cancelled at %3.0f%% of the read: %s %.0f ms after the cancel\n", at * 100,
                    r.cancelled ? "stopped" : "had ended", stopMs);
    }
    return worst;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 many = argc > 1 ? std::max<qint64>(1, std::atoll(argv[1])) : 10 * KFPVE::kMaxProjectItems;
    QTemporaryDir dir;
    bool ok = true;

    // Too many items: refused, and how soon.
    const QString manyPath = dir.filePath(QStringLiteral("many.pve"));
    if (!writeItems(manyPath, many, 40))
        return 1;
    auto t0 = std::chrono::steady_clock::now();
    const auto refused = KFProjectOpening::readFile(manyPath);
    const double refuseMs = msSince(t0);
    std::printf("%lld items, %.0f MB: %s in %.0f ms (aim: 1000 ms)\n", static_cast<long long>(many),
                double(QFileInfo(manyPath).size()) / (1024 * 1024), refused.ok() ? "READ" : "refused", refuseMs);
    if (refused.ok() && many > KFPVE::kMaxProjectItems) {
        std::printf("FAIL: a file of more items than a project may hold was read\n");
        ok = false;
    }
    QFile::remove(manyPath);

    // A large file within the limits, cancelled at several moments of its read.
    const QString bigPath = dir.filePath(QStringLiteral("big.pve"));
    if (!writeFull(bigPath, 0))
        return 1;
    const qint64 room = KFPVE::kMaxProjectFileSize - 4096 - QFileInfo(bigPath).size();
    if (!writeFull(bigPath, int(room / KFPVE::kMaxProjectItems)))
        return 1;
    const double mb = double(QFileInfo(bigPath).size()) / (1024 * 1024);
    t0 = std::chrono::steady_clock::now();
    const auto whole = KFProjectOpening::readFile(bigPath);
    const double wholeMs = msSince(t0);
    std::printf("%.0f MB, %lld items: %s in %.0f ms\n", mb, static_cast<long long>(KFPVE::kMaxProjectItems),
                whole.ok() ? "read" : qPrintable(whole.errorMessage), wholeMs);
    const double worst = slowestStopAfterCancel(bigPath, wholeMs, {0.02, 0.1, 0.25, 0.5, 0.75, 0.9});
    std::printf("slowest stop after a cancel: %.0f ms (aim: 300 ms)\n", worst);
    QFile::remove(bigPath);

    // One item whose display name is a single string as long as the file may be:
    // one value to the parser, read character by character.
    const QString longPath = dir.filePath(QStringLiteral("long.pve"));
    {
        QFile f(longPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        f.write("{\"AspectRation\":0,\"TimeLine\":[{\"LineType\":0,\"LineIndex\":0,\"MaterialList\":[{"
                "\"FilePath\":\"clip.mp4\",\"StartTimeLine\":0,\"EndCutTime\":1000000,\"TotalTime\":1000000,"
                "\"strDisplayText\":\"");
        const QByteArray piece(1 << 20, 'x');
        for (qint64 i = 0; i < KFPVE::kMaxProjectFileSize / piece.size() - 1; ++i)
            f.write(piece);
        f.write("\"}]}]}");
    }
    t0 = std::chrono::steady_clock::now();
    const auto longWhole = KFProjectOpening::readFile(longPath);
    const double longMs = msSince(t0);
    std::printf("one string of %.0f MB: %s in %.0f ms\n", double(QFileInfo(longPath).size()) / (1024 * 1024), longWhole.ok() ? "read" : qPrintable(longWhole.errorMessage),
                longMs);
    const double longWorst = slowestStopAfterCancel(longPath, longMs, {0.1, 0.25, 0.5, 0.75, 0.9});
    std::printf("slowest stop after a cancel (one long string): %.0f ms (aim: 300 ms)\n", longWorst);
    if (std::max(worst, longWorst) > 300)
        std::printf("NOTE: a cancelled read took longer than the aim\n");
    return ok ? 0 : 1;
}
