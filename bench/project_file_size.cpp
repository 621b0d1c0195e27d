// A very large project through the project-file writer and reader: as many items as
// a project may hold on ten lines written, read back and checked, with the time of
// each step and the file's size printed; then a project beyond the size limit (as
// many items, with paths long enough), which the writer must refuse.
#include "KFProjectModel.h"
#include "ProjectFileReader.h"
#include "ProjectFileWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

KFProjectModel projectOf(int lines, int itemsPerLine, const QString& pathPrefix)
{
    KFProjectModel p;
    p.ScreenWidth = 1920;
    p.ScreenHeight = 1080;
    for (int l = 0; l < lines; ++l) {
        auto line = std::make_shared<KFPVETimeLineModel>();
        line->LineType = l == 0 ? 0 : 1;
        line->LineIndex = l;
        for (int i = 0; i < itemsPerLine; ++i) {
            auto m = std::make_shared<KFPVEMaterialModel>();
            m->FilePath = QStringLiteral("%1/clip_%2_%3.mp4").arg(pathPrefix).arg(l).arg(i);
            m->StartTimeLine = uint64_t(i) * 2000000;
            m->EndTimeLine = m->StartTimeLine + 2000000;
            line->MaterialList.append(m);
        }
        p.TimeLine.append(line);
    }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.pve"));
    const int lines = 10, perLine = int(KFPVE::kMaxProjectItems / lines);
    const KFProjectModel model = projectOf(lines, perLine, QStringLiteral("/home/someone/Videos/holiday"));

    QElapsedTimer t;
    t.start();
    QString error;
    if (!ProjectFileWriter::writeFile(path, model, &error)) {
        std::printf("FAIL: %d items not written: %s\n", lines * perLine, qPrintable(error));
        return 1;
    }
    const double writeMs = double(t.nsecsElapsed()) / 1e6;
    const qint64 size = QFileInfo(path).size();
    t.restart();
    const auto read = ProjectFileReader::readFile(path);
    const double readMs = double(t.nsecsElapsed()) / 1e6;
    if (!read.ok()) {
        std::printf("FAIL: written project not read back: %s\n", qPrintable(read.errorMessage));
        return 1;
    }
    qsizetype items = 0;
    for (const auto& line : read.model->TimeLine)
        items += line->MaterialList.size();
    std::printf("project of %d items: %.1f MB (%.0f bytes per item), write %.0f ms, read %.0f ms, %lld items read\n",
                lines * perLine, double(size) / (1024 * 1024), double(size) / (lines * perLine), writeMs, readMs,
                static_cast<long long>(items));
    if (items != lines * perLine) {
        std::printf("FAIL: items lost\n");
        return 1;
    }

    // Beyond the limit: refused with a message, nothing written.
    const qint64 limitItems = lines * perLine;
    const QString longFolder = QStringLiteral("/home/someone/Videos/") + QString(int(KFPVE::kMaxProjectFileSize / limitItems), QLatin1Char('h'));
    const KFProjectModel huge = projectOf(lines, perLine, longFolder);
    const QString hugePath = dir.filePath(QStringLiteral("huge.pve"));
    t.restart();
    const bool wrote = ProjectFileWriter::writeFile(hugePath, huge, &error);
    std::printf("project of %lld items: %s in %.0f ms (%s)\n", static_cast<long long>(limitItems),
                wrote ? "written" : "refused", double(t.nsecsElapsed()) / 1e6, qPrintable(error));
    if (wrote || QFileInfo::exists(hugePath)) {
        std::printf("FAIL: a project beyond the reader's limit was written\n");
        return 1;
    }
    return 0;
}
