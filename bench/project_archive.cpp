// Zipping a project archive of already compressed media: the archive's way (media
// stored, the project file deflated) against deflating every entry, as archives
// were written before. Prints wall time, throughput and zip size of both.
//
//   project_archive [megabytes of media=1024]
#include "UnpackUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Every file below the folder deflated, the old way.
bool zipDeflatingEverything(const QString& folder, const QString& zipPath)
{
    // ZIP_TRUNCATE drops whatever an existing file at zipPath holds, so the measured size comes
    // from this run alone.
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        return false;
    // Entry names are taken relative to the folder's parent, so they keep the folder's own name:
    // Proj/Proj.pve, Proj/Material/clip_0.mp4.
    const QDir base(QFileInfo(folder).path());
    const QStringList files = {folder + QStringLiteral("/Proj.pve")};
    QStringList all = files;
    for (const QString& name : QDir(folder + QStringLiteral("/Material")).entryList(QDir::Files))
        all << folder + QStringLiteral("/Material/") + name;
    for (const QString& full : all) {
        // Start 0 and length -1 mean the whole file. libzip reads it only in zip_close, so the
        // files must stay in place until then.
        zip_source_t* src = zip_source_file(za, QFile::encodeName(full).constData(), 0, -1);
        const zip_int64_t idx = zip_file_add(za, base.relativeFilePath(full).toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // The archive takes over the source only when the add succeeds; after a failure it
            // still belongs to this function. zip_discard then drops the archive without writing
            // it.
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
        // Level 0 asks for deflate's default level, not for no compression.
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0);
    }
    // Reading, compressing and writing all happen in this call, so nearly all of the measured time
    // is spent here.
    return zip_close(za) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1024;
    QTemporaryDir dir;
    const QString proj = dir.path() + QStringLiteral("/Proj");
    QDir().mkpath(proj + QStringLiteral("/Material"));

    // Compressed media looks like random bytes to deflate: files of 64 MB, plus a project file.
    const int perFile = 64;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // The last file takes the remainder: 100 MB gives clip_0 with 64 and clip_1 with 36, then left
    // is -28 and the loop ends.
    for (int f = 0, left = megabytes; left > 0; ++f, left -= perFile) {
        QFile out(proj + QStringLiteral("/Material/clip_%1.mp4").arg(f));
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        for (int m = 0; m < std::min(perFile, left); ++m) {
            // fillRange counts 32-bit words, hence the size divided by 4. The chunk is refilled
            // for every megabyte, so no repeats are left for deflate to find.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
            out.write(chunk);
        }
    }
    QFile pve(proj + QStringLiteral("/Proj.pve"));
    if (!pve.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < 2000; ++i)
        pve.write(R"({"FilePath":"?Material\\clip_0.mp4","StartTimeLine":1000000,"Speed":1.0},)");
    // Closing flushes the buffered text, so both runs zip the complete project file.
    pve.close();

    std::printf("archive of %d MB of compressed media and a project file, %d cores\n", megabytes,
                QThread::idealThreadCount());
    const double mb = megabytes;
    // Throughput is reckoned on the requested media size, leaving out the small project file: 1024
    // MB in 8 s prints 128 MB/s.
    auto report = [&](const char* what, double wall, const QString& zip) {
        std::printf("  %-30s %7.2f s  %7.1f MB/s  zip %.1f MB\n", what, wall, mb / wall,
                    QFileInfo(zip).size() / 1048576.0);
    };

    const QString before = dir.path() + QStringLiteral("/before.zip");
    auto t0 = std::chrono::steady_clock::now();
    if (!zipDeflatingEverything(proj, before))
        return 1;
    report("before: every entry deflated", secondsSince(t0), before);
    QFile::remove(before);

    t0 = std::chrono::steady_clock::now();
    if (!UnpackUtil::createZipFileWithDirectory(proj, nullptr))
        return 1;
    // The result is looked for beside the folder, under the folder's name with .zip added.
    report("now: media stored", secondsSince(t0), proj + QStringLiteral(".zip"));
    return 0;
}
