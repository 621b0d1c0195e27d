// The clip-animation page's catalogue: categories, then each tab's items in turn, from
// the cache while a category's update time is unchanged.
#include "KFEditVideoDynamicView.h"

#include "CatalogueText.h"
#include "KFFileManager.h"
#include "MainAPI.h"
#include "SourceMaterialType.h"

#include <QPointer>

using nlohmann::json;

namespace {

using library::saveListName;
using library::timeText;

// One key for several uses: the cached lists and times, the type in the item requests, and the
// category name under which each record's package is cached.
const QString kType = QStringLiteral("mediaAnimate");

} // namespace

// Has to run before the categories are requested, since requestMaterialItems compares with these
// times to choose between cache and network. Both sides are compared as text.
void KFEditVideoDynamicView::readCategoryUpdateTime()
{
    m_updateTimes.clear();
    const json times = KFFileManager::sharedManager().readCategoryUpdateTime(kType);
    for (auto it = times.begin(); it != times.end(); ++it)
        m_updateTimes.insert(QString::fromStdString(it.key()), timeText(it.value()));
}

// The whole map is written each time, so the times read at the start must be in it already;
// otherwise the other categories would lose theirs.
void KFEditVideoDynamicView::saveCategoryUpdateTime(const MaterialCategoryModelPtr& category)
{
    m_updateTimes.insert(category->materialId, category->update_time);
    json times = json::object();
    for (auto it = m_updateTimes.constBegin(); it != m_updateTimes.constEnd(); ++it)
        times[it.key().toStdString()] = it.value().toStdString();
    KFFileManager::sharedManager().saveCategoryUpdateTime(kType, times);
}

void KFEditVideoDynamicView::requestMaterialCategory()
{
    // The page can be gone when the reply comes, so the callbacks test this pointer before
    // touching any member.
    QPointer<KFEditVideoDynamicView> self(this);
    MainAPI::backImgAndOpeningContentRequest(
        MainAPI::materialParameters(SourceMaterialEnum::stringFromType(SourceMaterialTypeMediaAnimate), QString()),
        [self](const json& reply) {
            if (!self)
                return;
            KFFileManager::sharedManager().saveMaterialCategory(kType, reply);
            self->analysisMaterialCategory(reply);
        },
        [self](int64_t, const QString&) {
            // No tabs until the page is made again.
            if (self)
                self->loadEnded();
        });
}

void KFEditVideoDynamicView::analysisMaterialCategory(const json& reply)
{
    const auto list = MaterialCategoryModel::listFromReply(reply);
    if (list.empty()) {
        loadEnded();
        return;
    }
    m_categories.clear();
    for (const auto& c : list) {
        // The entry category goes to the front whatever its pid; others are taken in their order,
        // and only with a pid other than 0. Thus 出场, 入场, 组合 becomes 入场, 出场, 组合.
        if (c->name == QStringLiteral("入场"))
            m_categories.prepend(c);
        else if (c->pid != 0)
            m_categories.append(c);
    }
    m_toolNames.clear();
    for (const auto& c : std::as_const(m_categories))
        m_toolNames << c->title();
    // The names without counts are kept apart, because m_toolNames later takes the number of items
    // into each name.
    m_bareNames = m_toolNames;
    m_toolView->setDataSource(m_toolNames);
    requestMaterialItems(0);
}

// Loads one category and then calls itself for the next, at once after a cached list or from the
// reply after a request. Going past the last index ends the load, so each path must lead either to
// the next index or to loadEnded.
void KFEditVideoDynamicView::requestMaterialItems(int index)
{
    if (index >= m_categories.size()) {
        loadEnded();
        return;
    }
    const MaterialCategoryModelPtr c = m_categories[index];
    // A matching time counts only while the category's list is still in the cache.
    if (m_updateTimes.contains(c->materialId) && m_updateTimes.value(c->materialId) == c->update_time) {
        const json cached = KFFileManager::sharedManager().readCategoryItems(kType, saveListName(c->materialId));
        if (cached.contains("data") && library::listFromCurrentServer(cached)) {
            analysisMaterialItems(cached, index);
            requestMaterialItems(index + 1);
            return;
        }
    }
    QPointer<KFEditVideoDynamicView> self(this);
    MainAPI::backImgAndOpeningMaterialRequest(
        MainAPI::materialParameters(kType, c->materialId),
        [self, c, index](const json& reply) {
            if (!self)
                return;
            // The list is written before analysisMaterialItems stores the category's time. The
            // other way round, a stop in between could leave a new time beside an old list.
            KFFileManager::sharedManager().saveMaterialCategory(kType, library::listToCache(reply), saveListName(c->materialId));
            self->analysisMaterialItems(reply, index);
            self->requestMaterialItems(index + 1);
        },
        [self, index](int64_t, const QString&) {
            // A failed category stores neither list nor time and keeps its tab without a count;
            // the others still load.
            if (self)
                self->requestMaterialItems(index + 1);
        });
}

void KFEditVideoDynamicView::analysisMaterialItems(const json& reply, int index)
{
    const MaterialCategoryModelPtr c = m_categories[index];
    saveCategoryUpdateTime(c);
    QList<MaterialItemModelPtr> items;
    for (const auto& m : MaterialItemModel::listFromReply(reply)) {
        // The category name and type must be set before findCachedPackage, which looks up the
        // package and its path by them.
        m->categoryName = kType;
        m->setMaterialType(SourceMaterialTypeMediaAnimate);
        m->toolName = m_bareNames.value(index);
        // Known before any tile shows it, so a clip's animation is found in every tab.
        KFEditVideoDynamicItem::findCachedPackage(m);
        items << m;
    }
    m_allItems.insert(c->materialId, items);
    // Twelve items under 入场 make the tab read 入场(12).
    m_toolNames[index] = QStringLiteral("%1(%2)").arg(m_bareNames.value(index)).arg(items.size());
    m_toolView->setDataSource(m_toolNames);
}

void KFEditVideoDynamicView::loadEnded()
{
    // With no categories there is nothing to select, and only the flag and the signal tell that
    // loading is over.
    const bool filled = !m_categories.isEmpty();
    m_loadEnded = true;
    if (filled) {
        // However the last tab fared, the first one is shown with the bound clip marked.
        if (m_categorIndex != 0) {
            m_toolView->setSelectedIndex(0);
            m_toolView->setDataSource(m_toolNames);
        }
        if (m_materialModel)
            setMaterialModel(m_materialModel);
        else
            sourceToolViewSelectedAtIndex(m_toolView, 0);
    }
    emit catalogueLoaded();
}
