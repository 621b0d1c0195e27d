#include "SourceMaterialView.h"

#include "CatalogueCache.h"
#include "CatalogueText.h"
#include "Dispatch.h"
#include "KFScroller.h"
#include "LibraryResources.h"
#include "MainAPI.h"
#include "NotificationCenter.h"
#include "SourceMaterialType.h"
#include "StringUtils.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

using library::grey;
using nlohmann::json;

namespace {

using library::saveListName;
using library::timeText;

const QString kAll = QStringLiteral("全部");
const QString kCategoryJson = QStringLiteral("category.json");
const QString kCategoryUpdateTimeJson = QStringLiteral("category_updatetime.json");

void post(const char* name, const QVariantMap& info)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

// What a failed catalogue request means to the user, in one whole sentence (the notes
// that follow it are joined on as further sentences).
QString describeFailure(int64_t code, const QString& message)
{
    if (code == NetErrorNoServer)
        return SourceMaterialView::tr("The material library has no server.");
    if (code == NetErrorBadReply)
        return SourceMaterialView::tr("The material server sent something that is not a catalogue (%1).").arg(message);
    if (code > 0 && message.trimmed().isEmpty())
        return SourceMaterialView::tr("The material server answered with error %1.").arg(code);
    if (code > 0)
        return SourceMaterialView::tr("The material server answered with error %1 (%2).").arg(code).arg(message);
    return SourceMaterialView::tr("The material server cannot be reached (%1).").arg(message);
}

const char kRetryLink[] = "retry";

} // namespace

SourceMaterialView::SourceMaterialView(QWidget* parent)
    : SourceMaterialView(false, parent)
{
}

SourceMaterialView::SourceMaterialView(bool music, QWidget* parent)
    : QWidget(parent)
    , m_music(music)
{
    library::initResources();
    m_categorIndex = music ? 0 : -1;
    m_toolView = new SourceToolView(this);
    m_toolView->setDelegate(this);
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    m_collectionView = new KFCollectionView;
    m_collectionView->setDataSource(this);
    m_scrollView->setWidget(m_collectionView);
    m_menuView = new BaseMenuView(QStringLiteral("menu"), BaseMenuTypeOnlineVisual, QStringLiteral(" "), {}, this);
    m_menuView->setMDelegate(this);
    m_messageLine = new QLabel(this);
    m_messageLine->setWordWrap(true);
    m_messageLine->setTextFormat(Qt::RichText);
    m_messageLine->setStyleSheet(QStringLiteral("QLabel{color: rgb(197,197,197);} a{color: rgb(94,155,210);}"));
    QFont f = m_messageLine->font();
    f.setPixelSize(12);
    m_messageLine->setFont(f);
    m_messageLine->hide();
    connect(m_messageLine, &QLabel::linkActivated, this, [this](const QString& link) {
        if (link == QLatin1String(kRetryLink))
            retry();
    });
    layoutViews();
}

SourceMaterialView::~SourceMaterialView() = default;

SourceMusicView::SourceMusicView(QWidget* parent)
    : SourceMaterialView(true, parent)
{
}

QString SourceMaterialView::typeString() const
{
    return SourceMaterialEnum::stringFromType(m_materialType);
}

SourceMaterialItem* SourceMaterialView::tileAt(int index) const
{
    return qobject_cast<SourceMaterialItem*>(m_collectionView->itemAt(index));
}

// ---- layout ----------------------------------------------------------------------------------

void SourceMaterialView::layoutViews()
{
    const int W = width();
    m_toolView->setGeometry(15, 15, std::max(0, W - 30), m_toolView->height());
    placeBelowBar(m_toolView->geometry().bottom() + 1);
}

void SourceMaterialView::placeBelowBar(int barBottom)
{
    const int W = width();
    int top = barBottom + 10;
    if (m_messageLine && m_messageLine->isVisibleTo(this)) {
        const int w = std::max(0, W - 30);
        const int h = std::max(16, m_messageLine->heightForWidth(w));
        m_messageLine->setGeometry(15, top, w, h);
        top += h + 8;
    }
    m_scrollView->setGeometry(0, top, W, std::max(0, height() - top));
}

void SourceMaterialView::resizeEvent(QResizeEvent*)
{
    layoutViews();
}

void SourceMaterialView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(25));
}

