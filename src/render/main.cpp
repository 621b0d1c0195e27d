// reelwright-render: renders a saved project without any window (see RenderCommand.h).
#include "AppIdentity.h"
#include "KFFileManager.h"
#include "KFTextCaptionBuilder.h"
#include "RenderCommand.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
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

// The run's own settings folder in the temporary folder, held by a lock on a file in it
// for as long as the run lives (the lock goes with the process, however it ends). Folders
// of runs that were killed, whose lock nobody holds, are removed when the next run starts.
class SettingsFolder
{
public:
    SettingsFolder()
    {
        const QString temp = QDir::tempPath();
        const QString prefix = QStringLiteral("reelwright-render-settings-");
        for (const QString& name : QDir(temp).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
            const QString folder = temp + QLatin1Char('/') + name;
            const int fd = ::open(QFile::encodeName(folder + kLock).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue; // not one of ours, or one whose run is just making it
            if (lockWhole(fd))
                QDir(folder).removeRecursively();
            ::close(fd);
        }
        m_dir.emplace(temp + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX"));
        if (!m_dir->isValid())
            return;
        m_lock = ::open(QFile::encodeName(m_dir->path() + kLock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        lockWhole(m_lock);
    }
    ~SettingsFolder() { remove(); }
    QString path() const { return m_dir && m_dir->isValid() ? m_dir->path() : QString(); }
    void remove()
    {
        if (m_dir)
            m_dir->remove();
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
    }

private:
    static inline const QString kLock = QStringLiteral("/.lock");
    static bool lockWhole(int fd)
    {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    }
    std::optional<QTemporaryDir> m_dir;
    int m_lock = -1;
};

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
    SettingsFolder settingsDir;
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
