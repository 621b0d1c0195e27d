/*
 * Turns a click on the left-hand column into the page shown on the right. A SourceMenuItem row
 * reports its press to SourceMenuView, which restyles its rows and passes the row's index to
 * SourceMainView, which hands it to SourceTabView::setSelectIndex. That index ties the parts
 * together: the order of kTabs, the rows' viewTag, kGridTypes and SourceTabView::page() have to
 * agree on it. Owners are held as guarded QObject pointers and looked up as delegates at the
 * moment of the call. The column rebuilds its rows on a resize, so lasting state belongs in the
 * column and not in a row.
 */
#include "SourceMainView.h"

#include "KFImageView.h"
#include "KFLabel.h"
#include "LibraryResources.h"
#include "SourceLocalView.h"
#include "SourceMaterialType.h"
#include "SourceMaterialView.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

using library::grey;

namespace {
const QColor kBlue(94, 155, 210);

struct Tab {
    const char* title;
    const char* image;
};
// The position in this table is the tab index used everywhere below. The image names are stems:
// SourceMainView makes "btnTabText_Normal" and "btnTabText_Down" out of "btnTabText".
const Tab kTabs[] = {
    {"素材", "btnTabVideo"},  {"文字", "btnTabText"},       {"特效", "btnTabEffect"},     {"转场", "btnTabTrans"},
    {"滤镜", "btnTabFilter"}, {"叠附", "btnTabOverLay"}, {"贴纸", "btnTabAnimation"}, {"配乐", "btnTabMusic"},
};
// Entry i belongs to tab i + 1, because tab 0 is the media page and tab 7 the music page. The
// filter tab is tab 4 and takes entry 3. The length must match the six grids made in
// SourceTabView.
const uint64_t kGridTypes[] = {SourceMaterialTypeText,   SourceMaterialTypeEffect,  SourceMaterialTypeTransition,
                               SourceMaterialTypeFilter, SourceMaterialTypeOverlay, SourceMaterialTypeSticker};
} // namespace

// ---- tab row ---------------------------------------------------------------------------------

SourceMenuItem::SourceMenuItem(QWidget* parent)
    : QWidget(parent)
    , m_background(grey(25))
{
    // Called for their side effect: both children exist before the first resize lays them out.
    imageView();
    nameField();
}

KFImageView* SourceMenuItem::imageView()
{
    if (!m_imageView) {
        m_imageView = new KFImageView(this);
        // Presses on the picture have to fall through to the row, whose mousePressEvent reports
        // them. The title does the same.
        m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    return m_imageView;
}

KFLabel* SourceMenuItem::nameField()
{
    if (!m_nameField) {
        m_nameField = KFLabel::labelWithString(QString(), this);
        QFont f = m_nameField->font();
        f.setPixelSize(14);
        m_nameField->setFont(f);
        m_nameField->setAlignment(Qt::AlignHCenter);
        m_nameField->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    return m_nameField;
}

void SourceMenuItem::setImage(const QImage& image)
{
    // Shows the normal picture at once, even on a selected row, and keeps it so that setSelected
    // and leaveEvent can bring it back.
    m_image = image;
    imageView()->setImage(image);
}

void SourceMenuItem::setTextString(const QString& text)
{
    m_text = text;
    nameField()->setStringValue(text);
}

void SourceMenuItem::setTextColor(const QColor& c)
{
    m_textColor = c;
    nameField()->setTextColor(c);
}

void SourceMenuItem::setSelected(bool on)
{
    m_selected = on;
    m_background = on ? grey(55) : grey(25);
    // The getter falls back to the normal picture when no selected one was given, so a row with
    // one picture still works.
    imageView()->setImage(on ? selectedImage() : m_image);
    nameField()->setStringValue(m_text);
    nameField()->setTextColor(on ? selectedTextColor() : m_textColor);
    update();
}

void SourceMenuItem::layoutContent()
{
    // The title is as tall as its font's line: a box of the font's size alone cuts the
    // lower strokes of its characters off.
    const int textHeight = std::max(16, QFontMetrics(nameField()->font()).height());
    // In the row's own terms (origin at the bottom left): m = (h − 52) / 2.
    const double h = height();
    // The 52 points are picture 34, gap 2 and title 16. For h = 90, m is 19: the picture starts at
    // 90 − 37 − 34 = 19 and ends at 53, and the title starts at 90 − 19 − 16 = 55. This layout
    // needs a row taller than 62.
    const double m = (h - 52) / 2;
    if (m > 5) {
        const double imageBottom = m + 18;
        imageView()->setGeometry(QRectF((width() - 34) / 2.0, h - imageBottom - 34, 34, 34).toRect());
        imageView()->show();
        nameField()->setGeometry(QRectF(0, h - m - 16, width(), textHeight).toRect());
    } else if (const int side = std::min(34, int(h) - textHeight - kCompactGaps); side >= kMinImageSide) {
        // A short row (a small screen) keeps its picture, smaller, above the
        // title: the column is read by its pictures.
        const int top = (int(h) - side - 2 - textHeight) / 2;
        imageView()->setGeometry((width() - side) / 2, top, side, side);
        imageView()->show();
        nameField()->setGeometry(0, top + side + 2, width(), textHeight);
    } else {
        imageView()->hide();
        nameField()->setGeometry(QRectF(0, (h - textHeight) / 2, width(), textHeight).toRect());
    }
}

void SourceMenuItem::resizeEvent(QResizeEvent*)
{
    layoutContent();
}

void SourceMenuItem::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), m_background);
}

