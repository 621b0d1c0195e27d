/*
 * Runs the settings dialog and keeps its quality row and bit rate button in step. The rates of the
 * shared export format are read once, at construction, and indexed by quality: picking a quality
 * sets the rate in a pane, and picking a rate looks up its quality. Edits stay in the panes until
 * Done bounds the typed values, writes the shared settings, notes what it changed and emits
 * doneButtonClicked, then finished. Cancel emits finished alone, and the window closes on that
 * signal.
 */
#include "KFSettingViewController.h"

#include "KFButton.h"
#include "KFExportTabView.h"
#include "KFLabel.h"
#include "KFSettingPanes.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor grey(int n) { return QColor(n, n, n); }

KFButton* dialogButton(const QString& title, const QColor& background, QWidget* parent)
{
    // The two dialog buttons differ only in title and resting background; hover and pressed
    // colours are shared.
    auto* b = new KFButton(title, parent);
    QFont f = b->font();
    f.setPixelSize(14);
    b->setFont(f);
    for (auto set : {&KFButton::setNormalColor, &KFButton::setHoverColor, &KFButton::setHighlightColor})
        (b->*set)(QColor(255, 255, 255));
    b->setBackgroundNormalColor(background);
    b->setBackgroundHoverColor(QColor(15, 127, 255));
    b->setBackgroundHighlightColor(QColor(0, 114, 255));
    for (auto set : {&KFButton::setCornerNormalRadius, &KFButton::setCornerHoverRadius,
                     &KFButton::setCornerHighlightRadius})
        (b->*set)(2);
    b->setTitle(title);
    return b;
}

// The largest side is 8 times the smallest, so shapes up to 8:1 fit both bounds without
// distortion.
constexpr int kSmallestSide = 240;
constexpr int kLargestSide = 1920;

// A side as typed: empty or below 1 counts as the smallest.
int typedSide(const QString& text)
{
    // toInt gives 0 for text that is no number or does not fit an int, so such text counts as 240
    // too, like an empty field.
    const int v = text.trimmed().toInt();
    return v >= 1 ? v : kSmallestSide;
}

// Why a typed size (its text) is not the one exported, in the order the size is
// worked out (encodableSize).
QStringList sizeChangeReasons(const QString& typedW, const QString& typedH)
{
    QStringList reasons;
    if (typedW.toInt() < 1 || typedH.toInt() < 1)
        reasons << KFSettingViewController::tr("a side left empty counts as %1 pixels").arg(kSmallestSide);
    const double w = typedSide(typedW), h = typedSide(typedH);
    // Follows encodableSize: enlarging comes first, and the upper bound is tested on the enlarged
    // size. For 100 x 1000 the scale is 2.4 and the long side would be 2400, so both reasons
    // apply.
    const double scale = std::min(w, h) < kSmallestSide ? kSmallestSide / std::min(w, h) : 1.0;
    const bool below = std::min(w, h) < kSmallestSide, above = std::max(w, h) * scale > kLargestSide;
    if (below)
        reasons << KFSettingViewController::tr("the editor exports pictures at least %1 pixels on each side")
                       .arg(kSmallestSide);
    if (above)
        reasons << KFSettingViewController::tr("the editor exports pictures at most %1 pixels on each side")
                       .arg(kLargestSide);
    // Evenness is a reason only for a size that was not scaled, such as 641 x 480; scaling rounds
    // to even sides anyway.
    if (!below && !above && (int(w) % 2 != 0 || int(h) % 2 != 0))
        reasons << KFSettingViewController::tr("the encoders take sides of an even number of pixels only");
    return reasons;
}

} // namespace

QMap<QString, QStringList> KFSettingViewController::defaultBitRates()
{
    // Each list is indexed by quality and falls from the highest rate to the lowest. Keys are
    // matched exactly, so a format written in capitals finds no rates.
    return {{"mp4", {"7000", "5000", "4000"}}, {"avi", {"8000", "5000", "3000"}}, {"wmv", {"5000", "4000", "3000"}},
            {"mkv", {"8000", "4000", "3000"}}, {"mov", {"8000", "5000", "4000"}}, {"gif", {"7000", "5000", "4000"}}};
}

QMap<QString, QStringList> KFSettingViewController::defaultAudioBitRates()
{
    return {{"mp3", {"320", "192", "128"}}, {"aac", {"320", "192", "128"}}};
}