void SourceMaterialView::sourceToolViewRefreshFrame(SourceToolView*, const QRect& frame)
{
    placeBelowBar(frame.y() + frame.height());
}

// ---- messages --------------------------------------------------------------------------------

QString SourceMaterialView::message() const
{
    QStringList parts;
    for (const QString& note : {m_catalogueNote, m_limitNote, m_tileNote})
        if (!note.isEmpty())
            parts << note;
    return parts.join(QLatin1Char('\n'));
}

void SourceMaterialView::showCatalogueNote(const QString& text, bool retry)
{
    m_catalogueNote = text;
    m_catalogueRetry = retry;
    updateMessageLine();
}

void SourceMaterialView::showTileNote(const QString& text)
{
    m_tileNote = text;
    updateMessageLine();
}

void SourceMaterialView::updateMessageLine()
{
    QStringList lines;
    if (!m_catalogueNote.isEmpty()) {
        QString line = m_catalogueNote.toHtmlEscaped();
        if (m_catalogueRetry)
            line += QStringLiteral(" <a href=\"%1\">%2</a>").arg(QLatin1String(kRetryLink), tr("Try again"));
        lines << line;
    }
    if (!m_limitNote.isEmpty())
        lines << m_limitNote.toHtmlEscaped();
    if (!m_tileNote.isEmpty())
        lines << m_tileNote.toHtmlEscaped();
    m_messageLine->setText(lines.join(QStringLiteral("<br>")));
    m_messageLine->setToolTip(message());
    m_messageLine->setVisible(!lines.isEmpty());
    layoutViews();
}

// ---- loading ---------------------------------------------------------------------------------

void SourceMaterialView::setMaterialType(uint64_t type)
{
    m_materialType = type;
    m_typeSet = true;
    const bool musicType = type == SourceMaterialTypeMusic || type == SourceMaterialTypeSoundEffect;
    // A grid showing the cached catalogue asks the server again, as an empty one does.
    if (musicType != m_music || (!m_keys.isEmpty() && !m_offline) || m_loading)
        return;
    if (m_music) {
        readCategoryUpdateTime();
        requestCategories();
    } else {
        requestCategories();
        readCategoryUpdateTime();
    }
}

void SourceMaterialView::retry()
{
    if (m_loading || !m_typeSet)
        return;
    readCategoryUpdateTime();
    requestCategories();
}

void SourceMaterialView::readCategoryUpdateTime()
{
    m_updateTimes.clear();
    if (m_music) {
        // A development catalogue marks its first category; then everything is fetched again.
        const auto cached = MusicCategoryModel::listFromReply(CatalogueCache::read(typeString(), kCategoryJson));
        if (!cached.empty() && cached.front()->icon.contains(QLatin1String("video_clip_dev")))
            return;
    }
    const json times = CatalogueCache::read(typeString(), kCategoryUpdateTimeJson);
    for (auto it = times.begin(); it != times.end(); ++it)
        m_updateTimes.insert(QString::fromStdString(it.key()), timeText(it.value()));
}

void SourceMaterialView::requestCategories()
{
    const QString s = typeString();
    if (s.isEmpty())
        return;
    m_loading = true;
    if (m_keys.isEmpty())
        showCatalogueNote(tr("Loading the catalogue…"), false);
    QPointer<SourceMaterialView> self(this);
    auto success = [self, s](const json& reply) {
        if (!self || self->typeString() != s)
            return;
        self->m_loading = false;
        CatalogueCache::save(s, kCategoryJson, reply);
        self->m_offline = false;
        self->showCatalogueNote(QString(), false);
        self->analysisCategories(reply);
    };
    auto failure = [self, s](int64_t code, const QString& message) {
        if (!self || self->typeString() != s)
            return;
        self->m_loading = false;  // the next choice of the tab tries again
        self->categoriesFailed(code, message);
    };
    if (m_music)
        MainAPI::musicClassifyRequest({{QStringLiteral("type"), s}}, success, failure);
    else
        MainAPI::backImgAndOpeningContentRequest(MainAPI::materialParameters(s, QString()), success, failure);
}

