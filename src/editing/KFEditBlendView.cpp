/*
 * Draws clickable picture tiles in a scrolling grid and builds two pages on it, one choosing a
 * clip's blend mode and one its mask image. Both pages read their entries from a property list,
 * and the grid makes one tile per entry, with viewTag as the index that ties a tile to its entry.
 * A click goes from the tile through mDelegate to the page, which moves the selection, stores the
 * choice in the clip, passes it to the engine and marks the project changed if the value differs.
 * Without a clip, a click only moves the highlight.
 */
#include "KFEditBlendView.h"

#include "EditingResources.h"
#include "FlippedViews.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "PageScroll.h"
#include "PropertyList.h"
#include "StringUtils.h"
#include "VEPreviewRefresh.h"
#include "VEProjectChange.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>

namespace {
const QColor kSelectedBlue(22, 126, 255);
constexpr int kImageHeight = 90;
constexpr int kRowGap = 15;
constexpr int kMinColumnGap = 40;
constexpr int kInsetLeft = 15, kInsetRight = 30, kInsetBottom = 10;

// An element that is not a dictionary becomes an empty map instead of being dropped, so the
// entries after it keep their positions, which serve as tile indexes and blend codes.
QList<QVariantMap> dictionaries(const QString& path)
{
    QList<QVariantMap> out;
    const QVariant root = PropertyList::read(path);
    // A root of another type, including an invalid variant, gives an empty list and so a page
    // without tiles.
    if (root.metaType() != QMetaType::fromType<QVariantList>())
        return out;
    for (const QVariant& v : root.toList())
        out.append(v.toMap());
    return out;
}
} // namespace

// ---- tile ---------------------------------------------------------------------------------

KFEditBlendItem::KFEditBlendItem(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KFEditBlendItem"));
    resize(kWidth, kHeight);
    setAttribute(Qt::WA_Hover);
}

void KFEditBlendItem::setContent(const QString& imageString, const QString& titleString, bool selected)
{
    m_image = kf::imageNamed(imageString);
    m_title = titleString;
    m_selected = selected;
    update();
}

// Replaces the picture alone; the next setContent, for example through reloadData, puts the
// entry's own picture back.
void KFEditBlendItem::setPicture(const QImage& image)
{
    m_image = image;
    update();
}

void KFEditBlendItem::setTitle(const QString& title)
{
    m_title = title;
    update();
}

// The one-point margin leaves room for the selection ring: its pen is 2 wide and centred on this
// edge, so it reaches from 0 to 2 and is not cut off by the widget.
QRectF KFEditBlendItem::imageBox()
{
    return QRectF(1, 1, kWidth - 2, kImageHeight - 2);
}

void KFEditBlendItem::setIsSelected(bool selected)
{
    m_selected = selected;
    update();
}

void KFEditBlendItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = imageBox();
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    p.fillPath(clip, Qt::black);
    if (!m_image.isNull()) {
        // Scaled up or down, proportionally, into the box.
        const QSizeF s = kf::imagePointSize(m_image).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(),
                            s.height());
        // The clip must end before the ring is drawn, or the ring's outer half, which lies outside
        // the box, would be lost.
        p.save();
        p.setClipPath(clip);
        p.drawImage(target, m_image);
        p.restore();
    }
    // Hovering and selection share one ring, so a tile under the pointer looks the same as the
    // selected one.
    if (m_selected || m_hover) {
        p.setPen(QPen(kSelectedBlue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 4, 4);
    }
    p.setPen(QColor(185, 185, 185));
    p.setFont(kf::systemFont(12));
    p.drawText(QRectF(0, kImageHeight + 2, width(), height() - kImageHeight - 2), Qt::AlignCenter, m_title);
}

void KFEditBlendItem::mousePressEvent(QMouseEvent* e)
{
    // Accepting every button keeps the press from going on to the parent widgets, even when it is
    // not a left click and selects nothing.
    e->accept();
    if (e->button() == Qt::LeftButton && mDelegate)
        mDelegate->blendItemCilcked(this);
}

