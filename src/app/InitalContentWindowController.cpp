/*
 * Puts up the start window: three aspect-ratio buttons, a button to open a project and a short
 * list of recent projects. A click on a shape stores its ratio in the shared project manager and
 * then runs the content's jumpMainBlock, which the window passes on through jumpBtn to its own
 * jumpMainBlock; the open button and the recent rows call their blocks directly. The window's
 * height depends on the list: refreshRecent rebuilds the rows when the content is shown,
 * preferredHeight turns their number into a height, and the window takes that height each time it
 * becomes active.
 */
#include "InitalContentWindowController.h"

#include "KFAppVersion.h"
#include "KFFont.h"
#include "KFLabel.h"
#include "KFProjectManager.h"
#include "KFWindowDrag.h"
#include "RecentProjects.h"
#include "UserDefaults.h"
#include "ViewFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

// ---- KFShapeButton --------------------------------------------------------------

KFShapeButton::KFShapeButton(double ratio, const QString& title, const QString& subtitle,
                             QWidget* parent)
    : KFButton(parent)
    , m_ratio(ratio)
    , m_subtitle(subtitle)
{
    setTitle(title);
    setFont(kf::systemFont(13));
    setBackgroundNormalColor(QColor(40, 40, 40));
    setBackgroundHoverColor(QColor(52, 52, 52));
    setBackgroundHighlightColor(QColor(30, 30, 30));
    setBackgroundSelectedColor(QColor(40, 40, 40));
    setNormalColor(Qt::white);
    setHoverColor(Qt::white);
    setHighlightColor(Qt::white);
    setSelectedColor(Qt::white);
    setCursor(Qt::PointingHandCursor);
}