void SourceMaterialView::categoriesFailed(int64_t code, const QString& message)
{
    const QString why = describeFailure(code, message);
    const bool retry = code != NetErrorNoServer;
    const QString offline = tr("%1 Offline: showing the catalogue saved earlier.").arg(why);
    // The catalogue shown already (the cached one of an earlier failure) stays.
    if (m_offline) {
        showCatalogueNote(offline, retry);
        return;
    }
    // Said before the cached walk runs, so the grid is marked offline when it is shown.
    showCatalogueNote(offline, retry);
    if (!loadCachedCatalogue())
        showCatalogueNote(why, retry);
}

bool SourceMaterialView::loadCachedCatalogue()
{
    const json cached = CatalogueCache::read(typeString(), kCategoryJson);
    if (!cached.is_object() || !cached.contains("data"))
        return false;
    m_offline = true;
    analysisCategories(cached);
    if (m_keys.isEmpty())
        m_offline = false;
    return m_offline;
}

void SourceMaterialView::analysisCategories(const json& reply)
{
    ++m_generation;  // answers of an earlier walk no longer count
    m_failedCategories = 0;
    m_lastItemFailure.clear();
    m_heldItems = 0;
    m_cutCategories.clear();
    m_unloadedCategories = 0;
    m_refusedItems = 0;
    m_foreignLists = 0;
    m_limitNote.clear();
    m_keys.clear();
    m_toolNames.clear();
    m_bareNames.clear();
    m_allItems.clear();
    m_categorIndex = m_music ? 0 : -1;
    if (m_music) {
        m_musicCategories = {std::make_shared<MusicCategoryModel>()};
        m_keys << QStringLiteral("0");
        m_toolNames << kAll;
        for (const auto& c : MusicCategoryModel::listFromReply(reply)) {
            m_musicCategories << c;
            m_keys << c->musicId;
            m_toolNames << c->title();
        }
    } else {
        const auto list = MaterialCategoryModel::listFromReply(reply);
        m_categories = QList<MaterialCategoryModelPtr>(list.begin(), list.end());
        if (m_categories.isEmpty())
            return;
        for (const auto& c : std::as_const(m_categories)) {
            m_keys << c->materialId;
            m_toolNames << c->title();
        }
    }
    m_listedCategories = NetManager::listTotal(reply);
    m_bareNames = m_toolNames;
    m_toolView->setDataSource(m_toolNames);
    requestItems(m_music || m_keys.size() > 1 ? 1 : 0);
}

bool SourceMaterialView::isCurrent(int generation, const QString& type) const
{
    return m_generation == generation && typeString() == type;
}

void SourceMaterialView::requestItems(int index)
{
    if (index >= m_keys.size()) {
        walkEnded();
        return;
    }
    if (m_music && index <= 0)
        return;
    // A full grid lists its further categories without their items.
    if (m_heldItems >= kMostItemsPerGrid) {
        ++m_unloadedCategories;
        requestItems(index + 1);
        return;
    }
    const QString s = typeString();
    const QString id = m_keys[index];
    const QString time = m_music ? m_musicCategories[index]->updatetime : m_categories[index]->update_time;
    const int generation = m_generation;
    // Offline, every category shows the list kept for it, however old, when it came from
    // the server configured now: the files of another one are not to be had from here.
    // With no server configured at all, the lists of the last visit show as they are.
    if (m_offline) {
        const bool anyServer = MainAPI::serverAddress().isEmpty();
        CatalogueCache::readList(s, saveListName(id), MainAPI::kMostItemsPerList, [this, s, index, generation, anyServer](json cached) {
            if (!isCurrent(generation, s))
                return;
            if (cached.contains("data") && (anyServer || library::listFromCurrentServer(cached))) {
                itemsArrived(std::move(cached), index);
                return;
            }
            if (cached.contains("data"))
                ++m_foreignLists;
            requestItems(index + 1);
        }, this);
        return;
    }
    // A matching time counts only while the category's list is still in the cache and
    // came from the server configured now.
    if (m_updateTimes.contains(id) && m_updateTimes.value(id) == time) {
        CatalogueCache::readList(s, saveListName(id), MainAPI::kMostItemsPerList, [this, s, index, generation](json cached) {
            if (!isCurrent(generation, s))
                return;
            if (cached.contains("data") && library::listFromCurrentServer(cached))
                itemsArrived(std::move(cached), index);
            else
                fetchItems(index);
        }, this);
        return;
    }
    fetchItems(index);
}