void KFEditBlendItem::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void KFEditBlendItem::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

// ---- grid ---------------------------------------------------------------------------------

KFEditTileGridPage::KFEditTileGridPage(const QRect& frame, QWidget* parent)
    : KFEditPage(frame, parent)
{
    // Runs in the base constructor, and so before the derived constructors read their lists from
    // :/editing/.
    editing::initResources();
    const editing::PageScroll body = editing::makePageScroll(this, 0, -1);
    m_scrollView = body.scroll;
    m_contentView = body.content;
    // The viewport can change width while the page does not, as when a scroll bar appears, so
    // resizeEvent alone would miss some layouts.
    m_scrollView->viewport()->installEventFilter(this);
}

// Call it once, from the derived constructor and after m_data is filled: reloadData calls
// showEntry for every tile, and that indexes m_data without a range check. A second call would
// append more tiles with the same tags.
void KFEditTileGridPage::buildTiles(int count)
{
    for (int i = 0; i < count; ++i) {
        auto* t = new KFEditBlendItem(m_contentView);
        t->viewTag = i;
        t->mDelegate = this;
        m_tiles.append(t);
    }
    reloadData();
    layoutTiles();
}

void KFEditTileGridPage::reloadData()
{
    for (int i = 0; i < m_tiles.size(); ++i)
        showEntry(m_tiles[i], i);
}

bool KFEditTileGridPage::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_scrollView->viewport() && e->type() == QEvent::Resize)
        layoutTiles();
    // The event is only observed here, so the viewport still handles its own resize.
    return KFEditPage::eventFilter(watched, e);
}

void KFEditTileGridPage::resizeEvent(QResizeEvent* e)
{
    KFEditPage::resizeEvent(e);
    layoutTiles();
}

// Setting the geometry can resize the viewport and bring control back here through eventFilter.
// That ends by itself, because setting an unchanged geometry sends no resize event.
void KFEditTileGridPage::layoutTiles()
{
    // 15 points below the page's top, as wide as the page.
    m_scrollView->setGeometry(0, 15, width(), std::max(0, height() - 15));
    // The content never gets narrower than one tile with its insets, so room is at least one tile
    // wide and the column count cannot fall to zero; a narrower viewport shows only part of it.
    const int w = std::max(KFEditBlendItem::kWidth + kInsetLeft + kInsetRight, m_scrollView->viewport()->width());
    const int room = w - kInsetLeft - kInsetRight;
    // A row of n tiles needs n widths but only n - 1 gaps, so one gap is added to the room before
    // dividing. With room for exactly one tile this gives (kWidth + 40) / (kWidth + 40) = 1. The
    // gap worked out next is therefore 40 or more whenever there are several columns.
    const int columns = std::max(1, (room + kMinColumnGap) / (KFEditBlendItem::kWidth + kMinColumnGap));
    // The spare room spreads between the tiles of a row.
    const int gap = columns > 1 ? (room - columns * KFEditBlendItem::kWidth) / (columns - 1) : 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns, col = i % columns;
        m_tiles[i]->move(kInsetLeft + col * (KFEditBlendItem::kWidth + gap),
                         row * (KFEditBlendItem::kHeight + kRowGap));
    }
    // Rounds up so that a part-filled last row counts: 7 tiles in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const int rows = (int(m_tiles.size()) + columns - 1) / columns;
    // There is one row gap fewer than rows, so 3 rows take three tile heights + 2 * 15 + 10.
    const int h = rows > 0 ? rows * KFEditBlendItem::kHeight + (rows - 1) * kRowGap + kInsetBottom : 0;
    m_contentView->resize(w, std::max(h, m_scrollView->viewport()->height()));
}

// ---- blend page ---------------------------------------------------------------------------

