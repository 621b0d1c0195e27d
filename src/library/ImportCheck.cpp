#include "ImportCheck.h"

#include "KFFileManager.h"
#include "StringUtils.h"
#include "rdve.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <unistd.h>

namespace ImportCheck {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ImportCheck", text);
}

} // namespace

QString unsupportedType(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return tr("unsupported type (the name has no extension)");
    return tr("unsupported type (.%1)").arg(name.mid(dot + 1));
}

QString unreadable(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st{};
    if (::stat(native.constData(), &st) != 0)
        return tr("unreadable: the file is gone");
    // A FIFO or device would block or never end; only regular files are media.
    if (!S_ISREG(st.st_mode))
        return tr("unreadable: not a regular file");
    if (::access(native.constData(), R_OK) != 0)
        return tr("unreadable: no permission to read it");
    return QString();
}

QString refusedByEngine(const QString& path)
{
    // Asked once more for its answer: the facts call says why it refused.
    int64_t duration = 0;
    VE_AUDIO_INFO audio{};
    VE_VIDEO_INFO video{};
    const QByteArray cpath = kf::charValue(path);
    if (!cpath.isNull() && rdVEGetMediaInfoLite(cpath.constData(), &duration, &audio, &video) == RDVE_E_LIMIT)
        return tr("too large: a picture of more than 100 megapixels");
    return tr("unreadable: damaged or not a media file");
}

QList<ImportRefusal> unsupportedAmong(const QStringList& chosen)
{
    QList<ImportRefusal> out;
    QSet<QString> named;  // a file chosen and also met in a chosen folder is named once
    for (const QString& p : chosen) {
        const QFileInfo fi(p);
        if (!fi.exists()) {
            if (!named.contains(fi.absoluteFilePath())) {
                named.insert(fi.absoluteFilePath());
                out.append({p, fi.isSymLink() ? tr("unreadable: a link whose target is gone")
                                              : tr("unreadable: the file is gone")});
            }
            continue;
        }
        // A link that is there and would be taken was left out for leading out of the
        // folder it was met in (a chosen link is followed, never listed here).
        if (fi.isSymLink() && (fi.isDir() || KFFileManager::isImportableFileName(fi.fileName()))) {
            if (!named.contains(fi.absoluteFilePath())) {
                named.insert(fi.absoluteFilePath());
                out.append({p, tr("not followed: a link leading out of the chosen folder")});
            }
            continue;
        }
        if (fi.isDir())
            continue;
        if (!KFFileManager::isImportableFileName(fi.fileName()) && !named.contains(fi.absoluteFilePath())) {
            named.insert(fi.absoluteFilePath());
            out.append({p, unsupportedType(p)});
        }
    }
    return out;
}

QString alreadyInBin()
{
    return tr("already in the media bin");
}

QString allLines(const QList<ImportRefusal>& refused)
{
    QStringList lines;
    for (const ImportRefusal& r : refused)
        lines << tr("%1: %2").arg(QFileInfo(r.path).fileName(), r.reason);
    return lines.join(QLatin1Char('\n'));
}

QString messageFor(const QList<ImportRefusal>& refused)
{
    QString text = tr("These files were not added to the media bin:\n\n%1").arg(allLines(refused.mid(0, kShownInMessage)));
    if (refused.size() > kShownInMessage)
        text += QLatin1Char('\n') + tr("… and %1 more (see the details).").arg(refused.size() - kShownInMessage);
    return text;
}

} // namespace ImportCheck
