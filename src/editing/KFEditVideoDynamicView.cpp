/*
 * Lets the user give a clip an entry, exit or combined animation and set its length, writing both
 * to the live media at once. setMaterialModel binds a clip and marks the item whose package path
 * equals the clip's maConfig; refreshCollectionView fills the grid. A pressed tile goes through
 * doubleClickedAt and applyAnimation to writeAnimation, and a notification then moves or plays the
 * preview. A new length takes the same way from applyDuration. Positions count in m_dataSource,
 * where 0 is the tile without animation, so item j of a tab is at j + 1.
 */
#include "KFEditVideoDynamicView.h"

#include "EditingResources.h"
#include "KFFont.h"
#include "KFLabel.h"
#include "KFProjectModel.h"
#include "KFScroller.h"
#include "NotificationCenter.h"
#include "SliderCells.h"
#include "StringUtils.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "VEProjectChange.h"

#include <QGraphicsOpacityEffect>
#include <QPalette>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

const QColor kPageGrey(25, 25, 25);
const QColor kTextGrey(153, 153, 153);
// These three are compared with category names from the catalogue, so they are data and must not
// be translated.
const QString kEntry = QStringLiteral("入场");
const QString kExit = QStringLiteral("出场");
const QString kCombined = QStringLiteral("组合");

QString seconds2(double v)
{
    return QString::asprintf("%.2f", v);
}

void setAlpha(QWidget* w, double alpha)
{
    // An effect already on the widget is used again, so repeated switching only changes its
    // opacity.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(w);
        w->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

} // namespace

KFEditVideoDynamicView::KFEditVideoDynamicView(const QRect& frame, QWidget* parent)
    : KFEditPage(frame, parent)
{
    setObjectName(QStringLiteral("KFEditVideoDynamicView"));
    initView();
}

KFEditVideoDynamicView::~KFEditVideoDynamicView() = default;

// ---- building and layout -------------------------------------------------------------------

void KFEditVideoDynamicView::initView()
{
    editing::initResources();
    m_toolView = new SourceToolView(this);
    m_toolView->setDelegate(this);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    m_scrollView->viewport()->setAutoFillBackground(true);
    QPalette pal = m_scrollView->viewport()->palette();
    pal.setColor(QPalette::Window, kPageGrey);
    m_scrollView->viewport()->setPalette(pal);
    // Made without a parent: setWidget hands it to the scroll area, which then owns it.
    m_collectionView = new KFCollectionView;
    KFFlowLayout flow;
    flow.itemSize = QSizeF(KFEditBlendItem::kWidth, KFEditBlendItem::kHeight);
    flow.minimumLineSpacing = 15;
    flow.minimumInteritemSpacing = 40;
    flow.sectionInset = QMarginsF(15, 0, 30, 10);
    m_collectionView->setFlowLayout(flow);
    m_collectionView->setDataSource(this);
    m_scrollView->setWidget(m_collectionView);

    auto label = [this](const QString& text) {
        KFLabel* l = KFLabel::labelWithString(text, this);
        l->setTextColor(kTextGrey);
        l->setFont(kf::systemFont(14));
        l->setAlignment(Qt::AlignLeft);
        return l;
    };
    m_durationTitleLabel = label(QStringLiteral("动效持续时长："));
    m_durationSlider = VideoSlider::fromLayout(this);
    m_durationSlider->setCell(std::make_unique<RulerSliderCell>());
    m_durationSlider->setHighlighted(true);
    // The slider's value is a percentage of m_maxDuration, while the progress its callbacks bring
    // is used as a fraction of 1.
    m_durationSlider->setMinValue(0);
    m_durationSlider->setMaxValue(100);
    m_durationSlider->setSlideable(true);
    m_durationSlider->pDelegate = this;
    m_durationTextField = new RDTextField(this);
    m_durationTextField->setCell(std::make_unique<KFCenterYTextFieldCell>());
    m_durationTextField->setEditable(true);
    m_durationTextField->setBezeled(false);
    m_durationTextField->setBordered(false);
    m_durationTextField->setDrawsBackground(false);
    m_durationTextField->setTextColor(kTextGrey);
    m_durationTextField->setAlignment(Qt::AlignHCenter);
    m_durationTextField->setLayerBorderWidth(1);
    m_durationTextField->setLayerBorderColor(kTextGrey);
    m_durationTextField->setFont(kf::systemFont(14));
    m_durationTextField->mouseDelegate = this;
    m_durationUnitLabel = label(QStringLiteral(" s"));
    m_messageLabel = label(QString());
    m_messageLabel->setTextColor(QColor(230, 120, 100));
    m_messageLabel->setFont(kf::systemFont(12));
    m_messageLabel->hide();

    // Stand until a clip is bound; refreshDurationView then replaces both.
    m_currentDuration = 1.0;
    m_maxDuration = 5.0;
    showDuration();
    layoutViews();

    // Comes last because the catalogue's replies fill the tab bar and grid made above, and the
    // stored times must be known before any category is compared with them.
    readCategoryUpdateTime();
    requestMaterialCategory();
}