QList<KFEditBlendModel> KFEditBlendView::readList(const QString& path)
{
    QList<KFEditBlendModel> out;
    for (const QVariantMap& d : dictionaries(path)) {
        KFEditBlendModel m;
        // A missing or non-numeric Type reads as 0, the plain mode.
        m.type = d.value(QStringLiteral("Type")).toLongLong();
        m.imageString = d.value(QStringLiteral("Image")).toString();
        m.titleString = d.value(QStringLiteral("Title")).toString();
        out.append(m);
    }
    return out;
}

KFEditBlendView::KFEditBlendView(const QRect& frame, QWidget* parent)
    : KFEditTileGridPage(frame, parent)
{
    setObjectName(QStringLiteral("KFEditBlendView"));
    m_data = readList(QStringLiteral(":/editing/BlendSetting.plist"));
    buildTiles(int(m_data.size()));
}

void KFEditBlendView::showEntry(KFEditBlendItem* item, int index)
{
    const KFEditBlendModel& m = m_data[index];
    item->setContent(m.imageString, m.titleString, m.isSelected);
}

// Selection goes by position while a click sends the entry's Type, so entry n of the list must
// carry Type n for the tile marked here to be the mode that was picked. A null clip is stored too,
// and leaves the marks as they were.
void KFEditBlendView::setMedia(const VEMediaPtr& media)
{
    m_media = media;
    if (!media || m_data.isEmpty())
        return;
    // Position n is code n; −1 (never chosen) selects none.
    for (int i = 0; i < m_data.size(); ++i)
        m_data[i].isSelected = i == media->mediaBlend();
    reloadData();
}

