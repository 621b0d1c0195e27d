/*
 * Shows the caption animations as a two-column grid of tiles built from a JSON list, and writes
 * the index of the chosen tile to the bound layer. A mouse release travels from EffectButton to
 * the view through the delegate: the first call frames the tile and sets the layer's motion, and a
 * second release on the same tile also posts a notification. Binding runs the other way, from the
 * layer's motion to the framed tile, and writes nothing. Both directions rely on a tile's position
 * in m_tiles, its tag and the motion code being the same number.
 */
#include "TextDynamicEffectView.h"

#include "FlippedViews.h"
#include "KFFont.h"
#include "KFScroller.h"
#include "NotificationCenter.h"
#include "TextResources.h"
#include "VENotificationValues.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {
const QColor kPageGrey(25, 25, 25);
constexpr int kTile = 100;
// Distance from one tile's origin to the next, which leaves a gap of 120 - 100 = 20 in both
// directions.
constexpr int kPitch = 120;
} // namespace

// ---- EffectButton ----------------------------------------------------------------------------

EffectButton::EffectButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

void EffectButton::setBorderWidth(int w)
{
    m_borderWidth = w;
    update();
}

void EffectButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 3, 3);
    // The rounded clip trims the corners of the picture; it is lifted again before the border is
    // drawn.
    p.setClipPath(clip);
    const double W = width();
    if (!m_picture.isNull())
        p.drawImage(QRectF((W - 100) / 2, 0, 100, 80), m_picture);
    const QFont font = kf::systemFont(12);
    const QFontMetricsF fm(font);
    const double measured = fm.horizontalAdvance(m_title);
    // The title is centred by hand: text 60 wide on a tile of 100 starts at x = 20. Text wider
    // than the tile starts at 0 and loses its end, not both ends.
    const double w = std::min(measured, W);
    p.setFont(font);
    QColor c(Qt::white);
    c.setAlphaF(0.6f);
    p.setPen(c);
    p.drawText(QRectF((W - w) / 2, 80, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, m_title);
    if (m_borderWidth > 0) {
        p.setClipping(false);
        QPen pen(QColor(255, 165, 0), m_borderWidth);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // A pen draws half its width on each side of the path. Moving the path in by half, 1 pixel
        // for a border of 2, keeps the whole line inside the tile.
        const double half = m_borderWidth / 2.0;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 3, 3);
    }
}

void EffectButton::mousePressEvent(QMouseEvent* e)
{
    // The tile tracks no press: only its release counts.
    e->accept();
}

void EffectButton::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
}

// The base class handler isn't called, so a mouse click on a tile emits no clicked() signal; the
// delegate is the way to hear of it.
void EffectButton::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (delegate)
        delegate->effectButtonMouseUp(this);
    // Read before the increment: the first release sees 0 and leaves 1, the second sees 1, reports
    // the double click and goes back to 0. No time limit applies between the two.
    const bool second = m_doubleClickCount > 0;
    ++m_doubleClickCount;
    if (second) {
        if (delegate)
            delegate->effectButtonDoubleClickMouseUp(this);
        m_doubleClickCount = 0;
    }
}

// ---- TextDynamicEffectView ----------------------------------------------------------------------