// Paints everything itself, back to front: layer background, inner fill, shape, two lines of text,
// then border and focus ring last so that nothing covers them.
void KFShapeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Only hover and highlight change the fill; a selected button keeps the normal one, which the
    // constructor sets to the same grey as the selected colour.
    QColor bg = backgroundNormalColor();
    if (buttonState() == KFButtonStateHover)
        bg = backgroundHoverColor();
    else if (buttonState() == KFButtonStateHighlight)
        bg = backgroundHighlightColor();
    paintLayerBackground(p, r);
    kf::fillRoundedRect(p, r.adjusted(2, 2, -2, -2), 2, bg);

    // The shape: a frame of the picture's proportions inside a 44-point box.
    const double box = 44;
    // The longer side fills the box and the other follows the ratio: 16:9 gives 44 x 24.75, 9:16
    // gives 24.75 x 44, 4:3 gives 44 x 33.
    const double w = m_ratio >= 1 ? box : box * m_ratio;
    const double h = m_ratio >= 1 ? box / m_ratio : box;
    // Half the spare height goes above the shape, so each ratio is centred on y = 38 and the three
    // buttons line up side by side.
    const QRectF shape(r.center().x() - w / 2, 16 + (box - h) / 2, w, h);
    p.setPen(QPen(buttonState() == KFButtonStateHover ? QColor(7, 171, 227) : QColor(200, 200, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shape, 2, 2);

    p.setPen(titleColor().isValid() ? titleColor() : QColor(Qt::white));
    p.setFont(kf::systemFont(14, true));
    p.drawText(QRectF(0, 68, r.width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, title());
    p.setPen(QColor(153, 153, 153));
    p.setFont(kf::systemFont(11));
    p.drawText(QRectF(0, 88, r.width(), 16), Qt::AlignHCenter | Qt::AlignVCenter, m_subtitle);
    paintLayerBorder(p, r);
    paintFocusRing(p, r);
}

// ---- KFRecentProjectRow -------------------------------------------------------------

namespace {
constexpr int kShapesHeight = 230;  // the window's height without a recent list
constexpr int kRecentTitleHeight = 24;
constexpr int kRecentRowHeight = 24;
constexpr int kRecentShown = 5;
} // namespace

// Whether the file is missing is settled once, here; a file that goes or comes back later shows
// only when refreshRecent builds new rows. A path that names a folder counts as missing too.
KFRecentProjectRow::KFRecentProjectRow(const QString& path, QWidget* parent)
    : QPushButton(parent)
    , m_path(path)
    , m_missing(!QFileInfo(path).isFile())
{
    setFlat(true);
    // Tab reaches the row but a click does not focus it, so choosing with the mouse leaves the
    // keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    // A disabled button emits no clicked signal, so openRecentBlock does not run for a file that
    // was missing when the row was built.
    setEnabled(!m_missing);
    setCursor(m_missing ? Qt::ArrowCursor : Qt::PointingHandCursor);
    const QFileInfo info(path);
    setText(info.fileName());
    setToolTip(m_missing ? QStringLiteral("%1\n文件已移动或删除").arg(QDir::toNativeSeparators(path))
                         : QDir::toNativeSeparators(path));
}

void KFRecentProjectRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    if (underMouse() && isEnabled())
        p.fillRect(r, QColor(45, 45, 45));
    const QFileInfo info(m_path);
    p.setFont(kf::systemFont(12));
    p.setPen(m_missing ? QColor(110, 110, 110) : QColor(230, 230, 230));
    const QString name = info.fileName();
    // The name gets at most half the row, so a long one is shortened in the middle and still
    // leaves room for the folder.
    const int nameWidth = std::min(p.fontMetrics().horizontalAdvance(name), r.width() / 2);
    p.drawText(QRect(r.x() + 8, r.y(), nameWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(name, Qt::ElideMiddle, nameWidth));
    p.setFont(kf::systemFont(11));
    p.setPen(QColor(120, 120, 120));
    const QString where = m_missing ? QStringLiteral("文件已移动或删除") : QDir::toNativeSeparators(info.absolutePath());
    // The folder takes what is left, with a gap of 12 and a margin of 8 at the right: in a row 400
    // wide with a name of 100 it starts at 120 and is 272 wide, ending at 392.
    const QRect rest(r.x() + 8 + nameWidth + 12, r.y(), r.width() - nameWidth - 28, r.height());
    p.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(where, Qt::ElideMiddle, rest.width()));
}

// ---- InitalContentController -------------------------------------------------------

InitalContentController::InitalContentController(QWidget* parent)
    : QWidget(parent)
{
    viewDidLoad();
}

void InitalContentController::viewDidLoad()
{
    ViewFrame::setBackgroundColor(this, QColor(27, 27, 27));
    m_phoneBtn = new KFShapeButton(9.0 / 16.0, QStringLiteral("9:16"), QStringLiteral("竖屏"), this);
    m_defaultBtn = new KFShapeButton(16.0 / 9.0, QStringLiteral("16:9"), QStringLiteral("宽屏"), this);
    m_oldBtn = new KFShapeButton(4.0 / 3.0, QStringLiteral("4:3"), QStringLiteral("标准"), this);
    // Layer-backed, corner radius 3, a 2-point border RGB(7, 171, 227) (the
    // button's four looks carry the same border, as a look change re-applies it).
    const QColor border(7, 171, 227);
    for (KFButton* b : {m_phoneBtn, m_defaultBtn, m_oldBtn}) {
        b->setWantsLayer(true);
        b->setCornerNormalRadius(3);
        b->setCornerHoverRadius(3);
        b->setCornerHighlightRadius(3);
        b->setCornerSelectedRadius(3);
        b->setBorderNormalWidth(2);
        b->setBorderHoverWidth(2);
        b->setBorderHighlightWidth(2);
        b->setBorderSelectedWidth(2);
        b->setBorderNormalColor(border);
        b->setBorderHoverColor(border);
        b->setBorderHighlightColor(border);
        b->setBorderSelectedColor(border);
        b->setHasBorder(true);
        b->setLayerCornerRadius(3);
        b->setLayerBorderWidth(2);
        b->setLayerBorderColor(border);
    }
    for (KFButton* b : {m_phoneBtn, m_defaultBtn, m_oldBtn})
        b->setKeyboardFocusable(true);
    setTabOrder(m_phoneBtn, m_defaultBtn);
    setTabOrder(m_defaultBtn, m_oldBtn);
    connect(m_phoneBtn, &QPushButton::clicked, this, &InitalContentController::phoneAction);
    connect(m_defaultBtn, &QPushButton::clicked, this, &InitalContentController::defaultAction);
    connect(m_oldBtn, &QPushButton::clicked, this, &InitalContentController::oldAction);

    m_versionField = KFLabel::labelWithString(QStringLiteral("V %1").arg(KFAppVersion::shortVersion()), this);
    m_versionField->setFont(kf::systemFont(11));
    m_versionField->setTextColor(QColor(120, 120, 120));
    m_versionField->setAlignment(Qt::AlignRight);

    m_openBtn = new KFButton(QStringLiteral("打开项目…"), this);
    m_openBtn->setFont(kf::systemFont(12));
    m_openBtn->setNormalColor(QColor(7, 171, 227));
    m_openBtn->setHoverColor(QColor(60, 200, 250));
    m_openBtn->setHighlightColor(QColor(7, 171, 227));
    m_openBtn->setSelectedColor(QColor(7, 171, 227));
    m_openBtn->setCursor(Qt::PointingHandCursor);
    m_openBtn->setKeyboardFocusable(true);
    // The block is looked up at the click, so it may be set after construction; while it is empty
    // the click does nothing.
    connect(m_openBtn, &QPushButton::clicked, this, [this] {
        if (openProjectBlock)
            openProjectBlock();
    });
    m_recentTitle = KFLabel::labelWithString(QStringLiteral("最近的项目"), this);
    m_recentTitle->setFont(kf::systemFont(11));
    m_recentTitle->setTextColor(QColor(150, 150, 150));
    // Must come after all the buttons and labels exist, because it ends in resizeEvent, which
    // places each of them.
    refreshRecent();

    // Every start puts the timeline ruler back to its first scale.
    UserDefaults& d = UserDefaults::standard();
    // Written when the content is built, not when it is shown: showing the same window again
    // leaves these values alone.
    d.setDouble(QStringLiteral("rulerStep"), double(8.0f));
    d.setInteger(QStringLiteral("rulerViewWidth"), 3000);
    d.setDouble(QStringLiteral("sliderX"), double(0.0f));
    d.setDictionary(QStringLiteral("rulerRaito"),
                    QVariantMap{{QStringLiteral("valueChange"), QStringLiteral("no")},
                                {QStringLiteral("rulerRaito"), 1.0}});
}

// Lays out by hand from the current size and the number of recent rows. The event itself is not
// read, which lets refreshRecent pass null.
void InitalContentController::resizeEvent(QResizeEvent*)
{
    // The default shape in the middle, the phone shape left, 4:3 right.
    const int bw = 130, bh = 112, gap = 20;
    // 430 in all; in a window 600 wide the shapes start at 85, 235 and 385.
    const int total = 3 * bw + 2 * gap;
    const int x0 = (width() - total) / 2;
    // The shapes where they always stood; the recent list below them.
    const int shapes = height() - recentHeight();
    // At the preferred height `shapes` is 230 however long the list is, so y is (230 - 112) / 2 -
    // 8 = 51. In a lower window the buttons stop at 8 from the top.
    const int y = std::max(8, (shapes - bh) / 2 - 8);
    m_phoneBtn->setGeometry(x0, y, bw, bh);
    m_defaultBtn->setGeometry(x0 + bw + gap, y, bw, bh);
    m_oldBtn->setGeometry(x0 + 2 * (bw + gap), y, bw, bh);
    m_versionField->setGeometry(width() - 110, shapes - 22, 100, 18);
    m_openBtn->setGeometry(10, shapes - 26, 90, 22);
    m_recentTitle->setGeometry(18, shapes + 4, 200, 16);
    for (int i = 0; i < m_recentRows.size(); ++i)
        m_recentRows[i]->setGeometry(10, shapes + kRecentTitleHeight + i * kRecentRowHeight, width() - 20,
                                     kRecentRowHeight);
}

// Without rows the title's band goes as well, so the result is 0; three rows take 24 + 72 + 10 =
// 106.
int InitalContentController::recentHeight() const
{
    return m_recentRows.isEmpty() ? 0 : kRecentTitleHeight + int(m_recentRows.size()) * kRecentRowHeight + 10;
}

void InitalContentController::refreshRecent()
{
    // Later, not at once: a row's own click may lead here.
    for (KFRecentProjectRow* row : std::as_const(m_recentRows)) {
        // deleteLater leaves the old row alive until the event loop runs, so it is hidden now or
        // it would show along with the new ones.
        row->hide();
        row->deleteLater();
    }
    // Emptied before the layout below, so that rows waiting for deletion are neither counted nor
    // placed.
    m_recentRows.clear();
    const QStringList recent = RecentProjects::list().mid(0, kRecentShown);
    for (const QString& path : recent) {
        auto* row = new KFRecentProjectRow(path, this);
        // The path is captured by value, as the click comes long after the loop and its list are
        // gone.
        connect(row, &QPushButton::clicked, this, [this, path] {
            if (openRecentBlock)
                openRecentBlock(path);
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        row->show();
        m_recentRows.append(row);
    }
    m_recentTitle->setVisible(!m_recentRows.isEmpty());
    // A new number of rows does not change this widget's size, so Qt would send no resize event
    // and the new rows would stay unplaced.
    resizeEvent(nullptr);
}

// 230 with no recent projects, up to 230 + 154 = 384 with five.
int InitalContentController::preferredHeight() const
{
    return kShapesHeight + recentHeight();
}

void InitalContentController::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    refreshRecent();
    // The default shape is the one Enter chooses until the user moves.
    QWidget* f = focusWidget();
    // focusWidget() also names the child that last took focus while the window was inactive, so a
    // shape chosen before the window was hidden stays chosen.
    if (f != m_phoneBtn && f != m_defaultBtn && f != m_oldBtn)
        m_defaultBtn->setFocus(Qt::OtherFocusReason);
}

void InitalContentController::keyPressEvent(QKeyEvent* e)
{
    const QList<KFButton*> order{m_phoneBtn, m_defaultBtn, m_oldBtn};
    // -1 when the focus is elsewhere: a recent row is no KFButton and casts to null, and the open
    // button is not in the list.
    const int at = order.indexOf(qobject_cast<KFButton*>(focusWidget()));
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && e->modifiers() == Qt::NoModifier) {
        const int step = e->key() == Qt::Key_Left ? -1 : 1;
        // From outside the shapes either arrow goes to the middle one. Among them the ends do not
        // wrap: Left on the first stays at 0, Right on the last stays at 2.
        const int next = at < 0 ? 1 : std::clamp(at + step, 0, int(order.size()) - 1);
        order.at(next)->setFocus(Qt::TabFocusReason);
        return;
    }
    QWidget::keyPressEvent(e);
}

// As in the two actions below, the ratio is stored before the jump, so the block that runs next
// already finds it in the manager.
void InitalContentController::phoneAction()
{
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType9x16);
    jumpMainController();
}

