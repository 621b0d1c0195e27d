#pragma once
// The start window: a new project begins by choosing its picture shape
// (9:16, 16:9, 4:3); a saved one is opened by 打开项目… or from the list of
// recent projects below the shapes. 480 x 230 when built, 520 wide and centred
// each time it becomes the active window (230 high, more with a recent list).

#include "KFButton.h"

#include <QMainWindow>
#include <QPushButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class KFLabel;

// One of the three shape choices: a frame of the shape and its label.
class KFShapeButton : public KFButton {
    Q_OBJECT
public:
    KFShapeButton(double ratio, const QString& title, const QString& subtitle, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_ratio;
    QString m_subtitle;
};

// A recent project: its file name and folder; a file no longer there is
// shown greyed with the reason and cannot be chosen.
class KFRecentProjectRow : public QPushButton {
    Q_OBJECT
public:
    KFRecentProjectRow(const QString& path, QWidget* parent = nullptr);
    QString path() const { return m_path; }
    bool isMissing() const { return m_missing; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_path;
    bool m_missing = false;
};

class InitalContentController : public QWidget {
    Q_OBJECT
public:
    explicit InitalContentController(QWidget* parent = nullptr);

    KFButton* phoneBtn() const { return m_phoneBtn; }
    KFButton* defaultBtn() const { return m_defaultBtn; }
    KFButton* oldBtn() const { return m_oldBtn; }
    KFLabel* versionField() const { return m_versionField; }
    KFButton* openBtn() const { return m_openBtn; }
    QList<KFRecentProjectRow*> recentRows() const { return m_recentRows; }
    // The recent list read again from the settings.
    void refreshRecent();
    // The window's height for the shapes and the recent list.
    int preferredHeight() const;

    std::function<void()> jumpMainBlock;
    std::function<void()> openProjectBlock;
    std::function<void(const QString&)> openRecentBlock;

    void phoneAction();
    void defaultAction();
    void oldAction();
    void jumpMainController();

protected:
    void resizeEvent(QResizeEvent*) override;
    // Left and Right move the focus between the shapes; Enter or Space chooses.
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void viewDidLoad();
    int recentHeight() const;

    KFButton* m_phoneBtn = nullptr;
    KFButton* m_defaultBtn = nullptr;
    KFButton* m_oldBtn = nullptr;
    KFLabel* m_versionField = nullptr;
    KFButton* m_openBtn = nullptr;
    KFLabel* m_recentTitle = nullptr;
    QList<KFRecentProjectRow*> m_recentRows;
};

class InitalContentWindowController : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kBuiltSize{480, 230};
    static constexpr QSize kMainSize{520, 230};

    explicit InitalContentWindowController(QWidget* parent = nullptr);

    InitalContentController* contentViewController() const { return m_content; }
    std::function<void()> jumpMainBlock;
    void jumpBtn();

    // Sets the frame to `size` and centres the window on its screen.
    void setFrameCentred(const QSize& size);
    // What runs each time the window becomes the active window.
    void windowDidBecomeMain();

protected:
    void changeEvent(QEvent* e) override;

private:
    InitalContentController* m_content = nullptr;
};
