#pragma once
// The save-changes dialog, asked when the main window closes with unsaved
// changes: "是" saves and closes, "否" closes without saving, "取消" keeps the window.
//
// CloseViewController builds the content and tells mDelegate which button was
// pressed, then ends the dialog. CloseWindowController is the dialog window around
// it (application-modal, frameless, moved by dragging its background); exec()
// answers ResultYes / ResultNo / ResultCancel, or ResultClosed when the window was
// closed (Escape or closeEvent) without a button and without a delegate call.

#include <QDialog>
#include <QObject>
#include <QPointer>

class CloseViewController;
class KFButton;
class KFImageView;
class KFLabel;
class KFView;

class CloseViewControllerDelegate {
public:
    virtual ~CloseViewControllerDelegate() = default;
    virtual void closeViewControllerDoneClicked(CloseViewController* c, KFButton* b) { (void)c; (void)b; }
    virtual void closeViewControllerDenyClicked(CloseViewController* c, KFButton* b) { (void)c; (void)b; }
    virtual void closeViewControllerCancleClicked(CloseViewController* c, KFButton* b) { (void)c; (void)b; }
};

class CloseViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kContentWidth = 440;
    static constexpr int kContentHeight = 240;

    explicit CloseViewController(QObject* parent = nullptr);
    ~CloseViewController() override;

    CloseViewControllerDelegate* mDelegate = nullptr;

    // The root view, built with its content on first use.
    QWidget* view();
    KFView* titleBgView();
    KFLabel* titleLabel();
    KFImageView* warnImgView();
    KFLabel* contentLabel();
    KFButton* yesButton();
    KFButton* noButton();
    KFButton* cancelButton();

    void yesButtonCicked();
    void noButtonClicked();
    void cancelButtonClicked();

private:
    void initView();
    void layoutContent();
    void finish(int result);

    QPointer<KFView> m_view;
    KFView* m_titleBgView = nullptr;
    KFLabel* m_titleLabel = nullptr;
    KFImageView* m_warnImgView = nullptr;
    KFLabel* m_contentLabel = nullptr;
    KFButton* m_yesButton = nullptr;
    KFButton* m_noButton = nullptr;
    KFButton* m_cancelButton = nullptr;
    bool m_building = false;
};

class CloseWindowController : public QDialog {
    Q_OBJECT
public:
    enum Result { ResultClosed = 0, ResultYes = 1, ResultNo = 2, ResultCancel = 3 };

    explicit CloseWindowController(QWidget* parent = nullptr);
    // Puts the controller's view in the window (the controller is not owned).
    void setContentViewController(CloseViewController* controller);
    CloseViewController* contentViewController() const { return m_controller; }
    // Escape: the answer 取消.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QPointer<CloseViewController> m_controller;
};
