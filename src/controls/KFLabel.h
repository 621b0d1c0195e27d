#pragma once
// KFLabel: the label of nearly every dialog and panel, and the editable field of
// custom values. Its text is centred vertically (KFCenterYTextFieldCell), its caret
// is white, and it tells mDelegate about a press on it and about a press elsewhere
// that ends its editing (see KFOutsideClickMonitor).

#include "KFTextField.h"

class KFLabel;
class LocalMouseMonitor;
class QMouseEvent;

class KFLabelDelegate {
public:
    virtual ~KFLabelDelegate() = default;
    // A press on the label.
    virtual void labelMouseDownInView(KFLabel* label, QMouseEvent* event) { (void)label; (void)event; }
    // A press outside the label that ends its editing, or Return in it (no event).
    virtual void labelMouseDownOutView(KFLabel* label, QMouseEvent* event) { (void)label; (void)event; }
};

class KFLabel : public KFTextFieldBase {
    Q_OBJECT
public:
    explicit KFLabel(QWidget* parent = nullptr);
    // A read-only label: not editable or selectable, no bezel, no background.
    static KFLabel* labelWithString(const QString& text, QWidget* parent = nullptr);

    KFLabelDelegate* mDelegate = nullptr;

    KFCenterYTextFieldCell* fieldCell();
    // The monitor installed while the label edits (null when none).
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
    void initView();
    KFCenterYTextFieldCell* m_fieldCell = nullptr;
    LocalMouseMonitor* m_eventMonitor = nullptr;
};