void SourceMenuItem::enterEvent(QEnterEvent*)
{
    // Without a hover picture the row has no hover look at all, not even the hover text colour.
    if (!hasHighlightedImage())
        return;
    imageView()->setImage(highlightedImage());
    nameField()->setTextColor(highlightedTextColor());
}

void SourceMenuItem::leaveEvent(QEvent*)
{
    // A selected row keeps what enterEvent set. The column gives both states the same picture and
    // colour, so nothing stale stays behind.
    if (m_selected)
        return;
    imageView()->setImage(m_image);
    nameField()->setStringValue(m_text);
    nameField()->setTextColor(m_textColor);
}

void SourceMenuItem::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The row does not select itself; the column does that for all rows together, so that one
    // stays selected.
    if (auto* d = library::answering<SourceMenuItemDelegate>(m_delegate))
        d->sourceMenuItemCilcked(this);
}

// ---- tab column ------------------------------------------------------------------------------

SourceMenuView::SourceMenuView(QWidget* parent)
    : QWidget(parent)
{
}

void SourceMenuView::setDataSourceArray(const QList<SourceMenuModel>& models)
{
    m_models = models;
    setupView();
}

void SourceMenuView::resizeEvent(QResizeEvent*)
{
    setupView();
}

void SourceMenuView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(25));
}

void SourceMenuView::setupView()
{
    // With no width yet the models simply wait in m_models, and the next resize builds the rows.
    if (m_models.isEmpty() || width() == 0)
        return;
    // Pointers obtained from rows() are dead after this, and a row must not cause a rebuild from
    // inside its own event handler.
    for (SourceMenuItem* r : std::as_const(m_rows))
        delete r;
    m_rows.clear();
    const int n = int(m_models.size());
    // Kept fractional so that rounding does not add up: in a column 500 high, row 7 starts near
    // 437.5, where whole steps of 62 would put it at 434.
    const double h = double(height()) / n;
    for (int i = 0; i < n; ++i) {
        const SourceMenuModel& m = m_models[i];
        auto* row = new SourceMenuItem(this);
        row->setGeometry(QRectF(0, i * h, width(), h).toRect());
        row->setTextString(m.title);
        row->setTextColor(grey(147));
        row->setSelectedTextColor(kBlue);
        row->setHighlightedTextColor(kBlue);
        row->setImage(library::image(m.image));
        row->setSelectedImage(library::image(m.selectedImage));
        row->setHighlightedImage(library::image(m.selectedImage));
        row->viewTag = i;
        row->setMDelegate(this);
        // Comes after the setters, which show the normal look as they are called. The choice is
        // read from m_selectIndex and so survives a rebuild.
        row->setSelected(i == m_selectIndex);
        row->show();
        m_rows.append(row);
    }
}

void SourceMenuView::sourceMenuItemCilcked(SourceMenuItem* row)
{
    // The rows are restyled before the delegate hears of it. A click on the tab already selected
    // is reported as well, so its page is asked to load again.
    m_selectIndex = row->viewTag;
    for (SourceMenuItem* r : std::as_const(m_rows))
        r->setSelected(r->viewTag == m_selectIndex);
    if (auto* d = library::answering<SourceMenuViewDelegate>(m_delegate))
        d->sourceMenuViewSelectedAtIndex(this, m_selectIndex);
}

// ---- media page ------------------------------------------------------------------------------

SourceVideoTabView::SourceVideoTabView(QWidget* parent)
    : QWidget(parent)
{
    // The bin is left visible as the first choice. The title order given at the end is the index
    // order that sourceSegmentViewClickedAtIndex expects.
    m_segmentView = new SourceSegmentView(this);
    m_segmentView->setDelegate(this);
    m_localView = new SourceLocalView(this);
    m_openingView = new SourceMaterialView(this);
    m_openingView->hide();
    m_backdropView = new SourceMaterialView(this);
    m_backdropView->hide();
    m_segmentView->setTitleArray({QStringLiteral("本地素材"), QStringLiteral("精美片头"), QStringLiteral("背景样例")});
}