QSize KFSettingViewController::encodableSize(int width, int height)
{
    const double w = width >= 1 ? width : kSmallestSide;
    const double h = height >= 1 ? height : kSmallestSide;
    // Scaled so that the shorter side reaches the smallest, or the longer one
    // comes down to the largest (the larger wins for shapes beyond 8:1).
    double scale = 1;
    // 320 x 160 gets scale 1.5 and becomes 480 x 240.
    if (std::min(w, h) < kSmallestSide)
        scale = kSmallestSide / std::min(w, h);
    // Replaces the scale above instead of multiplying it, since it is worked out from the unscaled
    // side: 3840 x 2160 gets 0.5 and becomes 1920 x 1080.
    if (std::max(w, h) * scale > kLargestSide)
        scale = kLargestSide / std::max(w, h);
    // Encoders of 4:2:0 pictures take even sides only: a side typed odd loses a pixel, as
    // the render command rounds it, so that the same size gives the same file either way.
    auto side = [scale](double v) {
        // The exact comparison works because scale keeps its initial 1 unless a bound applied.
        // Unscaled, 641 drops to 640; scaled, the nearest even number is taken, so 853 x 200 at
        // 1.2 gives 1023.6 and then 1024.
        const int even = scale == 1 ? int(v) & ~1 : int(std::lround(v * scale / 2)) * 2;
        // Matters for shapes beyond 8:1: 2400 x 100 is scaled by 0.8 to 1920 x 80, and the short
        // side is then raised to 240, which changes the shape.
        return std::clamp(even, kSmallestSide, kLargestSide);
    };
    return QSize(side(w), side(h));
}

QStringList KFSettingViewController::qualityBitRates(const QString& format)
{
    const QStringList video = defaultBitRates().value(format);
    return video.isEmpty() ? defaultAudioBitRates().value(format) : video;
}

int KFSettingViewController::contentHeight(bool hasVideo, bool hasAudio)
{
    // 177 is the height of the audio pane, 167, and the gap of 10 above it, as laid out in
    // resizeEvent.
    return (hasVideo ? 560 : 368) - (hasAudio ? 0 : 177);
}

KFSettingViewController::KFSettingViewController(int qualityIndex, bool hasVideo, bool hasAudio, QWidget* parent)
    : QWidget(parent)
    , m_qualityIndex(qualityIndex)
    , m_hasVideo(hasVideo)
    , m_hasAudio(hasAudio)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, grey(27));
    setPalette(pal);
    // A plain child widget does not paint its Window colour unless this is set.
    setAutoFillBackground(true);

    m_titleLabel = KFLabel::labelWithString(QStringLiteral("导出设置"), this);
    QFont f = m_titleLabel->font();
    f.setPixelSize(14);
    m_titleLabel->setFont(f);
    m_titleLabel->setAlignment(Qt::AlignHCenter);
    m_titleLabel->setTextColor(QColor(255, 255, 255));
    m_titleLabel->setDrawsBackground(true);
    m_titleLabel->setBackgroundColor(grey(83));
    m_qualityView = new KFSettingQualityView(this);
    connect(m_qualityView, &KFSettingQualityView::settingQualitySelectedIndex, this,
            [this](KFSettingQualityView*, int i) { settingQualitySelectedIndex(i); });
    if (hasVideo)
        m_videoView = new KFSettingVideoView(this);
    if (hasAudio)
        m_audioView = new KFSettingAudioView(this);
    m_cancelButton = dialogButton(QStringLiteral("取消"), grey(68), this);
    m_doneButton = dialogButton(QStringLiteral("确定"), QColor(38, 135, 255), this);
    connect(m_cancelButton, &QPushButton::clicked, this, &KFSettingViewController::cancelButtonAction);
    connect(m_doneButton, &QPushButton::clicked, this, &KFSettingViewController::doneButtonAction);

    // Read once: a later change of the shared format does not reach this view.
    m_currentBitRateArray = qualityBitRates(KFExportParameterData::shareParameterData().exportFormatString());
    m_qualityView->setSelectedIndex(qualityIndex);
    // With a video pane the qualities stand for picture rates, so only its button is linked to the
    // quality row; the audio button is linked when it is the only pane.
    if (m_videoView)
        connect(m_videoView->bitRateButton, &KFExportPullDownButton::popUpButtonAction, this,
                &KFSettingViewController::bitRateChosen);
    else if (m_audioView)
        connect(m_audioView->bitRateButton, &KFExportPullDownButton::popUpButtonAction, this,
                &KFSettingViewController::bitRateChosen);
    resize(KFSettingWindowController::kWidth, contentHeight(hasVideo, hasAudio));
}

void KFSettingViewController::resizeEvent(QResizeEvent*)
{
    const int W = width(), H = height();
    m_titleLabel->setGeometry(0, 0, W, 35);
    m_qualityView->setGeometry(60, 60, W - 105, 70);
    if (m_videoView)
        m_videoView->setGeometry(60, 155, W - 105, 167);
    // Below the video pane (155 + 167 + 10), or in its place when there is none.
    if (m_audioView)
        m_audioView->setGeometry(60, m_videoView ? 332 : 155, W - 105, 167);
    // The buttons are centred with 50 pixels between them: at width 600 they start at 175 and 325.
    m_cancelButton->setGeometry(W / 2 - 125, H - 60, 100, 35);
    m_doneButton->setGeometry(W / 2 + 25, H - 60, 100, 35);
}