void SourceMaterialView::fetchItems(int index)
{
    const QString s = typeString();
    const QString id = m_keys[index];
    QPointer<SourceMaterialView> self(this);
    const int generation = m_generation;
    auto current = [self, s, generation] { return self && self->isCurrent(generation, s); };
    auto success = [self, s, id, index, current](json reply) {
        if (!current())
            return;
        self->itemsArrived(std::move(reply), index, saveListName(id));
    };
    auto failure = [self, index, current](int64_t code, const QString& message) {
        if (!current())
            return;
        self->itemsFailed(code, message);
        if (self->m_music)
            self->walkEnded();  // a music walk stops at a failure
        else
            self->requestItems(index + 1);
    };
    if (m_music)
        MainAPI::musicContentRequest({{QStringLiteral("type"), s}, {QStringLiteral("category"), id}}, success, failure);
    else
        MainAPI::backImgAndOpeningMaterialRequest(MainAPI::materialParameters(s, id), success, failure);
}

void SourceMaterialView::itemsFailed(int64_t code, const QString& message)
{
    ++m_failedCategories;
    m_lastItemFailure = describeFailure(code, message);
}

void SourceMaterialView::itemsArrived(json reply, int index, const QString& cacheFile)
{
    // Thousands of records are made (and a list from the server kept in the cache) on
    // the pool; the grid takes them in one step.
    const QString server = MainAPI::serverAddress();
    const int generation = m_generation;
    const uint64_t type = m_materialType;
    const bool music = m_music;
    const QString time = m_music ? m_musicCategories[index]->updatetime : QString();
    const QString toolName = m_bareNames.value(index);
    const QString typeName = typeString();
    dispatch::globalAsync(
        [reply = std::move(reply), music, type, time, toolName, typeName, cacheFile, server] {
            if (!cacheFile.isEmpty())
                CatalogueCache::save(typeName, cacheFile, library::listToCache(reply, server));
            ItemList list;
            list.listed = NetManager::listTotal(reply);
            if (music) {
                for (const auto& m : MusicItemModel::listFromReply(reply)) {
                    m->updatetime = time;  // a changed category marks all its items changed
                    list.items << m->toMaterialItem(type);
                }
            } else {
                // Typed here rather than when a tile shows them: most items never get a tile.
                for (const auto& m : MaterialItemModel::listFromReply(reply)) {
                    m->toolName = toolName;
                    m->categoryName = typeName;
                    m->setMaterialType(type);
                    list.items << m;
                }
            }
            // The records the models refused (a 10 MB name, an id holding "/").
            const auto data = reply.is_object() ? reply.find("data") : reply.end();
            if (reply.is_object() && data != reply.end() && data->is_array())
                list.refused = std::max(0, int(data->size()) - int(list.items.size()));
            return list;
        },
        [this, typeName, generation, index](ItemList list) {
            if (!isCurrent(generation, typeName))
                return;
            analysisItems(std::move(list), index);
            requestItems(index + 1);
        },
        this);
}

void SourceMaterialView::analysisItems(ItemList list, int index)
{
    const QString id = m_keys[index];
    m_updateTimes.insert(id, m_music ? m_musicCategories[index]->updatetime : m_categories[index]->update_time);
    // Offline, the cached lists may be older than the cached categories: no time is
    // confirmed for them.
    if (!m_offline) {
        json times = json::object();
        for (auto it = m_updateTimes.constBegin(); it != m_updateTimes.constEnd(); ++it)
            times[it.key().toStdString()] = it.value().toStdString();
        CatalogueCache::save(typeString(), kCategoryUpdateTimeJson, std::move(times));
    }
    // The grid keeps the first items of a list up to its bounds; the note says what was left out.
    int64_t listed = list.listed;
    const int room = std::max(0, kMostItemsPerGrid - m_heldItems);
    if (list.items.size() > room) {
        listed = std::max<int64_t>(listed, list.items.size());
        list.items.resize(room);
    }
    if (listed > list.items.size())
        m_cutCategories << CutCategory{m_bareNames.value(index), listed, int(list.items.size())};
    m_refusedItems += list.refused;
    m_heldItems += int(list.items.size());
    m_allItems.insert(id, list.items);
    m_toolNames[index] = QStringLiteral("%1(%2)").arg(m_bareNames.value(index)).arg(list.items.size());
    m_toolView->setDataSource(m_toolNames);
}

