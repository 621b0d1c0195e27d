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
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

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
    m_ruler = new KFTrackRuler(this);
    m_ruler->setSecondWidth(17.5);
    m_headers = new KFTrackCategoryView(this);
    m_headers->setDataSourceArray(rows);
    m_canvas->setMDelegate(this);
    m_ruler->setMDelegate(this);
    m_headers->setMDelegate(this);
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
    m_headers->setDataSourceArray(m_canvas->dataSourceArray());
    m_ruler->setMaxSeekTime(maxSeekTime());
    m_ruler->setSeekTime(seekTime());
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
    // The tool bar strip along the top; below it the ruler over the canvas
    // and the header column on their left.
    m_bottomToolView->setGeometry(0, 0, width(), BottomToolView::kHeight);
    constexpr int bar = BottomToolView::kHeight, ruler = 30, column = 90;
    m_ruler->setGeometry(column, bar, std::max(0, width() - column), ruler);
    m_headers->setGeometry(0, bar + ruler, column, std::max(0, height() - bar - ruler));
    m_canvas->setGeometry(column, bar + ruler, std::max(0, width() - column), std::max(0, height() - bar - ruler));
}

void KFBottomMainView::postSeekTime(double t)
{
    NotificationCenter::defaultCenter().post(QStringLiteral("timelinePoint"), nullptr,
                                             {{QStringLiteral("trackSeekTime"), t}});
}

void KFBottomMainView::trackContentBoundsChanged(KFTrackContent*, const QRectF& r)
{
    m_ruler->setOffsetX(r.x());
    m_headers->scrollToY(int(r.y()));
}

void KFBottomMainView::trackContentMaxSeekTimeChanged(KFTrackContent*, double t)
{
    m_ruler->setMaxSeekTime(t);
    NotificationCenter::defaultCenter().post(QStringLiteral("timelineSlider"), nullptr,
                                             {{QStringLiteral("trackTotalTime"), t}});
}

void KFBottomMainView::trackContentSeekTimeChanged(KFTrackContent*, double t)
{
    m_ruler->setSeekTime(t);
    postSeekTime(t);
}

void KFBottomMainView::trackContentAddContent(KFTrackContent*, const KFTrackCategoryModelPtr& row)
{
    m_headers->addCategory(row);
}

void KFBottomMainView::trackContentCategoryArray(KFTrackContent*, const CategoryList& rows)
{
    m_headers->setDataSourceArray(rows);
}

void KFBottomMainView::trackRulerSeekTimeChanged(KFTrackRuler*, double t)
{
    m_canvas->setSeekTime(t);
    postSeekTime(t);
}

void KFBottomMainView::trackRulerOffsetXChanged(KFTrackRuler*, double x)
{
    QScrollBar* bar = m_canvas->scrollView()->horizontalScrollBar();
    if (bar->value() != int(std::lround(x)))
        bar->setValue(int(std::lround(x)));
}

void KFBottomMainView::trackCategoryBoundsChanged(KFTrackCategoryView*, const QRectF& r)
{
    QScrollBar* bar = m_canvas->scrollView()->verticalScrollBar();
    if (bar->value() != int(r.y()))
        bar->setValue(int(r.y()));
}

void KFBottomMainView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(27, 27, 27));
    // The tool bar strip along the top.
    p.fillRect(QRect(0, 0, width(), 40), QColor(40, 40, 40));
}