void KFEditVideoDynamicView::layoutViews()
{
    const int W = width(), H = height();
    const int h = m_toolView->height();
    m_toolView->setGeometry(15, 0, std::max(0, W - 30), h);
    // With a height of 400 and a tab bar of 30 the grid runs from 40 to 365, which leaves 35
    // points for the length row and a gap above it.
    m_scrollView->setGeometry(0, h + 10, W, std::max(0, H - h - 45));
    m_durationTitleLabel->setGeometry(15, H - 25, 110, 25);
    m_durationSlider->setGeometry(15 + 110 + 10, H - 25 + 1, 270, 24);
    m_durationTextField->setGeometry(415, H - 25, 70, 25);
    m_durationUnitLabel->setGeometry(485, H - 25, 30, 25);
    // This line reaches 10 points into the grid's lower end, which is why it is raised when shown.
    m_messageLabel->setGeometry(15, H - 45, std::max(0, W - 30), 18);
}

void KFEditVideoDynamicView::resizeEvent(QResizeEvent* e)
{
    KFEditPage::resizeEvent(e);
    layoutViews();
}

void KFEditVideoDynamicView::sourceToolViewRefreshFrame(SourceToolView*, const QRect& frame)
{
    // Keeps the grid's lower edge where layoutViews puts it when the tab bar changes height: a bar
    // of 60 in a page of 400 gives a top of 70 and a height of 295, again ending at 365.
    const int top = frame.y() + frame.height() + 10;
    m_scrollView->setGeometry(0, top, width(), std::max(0, height() - top - 35));
}

// ---- tabs and tiles --------------------------------------------------------------------------

QList<MaterialItemModelPtr> KFEditVideoDynamicView::itemsOfTab(int index) const
{
    if (index < 0 || index >= m_categories.size())
        return {};
    // A category whose items have not arrived, or failed to load, gives an empty list.
    return m_allItems.value(m_categories[index]->materialId);
}

KFEditVideoDynamicItem* KFEditVideoDynamicView::tileAt(int index) const
{
    // Null when the grid has no tile at that position; doubleClickedAt accepts that.
    return qobject_cast<KFEditVideoDynamicItem*>(m_collectionView->itemAt(index));
}

MaterialCategoryModelPtr KFEditVideoDynamicView::shownCategory() const
{
    return m_categorIndex >= 0 && m_categorIndex < m_categories.size() ? m_categories[int(m_categorIndex)] : nullptr;
}

void KFEditVideoDynamicView::sourceToolViewSelectedAtIndex(SourceToolView*, int64_t index)
{
    // A tab shown already is not rebuilt. setMaterialModel has to refresh regardless, so it sets
    // the index and calls refreshCollectionView itself.
    if (index == m_categorIndex)
        return;
    m_categorIndex = index;
    refreshCollectionView(index);
}