TextDynamicEffectView::TextDynamicEffectView(QWidget* parent, const QString& settingPath)
    : QWidget(parent)
{
    // Has to run before the list and the pictures are read from the ":/text" resource paths below.
    textres::initResources();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPageGrey);
    setPalette(pal);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    // The scroll area must not size the content itself: the height comes from the number of rows
    // and the width from layoutTiles and eventFilter.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_scroll->viewport()->setPalette(pal);

    m_content = new KFFlippedView;
    m_content->setAutoFillBackground(true);
    m_content->setPalette(pal);
    // A provisional size, replaced once the number of tiles is known.
    m_content->resize(width(), 1180);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->installEventFilter(this);

    QFile file(settingPath.isEmpty() ? QStringLiteral(":/text/Setting.txt") : settingPath);
    // A file that can't be opened or parsed leaves both lists empty, and the page then has no
    // tiles.
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        for (const QJsonValue& v : o.value(QStringLiteral("Data")).toArray())
            m_imageArray << v.toString();
        for (const QJsonValue& v : o.value(QStringLiteral("Name")).toArray())
            m_titleArray << v.toString();
    }
    // A list longer than the other is read no farther than the shorter one.
    const qsizetype n = std::min(m_imageArray.size(), m_titleArray.size());
    // Two tiles a row, rounded up, without the gap after the last row: 5 tiles make 3 rows and a
    // height of 3 * 120 - 20 = 340. The test for 0 avoids a height of -20.
    m_content->resize(width(), n > 0 ? int((n + 1) / 2) * kPitch - 20 : 0);
    // Pictures are looked for next to the list they are named in.
    const QString folder = settingPath.isEmpty() ? QStringLiteral(":/text") : QFileInfo(settingPath).absolutePath();
    for (qsizetype i = 0; i < n; ++i) {
        auto* tile = new EffectButton(m_content);
        tile->setTag(int(i));
        tile->setTitle(m_titleArray.at(i));
        // A picture that can't be loaded stays null; the tile then paints its title alone.
        tile->setPicture(QImage(folder + QLatin1Char('/') + m_imageArray.at(i) + QStringLiteral(".jpg")));
        tile->delegate = this;
        // Tile 3 lands in column 1 of row 1, at (150, 120).
        tile->setGeometry(int(i % 2) * kPitch + 30, int(i / 2) * kPitch, kTile, kTile);
        m_tiles << tile;
    }
    layoutTiles();
}

void TextDynamicEffectView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutTiles();
}

// The viewport can change width without the view being resized, for instance when the vertical
// scroll bar appears, and resizeEvent would miss that. The event is passed on, not consumed.
bool TextDynamicEffectView::eventFilter(QObject* watched, QEvent* e)
{
    // The content is as wide as the scroll area's visible part.
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize)
        m_content->resize(std::max(0, m_scroll->viewport()->width()), m_content->height());
    return QWidget::eventFilter(watched, e);
}

void TextDynamicEffectView::layoutTiles()
{
    m_scroll->setGeometry(rect());
    m_content->resize(std::max(0, m_scroll->viewport()->width()), m_content->height());
}

void TextDynamicEffectView::setSubtitleModel(const KFSubtitleBaseModelPtr& layer)
{
    m_subtitleModel = layer;
    // Binding shows the layer's animation; only a click on a tile chooses one.
    const int k = layer ? std::max(0, int(layer->motion)) : 0;
    // No layer or a negative motion frames tile 0. A motion beyond the last tile leaves the
    // present frame where it is.
    if (k < m_tiles.size())
        showChosen(m_tiles.at(k));
}

void TextDynamicEffectView::showChosen(EffectButton* tile)
{
    for (EffectButton* other : std::as_const(m_tiles)) {
        if (other == tile)
            continue;
        // Clearing the other counts means two releases make a double click only when no other tile
        // was chosen in between. The chosen tile keeps its own count, since this runs in the
        // middle of its release.
        other->setDoubleClickCount(0);
        other->setBorderWidth(0);
    }
    tile->setBorderWidth(2);
}

void TextDynamicEffectView::effectButtonMouseUp(EffectButton* tile)
{
    showChosen(tile);
    const int k = tile->tag();
    // The motion is set on the first of the two delegate calls, so it is already on the layer when
    // a double click posts the notification.
    if (m_subtitleModel)
        m_subtitleModel->setMotion(k);
}

void TextDynamicEffectView::effectButtonDoubleClickMouseUp(EffectButton*)
{
    postSubtitleChangeMotionInEditNotification(m_subtitleModel);
}

void TextDynamicEffectView::postSubtitleChangeMotionInEditNotification(const KFSubtitleBaseModelPtr& layer)
{
    if (!layer)
        return;
    NotificationCenter::defaultCenter().post(QStringLiteral("SubtitleChangeMotionInEditNotification"), nullptr,
                                             {{QStringLiteral("subtitleModel"), QVariant::fromValue(layer)}});
}
