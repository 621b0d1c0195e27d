#pragma once
// The window and the shared looks of the loading and archive dialogs.
//
// KFProgressWindowController is an application-modal, borderless dialog of a
// fixed size that holds one content view, appears centred on the screen and
// can be moved by dragging its background. Closing it (its own close, or the
// system's) only ends the modal run; the content view decides what a close
// means for its work.
#include <QDialog>
#include <QPointer>

class KFButton;
class KFLabel;

class KFProgressWindowController : public QDialog
{
    Q_OBJECT
public:
    KFProgressWindowController(const QSize& size, QWidget* parent = nullptr);

    // Puts the view in as the window's whole content (the window owns it).
    void setContentViewController(QWidget* view);
    QWidget* contentViewController() const { return m_content; }

    // Runs the window as the application's modal window; returns when the
    // modal run ends.
    int runModal() { return exec(); }
    // Ends the modal run (a shown, not running window is hidden).
    void endModalSession();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QPointer<QWidget> m_content;
    QPointer<QObject> m_drag;
};

namespace KFProgressLooks {
// A one-line, borderless, read-only label: system font 14, white text.
KFLabel* label(const QString& text, Qt::Alignment alignment, QWidget* parent);
// The dialogs' text buttons: white title in every state, 1-point blue border
// on a clear background; blue when hovered or pressed; corner radius 3.
void styleButton(KFButton* button);
// Ends the modal run of the view's window and closes it (nothing when the
// view is in no window).
void closeWindowOf(QWidget* view);
}