QWidget* KFEditVideoDynamicView::collectionViewItemAt(KFCollectionView*, int index, QWidget* reused)
{
    auto* tile = qobject_cast<KFEditVideoDynamicItem*>(reused);
    if (!tile)
        tile = new KFEditVideoDynamicItem;
    if (index >= 0 && index < m_dataSource.size()) {
        // The tag is the position in m_dataSource, which dynamicItemClicked uses to find the
        // record again.
        tile->viewTag = index;
        tile->dynamicDelegate = this;
        // The grid hands tiles back for reuse. The property marks those connected already; without
        // it each reuse would add one more handler for the same signal.
        if (!tile->property("rw_messages").toBool()) {
            tile->setProperty("rw_messages", true);
            connect(tile, &KFEditVideoDynamicItem::downloadFailed, this, [this](const QString& name, const QString& why) {
                // Both values go in with one arg call, so a percent sign and digit in the name are
                // not taken for a placeholder.
                const QString text = tr("“%1” was not downloaded: %2 Click it to try again.").arg(name, why);
                m_messageLabel->setStringValue(text);
                m_messageLabel->setToolTip(text);
                m_messageLabel->show();
                m_messageLabel->raise();
            });
            connect(tile, &KFEditVideoDynamicItem::downloadEnded, this, [this](bool ok) {
                if (ok)
                    m_messageLabel->hide();
            });
        }
        tile->setItemModel(m_dataSource[index]);
    }
    return tile;
}

void KFEditVideoDynamicView::refreshCollectionView(int64_t index)
{
    if (index < 0 || m_allItems.isEmpty())
        return;
    m_dataSource.clear();
    const QString config = m_materialModel && m_materialModel->media() ? m_materialModel->media()->maConfig() : QString();
    bool matched = false;
    // Every tab is marked, not only the shown one, because doubleClickedAt looks for a selected
    // combined animation in all of them.
    for (const auto& c : std::as_const(m_categories)) {
        const QList<MaterialItemModelPtr> items = m_allItems.value(c->materialId);
        for (int j = 0; j < items.size(); ++j) {
            items[j]->isSelected = !config.isEmpty() && items[j]->materialItemPath == config;
            if (items[j]->isSelected) {
                // This is the position in the item's own tab, which need not be the one shown;
                // applyDuration checks the path for that reason.
                m_currentItemIndex = j + 1;
                matched = true;
            }
        }
    }
    // This tile has no package path, and applyAnimation takes an empty path as the order to remove
    // the animation. It is made anew for each refresh and belongs to no category.
    auto none = std::make_shared<MaterialItemModel>();
    none->name = QStringLiteral("无动效");
    none->isSelected = !matched;
    m_dataSource << none << itemsOfTab(int(index));
    m_collectionView->reloadData();
    setDurationViewEnable(matched);
}

// ---- the panel's calls -----------------------------------------------------------------------

void KFEditVideoDynamicView::setMaterialModel(const KFTrackMaterialModelPtr& model)
{
    m_materialModel = model;
    // Raised at every hand-over, even of the same clip, so that a download started before it no
    // longer applies when it ends.
    ++m_editingSerial;
    if (m_allItems.isEmpty()) {
        // The tiles are marked when the catalogue has loaded. Till then the
        // length row shows this clip's, and takes none for a clip without an
        // animation: a length typed there would be shown and kept nowhere.
        if (model) {
            refreshDurationView(model);
            setDurationViewEnable(model->media() && !model->media()->maConfig().isEmpty());
        }
        return;
    }
    const QString config = model && model->media() ? model->media()->maConfig() : QString();
    // Position and tab both fall back to 0 for a clip whose animation is not found in any list.
    m_currentItemIndex = 0;
    int tab = 0;
    for (int t = 0; t < m_categories.size(); ++t) {
        const QList<MaterialItemModelPtr> items = itemsOfTab(t);
        for (int j = 0; j < items.size(); ++j) {
            // Records not downloaded yet have an empty path, so without the first test a clip
            // without an animation would match all of them.
            items[j]->isSelected = !config.isEmpty() && items[j]->materialItemPath == config;
            if (items[j]->isSelected) {
                // A match with the fifth item of the third tab gives position 5 and tab 2. If
                // several tabs list it, the last one wins.
                m_currentItemIndex = j + 1;
                tab = t;
            }
        }
    }
    const bool moved = m_toolView->selectedIndex() != tab;
    m_toolView->setSelectedIndex(tab);
    if (moved)
        m_toolView->setDataSource(m_toolNames);
    // The grid shows the new clip's marks even when its tab is shown already.
    m_categorIndex = tab;
    refreshCollectionView(tab);
    // Follows the refresh, which sets only whether the length row is enabled; this puts the clip's
    // own length and limit into it. A null clip leaves the old numbers.
    refreshDurationView(model);
}

