#pragma once
// The blinking insertion caret of the rich-text editor: a white bar with a
// thin grey border and rounded corners, placed by the editor. While it sits
// in a view it toggles every 0.5 s; every caret move holds it visible for
// 0.7 s first (delayBlink). Taken out of its view it stops its timer.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class KFTextCaretView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBlinkIntervalMs = 500;
    static constexpr int kHoldMs = 700;

    explicit KFTextCaretView(const QRect& frame = QRect(), QWidget* parent = nullptr);
    ~KFTextCaretView() override;

    // Hidden <-> shown.
    void blink();
    // Shows the caret and moves the next toggle to 0.7 s from now.
    void delayBlink();

    // The running timer while the caret sits in a view; null otherwise.
    QTimer* blinkTimer() const { return m_blinkTimer; }
    // Hidden by blinking (the caret may still be in a view).
    bool isBlinkedOff() const { return m_off; }

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void movedToSuperview();
    void setOff(bool off);

    QPointer<QTimer> m_blinkTimer;
    bool m_off = false;
};
