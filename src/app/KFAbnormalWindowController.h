#pragma once
// The recovery dialog offered at start when a draft is left from a run that
// did not end normally: "程序上次未正常关闭，是否打开自动保存的文件？" with
// "是" and "否". An ordinary window shown in front (not modal).

#include <QObject>
#include <QPointer>
#include <QWidget>

class KFAbnormalViewController;
class KFButton;
class KFImageView;
class KFLabel;
class KFView;

class KFAbnormalVCDelegate {
public:
    virtual ~KFAbnormalVCDelegate() = default;
    // The user accepted the draft.
    virtual void abnormalViewControllerDoneClicked(KFAbnormalViewController* c, KFButton* b)
    {
        (void)c;
        (void)b;
    }
    // The user declined it.
    virtual void abnormalViewControllerDenyClicked(KFAbnormalViewController* c, KFButton* b)
    {
        (void)c;
        (void)b;
    }
};

class KFAbnormalViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 240;

    explicit KFAbnormalViewController(QObject* parent = nullptr);
    ~KFAbnormalViewController() override;

    KFAbnormalVCDelegate* mDelegate = nullptr;

    // The content view, built on first use (the dialog's size).
    QWidget* view();
    KFView* titleBgView();
    KFLabel* titleLabel();
    KFImageView* warnImgView();
    KFLabel* contentLabel();
    // The line under the question: the project the draft is the work of, and whether
    // that project's file was written after the draft. Empty for an untitled project.
    KFLabel* draftLabel();
    void setDraftOwner(const QString& projectFile, bool fileIsNewer);
    KFButton* yesButton();
    KFButton* denyButton();

    void yesButtonCicked();
    void denyButtonClicked();

private:
    void initView();
    void finish();

    QPointer<KFView> m_view;
    KFView* m_titleBgView = nullptr;
    KFLabel* m_titleLabel = nullptr;
    KFImageView* m_warnImgView = nullptr;
    KFLabel* m_contentLabel = nullptr;
    KFLabel* m_draftLabel = nullptr;
    KFButton* m_yesButton = nullptr;
    KFButton* m_denyButton = nullptr;
};

class KFAbnormalWindowController : public QWidget {
    Q_OBJECT
public:
    explicit KFAbnormalWindowController(QWidget* parent = nullptr);
    // Puts the controller's view in the window (the controller is not owned)
    // and centres the window.
    void setContentViewController(KFAbnormalViewController* controller);
    KFAbnormalViewController* contentViewController() const { return m_controller; }

protected:
    // Enter answers with the focused button (是 at first), Escape answers 否.
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QPointer<KFAbnormalViewController> m_controller;
};