void KFEditVideoDynamicView::resetParameters()
{
    // An empty grid has no first tile to press; otherwise reset takes the same way as a press on
    // 无动效.
    if (m_dataSource.isEmpty())
        return;
    doubleClickedAt(0, tileAt(0));
}

void KFEditVideoDynamicView::cancelParameters(const VEMediaPtr& originMedia)
{
    if (!m_materialModel || !m_materialModel->media() || !originMedia)
        return;
    // All four values come back from the copy together, so that engine and fields agree. The marks
    // in the grid are not touched; the next setMaterialModel sets them.
    writeAnimation(originMedia->maStartTime(), originMedia->maDurationTime(), originMedia->maConfig(),
                   originMedia->maEndAnimation());
    postEditDynamicClickedNotification(m_materialModel->mediaOriginTime(), false);
}

// ---- applying --------------------------------------------------------------------------------

double KFEditVideoDynamicView::clipLength() const
{
    return m_materialModel ? m_materialModel->durationOnTimeline() : 5.0;
}

void KFEditVideoDynamicView::dynamicItemClicked(KFEditVideoDynamicItem* tile)
{
    if (tile)
        doubleClickedAt(tile->viewTag, tile);
}

// Runs for a single press as well as for reset, where tile may be null. It settles the length,
// moves the mark and then writes the animation, in that order, because the length choice depends
// on the old marks.
void KFEditVideoDynamicView::doubleClickedAt(int64_t index, KFEditVideoDynamicItem* tile)
{
    const MaterialCategoryModelPtr c = shownCategory();
    if (!c || index < 0 || index >= m_dataSource.size())
        return;
    m_currentItemIndex = index;
    // Must be read before the marks are cleared below, or leaving a combined animation would go
    // unnoticed.
    bool wasCombined = false;
    for (const auto& cat : std::as_const(m_categories))
        if (cat->name.contains(kCombined))
            for (const auto& item : m_allItems.value(cat->materialId))
                wasCombined = wasCombined || item->isSelected;
    // A combined animation fills the clip, and leaving one returns to 1 second; changing between
    // entry and exit keeps the length. On a clip of 8 seconds with 2 set, picking a combined one
    // shows 8.00, and an entry after that shows 1.00.
    const bool combined = c->name.contains(kCombined);
    if (combined && !wasCombined)
        m_currentDuration = m_maxDuration;
    else if (wasCombined && !combined)
        m_currentDuration = 1.0;
    if (index == 0)
        m_currentDuration = 1.0;
    showDuration();

    // The other tabs' records are not in m_dataSource, so their marks have to be cleared here to
    // leave one selection in all.
    for (const auto& cat : std::as_const(m_categories))
        if (cat->materialId != c->materialId)
            for (const auto& item : m_allItems.value(cat->materialId))
                item->isSelected = false;
    // Only tiles that lose their mark are reloaded; the pressed one is redrawn directly below.
    QSet<int> reload;
    for (int i = 0; i < m_dataSource.size(); ++i) {
        if (i != index && m_dataSource[i]->isSelected) {
            m_dataSource[i]->isSelected = false;
            reload.insert(i);
        }
    }
    // Set in the record too, so that the mark is right even when there is no tile to draw it on
    // now.
    m_dataSource[int(index)]->isSelected = true;
    m_collectionView->reloadItems(reload);
    if (tile)
        tile->setIsSelected(true);

    setMediaAnimation(m_dataSource[int(index)]);
    setDurationViewEnable(index > 0);
}

// The kind of animation comes from the name of the shown tab, so the item has to belong to that
// tab. applyDuration calls applyAnimation directly when it does not.
void KFEditVideoDynamicView::setMediaAnimation(const MaterialItemModelPtr& item)
{
    const MaterialCategoryModelPtr c = shownCategory();
    if (!c || !item)
        return;
    applyAnimation(item->materialItemPath, c->name);
}

