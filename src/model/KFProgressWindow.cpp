/*
 * A frameless modal window that holds one content view, plus the look and closing helpers its
 * views share. A view ends its dialog through closeWindowOf, which finds the window from the view,
 * ends the modal run and closes it. Each way out gives the result Accepted, so a caller learns
 * whether the work was cancelled from the view, not from exec().
 */
#include "KFProgressWindow.h"

#include "KFButton.h"
#include "KFLabel.h"
#include "KFWindowDrag.h"

#include <QCloseEvent>
#include <QGuiApplication>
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
    delete m_drag;
    m_content = view;
    if (!view)
        return;
    // The layout also makes the view a child of this dialog, which closeWindowOf needs to find the
    // window.
    layout()->addWidget(view);
    // Only presses on the background itself move the window, not on controls.
    m_drag = KFWindowDrag::install(view);
}

void KFProgressWindowController::endModalSession()
{
    // done() hides the dialog, so later calls do nothing. That matters because closeWindowOf calls
    // this and then close(), whose closeEvent comes here again.
    if (isVisible())
        done(QDialog::Accepted);
}

void KFProgressWindowController::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centres within the area left free by panels: on a free area of 1920x1080 at the origin, a
    // 420x200 window moves to (959 - 209, 539 - 99) = (750, 440).
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void KFProgressWindowController::closeEvent(QCloseEvent* e)
{
    e->accept();
    endModalSession();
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
    // The text is white in all four states; only the fill and border change, from a blue outline
    // at rest to a solid blue without border.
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
    // A view without a parent is its own window and is left open.
    if (!view || !view->parentWidget())
        return;
    QWidget* win = view->window();
    // Tested before QDialog, which this class derives from, so that its visibility check applies.
    if (auto* w = qobject_cast<KFProgressWindowController*>(win))
        w->endModalSession();
    else if (auto* d = qobject_cast<QDialog*>(win))
        d->done(QDialog::Accepted);
    win->close();
}

} // namespace KFProgressLooks
