// reelwright-render: renders a saved project without any window (see RenderCommand.h).
#include "AppIdentity.h"
#include "KFTextCaptionBuilder.h"
#include "RenderCommand.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char** argv)
{
    // No display is needed: pictures and text are drawn off screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    QApplication app(argc, argv);
    AppIdentity::apply();
    QApplication::setApplicationVersion(QStringLiteral(RW_VERSION));
    // Whatever the code below reads from the user's settings, nothing of this run is
    // written to them: its settings live in a folder of its own, gone at the end.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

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
        renderMessage(refusal);
        renderMessage(RenderCommand::tr("Try “reelwright-render --help”."));
        return RenderCommand::Usage;
    }
    // Text items reach the engine as captions through this, as in the editor.
    KFTextCaptionBuilder::install();
    const int status = options.join ? runJoin(options) : runRender(options);
    std::fflush(nullptr);
    settingsDir.remove();
    // Nothing is left to wait for: the render has ended or been stopped.
    std::_Exit(status);
}
