#pragma once
// The context menu of the online grids, the media bin and the timeline. Its rows
// depend on the menu type; a chosen row tells the owner its click type.
//
// The owner creates the menu once (title "menu"), sets mDelegate, and before each
// showing calls updateMenuType() and stores itemModel / materialModel as it needs
// them; the menu itself reads none of resourceFile, selectItemArray, itemModel and
// materialModel.
#include "KFTrackMaterialModel.h"
#include "MaterialModels.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QWidgetAction>

#include <cstdint>

// Menu types.
enum BaseMenuType : int64_t {
    BaseMenuTypeLocalVisual = 1,    // a local picture or video file
    BaseMenuTypeLocalAudio = 2,     // a local audio file
    BaseMenuTypeOnlineVisual = 3,   // an online picture or video material
    BaseMenuTypeOnlineAudio = 4,    // an online audio material
    BaseMenuTypeEmpty = 5,          // no rows
    BaseMenuTypeTimelineClip = 7,   // the timeline with a current clip
    BaseMenuTypeTimeline = 8,       // the timeline without a current clip
};

// What a row asks the owner to do.
enum BaseMenuClickType : int64_t {
    BaseMenuClickAdd = 1,           // add to the main video track (audio: to its track)
    BaseMenuClickAddPIP = 2,        // add as picture-in-picture
    BaseMenuClickPreview = 3,
    BaseMenuClickRemove = 4,
    BaseMenuClickOpenFolder = 5,
    BaseMenuClickAttribute = 6,
    BaseMenuClickSelectAll = 7,
    BaseMenuClickDeselectAll = 8,
    BaseMenuClickDelete = 9,
    BaseMenuClickSplit = 10,        // the timeline's clip under the pointer, at the playhead
    BaseMenuClickEdit = 11,
    BaseMenuClickCopy = 12,
    BaseMenuClickCut = 13,
    BaseMenuClickPaste = 14,        // at the playhead
};

class BaseMenuView;
class BaseMenuItemView;

class BaseMenuViewDelegate {
public:
    virtual ~BaseMenuViewDelegate() = default;
    virtual void menuViewClickedWithType(BaseMenuView* menu, int64_t clickType) = 0;
};

// One row's content: its title on white, the palette's highlight while the pointer is
// over it. A release inside closes the whole menu, then reports the click.
class BaseMenuItemContextView : public QWidget {
    Q_OBJECT
public:
    explicit BaseMenuItemContextView(const QString& title, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    // The keys that do the same, shown at the row's right end.
    QString keys() const { return m_keys; }
    void setKeys(const QString& keys);
    bool isHovered() const { return m_hover; }
    int64_t paramIndex = 0;  // the row number from 1
    QString filePath;        // stored only

    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_title;
    QString m_keys;
    bool m_hover = false;
};

// A row of the menu.
class BaseMenuItemView : public QWidgetAction {
    Q_OBJECT
public:
    BaseMenuItemView(const QString& title, int64_t index, BaseMenuView* menu);

    QString title() const { return m_title; }
    int64_t currentIndex() const { return m_index; }
    BaseMenuItemContextView* contextView() const { return m_view; }

private:
    QString m_title;
    int64_t m_index = 0;
    BaseMenuItemContextView* m_view = nullptr;  // owned by the action
};

class BaseMenuView : public QMenu {
    Q_OBJECT
public:
    BaseMenuView(const QString& title, int64_t menuType, const QString& resourceFile,
                 const QVariantList& selectItem, QWidget* parent = nullptr);
    explicit BaseMenuView(QWidget* parent = nullptr);  // no rows yet

    // The rows of a menu type, in order, and the click type each sends.
    struct Row {
        const char* title;
        int64_t clickType;
        const char* keys = nullptr;  // the keys of the same command, when it has them
    };
    static QList<Row> rowsForType(int64_t menuType);

    int64_t rightMenuType() const { return m_type; }
    QString resourceFile() const { return m_resourceFile; }
    QVariantList selectItemArray() const { return m_selectItems; }
    QColor backgroundColor;  // stored only

    // The owner (weak); it hears clicks when it implements BaseMenuViewDelegate.
    void setMDelegate(QObject* owner) { m_delegate = owner; }
    QObject* mDelegate() const { return m_delegate; }

    MaterialItemModelPtr itemModel;
    KFTrackMaterialModelPtr materialModel;

    // Stores the three and rebuilds the rows.
    void updateMenuType(int64_t menuType, const QString& resourceFile, const QVariantList& selectItem);
    // Removes every row and adds those of the current type.
    void initItems();
    QList<BaseMenuItemView*> rows() const { return m_rows; }

    // Sends the row's click type to the owner.
    void menuItemViewClicked(BaseMenuItemView* item);

private:
    int64_t m_type = 0;
    QString m_resourceFile;
    QVariantList m_selectItems;
    QPointer<QObject> m_delegate;
    QList<BaseMenuItemView*> m_rows;
};
