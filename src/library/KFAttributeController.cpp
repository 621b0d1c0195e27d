/*
 * Shows a media file's properties as rows of caption and value, with a button that closes the
 * surrounding window. The constructor builds all labels first, with placeholder text in each
 * value, then reads the file's facts once and overwrites the rows that apply to its kind. The
 * dialog class wraps this widget in a frameless modal window of the same fixed size and centres it
 * each time it is shown.
 */
#include "KFAttributeController.h"

#include "KFButton.h"
#include "KFLabel.h"
#include "KFProgressWindow.h"
#include "KFTrackMaterialModel.h"
#include "KFTime.h"
#include "KFWindowDrag.h"
#include "VEMediaHelper.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kWidth = 460;
constexpr int kHeight = 470;
constexpr int kRowTop = 55;
constexpr int kRowHeight = 28;

// Indexed by the same field numbers as m_fields, so the order must follow that enum and there must
// be at least FieldCount entries.
const char* const kCaptions[] = {"名称：", "位置：", "时长：", "大小：", "视频编码：", "分辨率：",
                                  "帧率：", "视频码率：", "音频编码：", "声道数：", "音频码率："};
} // namespace

KFAttributeController::KFAttributeController(const QString& filePath, QWidget* parent)
    : QWidget(parent)
    , m_filePath(filePath)
{
    resize(kWidth, kHeight);
    // Without this a child widget would not paint the palette's window colour behind its labels.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(53, 53, 53));
    setPalette(pal);

    m_titleLabel = KFProgressLooks::label(QStringLiteral("属性"), Qt::AlignHCenter, this);
    m_titleLabel->setDrawsBackground(true);
    m_titleLabel->setBackgroundColor(QColor(83, 83, 83));

    for (int i = 0; i < FieldCount; ++i) {
        m_captions[i] = KFProgressLooks::label(QString::fromUtf8(kCaptions[i]), Qt::AlignRight, this);
        m_captions[i]->setTextColor(QColor(170, 170, 170));
        m_fields[i] = KFProgressLooks::label(placeholderText(), Qt::AlignLeft, this);
        // Cutting in the middle keeps both the start of a long path and its file name in view.
        m_fields[i]->setLineBreakMode(KFTextFieldBase::TruncatingMiddle);
        m_fields[i]->setSelectable(true);
    }

    m_okButton = new KFButton(QStringLiteral("确定"), this);
    const QColor blue(31, 137, 255);
    m_okButton->setNormalColor(Qt::white);
    m_okButton->setHoverColor(Qt::white);
    m_okButton->setSelectedColor(Qt::white);
    m_okButton->setHighlightColor(Qt::white);
    m_okButton->setBackgroundNormalColor(blue);
    m_okButton->setBackgroundHoverColor(blue);
    m_okButton->setBackgroundHighlightColor(blue);
    m_okButton->setCornerNormalRadius(4);
    m_okButton->setCornerHoverRadius(4);
    m_okButton->setCornerHighlightRadius(4);
    m_okButton->setCornerSelectedRadius(4);
    connect(m_okButton, &QAbstractButton::clicked, this, [this] { okButtonAction(); });

    // Must come last, as it writes into the labels made above.
    reloadDataOfAttribute();
}

void KFAttributeController::resizeEvent(QResizeEvent*)
{
    const int W = width();
    m_titleLabel->setGeometry(0, 0, W, 35);
    for (int i = 0; i < FieldCount; ++i) {
        // Row 10, the last caption, starts at 55 + 10 * 28 = 335 and ends at 363, clear of the
        // button, which starts at 405 in the 470 px height.
        const int y = kRowTop + i * kRowHeight;
        m_captions[i]->setGeometry(10, y, 100, kRowHeight);
        m_fields[i]->setGeometry(118, y, W - 138, kRowHeight);
    }
    m_okButton->setGeometry(W / 2 - 51, height() - 25 - 40, 102, 40);
}

// Works in bits per second, with the length in seconds: 10,000,000 bytes over 40 s average
// 2,000,000, and less 128,000 of sound this gives "1872.00 Kbps". A negative audio rate counts as
// 0.
QString KFAttributeController::videoBitRateText(const KFTrackMaterialModel& r)
{
    double bitRate = double(r.videoBitRate());
    // Some streams (MPEG program streams among them) state no rate of their own: the
    // file's average over its length, less the sound's share, stands in for it.
    if (bitRate <= 0 && r.mediaTotalTime() > 0 && r.fileSize() > 0)
        bitRate = double(r.fileSize()) * 8.0 / r.mediaTotalTime() - std::max(0.0, double(r.audioBitRate()));
    // Still reached with nothing usable when length or size is unknown, or when the sound's share
    // takes up the whole average.
    if (bitRate <= 0)
        return placeholderText();
    return QString::asprintf("%.2f Kbps", bitRate / 1000.0);
}

void KFAttributeController::reloadDataOfAttribute()
{
    const KFTrackMaterialModelPtr r = VEMediaHelper::getLocalMediaInfo(m_filePath);
    m_fields[Name]->setStringValue(r->name());
    m_fields[Location]->setStringValue(r->filePath());
    // Seconds to microseconds, rounded first because the cast to int64_t drops the fraction.
    const double us = std::round(r->mediaTotalTime() * 1000000.0);
    m_fields[Duration]->setStringValue(KFTime::formatTime(int64_t(us)));
    m_fields[FileSize]->setStringValue(QString::asprintf("%.2f MB", double(r->fileSize()) / 1024.0 / 1024.0));
    // Rows skipped here and below keep the text they have, which is the placeholder on the first
    // call.
    if (r->isVideo()) {
        if (!r->videoEncoder().isEmpty())
            m_fields[VideoEncoder]->setStringValue(r->videoEncoder());
        // The casts match %lld whatever integer type the model returns.
        m_fields[Resolution]->setStringValue(QString::asprintf("%lld x %lld", (long long)r->width(), (long long)r->height()));
        m_fields[FrameRate]->setStringValue(QString::asprintf("%.2f fps", double(r->frameRate())));
        m_fields[BitRate]->setStringValue(videoBitRateText(*r));
    }
    if (r->isVideo() || r->isAudio()) {
        m_fields[AudioEncoder]->setStringValue(r->audioEncoder());
        m_fields[ChannelNum]->setStringValue(QString::number(r->nChannels()));
        m_fields[AudioBitRate]->setStringValue(QString::asprintf("%.2f kbps", double(r->audioBitRate()) / 1000.0));
    }
}

void KFAttributeController::okButtonAction()
{
    // Accepting gives a dialog's caller the accepted result; any other enclosing window is just
    // closed. If this widget is itself the window, nothing happens.
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->accept();
    else if (window() != this)
        window()->close();
}

KFAttributeWindowController::KFAttributeWindowController(const QString& filePath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    m_content = new KFAttributeController(filePath, this);
    lay->addWidget(m_content);
    // A frameless window has no title bar to move it by, so the content, which fills the dialog,
    // is handed over for dragging.
    KFWindowDrag::install(m_content);
}

void KFAttributeWindowController::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Subtracting the dialog's own centre turns a centre point into a top-left corner: with 1920 x
    // 1040 available from (0, 0), (959, 519) less (229, 234) gives (730, 285).
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}
