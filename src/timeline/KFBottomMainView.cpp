#include "KFBottomMainView.h"

#include "BottomToolView.h"
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialModel.h"
#include "KFTrackMaterialView.h"
#include "KFTrackMaterialViews.h"
#include "NotificationCenter.h"
#include "app/KFProjectOperations.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

KFBottomMainView::KFBottomMainView(QWidget* parent)
    : QWidget(parent)
    , m_bottomToolView(new BottomToolView(this))
{
    m_canvas = new KFTrackContent(this);
    KFTrackContent::CategoryList rows;
    for (int64_t t = KFTrackTypeMain; t <= KFTrackTypeMusic; ++t)
        rows.append(KFTrackCategoryModel::create(t));
    m_canvas->setDataSourceArray(rows);
    m_canvas->setSecondWidth(17.5);
    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, QStringLiteral("MenuFileSaveProjectNotification"),
                   [this](const Notification&) { saveProject(); });
    nc.addObserver(this, QStringLiteral("MenuFileArchiveProjectNotification"),
                   [this](const Notification&) { archiveProject(); });
}

KFBottomMainView::~KFBottomMainView() = default;

KFProjectManager::CategoryList KFBottomMainView::dataSourceArray() const
{
    return m_canvas->dataSourceArray();
}

KFProjectManager::MaterialDic KFBottomMainView::materialViewDic() const
{
    return KFTrackMaterialViews::items(m_canvas->materialViewDic());
}

int KFBottomMainView::itemCount() const
{
    return int(m_canvas->allMaterialViews().size());
}

double KFBottomMainView::maxSeekTime() const
{
    return m_canvas->maxSeekTime();
}

double KFBottomMainView::seekTime() const
{
    return m_canvas->seekTime();
}

void KFBottomMainView::setSeekTime(double seconds)
{
    m_canvas->setSeekTime(seconds);
}

void KFBottomMainView::storeTimes()
{
    auto& pm = KFProjectManager::sharedManager();
    pm.setTotalTime(int64_t(maxSeekTime() * 1000000.0));
    pm.setSeekTime(int64_t(seekTime() * 1000000.0));
}

bool KFBottomMainView::savePVEToDraft()
{
    storeTimes();
    if (itemCount() == 0)
        return false;
    KFProjectOperations* ops = KFProjectOperations::shared();
    return ops && ops->saveDraft(dataSourceArray(), materialViewDic());
}

void KFBottomMainView::refreshBottomView()
{
    auto& pm = KFProjectManager::sharedManager();
    KFProjectManager::CategoryList rows = pm.categoryArray();
    if (rows.isEmpty()) {
        for (int64_t t = KFTrackTypeMain; t <= KFTrackTypeMusic; ++t)
            rows.append(KFTrackCategoryModel::create(t));
    }
    m_canvas->refreshUIWithCategoryArray(rows, pm.materialArrayDic());
    // The preview learns the timeline's length and playhead.
    auto& nc = NotificationCenter::defaultCenter();
    nc.post(QStringLiteral("timelineSlider"), nullptr, {{QStringLiteral("trackTotalTime"), maxSeekTime()}});
    nc.post(QStringLiteral("timelinePoint"), nullptr, {{QStringLiteral("trackSeekTime"), seekTime()}});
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
    if (!ops->saveProjectToFile(path, dataSourceArray(), materialViewDic(), &error)) {
        KFProjectSaving::showSaveFailure(window(), error);
        return;
    }
    pm.setIsProjectChanged(false);
}

void KFBottomMainView::archiveProject()
{
    storeTimes();
    if (KFProjectOperations* ops = KFProjectOperations::shared())
        ops->runArchive(window(), dataSourceArray(), materialViewDic());
}

void KFBottomMainView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The tool bar strip stays along the top; the timeline fills the rest.
    m_bottomToolView->setGeometry(0, 0, width(), BottomToolView::kHeight);
    m_canvas->setGeometry(0, BottomToolView::kHeight, width(), std::max(0, height() - BottomToolView::kHeight));
}

void KFBottomMainView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(27, 27, 27));
    // The tool bar strip along the top.
    p.fillRect(QRect(0, 0, width(), 40), QColor(40, 40, 40));
}
