/*
 * Shows the export dialog's format tiles and quality buttons and turns clicks on them into
 * signals. A pressed tile reports to its page, the page marks that tile alone and emits its
 * format, and the tab view passes the format on under its own signal. Filling a page selects the
 * first tile silently, so an owner hears nothing until setSelectedIndex is called or the user
 * clicks. Tiles are placed by hand from the page width and laid out again on each resize. The
 * quality row is separate: it keeps one index and reports user clicks only.
 */
#include "KFExportTabView.h"

#include "KFExportImages.h"

#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <cmath>

namespace {

QColor grey(int n) { return QColor(n, n, n); }

// Both steps are needed: the palette only names the colour, and a child widget paints it only with
// autoFillBackground on.
void fillBackground(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

} // namespace

// ---- tile --------------------------------------------------------------------------------

KFExportFormatCell::KFExportFormatCell(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void KFExportFormatCell::setExportFormat(KFExportFormat format)
{
    m_exportFormat = format;
    setImageName(KFExportFormatEnum::stringFromFormat(format));
}

void KFExportFormatCell::setImageName(const QString& name)
{
    m_imageName = name;
    m_normal = KFExportImages::imageNamed(name + QStringLiteral("_normal"));
    m_highlighted = KFExportImages::imageNamed(name + QStringLiteral("_on"));
    m_selectedImage = KFExportImages::imageNamed(name + QStringLiteral("_selected"));
    // Reloading the pictures respects the current state, so setSelected and setImageName may be
    // called in either order.
    m_shown = m_selected ? m_selectedImage : m_normal;
    update();
}

void KFExportFormatCell::setSelected(bool on)
{
    m_selected = on;
    m_shown = on ? m_selectedImage : m_normal;
    update();
}

void KFExportFormatCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), grey(27));
    // A picture that could not be loaded leaves the plain grey tile with its frame, which can
    // still be pressed.
    if (!m_shown.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_shown);
    }
    p.setPen(QPen(grey(75), 0.5));
    // The pen is half a pixel wide and centred on its path. Moving the path in by 0.25 keeps the
    // whole stroke inside: on a 100-pixel tile it covers 0 to 0.5 and 99.5 to 100.
    p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

// A press never toggles: a tile already selected stays so and reports again. The tile marks itself
// first; the page's handler then clears the others.
void KFExportFormatCell::mousePressEvent(QMouseEvent*)
{
    setSelected(true);
    emit formatCellClicked(this, m_selected);
}

void KFExportFormatCell::enterEvent(QEnterEvent*)
{
    // A selected tile keeps its picture under the mouse, and one without a highlighted picture
    // keeps the normal one.
    if (!m_selected && !m_highlighted.isNull()) {
        m_shown = m_highlighted;
        update();
    }
}

void KFExportFormatCell::leaveEvent(QEvent*)
{
    if (!m_selected) {
        m_shown = m_normal;
        update();
    }
}

// ---- page ------------------------------------------------------------------------------

KFExportFormatView::KFExportFormatView(QWidget* parent)
    : QWidget(parent)
{
    fillBackground(this, grey(27));
    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget;
    fillBackground(m_content, grey(44));
    // The content is made without a parent; setWidget hands it to the scroll area, which then owns
    // it.
    m_scrollView->setWidget(m_content);
    fillBackground(m_scrollView->viewport(), grey(44));
}

// The 60 is two side margins of 10 and two gaps of 20; the height keeps the 86:87 shape. At width
// 318 a tile is 86 by 87, and index 4 (second row, middle) stands at x = 10 + 106 = 116, y = 25 +
// 112 = 137.
QRectF KFExportFormatView::tileFrame(int index, double width)
{
    const double w = (width - 60) / 3;
    const double h = w / 86 * 87;
    return QRectF(10 + (index % 3) * (w + 20), 25 + (index / 3) * (h + 25), w, h);
}

