#pragma once
// The timeline's own pop-up menu, drawn as a child view of the window's
// content (a pop-up window would swallow the click that closes it): one row
// per entry with thin separators, in a bordered box that scrolls once it
// grows past 238 pt. While it is shown a LocalMouseMonitor watches the
// presses of the whole application; a press outside the box hides the menu
// and still reaches what was clicked.
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <memory>

class KFFlippedView;
class KFLabel;
class LocalMouseMonitor;
class NSTrackMenuView;
class KFTrackMenuItem;
class QLabel;
class QMouseEvent;
class QScrollArea;

enum KFTrackMenuType : unsigned {
    KFTrackMenuTypeSeparator = 0,
    KFTrackMenuTypeAddPIP = 1,
    KFTrackMenuTypeAddText = 2,
    KFTrackMenuTypeAddEffect = 3,
    KFTrackMenuTypeAddOverlay = 4,
    KFTrackMenuTypeAddMusic = 5,
    KFTrackMenuTypeRemoveEmpty = 6,
};

struct KFTrackMenuModel {
    unsigned menuType = KFTrackMenuTypeSeparator;
    QString imageString;
    QString titleString;
};
using KFTrackMenuModelPtr = std::shared_ptr<KFTrackMenuModel>;

class NSTrackMenuViewDelegate {
public:
    virtual ~NSTrackMenuViewDelegate() = default;
    virtual void trackMenuViewSelectedAtIndex(NSTrackMenuView*, int) {}
    virtual void trackMenuViewSelectedWithModel(NSTrackMenuView*, const KFTrackMenuModelPtr&) {}
};

class KFTrackMenuItemDelegate {
public:
    virtual ~KFTrackMenuItemDelegate() = default;
    virtual void trackMenuItemMouseDown(KFTrackMenuItem*, QMouseEvent*) {}
    virtual void trackMenuItemMouseEntered(KFTrackMenuItem*) {}
};

class KFTrackMenuItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    explicit KFTrackMenuItem(QWidget* parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool b);
    KFTrackMenuItemDelegate* mDelegate = nullptr;
    int viewTag = 0;
    KFTrackMenuModelPtr menuModel() const { return m_menuModel; }
    void setMenuModel(const KFTrackMenuModelPtr& m);
    KFLabel* titleLabel() const { return m_titleLabel; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool m_isSelected = false;
    KFTrackMenuModelPtr m_menuModel;
    QLabel* m_imageView = nullptr;
    KFLabel* m_titleLabel = nullptr;
};

class NSTrackMenuView : public QWidget, private KFTrackMenuItemDelegate {
    Q_OBJECT
public:
    static constexpr int kWidth = 176;
    explicit NSTrackMenuView(QWidget* parent = nullptr);
    ~NSTrackMenuView() override;

    NSTrackMenuViewDelegate* mDelegate = nullptr;
    const QList<KFTrackMenuModelPtr>& dataSource() const { return m_dataSource; }
    // Builds the rows and sizes the menu for its width.
    void setDataSource(const QList<KFTrackMenuModelPtr>& entries);
    // Hangs the menu from `point` of `view` when there is room above it to
    // hang (y > height), else puts its top there; starts the outside watch.
    void showMenuInView(QWidget* view, const QPointF& point);
    void showMenuInView(QWidget* view);
    void hiddenMenuView();

    QScrollArea* scrollView() const { return m_scrollView; }
    KFFlippedView* contentView() const { return m_contentView; }
    QList<KFTrackMenuItem*> items() const { return m_items; }
    LocalMouseMonitor* eventMonitor() const { return m_eventMonitor; }

private:
    void trackMenuItemMouseDown(KFTrackMenuItem* item, QMouseEvent*) override;
    void trackMenuItemMouseEntered(KFTrackMenuItem* item) override;
    void outsideClick(QMouseEvent* e);

    QList<KFTrackMenuModelPtr> m_dataSource;
    QScrollArea* m_scrollView = nullptr;
    KFFlippedView* m_contentView = nullptr;
    QList<KFTrackMenuItem*> m_items;
    QList<QWidget*> m_separators;
    LocalMouseMonitor* m_eventMonitor = nullptr;
};
