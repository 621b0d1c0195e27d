// Importing 200 generated files (video, audio, pictures) into the media bin through the
// import sheet. Prints the total time, the time to the first progress update and the
// longest main-thread stall while the import runs (aim: the window answers within 100 ms).
#include "KFFileManager.h"
#include "SourceLocalView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {
// Arguments go as a list with no shell between, so paths need no quoting. A start failure, a run
// over one minute or a non-zero exit all give false.
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    // Set before the application and the bin exist, so that whatever they look up under the home
    // or cache folder lands in the temporary directory and not in the user's own.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QApplication app(argc, argv);

    // Three sources, copied to 200 files.
    const QString media = home.path() + "/media";
    QDir().mkpath(media);
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2", "-c:v", "libx264", "-pix_fmt",
                 "yuv420p", media + "/src.mp4"})
        || !ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=2", media + "/src.mp3"})
        || !ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x180", "-frames:v", "1", media + "/src.png"})) {
        std::fprintf(stderr, "library_import: ffmpeg failed\n");
        return 1;
    }
    QStringList files;
    const char* kinds[] = {"mp4", "mp3", "png"};
    // The kinds alternate: 67 videos, 67 sounds and 66 pictures. Number 7 has remainder 1 and
    // becomes file007.mp3.
    for (int i = 0; i < 200; ++i) {
        const QString ext = QString::fromLatin1(kinds[i % 3]);
        const QString path = media + QString("/file%1.%2").arg(i, 3, 10, QChar('0')).arg(ext);
        QFile::copy(media + "/src." + ext, path);
        files << path;
    }

    QWidget window;
    window.resize(640, 600);
    auto* lay = new QHBoxLayout(&window);
    auto* bin = new SourceLocalView;
    lay->addWidget(bin);
    window.show();

    QElapsedTimer total;
    // Stays -1 in the printed line if no progress was ever shown.
    qint64 firstUpdate = -1;
    qint64 longestStall = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(5);
    // A timer tick needs the main thread's event loop, so a thread busy for 80 ms delays the next
    // tick and the gap reads about 80. An idle thread still shows roughly the 5 ms interval.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.elapsed());
        sinceTick.restart();
    });
    // The sheet comes into being during the import, so its signal can only be connected once the
    // bin announces it. Later updates leave the first time untouched.
    QObject::connect(bin, &SourceLocalView::importSheetShown, bin, [&](KFImportProgressControll* sheet) {
        QObject::connect(sheet, &KFImportProgressControll::progressShown, sheet, [&] {
            if (firstUpdate < 0)
                firstUpdate = total.elapsed();
        });
    });
    // Queued so that it runs inside app.exec(): quit() has no effect before the loop has started.
    // The clocks start right before openFiles, which leaves window set-up out of the figures.
    QTimer::singleShot(0, [&] {
        total.start();
        sinceTick.start();
        ticker.start();
        bin->openFiles(files);
        ticker.stop();
        const qint64 ms = total.elapsed();
        std::printf("library_import: files=%d imported=%lld total_ms=%lld first_update_ms=%lld "
                    "longest_main_thread_stall_ms=%lld\n",
                    int(files.size()), (long long)bin->allLocalDataArray().size(), (long long)ms,
                    (long long)firstUpdate, (long long)longestStall);
        app.quit();
    });
    return app.exec();
}