void InitalContentController::defaultAction()
{
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    jumpMainController();
}

void InitalContentController::oldAction()
{
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType4x3);
    jumpMainController();
}

void InitalContentController::jumpMainController()
{
    if (jumpMainBlock)
        jumpMainBlock();
}

// ---- InitalContentWindowController ---------------------------------------------------

InitalContentWindowController::InitalContentWindowController(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("InitalContentWindow"));
    setWindowTitle(QStringLiteral("Reelwright"));
    m_content = new InitalContentController(this);
    // Goes through jumpBtn so that the window's own block is read at the click and can be set
    // after this constructor.
    m_content->jumpMainBlock = [this] { jumpBtn(); };
    setCentralWidget(m_content);
    KFWindowDrag::install(m_content);
}

void InitalContentWindowController::jumpBtn()
{
    if (jumpMainBlock)
        jumpMainBlock();
}

// Fixes the size, so the user cannot resize the window, and centres it in the screen's area free
// of task bars. With no screen at all only the size is set.
void InitalContentWindowController::setFrameCentred(const QSize& size)
{
    setFixedSize(size);
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        const QRect a = s->availableGeometry();
        move(a.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void InitalContentWindowController::windowDidBecomeMain()
{
    setFrameCentred(QSize(kMainSize.width(), m_content->preferredHeight()));
}

void InitalContentWindowController::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Qt sends this event for losing activation as well as gaining it; only the gain sizes and
    // centres the window.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        windowDidBecomeMain();
}
