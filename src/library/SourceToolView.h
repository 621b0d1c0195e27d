#pragma once
// The category bar of the online grids (and of the clip-animation page): one title
// button per category, laid out left to right in rows of 30 points; the bar takes the
// height its rows need and tells its delegate.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>

class CustomBtn;
class SourceToolView;

class SourceToolViewDelegate {
public:
    virtual ~SourceToolViewDelegate() = default;
    virtual void sourceToolViewSelectedAtIndex(SourceToolView* bar, int64_t index) = 0;
    virtual void sourceToolViewRefreshFrame(SourceToolView* bar, const QRect& frame) = 0;
};

class SourceToolView : public QWidget {
    Q_OBJECT
public:
    explicit SourceToolView(QWidget* parent = nullptr);

    QStringList dataSource() const { return m_titles; }
    // Stores the titles and lays the bar out in its current width.
    void setDataSource(const QStringList& titles);
    void setDelegate(QObject* owner) { m_delegate = owner; }
    int64_t selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int64_t i) { m_selectedIndex = i; }  // no redraw
    QList<CustomBtn*> buttons() const;

    // The layout for a width and titles (nothing for no titles or width 0).
    void setupViewWithFrame(const QRect& frame, const QStringList& titles);
    void buttonAction(CustomBtn* button);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QObject> m_delegate;
    QStringList m_titles;
    int64_t m_selectedIndex = 0;
    bool m_laying = false;
};
