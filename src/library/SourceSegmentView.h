#pragma once
// The segmented bar of the media and music tabs: one KFButton per title, the first
// selected; a click on another segment tells the delegate its index.
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class KFButton;
class SourceSegmentView;

class SourceSegmentViewDelegate {
public:
    virtual ~SourceSegmentViewDelegate() = default;
    virtual void sourceSegmentViewClickedAtIndex(SourceSegmentView* bar, int64_t index) = 0;
};

class SourceSegmentView : public QWidget {
    Q_OBJECT
public:
    explicit SourceSegmentView(QWidget* parent = nullptr);

    QStringList titleArray() const { return m_titles; }
    // Stores the titles and builds the buttons: tags from 103 for two titles, from 100
    // for three; width (95 × n − n + 1) / n in whole points.
    void setTitleArray(const QStringList& titles);
    void initView(const QStringList& titles, double width);

    void setDelegate(QObject* owner) { m_delegate = owner; }
    QList<KFButton*> buttons() const { return m_buttons; }

    void clickButton(KFButton* button);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void placeButtons();

    QList<KFButton*> m_buttons;
    QPointer<QObject> m_delegate;
    QStringList m_titles;
    int64_t m_firstTag = 100;
    int64_t m_selectedTag = 100;
    int m_width = 0;
};