void KFEditVideoDynamicView::applyAnimation(const QString& config, const QString& categoryName)
{
    if (!m_materialModel || !m_materialModel->media())
        return;
    const double origin = m_materialModel->mediaOriginTime();
    // Removing the animation clears all four fields and only moves the preview, since there is
    // nothing to play.
    if (config.isEmpty()) {
        writeAnimation(0, 0, QString(), 0);
        postEditDynamicClickedNotification(origin, false);
        return;
    }
    const double length = clipLength();
    // A combined animation takes the clip's whole length whatever the length row says. For a clip
    // at 10 lasting 8 with a length of 2, an entry plays from 10 to 12, an exit from 16 to 18 and
    // a combined one from 10 to 18.
    const double duration = categoryName.contains(kCombined) ? length : m_currentDuration;
    const bool exit = categoryName.contains(kExit);
    // An exit animation is seen from where it begins, its length before the clip's end.
    const double seek = exit ? origin + length - duration : origin;
    writeAnimation(0, duration, config, exit ? 1 : 0);
    // The demonstration shows the animation and stops at its end, never past the clip's.
    postEditDynamicClickedNotification(seek, true, std::min(seek + duration, origin + length));
}

// Stores the four values in the media and gives them to the engine. The media must not be null;
// both callers test it first.
void KFEditVideoDynamicView::writeAnimation(double start, double duration, const QString& config, int64_t isEnd)
{
    const VEMediaPtr m = m_materialModel->media();
    // Compared before the setters run, as afterwards nothing would differ.
    const bool changed = m->maStartTime() != start || m->maDurationTime() != duration || m->maConfig() != config
                         || m->maEndAnimation() != isEnd;
    m->setMaStartTime(start);
    m->setMaDurationTime(duration);
    m->setMaConfig(config);
    m->setMaEndAnimation(isEnd);
    // Held in a variable because the engine call below gets a pointer into these bytes.
    const QByteArray path = kf::charValue(config);
    rdVESetMediaAnimation(m->hMedia(), config.isEmpty() ? "" : path.constData(), int(isEnd), KFPVE::secondsToSignedMicros(start),
                          KFPVE::secondsToSignedMicros(duration));
    // The four fields only store; a changed animation must not be lost on closing.
    if (changed)
        ve::markProjectChanged();
}

void KFEditVideoDynamicView::postEditDynamicClickedNotification(double seekTime, bool isNeedPlay, double stopTime)
{
    // Stored before the notification goes out, so that a receiver asking the manager finds the new
    // time.
    VEMediaManager::shareVirualVideo().setSeekTime(seekTime);
    QVariantMap info{{QStringLiteral("materialModel"), QVariant::fromValue(m_materialModel)},
                     {QStringLiteral("seekTime"), seekTime},
                     {QStringLiteral("isNeedPlay"), isNeedPlay}};
    // The stop time is sent only for a play with a stretch to show; otherwise the key is absent
    // from the map.
    if (isNeedPlay && stopTime > seekTime)
        info.insert(QStringLiteral("stopTime"), stopTime);
    NotificationCenter::defaultCenter().post(QStringLiteral("EditDynamicClickedNotification"), nullptr, info);
}

void KFEditVideoDynamicView::applyDuration()
{
    if (!m_materialModel || !m_materialModel->media())
        return;
    const QString config = m_materialModel->media()->maConfig();
    if (m_currentItemIndex >= 0 && m_currentItemIndex < m_dataSource.size()) {
        const MaterialItemModelPtr remembered = m_dataSource[int(m_currentItemIndex)];
        // The position may stem from another tab: with the third exit item marked and the entry
        // tab shown, position 3 here is some other item. Only a matching path, or an empty one at
        // position 0, shows that the remembered tile is the clip's.
        if (m_currentItemIndex == 0 ? config.isEmpty() : remembered->materialItemPath == config) {
            setMediaAnimation(remembered);
            return;
        }
    }
    // The remembered tile is not in the shown list: the clip's own animation takes the
    // new length, as the kind of the tab that lists it (or its stored end flag) says.
    if (config.isEmpty())
        return;
    // The stored flag tells only exit from the rest: a combined animation is stored with 0 too.
    // The loop below therefore lets the listing tab decide, and the flag counts just when no tab
    // has the path.
    QString kind = m_materialModel->media()->maEndAnimation() == 1 ? kExit : kEntry;
    for (const auto& c : std::as_const(m_categories))
        for (const auto& item : m_allItems.value(c->materialId))
            if (item->materialItemPath == config)
                kind = c->name;
    applyAnimation(config, kind);
}

