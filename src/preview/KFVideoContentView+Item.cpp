// The item composition's pictures: one library file, or one timeline clip alone.
#include "BaseVideoView.h"
#include "KFFileManager.h"
#include "KFImageNamed.h"
#include "KFProjectModel.h"
#include "KFVideoContentView.h"
#include "SaturatingCast.h"
#include "VEMediaLook.h"
#include "VEMediaManager.h"
#include "VEPreviewRefresh.h"
#include "VEScene.h"

#include <QFileInfo>

namespace {
const char kAudioExtensions[] = ".mp3,.mp2,.wma,.m4a,.aac,.wav,.ogg,.rm";
const char kVideoExtensions[] =
    ".dts,.webm,.m1v,.m2t,.mp2v,.mpe,.mpv2,.ogm,.ogv,.vp6,.wm,.webp,.mtv,.mkv,.avi,.flv,.f4v,.mp4,.m4v,.wmv,"
    ".3gp,.3g2,.3gp2,.asf,.mov,.vob,.mpg,.rmvb,.ivr,.nut,.h261,.h264,.ram,.dat,.dv,.dif,.yuv,.qt,.mod,.tod,"
    ".mts,.ts,.m2ts,.tp,.trp,.m2p,.m2v,.mpv,.nsv,.divx";

} // namespace

KFVideoContentView::ItemKind KFVideoContentView::itemKindOfPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // Without a dot the whole name counts as the extension, so a file called "mp4" is video. An
    // ending shorter than two characters, as in "a.b", gives None.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? name.mid(dot + 1) : name;
    if (ext.size() < 2)
        return ItemKind::None;
    // A search of the extension in the list text, as the lists were always read:
    // "mp" counts as audio, "webp" as video.
    if (QString::fromLatin1(kAudioExtensions).contains(ext, Qt::CaseInsensitive))
        return ItemKind::Audio;
    if (QString::fromLatin1(kVideoExtensions).contains(ext, Qt::CaseInsensitive))
        return ItemKind::Video;
    // Whatever is in neither list ends here, "png" and "txt" alike.
    return ItemKind::Picture;
}

void KFVideoContentView::addMaterialToPreviewVirualVideo(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    hiddenCropBox();
    const QString path = model->filePath();
    if (path.isEmpty())
        return;
    m_previewVideoView->show();
    m_trackVideoView->hide();
    // The views were switched above, so choosing the same file again brings its preview back
    // without rebuilding the composition.
    if (path == m_currentPreviewPath)
        return;
    m_currentPreviewPath = path;
    if (!clearPreviewVirualVideo())
        return;
    const ItemKind kind = itemKindOfPath(path);
    if (kind == ItemKind::None)
        return;
    VE_COMPOSITION h = m_previewVirualVideo->hVirualVideo();

    // Times are in microseconds: a picture gets a fixed 5 seconds, other files their own total
    // time.
    const int64_t end = kind == ItemKind::Picture ? 5000000 : KFPVE::secondsToSignedMicros(model->mediaTotalTime());
    VEScenePtr scene = VEScene::initWithStartTime(0, end);
    // Sound without a cover has nothing to show, so a built-in image becomes the scene's media and
    // the sound is added separately below. Sound with a cover takes the ordinary branch, with its
    // own path as the media.
    const bool audioStill = kind == ItemKind::Audio && model->cover().isEmpty();
    if (audioStill) {
        auto& files = KFFileManager::sharedManager();
        const QImage still = kf::imageNamed(QStringLiteral("imgBigAudio"));
        // The image must be on disk first, because VEMedia is built from a path.
        files.saveAudioBGImage(still);
        m_previewMedia = VEMedia::initWithPath(files.audioBGImagePath());
        m_previewMedia->setMediaSize(QSizeF(still.size()));
    } else {
        m_previewMedia = VEMedia::initWithPath(path);
        m_previewMedia->setMediaSize(QSizeF(double(model->width()), double(model->height())));
    }
    const double g = VEMediaManager::shareVirualVideo().globalVolume();
    if (VE_MEDIA m = m_previewMedia->hMedia()) {
        rdVESetMediaFactor(m, float(g * m_previewMedia->audioFactor()));
        m_previewMedia->setDisplayMode(0);
        rdVESetMediaDisplayMode(m, 0);
    }
    scene->addMedia(m_previewMedia);
    m_previewVirualVideo->addScene(scene);
    // The sound is attached to the composition, not the scene, and cut to the model's left and
    // right times. It needs its own volume call, since the factor set above belongs to the still.
    if (audioStill) {
        m_hPreviewAudio = rdVEAddAudioMedia(h, path.toUtf8().constData(), 0, 0, KFPVE::secondsToSignedMicros(model->mediaLeftTime()),
                                            KFPVE::secondsToSignedMicros(model->mediaRightTime()), 1.0f);
        if (m_hPreviewAudio)
            rdVESetAudioMediaVolFactor(m_hPreviewAudio, float(g));
    }
    rdVEPreview(h);
    rdVEPreviewPause(h);
    // The preview is left paused at 0.1 seconds.
    rdVEPreviewSeek(h, 100000);
}

