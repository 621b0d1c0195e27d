#include "KFBottomMainView.h"

#include "KFProjectManager+Save.h"
#include "KFTrackMaterialModel.h"
#include "NotificationCenter.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"
#include "app/KFProjectOperations.h"

#include <QPainter>

#include <algorithm>

KFBottomMainView::KFBottomMainView(QWidget* parent)
    : QWidget(parent)
{
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, QStringLiteral("MenuFileSaveProjectNotification"),
                   [this](const Notification&) { saveProject(); });
    nc.addObserver(this, QStringLiteral("MenuFileArchiveProjectNotification"),
                   [this](const Notification&) { archiveProject(); });
}

KFBottomMainView::~KFBottomMainView() = default;

int KFBottomMainView::itemCount() const
{
    int n = 0;
    for (const auto& list : m_items)
        n += int(list.size());
    return n;
}

void KFBottomMainView::storeTimes()
{
    auto& pm = KFProjectManager::sharedManager();
    pm.setTotalTime(int64_t(m_maxSeekTime * 1000000.0));
    pm.setSeekTime(int64_t(m_seekTime * 1000000.0));
}

bool KFBottomMainView::savePVEToDraft()
{
    storeTimes();
    if (m_items.isEmpty())
        return false;
    KFProjectOperations* ops = KFProjectOperations::shared();
    return ops && ops->saveDraft(m_rows, m_items);
}

void KFBottomMainView::refreshBottomView()
{
    auto& pm = KFProjectManager::sharedManager();
    m_rows = pm.categoryArray();
    m_items = pm.materialArrayDic();
    m_maxSeekTime = 0;
    for (const auto& list : std::as_const(m_items)) {
        for (const auto& item : list) {
            if (item)
                m_maxSeekTime = std::max(m_maxSeekTime, item->endTimeOnTimeline());
        }
    }
    m_seekTime = 0;

    for (const auto& builder : m_builders)
        builder->removeMaterialOfVirualVideo();
    m_builders.clear();
    VEVirualVideo& composition = VEMediaManager::shareVirualVideo();
    for (int row = 0; row < int(m_rows.size()); ++row) {
        for (const auto& item : m_items.value(QString::number(row))) {
            if (!item)
                continue;
            auto builder = std::make_unique<VECompositionBuilder>(composition);
            builder->addMaterialToVirualVideo(item);
            m_builders.push_back(std::move(builder));
        }
    }
    if (VE_COMPOSITION c = composition.hVirualVideo()) {
        rdVEPreviewPause(c);
        rdVEPreviewSeek(c, 0);
        composition.setSeekTime(0);
    }
    // The preview learns the timeline's length and playhead.
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(QStringLiteral("timelineSlider"), nullptr, {{QStringLiteral("trackTotalTime"), m_maxSeekTime}});
    nc.post(QStringLiteral("timelinePoint"), nullptr, {{QStringLiteral("trackSeekTime"), m_seekTime}});
    pm.setIsProjectChanged(false);
    update();
}

void KFBottomMainView::closePopupWindows()
{
    if (KFProjectOperations* ops = KFProjectOperations::shared())
        ops->closeArchiveWindow();
}

void KFBottomMainView::saveProject()
{
    storeTimes();
    auto& pm = KFProjectManager::sharedManager();
    const QString path = pm.projectFile();
    KFProjectOperations* ops = KFProjectOperations::shared();
    if (path.isEmpty() || !ops)
        return;
    QString error;
    if (!ops->saveProjectToFile(path, m_rows, m_items, &error)) {
        KFProjectSaving::showSaveFailure(window(), error);
        return;
    }
    pm.setIsProjectChanged(false);
}

void KFBottomMainView::archiveProject()
{
    storeTimes();
    if (KFProjectOperations* ops = KFProjectOperations::shared())
        ops->runArchive(window(), m_rows, m_items);
}

void KFBottomMainView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(27, 27, 27));
    // The tool bar strip along the top.
    p.fillRect(QRect(0, 0, width(), 40), QColor(40, 40, 40));
}