// ---- the duration row ------------------------------------------------------------------------

void KFEditVideoDynamicView::showDuration()
{
    // The slider gets a percentage: 1.5 seconds of a 6-second clip is 25. A limit of 0 would
    // divide by zero, so it shows 0.
    m_durationSlider->setDoubleValue(m_maxDuration > 0 ? m_currentDuration / m_maxDuration * 100 : 0);
    m_durationTextField->setStringValue(seconds2(m_currentDuration));
}

void KFEditVideoDynamicView::refreshDurationView(const KFTrackMaterialModelPtr& model)
{
    if (!model)
        return;
    const double d = model->media() ? model->media()->maDurationTime() : 0;
    // A clip without a stored length starts at 1 second, which is only shown here and not written
    // to the clip.
    m_currentDuration = d > 0 ? d : 1.0;
    // The clip's length on the timeline is the limit for both slider and field, and it has to be
    // set before showDuration computes the percentage.
    m_maxDuration = model->durationOnTimeline();
    showDuration();
}

void KFEditVideoDynamicView::setDurationViewEnable(bool enable)
{
    // The mouse and text handlers test this flag themselves, besides the controls being locked.
    m_durationEnabled = enable;
    m_durationSlider->setSlideable(enable);
    m_durationTextField->setEditable(enable);
    const double alpha = enable ? 1.0 : 0.7;
    for (QWidget* w : {static_cast<QWidget*>(m_durationSlider), static_cast<QWidget*>(m_durationTextField),
                       static_cast<QWidget*>(m_durationUnitLabel)})
        setAlpha(w, alpha);
}

void KFEditVideoDynamicView::actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress)
{
    // Pressing on the track counts as a drag to that point; the clip gets the length when the
    // button is released.
    actionProgressForProgressSliderBlock(nullptr, slider, progress);
}

void KFEditVideoDynamicView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress)
{
    if (slider != m_durationSlider || !m_durationEnabled)
        return;
    // Dragging changes only the number shown. With a limit of 8 seconds, a progress of 0.25 gives
    // 2 seconds, and a progress of 0 is lifted to 0.1.
    m_currentDuration = double(progress) * m_maxDuration;
    if (m_currentDuration <= 0.1)
        m_currentDuration = 0.1;
    showDuration();
}

void KFEditVideoDynamicView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress)
{
    if (slider != m_durationSlider || !m_durationEnabled)
        return;
    // The release position is taken first, so that applyDuration writes the length at which the
    // slider was let go.
    actionProgressForProgressSliderBlock(nullptr, slider, progress);
    applyDuration();
}

void KFEditVideoDynamicView::actionMouseUpForTextFieldBlock(RDTextField* field)
{
    if (field != m_durationTextField || !m_durationEnabled)
        return;
    const QString text = field->stringValue().trimmed();
    const MaterialCategoryModelPtr c = shownCategory();
    double v;
    // An emptied field means the default: the whole clip for a combined animation, 1 second for
    // the others.
    if (text.isEmpty())
        v = c && c->name.contains(kCombined) ? m_maxDuration : 1.0;
    else
        v = text.toDouble();
    if (!std::isfinite(v) || v >= m_maxDuration)
        v = m_maxDuration;
    // The field goes lower than the slider, down to 0.01. Text that is no number reads as 0 and
    // ends up here as well.
    if (v < 0.01)
        v = 0.01;
    m_currentDuration = v;
    // Writes the corrected value back into the field, so that it shows what is applied.
    showDuration();
    applyDuration();
}
