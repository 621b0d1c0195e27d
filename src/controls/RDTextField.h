#pragma once
// RDTextField: the number field of the edit pages. White caret; reports a press on
// it (the press itself is not used to place the caret) and, through
// actionMouseUpForTextFieldBlock, a press elsewhere (or Return) that has ended its editing,
// on which the page applies the typed value.

#include "KFTextField.h"

class RDTextField;
class LocalMouseMonitor;

class RDTextFieldDelegate {
public:
    virtual ~RDTextFieldDelegate() = default;
    virtual void actionMouseDownForTextFieldBlock(RDTextField* field) { (void)field; }
    virtual void actionMouseUpForTextFieldBlock(RDTextField* field) { (void)field; }
};

class RDTextField : public KFTextFieldBase {
    Q_OBJECT
public:
    explicit RDTextField(QWidget* parent = nullptr);

    RDTextFieldDelegate* mouseDelegate = nullptr;

    LocalMouseMonitor* eventMonitor() const { return m_eventMonitor; }
    void addLocalMonitor();

    // Return reports as a click outside does; Esc drops the typing unreported.
    void commitEditing() override;
    void abandonEditing() override;

protected:
    void becomeFirstResponder() override;
    void tabbedOut() override;
    void mousePressEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void reportOutside(QMouseEvent* e);
    LocalMouseMonitor* m_eventMonitor = nullptr;
};
