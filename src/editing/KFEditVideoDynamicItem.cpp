/*
 * Shows one animation record as a tile and gets its package on demand. setItemModel binds the
 * record, settles through the file cache whether the package is there, and then loads the picture.
 * A press hands the tile to the delegate at once or starts a download whose callback does so
 * later. Pressing goes by m_isDowned and painting by m_badge and m_hint, which the pointer's
 * coming and going swap, so a change to the cache state has to keep all three in step.
 */
#include "KFEditVideoDynamicItem.h"

#include "CatalogueText.h"
#include "KFFileManager.h"
#include "KFImageNamed.h"
#include "LibraryResources.h"
#include "MaterialPackage.h"
#include "MaterialThumbnail.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

using library::timeText;

} // namespace

KFEditVideoDynamicItem::KFEditVideoDynamicItem(QWidget* parent)
    : KFEditBlendItem(parent)
{
    setObjectName(QStringLiteral("KFEditVideoDynamicItem"));
    library::initResources();
}

void KFEditVideoDynamicItem::setItemModel(const MaterialItemModelPtr& record)
{
    m_itemModel = record;
    m_hint = false;
    setPicture(QImage());
    // A null record leaves an empty tile that press() ignores.
    if (!record) {
        setTitle(QString());
        m_isDowned = false;
        m_badge = false;
        KFEditBlendItem::setIsSelected(false);
        return;
    }
    setTitle(record->displayName());
    // The base call only draws the mark; the record is the source here and needs no writing back.
    KFEditBlendItem::setIsSelected(record->isSelected);
    if (!hasPackage()) {
        // Counting as cached makes a press apply this tile at once, with nothing to download.
        m_isDowned = true;
        m_badge = false;
        setPicture(kf::imageNamed(QStringLiteral("edit_dynamic")));
        return;
    }
    // Must run before the badge is set, because it decides m_isDowned.
    refreshCacheState();
    m_badge = !m_isDowned;
    loadThumbnail();
    update();
}

void KFEditVideoDynamicItem::refreshCacheState()
{
    KFFileManager& fm = KFFileManager::sharedManager();
    const QString item = m_itemModel->cacheName();
    const QString category = m_itemModel->categoryName;
    if (item.isEmpty() || !KFFileManager::isSafeName(category)) {
        m_isDowned = false;  // cannot be cached: shown, never fetched
        return;
    }
    // A changed update time replaces the package: the old one goes at this showing.
    if (timeText(fm.readMaterialItem(item, category)) != m_itemModel->update_time)
        fm.removeMaterialItem(item, category);
    // The time is stored even when no package is there yet; the next line asks for the package
    // itself. Without this the next showing would see another mismatch and remove a package
    // downloaded in the meantime.
    fm.saveMaterialItem(item, category, m_itemModel->update_time.toStdString());
    m_isDowned = fm.isExistMaterialItem(item, category);
    // The page writes this path into the clip and finds the clip's animation by it, so a cached
    // record needs it before a press.
    if (m_isDowned && m_itemModel->materialItemPath.isEmpty())
        m_itemModel->materialItemPath = fm.getMaterialItemFilePath(item, category, int64_t(m_itemModel->materialType()));
}

// Makes the checks of refreshCacheState without its removing and saving, and on a match fills in
// the path. A record that has a path already, or has no package, is left as it is.
void KFEditVideoDynamicItem::findCachedPackage(const MaterialItemModelPtr& record)
{
    if (!record || record->file_package.isEmpty() || !record->materialItemPath.isEmpty())
        return;
    KFFileManager& fm = KFFileManager::sharedManager();
    const QString item = record->cacheName();
    const QString category = record->categoryName;
    if (item.isEmpty() || !KFFileManager::isSafeName(category))
        return;
    // A package of another update time goes when a tile shows it: it is no match.
    if (timeText(fm.readMaterialItem(item, category)) != record->update_time || !fm.isExistMaterialItem(item, category))
        return;
    record->materialItemPath = fm.getMaterialItemFilePath(item, category, int64_t(record->materialType()));
}

void KFEditVideoDynamicItem::loadThumbnail()
{
    const QString item = m_itemModel->cacheName();
    // Without a cache name there is nothing to look up, and the picture is fetched straight away.
    if (!item.isEmpty()) {
        const QImage cached(KFFileManager::sharedManager().readMaterialItemImage(item, m_itemModel->categoryName));
        if (!cached.isNull()) {
            setPicture(cached);
            return;
        }
    }
    // The callback holds the record itself, so its address cannot pass to a new record and the
    // comparison of pointers stays reliable.
    const MaterialItemModelPtr record = m_itemModel;
    MaterialThumbnail::fetch(record, this, [this, record](const QImage& image) {
        // A tile reused for another record by now keeps that record's picture.
        if (m_itemModel == record && !image.isNull())
            setPicture(image);
    });
}

void KFEditVideoDynamicItem::setIsSelected(bool selected)
{
    KFEditBlendItem::setIsSelected(selected);
    // Kept in the record because setItemModel draws the mark from there when a tile is bound
    // again.
    if (m_itemModel)
        m_itemModel->isSelected = selected;
}