void KFExportFormatView::setDataSourceArray(const QList<KFExportFormat>& formats)
{
    // The page owns its tiles through m_cells, so pointers taken from cells() earlier are dead
    // after this call.
    qDeleteAll(m_cells);
    m_cells.clear();
    m_formats = formats;
    for (int i = 0; i < formats.size(); ++i) {
        auto* cell = new KFExportFormatCell(m_content);
        cell->setExportFormat(formats.at(i));
        cell->selecteTag = i;
        cell->setSelected(i == 0);
        connect(cell, &KFExportFormatCell::formatCellClicked, this,
                [this](KFExportFormatCell* c, bool) { setSelectedIndex(c->selecteTag); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        cell->show();
        m_cells.append(cell);
    }
    m_selectedIndex = 0;
    layoutTiles();
}

// An index outside the list clears all the marks and reports nothing, but is still stored.
void KFExportFormatView::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    for (auto* cell : std::as_const(m_cells))
        cell->setSelected(cell->selecteTag == index);
    if (index >= 0 && index < m_cells.size())
        emit formatViewSelectedFormat(this, m_cells.at(index)->exportFormat());
}

void KFExportFormatView::resizeEvent(QResizeEvent*)
{
    layoutTiles();
}

void KFExportFormatView::layoutTiles()
{
    m_scrollView->setGeometry(rect());
    const double pageWidth = width();
    double bottom = 0;
    for (int i = 0; i < m_cells.size(); ++i) {
        const QRectF f = tileFrame(i, pageWidth);
        m_cells[i]->setGeometry(f.toRect());
        bottom = std::max(bottom, f.bottom());
    }
    // The scroll area does not size its content itself, so the scroll range comes from here. Six
    // tiles at width 318 end at 137 + 87 = 224, which gives a height of 249 with the bottom
    // margin.
    m_content->resize(int(pageWidth), int(std::ceil(bottom + 25)));
}

// ---- tabs ------------------------------------------------------------------------------

KFExportTabView::KFExportTabView(QWidget* parent)
    : QWidget(parent)
{
    fillBackground(this, grey(27));
    m_tabView = new QStackedWidget(this);
    m_videoButton = new QPushButton(QStringLiteral("视频"), this);
    m_audioButton = new QPushButton(QStringLiteral("音频"), this);
    for (QPushButton* b : {m_videoButton, m_audioButton}) {
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_videoButton->setGeometry(0, 0, 108, 35);
    m_audioButton->setGeometry(108, 0, 108, 35);
    m_lineView = new QWidget(this);
    fillBackground(m_lineView, grey(44));
    m_videoFormat = makePage({0, 1, 2, 3, 4, 5});
    m_tabView->addWidget(m_videoFormat);
    m_audioButton->hide();
    connect(m_videoButton, &QPushButton::clicked, this, [this] { setSelectedIndex(0); });
    connect(m_audioButton, &QPushButton::clicked, this, [this] { setSelectedIndex(1); });
    styleTabButton(m_videoButton, true);
    styleTabButton(m_audioButton, false);
    // The line has the selected tab's grey and covers the border between tab and page, so that the
    // two look joined.
    m_lineView->setGeometry(1, 34, 107, 2);
    m_lineView->raise();
}

// The page gets its expected size before its tiles are placed; the limit of 1 keeps that size
// valid while the tab view is still small. It has no parent until addWidget takes it over.
KFExportFormatView* KFExportTabView::makePage(const QList<KFExportFormat>& formats)
{
    auto* page = new KFExportFormatView;
    page->resize(std::max(1, width()), std::max(1, height() - 34));
    page->setDataSourceArray(formats);
    connect(page, &KFExportFormatView::formatViewSelectedFormat, this,
            [this](KFExportFormatView*, KFExportFormat f) { emit exportTabViewSelectedFormat(this, f); });
    return page;
}

int KFExportTabView::pageCount() const
{
    return m_tabView->count();
}

void KFExportTabView::styleTabButton(QPushButton* b, bool selected)
{
    // The first arg() replaces all three %1 marks and the second all three %2: a selected tab gets
    // background 44 and border 75, the other 27 and 51.
    b->setStyleSheet(QStringLiteral("QPushButton { color: rgb(204,204,204); font-size: 14px; background: rgb(%1,%1,%1);"
                                    " border: 1px solid rgb(%2,%2,%2); }")
                         .arg(selected ? 44 : 27)
                         .arg(selected ? 75 : 51));
}

void KFExportTabView::setIsContainsAudio(bool on)
{
    m_containsAudio = on;
    m_audioButton->hide();
    // The page count serves as the state, so a repeated call with the same value adds or removes
    // no second page.
    if (on && m_tabView->count() == 1) {
        m_audioButton->show();
        m_audioFormat = makePage({6, 7});
        m_tabView->addWidget(m_audioFormat);
        m_tabView->setCurrentIndex(0);
    } else if (!on && m_tabView->count() == 2) {
        QWidget* last = m_tabView->widget(1);
        m_tabView->removeWidget(last);
        // removeWidget only takes the page out of the stack. The deletion waits for the event
        // loop, and the QPointer m_audioFormat then becomes null by itself.
        last->deleteLater();
    }
    if (on)
        m_audioButton->show();
}

void KFExportTabView::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    KFExportFormatView* page = index == 0 ? m_videoFormat : m_audioFormat.data();
    styleTabButton(m_videoButton, index == 0);
    styleTabButton(m_audioButton, index == 1);
    m_lineView->move(index == 0 ? 1 : 109, 34);
    // Selecting the page's current tile again makes it emit its format, so changing the tab also
    // changes the export format.
    if (page)
        page->setSelectedIndex(page->selectedIndex());
    if (index >= 0 && index < m_tabView->count())
        m_tabView->setCurrentIndex(index);
}

void KFExportTabView::resizeEvent(QResizeEvent*)
{
    m_tabView->setGeometry(0, 34, width(), std::max(0, height() - 34));
    m_lineView->raise();
}

void KFExportTabView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(grey(75));
    p.drawRect(QRectF(m_tabView->geometry()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- quality row ----------------------------------------------------------------------------

KFExportQualityView::KFExportQualityView(QWidget* parent)
    : QWidget(parent)
{
    fillBackground(this, grey(27));
    const char* titles[] = {"高", "标准", "一般"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(titles[i]), this);
        // With auto-exclusion on, Qt would not let the checked button be unchecked from code, and
        // an index of -1 could not show an empty row.
        b->setAutoExclusive(false);
        b->setFocusPolicy(Qt::NoFocus);
        // The indicator is drawn here: the style's own, in the dark palette, is a dark ring
        // on a dark row that can hardly be seen, so the choices did not look like choices.
        b->setStyleSheet(QStringLiteral(
            "QRadioButton { color: rgb(204,204,204); font-size: 14px; }"
            "QRadioButton::indicator { width: 12px; height: 12px; border-radius: 7px;"
            " border: 1px solid rgb(143,143,143); background: rgb(44,44,44); }"
            "QRadioButton::indicator:checked { border: 1px solid rgb(38,135,255);"
            " background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
            " stop:0 rgb(255,255,255), stop:0.38 rgb(255,255,255), stop:0.48 rgb(38,135,255),"
            " stop:1 rgb(38,135,255)); }"));
        connect(b, &QRadioButton::clicked, this, [this, i] {
            // A click on the checked button has just unchecked it; this checks it again. Qt emits
            // clicked for user clicks but not for setChecked, so setting the index from code stays
            // silent.
            setSelectedIndex(i);
            emit qualityViewSelectedIndex(this, m_selectedIndex);
        });
        m_buttons[i] = b;
    }
    setSelectedIndex(1);
}

void KFExportQualityView::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setChecked(i == index);
}

void KFExportQualityView::resizeEvent(QResizeEvent*)
{
    const int h = height();
    m_buttons[0]->setGeometry(0, 0, 55, h);
    // The middle button is centred and rounded down: in a row 330 wide it starts at 165 - 27.5 =
    // 137.5, so at 137.
    m_buttons[1]->setGeometry(int(std::floor(width() / 2.0 - 27.5)), 0, 55, h);
    m_buttons[2]->setGeometry(width() - 55, 0, 55, h);
}

void KFExportQualityView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), grey(27));
}
