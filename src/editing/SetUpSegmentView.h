#pragma once
// A simpler row of text buttons placed directly in the view, one selected.
#include <QList>
#include <QStringList>
#include <QWidget>

class KFButton;

class SetUpSegmentButtonDelegete {
public:
    virtual ~SetUpSegmentButtonDelegete() = default;
    virtual void clickBtn(int64_t index) { (void)index; }
};

class SetUpSegmentView : public QWidget {
    Q_OBJECT
public:
    explicit SetUpSegmentView(QWidget* parent = nullptr);

    // Buttons of width (700 − 2·interval) / n − ⌊n/2⌋ − 1, the first `interval` from the left.
    void init(const QStringList& titles, float interval);
    // Buttons of the given width.
    void initView(const QStringList& titles, double width);

    int64_t currentIndex() const { return m_currentIndex; }
    // Clamped to the buttons; selects that button.
    void setCurrentIndex(int64_t index);
    void clickButton(KFButton* button);

    const QList<KFButton*>& buttons() const { return m_buttons; }

    SetUpSegmentButtonDelegete* setUpsegmentButtonDelegate = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QStringList m_titleNum;
    float m_widthInterval = 0;
    double m_buttonWidth = 0;
    int64_t m_currentIndex = 0;
    QList<KFButton*> m_buttons;
};
