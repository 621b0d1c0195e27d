/*
 * Ties the editing of a text field to its delegate. Taking focus installs the outside-click
 * monitor, while Return and Tab go through related helpers that get the same m_eventMonitor and a
 * callback into reportOutside(); Esc uses the helper that gets no callback. mDelegate may be null,
 * and then nothing is reported.
 */
#include "KFLabel.h"

#include "LocalMouseMonitor.h"
#include "OutsideClick.h"

#include <QMouseEvent>
#include <QPointer>

KFLabel::KFLabel(QWidget* parent)
    : KFTextFieldBase(parent)
{
    initView();
}

KFLabel* KFLabel::labelWithString(const QString& text, QWidget* parent)
{
    auto* l = new KFLabel(parent);
    l->setEditable(false);
    l->setSelectable(false);
    l->setBezeled(false);
    l->setBordered(false);
    l->setDrawsBackground(false);
    l->setStringValue(text);
    return l;
}

void KFLabel::initView()
{
    auto cell = std::make_unique<KFCenterYTextFieldCell>();
    // Taken before the move, which leaves the unique_ptr empty. The field owns the cell;
    // m_fieldCell only points to it.
    m_fieldCell = cell.get();
    setCell(std::move(cell));
    customizeCursorColor(Qt::white);
}

KFCenterYTextFieldCell* KFLabel::fieldCell()
{
    return m_fieldCell;
}

void KFLabel::resizeEvent(QResizeEvent* e)
{
    KFTextFieldBase::resizeEvent(e);
    customizeCursorColor(Qt::white);
}

void KFLabel::becomeFirstResponder()
{
    addLocalMonitor();
}

void KFLabel::addLocalMonitor()
{
    kf::addOutsideClickMonitor(this, m_eventMonitor, [this](QMouseEvent* e) { reportOutside(e); });
}

void KFLabel::reportOutside(QMouseEvent* e)
{
    if (mDelegate)
        mDelegate->labelMouseDownOutView(this, e);
}

void KFLabel::commitEditing()
{
    kf::commitAsOutsideClick(this, m_eventMonitor, [this](QMouseEvent* e) { reportOutside(e); });
}

void KFLabel::tabbedOut()
{
    // The report can run delegate code that deletes this label, so the base class ends the editing
    // only if the label still exists.
    QPointer<KFLabel> guard(this);
    kf::reportOnTab(this, m_eventMonitor, [this](QMouseEvent* e) { reportOutside(e); });
    if (guard)
        KFTextFieldBase::tabbedOut();
}

void KFLabel::abandonEditing()
{
    kf::abandonWithoutReport(this, m_eventMonitor);
}

void KFLabel::mousePressEvent(QMouseEvent* e)
{
    if (mDelegate)
        mDelegate->labelMouseDownInView(this, e);
    KFTextFieldBase::mousePressEvent(e);
}