void KFSettingViewController::settingQualitySelectedIndex(int index)
{
    // Also covers a format without rates, whose list is empty; the quality then stays as it was.
    if (index < 0 || index >= m_currentBitRateArray.size())
        return;
    m_qualityIndex = index;
    if (m_videoView)
        m_videoView->setBitRateSting(m_currentBitRateArray.at(index));
    else if (m_audioView) // a sound format: the qualities name sound rates
        m_audioView->bitRateButton->setTitle(m_currentBitRateArray.at(index));
}

void KFSettingViewController::bitRateChosen()
{
    // One of the panes exists here, since this slot is connected only to their buttons. A rate
    // that no quality names gives index -1; for mp4, 4000 gives 2.
    const QString rate = m_videoView ? m_videoView->bitRateButton->title() : m_audioView->bitRateButton->title();
    // "自定义" names no quality until Done reads the rate typed.
    m_qualityIndex = int(m_currentBitRateArray.indexOf(rate));
    m_qualityView->setSelectedIndex(m_qualityIndex);
}

void KFSettingViewController::cancelButtonAction()
{
    // Nothing needs undoing, as the panes have changed only their own buttons and fields.
    emit finished();
}

void KFSettingViewController::doneButtonAction()
{
    // A reference, so each assignment below changes the shared settings at once, before any
    // receiver of the signal runs.
    KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    const QString custom = kfCustomEntry();
    if (m_hasVideo && m_videoView) {
        KFSettingVideoView* v = m_videoView;
        // On the custom entry the codec keeps the value it had.
        if (v->encoderButton->title() != custom)
            m.vcodec = v->encoderButton->title();
        m_sizeNotice.clear();
        QStringList notices;
        if (v->fpsButton->title() == custom) {
            // A frame rate below 1 would reach the encoder as it is; one above the
            // most an export takes is brought down to it, as leaving the field does.
            const int typed = v->fpsCustomLabel->stringValue().trimmed().toInt();
            // An empty field reads as 0 and becomes 1; 75 becomes 60.
            const int fps = std::clamp(typed, 1, KFSettingVideoView::kMostFps);
            m.r = QString::number(fps);
            // The field may already have been brought down to 60 when it was left. Typing 120 then
            // reads as 60 here, and fpsTypedOverLimit still supplies the 120 for the notice. A
            // rate raised to 1 gives no notice.
            const int over = typed > fps ? typed : (fps == KFSettingVideoView::kMostFps ? v->fpsTypedOverLimit : 0);
            if (over > 0)
                notices << tr("%1 fps is more than an export takes: %2 fps is used").arg(over).arg(fps);
        } else {
            m.r = v->fpsButton->title();
        }
        if (v->resolutionButton->title() != custom) {
            m.setS(v->resolutionButton->title());
        } else {
            const QString typedW = v->resolutionWCustomLabel->stringValue().trimmed();
            const QString typedH = v->resolutionHCustomLabel->stringValue().trimmed();
            const QSize size = encodableSize(typedSide(typedW), typedSide(typedH));
            m.setS(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
            const QStringList reasons = sizeChangeReasons(typedW, typedH);
            // The comparison is of text, so 0640 x 480 differs from 640x480; without a reason to
            // give, it still makes no notice.
            if (QStringLiteral("%1x%2").arg(typedW, typedH) != m.s() && !reasons.isEmpty())
                notices << tr("%1 x %2 became %3 x %4: %5")
                               .arg(typedW.isEmpty() ? QStringLiteral("?") : typedW,
                                    typedH.isEmpty() ? QStringLiteral("?") : typedH)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(reasons.join(tr("; ")));
        }
        m_sizeNotice = notices.join(tr("; "));
        if (v->bitRateButton->title() == custom) {
            const int rate = v->bitRateCustomLabel->stringValue().trimmed().toInt();
            // An empty field reads as 0 and so becomes 100; there is no upper bound.
            m.b = QString::number(std::max(100, rate));
        } else {
            m.b = v->bitRateButton->title();
        }
    }
    if (m_hasAudio && m_audioView) {
        m.acodec = m_audioView->encoderButton->title();
        m.ar = m_audioView->samplingButton->title();
        m.ac = m_audioView->soundButton->title();
        m.ab = m_audioView->bitRateButton->title();
    }
    // Sent before finished, so that directly connected receivers have the settings before the
    // window closes. The index is -1 when the chosen rate names no quality.
    emit doneButtonClicked(this, m, m_qualityIndex);
    emit finished();
}

// ---- window -------------------------------------------------------------------------------

KFSettingWindowController::KFSettingWindowController(int qualityIndex, bool hasVideo, bool hasAudio, QWidget* parent)
    : QDialog(parent)
    , m_content(new KFSettingViewController(qualityIndex, hasVideo, hasAudio, this))
{
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("导出设置"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    setFixedSize(kWidth, KFSettingViewController::contentHeight(hasVideo, hasAudio));
    // Done and Cancel both end in accept, so the dialog's result does not tell them apart; only
    // doneButtonClicked does.
    connect(m_content, &KFSettingViewController::finished, this, &QDialog::accept);
}
