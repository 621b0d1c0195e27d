#pragma once
// The title bar the main window draws itself: the open project's file name
// in the middle, the time of the last draft save on the right, and a small
// more button at the right end that opens a menu of web pages. A double
// click anywhere on the strip zooms the window.
//
// Layout for a width W (x, y, width, height):
//   title label      400, 4, W - 800, 28
//   auto-save label  W - 400, 4, 125, 28
//   more button      W - 32, 11, 14, 14

#include "FlippedViews.h"
#include "KFImageView.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QTimer>

class KFLabel;
#include <QMenu>

class KFTitleMoreView : public KFImageView {
    Q_OBJECT
public:
    explicit KFTitleMoreView(QWidget* parent = nullptr);

    QImage normalImage() const { return m_normalImage; }
    void setNormalImage(const QImage& img);
    QImage hoverImage() const { return m_hoverImage; }
    void setHoverImage(const QImage& img) { m_hoverImage = img; }
    QImage highlightImage() const { return m_highlightImage; }
    void setHighlightImage(const QImage& img) { m_highlightImage = img; }

    // Shows the normal image again (the end of a press, wherever it ends).
    void showNormalImage();

protected:
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_normalImage, m_hoverImage, m_highlightImage;
};

class MainTitleView : public KFFlippedView {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    explicit MainTitleView(QWidget* parent = nullptr);
    ~MainTitleView() override;

    KFLabel* openFileLabel();
    KFLabel* saveDraftLabel();
    KFTitleMoreView* moreImageView();
    // Built at the first click on the more button and kept (null before).
    QMenu* moreMenu() const { return m_moreMenu; }

    QString titleString() const { return m_titleString; }
    void setTitleString(const QString& title);
    // "HH:mm  自动保存成功" with the time of `now` (the current time by default),
    // for a few seconds: a good save is news only while it is new.
    static constexpr int kSavedShownMs = 4000;
    void updateSaveDraftTime(const QDateTime& now = QDateTime::currentDateTime());
    // "HH:mm  自动保存失败" with the time of `now`: the draft could not be written.
    void showSaveDraftFailure(const QDateTime& now = QDateTime::currentDateTime());
    // On the save notification: the project file's name when it has one.
    void fileSaveProjectNotification();
    void initMoreMenu();

    void serviceItemAction();
    void feedbackItemAction();
    void websiteItemAction();
    void questionItemAction();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void showDraftState(const QString& text);
    void initView();
    void layoutSubviews();

    KFLabel* m_openFileLabel = nullptr;
    KFLabel* m_saveDraftLabel = nullptr;
    QTimer* m_savedShown = nullptr;
    QString m_lastSaved;
    KFTitleMoreView* m_moreImageView = nullptr;
    QPointer<QMenu> m_moreMenu;
    QString m_titleString;
    int m_clickCount = 0;
};