void SourceVideoTabView::resizeEvent(QResizeEvent*)
{
    // The bar takes points 20 to 42, and the three pages share the rest. The max() below stops a
    // page height from going negative in a panel lower than 42.
    m_segmentView->setGeometry((width() - 285) / 2, 20, 285, 22);
    const int top = 20 + 22;
    for (QWidget* v : {static_cast<QWidget*>(m_localView), static_cast<QWidget*>(m_openingView),
                       static_cast<QWidget*>(m_backdropView)})
        v->setGeometry(0, top, width(), std::max(0, height() - top));
}

void SourceVideoTabView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(25));
}

void SourceVideoTabView::requestMaterialCategory()
{
    // Both grids get their type while still hidden, so their catalogues need no click on the bar.
    m_openingView->setMaterialType(SourceMaterialTypeOpening);
    m_backdropView->setMaterialType(SourceMaterialTypeBackdrop);
}

void SourceVideoTabView::sourceSegmentViewClickedAtIndex(SourceSegmentView*, int64_t index)
{
    if (index < 0 || index > 2)
        return;
    m_localView->setVisible(index == 0);
    m_openingView->setVisible(index == 1);
    m_backdropView->setVisible(index == 2);
    if (index == 1)
        m_openingView->setMaterialType(SourceMaterialTypeOpening);
    else if (index == 2)
        m_backdropView->setMaterialType(SourceMaterialTypeBackdrop);
}

// ---- page area -------------------------------------------------------------------------------

SourceTabView::SourceTabView(QWidget* parent)
    : QWidget(parent)
{
    m_contentView = new QWidget(this);
    m_videoTabView = new SourceVideoTabView(m_contentView);
    for (int i = 0; i < 6; ++i)
        m_grids.append(new SourceMaterialView(m_contentView));
    m_musicTabView = new SourceMusicTabView(m_contentView);
    // Needs all eight pages, since it hides them through page() before showing the first.
    setSelectIndex(0);
    // Every catalogue starts now, not when its tab is first shown.
    m_videoTabView->requestMaterialCategory();
    for (int i = 0; i < 6; ++i)
        m_grids[i]->setMaterialType(kGridTypes[i]);
    m_musicTabView->requestMusicCategory();
}

QWidget* SourceTabView::page(int index) const
{
    // Tabs 1 to 6 are shifted by one into m_grids, so index 3 is m_grids[2]. The nullptr at the
    // end cannot reach the loops in this class, which stay within 0 to 7.
    if (index == 0)
        return m_videoTabView;
    if (index >= 1 && index <= 6)
        return m_grids[index - 1];
    if (index == 7)
        return m_musicTabView;
    return nullptr;
}

SourceMaterialView* SourceTabView::gridView(int tab) const
{
    return tab >= 1 && tab <= 6 ? m_grids[tab - 1] : nullptr;
}

void SourceTabView::setSelectIndex(int64_t index)
{
    // Hiding comes before the range check; that is what leaves the area blank for an index out of
    // range.
    for (int i = 0; i < 8; ++i)
        page(i)->hide();
    if (index < 0 || index > 7)
        return;
    page(int(index))->show();
    if (index >= 1 && index <= 6)
        m_grids[int(index) - 1]->setMaterialType(kGridTypes[index - 1]);
    else if (index == 0)
        m_videoTabView->loadData();
    else
        m_musicTabView->loadData();
}

void SourceTabView::resizeEvent(QResizeEvent*)
{
    // The inset of 2 leaves a rim where paintEvent's grey shows, the same grey as a selected row's
    // background.
    m_contentView->setGeometry(rect().adjusted(2, 2, -2, -2));
    for (int i = 0; i < 8; ++i)
        page(i)->setGeometry(m_contentView->rect());
}

void SourceTabView::paintEvent(QPaintEvent* e)
{
    QPainter(this).fillRect(e->rect(), grey(55));
}

// ---- panel -----------------------------------------------------------------------------------

SourceMainView::SourceMainView(QWidget* parent)
    : QWidget(parent)
{
    // Comes before the children, whose rows ask library::image for their pictures.
    library::initResources();
    m_menuView = new SourceMenuView(this);
    m_menuView->setMDelegate(this);
    m_tabView = new SourceTabView(this);
    // models.isEmpty() is evaluated before the append, so it marks the first tab alone as
    // selected.
    QList<SourceMenuModel> models;
    for (const Tab& t : kTabs)
        models.append({QString::fromLatin1(t.image) + QStringLiteral("_Normal"),
                       QString::fromLatin1(t.image) + QStringLiteral("_Down"), QString::fromUtf8(t.title),
                       models.isEmpty()});
    m_menuView->setDataSourceArray(models);
}

void SourceMainView::resizeEvent(QResizeEvent*)
{
    // The column keeps its width and the pages take what remains, down to zero.
    m_menuView->setGeometry(0, 0, kColumnWidth, height());
    m_tabView->setGeometry(kColumnWidth, 0, std::max(0, width() - kColumnWidth), height());
}

void SourceMainView::sourceMenuViewSelectedAtIndex(SourceMenuView*, int64_t index)
{
    m_tabView->setSelectIndex(index);
}