void SourceMaterialView::walkEnded()
{
    if (m_failedCategories > 0)
        showCatalogueNote(tr("%1 of the categories could not be loaded. %2").arg(m_failedCategories).arg(m_lastItemFailure),
                          true);
    showLimitNote();
    // However the last category fared, the grid shows all the items it has.
    showCategory(0);
    emit catalogueLoaded();
}

void SourceMaterialView::showLimitNote()
{
    QStringList parts;
    const int64_t shownCategories = m_keys.size() - (m_music ? 1 : 0);
    if (m_listedCategories > shownCategories)
        parts << tr("The server lists %1 categories; the first %2 are shown.").arg(m_listedCategories).arg(shownCategories);
    constexpr int kNamed = 3;  // the line stays short however many lists were cut
    for (const CutCategory& c : m_cutCategories.mid(0, kNamed))
        parts << tr("“%1” lists %2 items; the first %3 are shown.")
                     .arg(kf::shortenedForDisplay(c.name, 60))
                     .arg(c.listed)
                     .arg(c.kept);
    if (m_cutCategories.size() > kNamed)
        parts << tr("%1 more categories are cut short the same way.").arg(m_cutCategories.size() - kNamed);
    if (m_unloadedCategories > 0)
        parts << tr("The tab holds at most %1 items, so %2 further categories were not loaded.")
                     .arg(kMostItemsPerGrid)
                     .arg(m_unloadedCategories);
    if (m_refusedItems > 0)
        parts << tr("%1 items were left out: their names or ids cannot name a file (longer than 200 bytes, or "
                    "holding a slash or a control character).")
                     .arg(m_refusedItems);
    if (m_foreignLists > 0)
        parts << tr("%1 saved lists came from another server address and are not shown.").arg(m_foreignLists);
    m_limitNote = parts.join(QLatin1Char(' '));
    updateMessageLine();
}

// ---- showing ---------------------------------------------------------------------------------

void SourceMaterialView::sourceToolViewSelectedAtIndex(SourceToolView*, int64_t index)
{
    if (!m_music && index == m_categorIndex)
        return;
    showCategory(index);
}

void SourceMaterialView::showCategory(int64_t index)
{
    m_categorIndex = index;
    m_dataSource.clear();
    if (index < 1) {
        for (const QString& key : std::as_const(m_keys))
            m_dataSource += m_allItems.value(key);
        if (!m_toolNames.isEmpty()) {
            m_toolNames[0] = QStringLiteral("全部(%1)").arg(m_dataSource.size());
            m_toolView->setDataSource(m_toolNames);
        }
    } else if (index < m_keys.size()) {
        m_dataSource = m_allItems.value(m_keys[int(index)]);
    }
    m_collectionView->reloadData();
}

// ---- tiles -----------------------------------------------------------------------------------

QWidget* SourceMaterialView::collectionViewItemAt(KFCollectionView*, int index, QWidget* reused)
{
    auto* tile = qobject_cast<SourceMaterialItem*>(reused);
    if (!tile) {
        tile = new SourceMaterialItem;
        connect(tile, &SourceMaterialItem::downloadFailed, this, [this](const QString& name, const QString& message) {
            showTileNote(tr("“%1” was not downloaded: %2 Click the tile to try again.").arg(name, message));
        });
        connect(tile, &SourceMaterialItem::downloaded, this, [this] { showTileNote(QString()); });
    }
    if (index >= 0 && index < m_dataSource.size()) {
        const MaterialItemModelPtr& item = m_dataSource[index];
        item->categoryName = typeString();
        item->setMaterialType(m_materialType);
        tile->setItemModel(item);
        tile->setViewTag(index);
        tile->setDelegate(this);
    }
    return tile;
}

bool SourceMaterialView::previews() const
{
    if (m_music)
        return true;
    switch (m_materialType) {
    case SourceMaterialTypeText:
    case SourceMaterialTypeEffect:
    case SourceMaterialTypeTransition:
    case SourceMaterialTypeFilter:
    case SourceMaterialTypeOverlay:
        return false;
    default:
        return true;
    }
}