void KFEditVideoDynamicItem::downPackage(const MaterialItemModelPtr& record)
{
    downPackage(record, false);
}

void KFEditVideoDynamicItem::downPackage(const MaterialItemModelPtr& record, bool applyWhenDone)
{
    // The tile can be deleted while the download runs; the guarded pointer then turns null and the
    // callback stops.
    QPointer<KFEditVideoDynamicItem> self(this);
    // Remembered at the start and compared at the end: a press at serial 3 applies nothing if
    // another clip has raised it to 4 by then.
    const quint64 editing = dynamicDelegate ? dynamicDelegate->editingSerial() : 0;
    const bool started = MaterialPackage::download(record, QStringLiteral("file"), [self, record, applyWhenDone,
                                                                                     editing](bool ok) {
        if (!self)
            return;
        // The page may have shown a fresh record of the same item meanwhile: the tile
        // counts the item, not the record it had at the press.
        const MaterialItemModelPtr shown = self->m_itemModel;
        const bool same = shown && (shown == record || shown->cacheName() == record->cacheName());
        if (ok && same) {
            // Applying reads the path from the record shown now, so a fresh record of the same
            // item must get it too.
            if (shown != record)
                shown->materialItemPath = record->materialItemPath;
            self->m_isDowned = true;
            self->m_badge = false;
            self->m_hint = false;
            self->setToolTip(QString());
            self->update();
        } else if (!ok && same) {
            // The reason stays as the tile's tooltip until a later download succeeds.
            self->setToolTip(record->downloadMessage);
        }
        // Sent even when the tile shows another item by now, since the page's message row follows
        // the download and not the tile.
        emit self->downloadEnded(ok);
        if (!ok)
            emit self->downloadFailed(record->displayName(), record->downloadMessage);
        // Applied only while the page is still up on the clip it was pressed for:
        // a clip left with 确定 or 取消 meanwhile keeps what it had.
        if (ok && same && applyWhenDone && self->dynamicDelegate && self->isVisible()
            && self->dynamicDelegate->editingSerial() == editing)
            self->dynamicDelegate->dynamicItemClicked(self);
    });
    // Only a press reports this, and only when the record has a package but no folder in the cache
    // can be named for it.
    if (!started && applyWhenDone && record && !record->file_package.isEmpty()
        && record->itemFolder(KFFileManager::sharedManager().netMaterialPath()).isEmpty())
        emit downloadFailed(record->displayName(), tr("This animation cannot be stored in the material cache."));
}

void KFEditVideoDynamicItem::press()
{
    if (!m_itemModel)
        return;
    // One click applies a cached animation, and downloads and then applies one that is
    // not cached yet, as the mask tiles do.
    if (m_isDowned) {
        if (dynamicDelegate)
            dynamicDelegate->dynamicItemClicked(this);
        return;
    }
    downPackage(m_itemModel, true);
}

void KFEditVideoDynamicItem::mousePressEvent(QMouseEvent* e)
{
    // Every button is accepted, so no click on a tile goes on to its parent, though only the left
    // one acts.
    e->accept();
    if (e->button() == Qt::LeftButton)
        press();
}

void KFEditVideoDynamicItem::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The first press of a double click has applied the tile already.
    e->accept();
}

void KFEditVideoDynamicItem::enterEvent(QEnterEvent* e)
{
    if (hasPackage()) {
        const QString item = m_itemModel->cacheName();
        // The cache is asked again, because its contents may have changed since the tile was
        // bound. Only presence counts here; the update time was compared in setItemModel.
        m_isDowned = !item.isEmpty()
                     && KFFileManager::sharedManager().isExistMaterialItem(item, m_itemModel->categoryName);
        m_hint = !m_isDowned;
    } else {
        m_isDowned = m_itemModel != nullptr;
        m_hint = false;
    }
    // The badge gives way to the hint while the pointer is over the tile, and leaveEvent brings it
    // back if the package is still not there.
    m_badge = false;
    KFEditBlendItem::enterEvent(e);
}

void KFEditVideoDynamicItem::leaveEvent(QEvent* e)
{
    m_badge = m_itemModel && !m_isDowned;
    m_hint = false;
    KFEditBlendItem::leaveEvent(e);
}

void KFEditVideoDynamicItem::paintEvent(QPaintEvent* e)
{
    // The base paints first, so that the shade, hint and badge lie over the picture.
    KFEditBlendItem::paintEvent(e);
    if (!m_badge && !m_hint)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = imageBox();
    if (m_hint) {
        QPainterPath clip;
        clip.addRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
        p.fillPath(clip, QColor(0, 0, 0, 77));
        const QImage hint = library::image(QStringLiteral("ico_xz2"));
        const QSizeF s = kf::imagePointSize(hint);
        p.drawImage(QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height()),
                    hint);
    }
    if (m_badge) {
        const QImage badge = library::image(QStringLiteral("ico_download"));
        const QSizeF s = kf::imagePointSize(badge);
        // The badge sits 3 points inside the lower right corner: 16 points wide in a box ending at
        // 100, it runs from 81 to 97.
        p.drawImage(QRectF(box.right() - s.width() - 3, box.bottom() - s.height() - 3, s.width(), s.height()), badge);
    }
}
