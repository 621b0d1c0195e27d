/*
 * Counts the regions and text layers that the timeline's items carry and words a refusal when an
 * addition would pass the clip's or the project's bound. An installed source supplies the items,
 * the counters add them up, and the refusals compare the sum with the limits. An empty string
 * means the addition may go ahead.
 */
#include "RegionBounds.h"

#include "KFProjectModel.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace RegionBounds {

namespace {

ItemsSource& itemsSource()
{
    static ItemsSource source;
    return source;
}

qsizetype countOf(const VEMedia& media, Kind kind)
{
    switch (kind) {
    case Kind::Zoom:
        return media.zoomModelArray().size();
    case Kind::Mosaic:
        return media.mosaicModelArray().size();
    case Kind::DeLogo:
        return media.deLogoModelArray().size();
    }
    // Reached only by a value outside the enum.
    return 0;
}

} // namespace

void setItemsSource(ItemsSource source)
{
    itemsSource() = std::move(source);
}

qsizetype regionsCopiedWith(const KFTrackMaterialModel& item)
{
    // The layers a save writes: those shown, else those the item was read with.
    qsizetype n = item.subtitleArray().isEmpty() ? item.subtitlePVEArray().size() : item.subtitleArray().size();
    if (const VEMediaPtr& media = item.media())
        n += media->mosaicModelArray().size() + media->deLogoModelArray().size();
    return n;
}

qsizetype regionsIn(const KFProjectManager::MaterialDic& items)
{
    qsizetype n = 0;
    for (const auto& row : items) {
        for (const auto& item : row) {
            if (!item)
                continue;
            // The copy count leaves zooms out, so they are added here: 2 text layers, 1 mosaic and
            // 3 zooms give 3 + 3 = 6.
            n += regionsCopiedWith(*item);
            if (const VEMediaPtr& media = item->media())
                n += media->zoomModelArray().size();
        }
    }
    return n;
}

QString refusal(const VEMedia& media, Kind kind, qsizetype projectRegions)
{
    // The count is taken before the new region joins, so a clip exactly at the limit is already
    // full. This bound is tested first, and its message wins when both are reached.
    if (countOf(media, kind) >= KFPVE::kMaxRegionsPerClip)
        return QCoreApplication::translate("RegionBounds",
                                           "This clip already has %L1 regions of this kind, the most a clip can hold. "
                                           "Delete one to add another.")
            .arg(KFPVE::kMaxRegionsPerClip);
    if (projectRegions >= KFPVE::kMaxProjectRegions)
        return QCoreApplication::translate("RegionBounds",
                                           "The project already has %L1 regions and text layers, the most a project "
                                           "can hold. Delete one to add another.")
            .arg(KFPVE::kMaxProjectRegions);
    return QString();
}

static qsizetype regionsNow()
{
    const ItemsSource& source = itemsSource();
    // Until a source is installed, the project manager's stored items are counted instead. Each
    // call walks every item again; nothing is cached.
    return regionsIn(source ? source() : KFProjectManager::sharedManager().materialArrayDic());
}

QString refusal(const VEMedia& media, Kind kind)
{
    return refusal(media, kind, regionsNow());
}

QString refusalOfMore(qsizetype added)
{
    // Here the sum may equal the limit: with room for 3, adding 3 passes and adding 4 is refused.
    // Adding nothing passes even in a full project.
    if (added <= 0 || regionsNow() + added <= KFPVE::kMaxProjectRegions)
        return QString();
    return QCoreApplication::translate("RegionBounds",
                                       "The project would carry more than %L1 regions and text layers, the most a "
                                       "project can hold, with this clip's copied. Delete some first.")
        .arg(KFPVE::kMaxProjectRegions);
}

void tell(const QString& title, const QString& why, QWidget* parent)
{
    auto* box = new QMessageBox(QMessageBox::Information, title, why, QMessageBox::Ok, parent ? parent->window() : nullptr);
    // open() returns at once, so the box has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("regionBoundMessage"));
    box->open();
}

} // namespace RegionBounds