void KFEditBlendView::blendItemCilcked(KFEditBlendItem* item)
{
    const int index = int(item->viewTag);
    if (index < 0 || index >= m_data.size())
        return;
    // The clicked tile only needs its ring, so its picture is not loaded again. The loop updates
    // the model and redraws just the tile that loses the selection: going from 4 to 2 reloads tile
    // 4 alone.
    item->setIsSelected(true);
    for (int i = 0; i < m_data.size(); ++i) {
        const bool was = m_data[i].isSelected;
        m_data[i].isSelected = i == index;
        if (was && i != index)
            showEntry(m_tiles[i], i);
    }
    if (!m_media || !m_media->hMedia())
        return;
    // The plain mode picked on a clip that never had one is what the file
    // already holds for it: no change to the project.
    const bool changed = std::max<int64_t>(0, m_media->mediaBlend()) != m_data[index].type;
    // The old mode is overwritten here, so the comparison has to come first. From -1, picking Type
    // 0 compares 0 with 0 and marks nothing, while Type 3 compares 0 with 3 and marks the project.
    m_media->setMediaBlend(m_data[index].type);
    rdVESetMediaBlendMode(m_media->hMedia(), int(m_data[index].type));
    if (changed)
        ve::markProjectChanged();
    // A paused picture shows the new mode.
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFEditBlendView::resetParameters()
{
    if (!m_media || m_data.isEmpty())
        return;
    for (int i = 0; i < m_data.size(); ++i)
        m_data[i].isSelected = i == 0;
    reloadData();
    const bool changed = m_media->mediaBlend() != 0;
    m_media->setMediaBlend(0);
    rdVESetMediaBlendMode(m_media->hMedia(), 0);
    if (changed)
        ve::markProjectChanged();
}

// Puts back the mode held by originMedia. If the clip has 5 and the original -1, mode is 0 and the
// project is marked; if the clip has 0 and the original -1, 0 is sent again without marking it.
void KFEditBlendView::cancelParameters(const VEMediaPtr& originMedia)
{
    if (!m_media || !originMedia || m_media->mediaBlend() == originMedia->mediaBlend())
        return;
    // A clip that never had a mode gets the plain one, which a save writes alike.
    const int64_t mode = std::max<int64_t>(0, originMedia->mediaBlend());
    const bool changed = std::max<int64_t>(0, m_media->mediaBlend()) != mode;
    m_media->setMediaBlend(mode);
    rdVESetMediaBlendMode(m_media->hMedia(), int(mode));
    if (changed)
        ve::markProjectChanged();
}

// ---- mask page ----------------------------------------------------------------------------

QList<KFEditMaskImageModel> KFEditMaskImageView::readList(const QString& path)
{
    QList<KFEditMaskImageModel> out;
    for (const QVariantMap& d : dictionaries(path)) {
        KFEditMaskImageModel m;
        m.titleString = d.value(QStringLiteral("titleString")).toString();
        m.imageString = d.value(QStringLiteral("imageString")).toString();
        m.maskImageString = d.value(QStringLiteral("maskImageString")).toString();
        out.append(m);
    }
    return out;
}

QString KFEditMaskImageView::maskPath(const QString& maskImageString)
{
    return editing::bundleResourcePath(maskImageString, QStringLiteral("png"));
}

KFEditMaskImageView::KFEditMaskImageView(const QRect& frame, QWidget* parent)
    : KFEditTileGridPage(frame, parent)
{
    setObjectName(QStringLiteral("KFEditMaskImageView"));
    m_data = readList(QStringLiteral(":/editing/MaskSetting.plist"));
    buildTiles(int(m_data.size()));
}

void KFEditMaskImageView::showEntry(KFEditBlendItem* item, int index)
{
    const KFEditMaskImageModel& m = m_data[index];
    item->setContent(m.imageString, m.titleString, m.isSelected);
}

// Entries are matched by mask name, not by position, so the list can be reordered, except that
// resetParameters picks the first entry. A name missing from the list leaves no tile selected.
void KFEditMaskImageView::setMedia(const VEMediaPtr& media)
{
    m_media = media;
    if (!media || m_data.isEmpty())
        return;
    // A clip without a mask selects the entry that names none.
    for (KFEditMaskImageModel& m : m_data)
        m.isSelected = m.maskImageString == media->mediaMask();
    reloadData();
}

// Callers must have checked both m_media and its hMedia, since neither is tested here. The clip
// keeps the short name, while the engine gets the resolved file path.
void KFEditMaskImageView::applyMask(const QString& name)
{
    const bool changed = m_media->mediaMask() != name;
    m_media->setMediaMask(name);
    // The byte array is kept in a local so that the pointer passed to the engine stays valid
    // during the call. An empty path is passed as a null pointer, not as an empty string.
    const QByteArray path = kf::charValue(maskPath(name));
    rdVESetMediaMaskImg(m_media->hMedia(), path.isEmpty() ? nullptr : path.constData());
    if (changed)
        ve::markProjectChanged();
    // A paused picture shows the new mask.
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void KFEditMaskImageView::blendItemCilcked(KFEditBlendItem* item)
{
    const int index = int(item->viewTag);
    if (index < 0 || index >= m_data.size())
        return;
    // The highlight moves before the clip is checked, so the page responds to a click even when
    // there is nothing to apply the mask to.
    item->setIsSelected(true);
    for (int i = 0; i < m_data.size(); ++i) {
        const bool was = m_data[i].isSelected;
        m_data[i].isSelected = i == index;
        if (was && i != index)
            showEntry(m_tiles[i], i);
    }
    if (!m_media || !m_media->hMedia())
        return;
    applyMask(m_data[index].maskImageString);
}

void KFEditMaskImageView::resetParameters()
{
    if (!m_media || !m_media->hMedia())
        return;
    if (m_data.isEmpty()) {
        // Without a list the current mask is sent again.
        applyMask(m_media->mediaMask());
        return;
    }
    for (int i = 0; i < m_data.size(); ++i)
        m_data[i].isSelected = i == 0;
    reloadData();
    applyMask(m_data.first().maskImageString);
}

void KFEditMaskImageView::cancelParameters(const VEMediaPtr& originMedia)
{
    if (!m_media || !m_media->hMedia() || !originMedia)
        return;
    if (m_media->mediaMask() == originMedia->mediaMask())
        return;
    applyMask(originMedia->mediaMask());
}