void KFVideoContentView::addTrackMaterialToPreview(const KFTrackMaterialModelPtr& model, double seekTime)
{
    if (!model)
        return;
    hiddenCropBox();
    QString path = model->filePath();
    if (path.isEmpty())
        return;
    // A reversed clip plays from its reversed file, but only when that path is set; otherwise the
    // original file is used.
    const VEMediaPtr& d = model->media();
    if (d && d->isReverse() && !d->reversePath().isEmpty())
        path = d->reversePath();
    m_previewVideoView->show();
    m_trackVideoView->hide();
    if (!clearPreviewVirualVideo())
        return;
    VE_COMPOSITION h = m_previewVirualVideo->hVirualVideo();
    const double L = model->mediaLeftTime(), R = model->mediaRightTime();

    VE_SCENE s = rdVECreateScene(0, KFPVE::secondsToSignedMicros(R) - KFPVE::secondsToSignedMicros(L));
    // Crop edges are fractions of the picture, and without media the whole picture counts. A 1920
    // by 1080 clip cropped from 0.25 to 0.75 across goes into showMedia as 960 by 1080.
    const SLIDE_RECT crop = d ? d->originClipRect() : SLIDE_RECT{0, 0, 1, 1};
    const QSizeF area = m_previewVideoView->frameF().size();
    const SLIDE_RECT show = VEMedia::showMedia(double(model->width()) * (crop.right - crop.left),
                                               double(model->height()) * (crop.bottom - crop.top), area.width(),
                                               area.height());
    VE_MEDIA m = rdVESceneAddMedia(s, path.toUtf8().constData());
    if (m) {
        rdVESetMediaShowRect(m, show);
        rdVESetMediaDisplayMode(m, 0);
    }
    if (rdVEAddScene(h, s) < 0)
        return;
    // The preview's handle goes into a copy, so the clip's own media object is not pointed at this
    // temporary composition. Without media an empty object holds it.
    m_previewMedia = d ? d->copy() : std::make_shared<VEMedia>();
    m_previewMedia->setHMedia(m);
    if (m && d) {
        ve::sendLook(m, *d, nullptr, ve::LookScope::Alone);
        // Sound settings are sent only where they differ from neutral, 1 for the factors and 0 for
        // the rest, as the media was just created.
        const double g = VEMediaManager::shareVirualVideo().globalVolume();
        const double f = d->audioFactor();
        if (g != 1.0 || f != 1.0)
            rdVESetMediaFactor(m, float(g * f));
        if (d->audioFadeIn() != 0 || d->audioFadeOut() != 0)
            rdVESetMediaFadeTime(m, d->audioFadeIn(), d->audioFadeOut());
        if (d->audioEffect() != 0)
            rdVESetMediaAudioEffect(m, kf::clampToInt(d->audioEffect()));
        if (d->audioNsLevel() != 0)
            rdVESetMediaAudioNsLevel(m, d->audioNsLevel());
    }
    // A missing, zero, negative, NaN or infinite speed becomes 1, because both the timeline's end
    // and the play speed depend on it.
    const double v = d && d->videoSpeed() > 0 && std::isfinite(d->videoSpeed()) ? d->videoSpeed() : 1.0;
    const int64_t T = KFPVE::timedEndMicros(0, KFPVE::secondsToSignedMicros(L), KFPVE::secondsToSignedMicros(R), v);
    // The scene was created with the uncorrected source length; T takes the speed into account and
    // replaces it.
    rdVEUpdateSceneTimeline(s, 0, T);
    if (m) {
        // The media has two ranges: its place on the timeline, from 0 to T, and the part of the
        // source it plays. A clip cut from 2 to 6 seconds reads 2000000 to 6000000 of the file but
        // still starts at 0 here.
        rdVESetMediaTimeLine(m, 0, T);
        rdVESetMediaCutTime(m, KFPVE::secondsToSignedMicros(L), KFPVE::secondsToSignedMicros(R));
        rdVESetMediaPlaySpeed(m, v);
    }
    rdVEPreview(h);
    rdVEPreviewPause(h);
    // seekTime is in seconds on this composition's timeline, which begins at 0, not at the clip's
    // left time.
    rdVEPreviewSeek(h, KFPVE::secondsToSignedMicros(seekTime));
    VEPreviewRefresh::refreshSharedPreviewLater();
}