void SourceMaterialView::sourceMaterialItemCilcked(SourceMaterialItem* tile)
{
    if (previews())
        post("sourceAddToPreview", {{QStringLiteral("filePath"), tile->itemModel()->materialItemPath}});
    tile->setIsSelected(true);
    QSet<int> reload;
    for (int i = 0; i < m_dataSource.size(); ++i) {
        if (i == tile->viewTag())
            m_dataSource[i]->isSelected = true;
        else if (m_dataSource[i]->isSelected) {
            m_dataSource[i]->isSelected = false;
            reload.insert(i);
        }
    }
    m_collectionView->reloadItems(reload);
}

void SourceMaterialView::sourceMaterialItemRightClicked(SourceMaterialItem* tile, const QPoint& globalPos)
{
    if (previews())
        post("sourceAddToPreview", {{QStringLiteral("filePath"), tile->itemModel()->materialItemPath}});
    QSet<int> reload;
    for (int i = 0; i < m_dataSource.size(); ++i) {
        if (m_dataSource[i]->isSelected) {
            m_dataSource[i]->isSelected = false;
            reload.insert(i);
        }
    }
    m_collectionView->reloadItems(reload);
    const int64_t type = m_music ? BaseMenuTypeOnlineAudio : previews() ? BaseMenuTypeOnlineVisual : BaseMenuTypeEmpty;
    m_menuView->updateMenuType(type, tile->itemModel()->materialItemPath, {});
    m_menuView->itemModel = tile->itemModel();
    m_menuView->materialModel = tile->materialModel();
    m_menuView->popup(globalPos);
}

void SourceMaterialView::menuViewClickedWithType(BaseMenuView* menu, int64_t clickType)
{
    if (clickType == BaseMenuClickPreview)
        post("sourcePreview", {{QStringLiteral("filePath"), menu->resourceFile()}});
    else if (clickType == BaseMenuClickAdd)
        postItemAddNotification(menu, 0);
    else if (clickType == BaseMenuClickAddPIP && !m_music)
        postItemAddNotification(menu, 1);
}

void SourceMaterialView::postItemAddNotification(BaseMenuView* holder, int optType)
{
    const MaterialItemModelPtr r = holder->itemModel;
    if (!r)
        return;
    const QString name = r->displayName();
    // A record without a name or a local file cannot become a timeline item.
    if (name.isEmpty() || r->materialItemPath.isEmpty())
        return;
    const uint64_t t = r->switchMaterialTypeToTrackType(r->materialType(), optType);
    post("sourceItemAdd", {{QStringLiteral("trackMaterialType"), QVariant::fromValue<qulonglong>(t)},
                           {QStringLiteral("materialItemName"), name},
                           {QStringLiteral("materialItemPath"), r->materialItemPath},
                           {QStringLiteral("openingTitle"), r->materialType() == SourceMaterialTypeTextOpening}});
}

// ---- music tab -------------------------------------------------------------------------------

SourceMusicTabView::SourceMusicTabView(QWidget* parent)
    : QWidget(parent)
{
    m_segmentView = new SourceSegmentView(this);
    m_segmentView->setDelegate(this);
    m_segmentView->setTitleArray({QStringLiteral("音乐"), QStringLiteral("音效")});
    m_musicView = new SourceMusicView(this);
    m_audioView = new SourceMusicView(this);
    m_audioView->hide();
}

void SourceMusicTabView::resizeEvent(QResizeEvent*)
{
    m_segmentView->setGeometry((width() - 190) / 2, 20, 190, 22);
    const int top = 20 + 22;
    for (QWidget* v : {static_cast<QWidget*>(m_musicView), static_cast<QWidget*>(m_audioView)})
        v->setGeometry(0, top, width(), std::max(0, height() - top));
}

void SourceMusicTabView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(25));
}

void SourceMusicTabView::requestMusicCategory()
{
    m_musicView->setMaterialType(SourceMaterialTypeMusic);
    m_audioView->setMaterialType(SourceMaterialTypeSoundEffect);
}

void SourceMusicTabView::loadData()
{
    m_musicView->setMaterialType(SourceMaterialTypeMusic);
}

void SourceMusicTabView::sourceSegmentViewClickedAtIndex(SourceSegmentView*, int64_t index)
{
    if (index == 0) {
        m_musicView->show();
        m_audioView->hide();
    } else if (index == 1) {
        m_musicView->hide();
        m_audioView->show();
        m_audioView->setMaterialType(SourceMaterialTypeSoundEffect);
    }
}
