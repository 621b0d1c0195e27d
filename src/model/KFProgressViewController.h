#pragma once
// The content shared by the loading and archive dialogs: a dark view of a
// fixed size with a title band, a percentage, a thin bar and a "取消" button.
//
// Subclasses build their own controls (the shared ones are made on first use,
// so each subclass creates them in the order it stacks them), lay them out in
// layoutControls(), start their work in loadPEVData() once the view first
// appears, and decide what Cancel does.
#include <QWidget>

class KFButton;
class KFLabel;
class QProgressBar;

class KFProgressViewController : public QWidget
{
    Q_OBJECT
public:
    KFLabel* titleLabel();
    KFLabel* percentLabel();
    KFButton* cancelButton();

    // The shown percentage, 0 to 100.
    double progrossVal() const { return m_progrossVal; }

    // Starts the work (once).
    virtual void loadPEVData() = 0;
    virtual void cancelButtonClicked() = 0;
    // Ends the modal run and closes the window the view is in.
    void closeCustomWindow();

protected:
    KFProgressViewController(const QSize& size, const QString& title, QWidget* parent);

    QProgressBar* progressBar();
    // Shows `fraction` (0 to 1) as the percentage and on the bar.
    void setProgress(double fraction);

    // True once the work has been started; until then, showing the view
    // schedules loadPEVData().
    virtual bool workStarted() const = 0;
    // Called when the view appears before its work has started.
    virtual void aboutToStart() {}
    // Places the title, the percentage and the bar; subclasses add theirs.
    virtual void layoutControls();

    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString m_title;
    KFLabel* m_titleLabel = nullptr;
    KFLabel* m_percentLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    KFButton* m_cancelButton = nullptr;
    double m_progrossVal = 0;
};
