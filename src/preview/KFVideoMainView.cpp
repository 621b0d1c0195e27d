#include "KFVideoMainView.h"

#include "VEMediaManager.h"
#include "ViewFrame.h"

namespace {
double numberOf(const Notification& n, const char* key)
{
    // Numbers in user info are read in single precision.
    return double(n.userInfo.value(QString::fromLatin1(key)).toFloat());
}
} // namespace

KFVideoMainView::KFVideoMainView(QWidget* parent)
    : QWidget(parent)
    , m_contentView(new KFVideoContentView(this))
    , m_toolView(new KFVideoToolView(this))
{
    ViewFrame::setBackgroundColor(this, QColor(25, 25, 25));
    m_contentView->mDelegate = this;
    m_toolView->mDelegate = this;
    initNotification();
}

KFVideoMainView::~KFVideoMainView()
{
    m_contentView->mDelegate = nullptr;
    m_toolView->mDelegate = nullptr;
}

void KFVideoMainView::initNotification()
{
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, QStringLiteral("timelinePoint"), [this](const Notification& n) {
        m_currentPreviewPath.clear();
        m_contentView->showTrackVirualVideo();
        m_toolView->setTrackVirualVideo(&VEMediaManager::shareVirualVideo(), numberOf(n, "trackSeekTime"),
                                        m_trackTotalTime);
    });
    nc.addObserver(this, QStringLiteral("timelineSlider"), [this](const Notification& n) {
        const double total = numberOf(n, "trackTotalTime");
        m_trackTotalTime = total;
        m_contentView->setTotalTime(total);
        m_toolView->setTotalTime(total);
        if (total == 0)
            m_contentView->hiddenCropBox();
    });
}

void KFVideoMainView::resizeEvent(QResizeEvent*)
{
    const int w = std::max(0, width() - 2 * kInset);
    const int h = std::max(0, height() - kInset - kToolHeight);
    m_contentView->setGeometry(kInset, kInset, w, h);
    m_toolView->setGeometry(kInset, kInset + h, w, std::max(0, height() - kInset - h));
}
