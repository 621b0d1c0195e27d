// reelwright-render: renders a saved project without any window (see RenderCommand.h).
#include "AppIdentity.h"
#include "KFFileManager.h"
#include "KFTextCaptionBuilder.h"
#include "RenderCommand.h"
#include "RunFolder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Chinese under a zh_* locale, English otherwise (the usual order of the variables).
bool chineseLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray v = qgetenv(name);
        if (!v.isEmpty())
            return v.startsWith("zh");
    }
    return false;
}

// Qt's own notes (a runtime folder not set, a font looked up) are not the command's to
// tell; its failures are.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg || qEnvironmentVariableIsSet("RW_RENDER_DEBUG"))
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The run's own settings folder in the temporary folder, held for as long as the run
// lives. Folders of runs that were killed are removed when the next run starts.
QString settingsTemplate()
{
    const QString prefix = QStringLiteral("reelwright-render-settings-");
    RunFolder::removeAbandoned(QDir::tempPath(), [&](const QString& name) { return name.startsWith(prefix); });
    return QDir::tempPath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX");
}

} // namespace

int main(int argc, char** argv)
{
#ifdef __linux__
    // x264 asks for huge pages for its frames, and where the kernel makes them only for
    // those that ask, it compacts memory to find each one as it is first touched. A render
    // is a short process whose memory is all fresh: on 2 cores a quarter of a 60 s 1080p
    // render spent 0.8-1.0 s of system time on it against 0.4 s with plain pages, at the
    // same user time, and held 17 MB more at its peak.
    ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
#endif
#ifdef __GLIBC__
    // Every thread of the pipeline (the decoders', x264's, the composing and band threads)
    // would get a heap of its own, each keeping the frames freed into it: two heaps held
    // 14 MB less of a 1080p picture-in-picture render at its peak, at the same CPU time.
    mallopt(M_ARENA_MAX, 2);
#endif
    // No display is needed: pictures and text are drawn off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    // Whatever the code below reads from the user's settings, nothing of this run is
    // written to them: its settings live in a folder of its own, gone at the end, and so
    // does the runtime folder Qt would otherwise make in TMPDIR when none is set.
    RunFolder::Folder settingsDir(settingsTemplate());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !settingsDir.path().isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(settingsDir.path()));
    QApplication app(argc, argv);
    AppIdentity::apply();
    QApplication::setApplicationVersion(QStringLiteral(RW_VERSION));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    // The captions' pictures of this run go to its own folder, gone with it: the user's
    // caption folder is the editor's, which clears it when it starts.
    if (!settingsDir.path().isEmpty())
        KFFileManager::sharedManager().setSubtitlesImagePath(settingsDir.path() + QStringLiteral("/SubtitlesImage"));

    if (chineseLocale()) {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
        auto* own = new QTranslator(&app);
        if (own->load(QStringLiteral(":/i18n/reelwright_zh_CN.qm")))
            QCoreApplication::installTranslator(own);
        else
            delete own;
    }

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    RenderOptions options;
    bool help = false, version = false;
    const QString refusal = parseRenderOptions(args, &options, &help, &version);
    if (help) {
        std::fputs(RenderCommand::helpText().toLocal8Bit().constData(), stdout);
        return RenderCommand::Done;
    }
    if (version) {
        std::fputs(RenderCommand::versionText().toLocal8Bit().constData(), stdout);
        return RenderCommand::Done;
    }
    if (!refusal.isEmpty()) {
        // Asked for JSON, the refusal is JSON too: the end of the run, with its status.
        const qsizetype style = args.indexOf(QStringLiteral("--progress"));
        if (style >= 0 && args.value(style + 1) == QLatin1String("json")) {
            options.progress = ProgressStyle::Json;
            setJsonMessages(true);
            return renderEnding(options, RenderCommand::Usage,
                                refusal + QLatin1Char(' ') + RenderCommand::tr("Try “reelwright-render --help”."));
        }
        renderMessage(refusal);
        renderMessage(RenderCommand::tr("Try “reelwright-render --help”."));
        return RenderCommand::Usage;
    }
    // FFmpeg's notes are not the command's to tell (it names damage and failures in its
    // own words, as the engine quiets them for the render); a fatal one that gets through
    // is a message of the command, JSON with the rest.
    av_log_set_level(AV_LOG_FATAL);
    av_log_set_callback([](void* avcl, int level, const char* fmt, va_list vl) {
        if (level > av_log_get_level())
            return;
        char line[1024];
        int prefix = 1;
        av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &prefix);
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            renderMessage(text);
    });
    // Text items reach the engine as captions through this, as in the editor.
    KFTextCaptionBuilder::install();
    const int status = options.join ? runJoin(options) : runRender(options);
    std::fflush(nullptr);
    settingsDir.remove();
    // Nothing is left to wait for: the render has ended or been stopped.
    std::_Exit(status);
}
