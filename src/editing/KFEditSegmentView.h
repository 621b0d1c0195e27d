#pragma once
// The tab bar of the clip edit panel and of the text panel: a centred strip of
// equal buttons, 95 points per tab (less where the bar is too narrow for them all)
// with 1-point gaps, one of them selected.
#include "KFEditEnum.h"
#include "FlippedViews.h"

#include <QList>
#include <QPointer>
#include <QRectF>

class KFButton;
class KFEditSegmentView;

class KFEditSegmentViewDelegate {
public:
    virtual ~KFEditSegmentViewDelegate() = default;
    virtual void editSegmentView(KFEditSegmentView* view, int64_t index) { (void)view; (void)index; }
};

class KFEditSegmentView : public KFFlippedView {
    Q_OBJECT
public:
    explicit KFEditSegmentView(QWidget* parent = nullptr);

    KFEditSegmentViewDelegate* mDelegate = nullptr;

    const QList<KFEditTabItemType>& titleTypeArray() const { return m_titleTypeArray; }
    // Rebuilds the buttons, the first one selected.
    void setTitleTypeArray(const QList<KFEditTabItemType>& types);
    // The title of the tab clicked last.
    QString title() const { return m_title; }
    KFFlippedView* contentView() const { return m_contentView; }
    const QList<KFButton*>& buttons() const { return m_buttons; }

    // The strip's frame in the bar and each button's frame in the strip, in
    // points (the widgets themselves sit on whole pixels).
    QRectF stripFrame() const;
    QRectF buttonFrame(int index) const;

    // A click on a button (its action).
    void clickButton(KFButton* button);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeStrip();
    double tabWidth() const;

    QList<KFEditTabItemType> m_titleTypeArray;
    QString m_title;
    KFFlippedView* m_contentView = nullptr;
    QList<KFButton*> m_buttons;
    int64_t m_currentTag = 0;
};
