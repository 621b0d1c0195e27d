/*
 * Ties a text field's editing to an outside-click monitor. Gaining first responder installs the
 * monitor, and a press outside, commit or tab all reach the delegate through reportOutside().
 * Abandoning removes the monitor without that report.
 */
#include "RDTextField.h"

#include "LocalMouseMonitor.h"
#include "OutsideClick.h"

#include <QMouseEvent>
#include <QPointer>

RDTextField::RDTextField(QWidget* parent)
    : KFTextFieldBase(parent)
{
    customizeCursorColor(Qt::white);
}

void RDTextField::resizeEvent(QResizeEvent* e)
{
    KFTextFieldBase::resizeEvent(e);
    customizeCursorColor(Qt::white);
}

void RDTextField::becomeFirstResponder()
{
    addLocalMonitor();
}

void RDTextField::addLocalMonitor()
{
    kf::addOutsideClickMonitor(this, m_eventMonitor, [this](QMouseEvent* e) { reportOutside(e); });
}

void RDTextField::reportOutside(QMouseEvent*)
{
    if (mouseDelegate)
        mouseDelegate->actionMouseUpForTextFieldBlock(this);
}

void RDTextField::commitEditing()
{
    // While the field is not editing this does nothing, and the monitor stays installed.
    kf::commitAsOutsideClick(this, m_eventMonitor, [this](QMouseEvent* e) { reportOutside(e); });
}

void RDTextField::tabbedOut()
{
    // The delegate may delete this field during the report, so the base runs only if it still
    // exists.
    QPointer<RDTextField> guard(this);
    kf::reportOnTab(this, m_eventMonitor, [this](QMouseEvent* e) { reportOutside(e); });
    if (guard)
        KFTextFieldBase::tabbedOut();
}

void RDTextField::abandonEditing()
{
    kf::abandonWithoutReport(this, m_eventMonitor);
}

void RDTextField::mousePressEvent(QMouseEvent* e)
{
    // Reported only; the press is not handed on (the focus the press brings still
    // starts the editing, with the whole text selected).
    if (mouseDelegate)
        mouseDelegate->actionMouseDownForTextFieldBlock(this);
    e->accept();
}
