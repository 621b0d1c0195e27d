#include "KFProgressWindow.h"

#include "KFButton.h"
#include "KFLabel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

KFProgressWindowController::KFProgressWindowController(const QSize& size, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(size);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
}

void KFProgressWindowController::setContentViewController(QWidget* view)
{
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = view;
    if (!view)
        return;
    layout()->addWidget(view);
    view->installEventFilter(this);
}

void KFProgressWindowController::endModalSession()
{
    if (isVisible())
        done(QDialog::Accepted);
}

void KFProgressWindowController::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void KFProgressWindowController::closeEvent(QCloseEvent* e)
{
    e->accept();
    endModalSession();
}

bool KFProgressWindowController::eventFilter(QObject* watched, QEvent* e)
{
    // Only presses on the background itself move the window, not on controls.
    if (watched == m_content) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::LeftButton) {
                m_dragging = true;
                m_dragOffset = me->globalPosition().toPoint() - frameGeometry().topLeft();
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (m_dragging && (me->buttons() & Qt::LeftButton))
                move(me->globalPosition().toPoint() - m_dragOffset);
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, e);
}

namespace KFProgressLooks {

KFLabel* label(const QString& text, Qt::Alignment alignment, QWidget* parent)
{
    KFLabel* l = KFLabel::labelWithString(text, parent);
    l->setAlignment(alignment);
    QFont f = l->font();
    f.setPixelSize(14);
    l->setFont(f);
    l->setTextColor(Qt::white);
    l->setMaximumNumberOfLines(1);
    return l;
}

void styleButton(KFButton* b)
{
    const QColor blue(27, 112, 255);
    for (auto setter : {&KFButton::setNormalColor, &KFButton::setHoverColor, &KFButton::setHighlightColor,
                        &KFButton::setSelectedColor})
        (b->*setter)(Qt::white);
    b->setBackgroundNormalColor(Qt::transparent);
    b->setBorderNormalColor(blue);
    b->setBorderNormalWidth(1);
    b->setBackgroundHighlightColor(blue);
    b->setBackgroundHoverColor(QColor(41, 126, 255));
    b->setBorderHoverWidth(0);
    b->setBorderHighlightWidth(0);
    b->setCornerNormalRadius(3);
    b->setCornerHoverRadius(3);
    b->setCornerHighlightRadius(3);
    QFont f = b->font();
    f.setPixelSize(14);
    b->setFont(f);
    b->setButtonState(KFButtonStateNormal);
    b->setHasBorder(true);
}

void closeWindowOf(QWidget* view)
{
    if (!view || !view->parentWidget())
        return;
    QWidget* win = view->window();
    if (auto* w = qobject_cast<KFProgressWindowController*>(win))
        w->endModalSession();
    else if (auto* d = qobject_cast<QDialog*>(win))
        d->done(QDialog::Accepted);
    win->close();
}

} // namespace KFProgressLooks
