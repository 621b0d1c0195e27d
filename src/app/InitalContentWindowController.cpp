#include "InitalContentWindowController.h"

#include "KFAppVersion.h"
#include "KFFont.h"
#include "KFLabel.h"
#include "KFProjectManager.h"
#include "KFWindowDrag.h"
#include "UserDefaults.h"
#include "ViewFrame.h"

#include <QCoreApplication>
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

void KFShapeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QColor bg = backgroundNormalColor();
    if (buttonState() == KFButtonStateHover)
        bg = backgroundHoverColor();
    else if (buttonState() == KFButtonStateHighlight)
        bg = backgroundHighlightColor();
    paintLayerBackground(p, r);
    kf::fillRoundedRect(p, r.adjusted(2, 2, -2, -2), 2, bg);

    // The shape: a frame of the picture's proportions inside a 44-point box.
    const double box = 44;
    const double w = m_ratio >= 1 ? box : box * m_ratio;
    const double h = m_ratio >= 1 ? box / m_ratio : box;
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

    // Every start puts the timeline ruler back to its first scale.
    UserDefaults& d = UserDefaults::standard();
    d.setDouble(QStringLiteral("rulerStep"), double(8.0f));
    d.setInteger(QStringLiteral("rulerViewWidth"), 3000);
    d.setDouble(QStringLiteral("sliderX"), double(0.0f));
    d.setDictionary(QStringLiteral("rulerRaito"),
                    QVariantMap{{QStringLiteral("valueChange"), QStringLiteral("no")},
                                {QStringLiteral("rulerRaito"), 1.0}});
}

void InitalContentController::resizeEvent(QResizeEvent*)
{
    // The default shape in the middle, the phone shape left, 4:3 right.
    const int bw = 130, bh = 112, gap = 20;
    const int total = 3 * bw + 2 * gap;
    const int x0 = (width() - total) / 2;
    const int y = std::max(8, (height() - bh) / 2 - 8);
    m_phoneBtn->setGeometry(x0, y, bw, bh);
    m_defaultBtn->setGeometry(x0 + bw + gap, y, bw, bh);
    m_oldBtn->setGeometry(x0 + 2 * (bw + gap), y, bw, bh);
    m_versionField->setGeometry(width() - 110, height() - 22, 100, 18);
}

void InitalContentController::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The default shape is the one Enter chooses until the user moves.
    QWidget* f = focusWidget();
    if (f != m_phoneBtn && f != m_defaultBtn && f != m_oldBtn)
        m_defaultBtn->setFocus(Qt::OtherFocusReason);
}

void InitalContentController::keyPressEvent(QKeyEvent* e)
{
    const QList<KFButton*> order{m_phoneBtn, m_defaultBtn, m_oldBtn};
    const int at = order.indexOf(qobject_cast<KFButton*>(focusWidget()));
    if ((e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) && e->modifiers() == Qt::NoModifier) {
        const int step = e->key() == Qt::Key_Left ? -1 : 1;
        const int next = at < 0 ? 1 : std::clamp(at + step, 0, int(order.size()) - 1);
        order.at(next)->setFocus(Qt::TabFocusReason);
        return;
    }
    QWidget::keyPressEvent(e);
}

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
    m_content->jumpMainBlock = [this] { jumpBtn(); };
    setCentralWidget(m_content);
    KFWindowDrag::install(m_content);
}

void InitalContentWindowController::jumpBtn()
{
    if (jumpMainBlock)
        jumpMainBlock();
}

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
    setFrameCentred(kMainSize);
}

void InitalContentWindowController::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        windowDidBecomeMain();
}
