#pragma once
// The start window: a new project begins by choosing its picture shape
// (9:16, 16:9, 4:3). 480 x 230 when built, 520 x 230 and centred each time
// it becomes the active window.

#include "KFButton.h"

#include <QMainWindow>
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

class InitalContentController : public QWidget {
    Q_OBJECT
public:
    explicit InitalContentController(QWidget* parent = nullptr);

    KFButton* phoneBtn() const { return m_phoneBtn; }
    KFButton* defaultBtn() const { return m_defaultBtn; }
    KFButton* oldBtn() const { return m_oldBtn; }
    KFLabel* versionField() const { return m_versionField; }

    std::function<void()> jumpMainBlock;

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

    KFButton* m_phoneBtn = nullptr;
    KFButton* m_defaultBtn = nullptr;
    KFButton* m_oldBtn = nullptr;
    KFLabel* m_versionField = nullptr;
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
