/*
 * Shows context menus whose rows are widgets that draw themselves. The menu type selects a table
 * of rows, from which initItems makes one action and view each. A left release on a view hides the
 * whole chain of menus and emits clicked, and the menu then finds the row's click type in the same
 * table by index and hands it to the delegate. Rows and type must therefore change together, as
 * updateMenuType does.
 */
#include "BaseMenuView.h"

#include "LibraryResources.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kMinimumWidth = 180;
constexpr int kRowHeight = 24;
} // namespace

// ---- row view ----------------------------------------------------------------------------

BaseMenuItemContextView::BaseMenuItemContextView(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, true);
    setMinimumWidth(kMinimumWidth);
}

QSize BaseMenuItemContextView::sizeHint() const
{
    const int keysWidth = m_keys.isEmpty() ? 0 : fontMetrics().horizontalAdvance(m_keys) + 24;
    // 40 covers the left margin of 20 and as much again as room on the right. A title of 120 with
    // keys of 50 needs 120 + 40 + 74 = 234 pixels; short titles end at the minimum of 180.
    const int textWidth = fontMetrics().horizontalAdvance(m_title) + 40 + keysWidth;
    return {std::max(kMinimumWidth, textWidth), kRowHeight};
}

void BaseMenuItemContextView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    const QPalette pal = QApplication::palette();
    // At rest the colours are fixed, black on white, so the text is readable whatever the palette;
    // only the highlight follows the application's palette.
    p.fillRect(e->rect(), m_hover ? pal.color(QPalette::Highlight) : QColor(Qt::white));
    p.setPen(m_hover ? pal.color(QPalette::HighlightedText) : QColor(Qt::black));
    p.drawText(rect().adjusted(20, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    if (!m_keys.isEmpty()) {
        // Under the mouse the pen set for the title is kept, as grey would be hard to read on the
        // highlight.
        if (!m_hover)
            p.setPen(QColor(128, 128, 128));
        p.drawText(rect().adjusted(20, 0, -12, 0), Qt::AlignVCenter | Qt::AlignRight, m_keys);
    }
}

void BaseMenuItemContextView::setKeys(const QString& keys)
{
    m_keys = keys;
    // The size hint depends on the keys, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void BaseMenuItemContextView::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void BaseMenuItemContextView::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void BaseMenuItemContextView::mouseReleaseEvent(QMouseEvent* e)
{
    // Acts on release inside the row, so a press dragged off it does nothing.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    // Close every menu level at once, then report: the owner may show a dialog.
    QWidget* top = parentWidget();
    // Climbs from the row to its menu, hides it and goes on while the parent is a menu as well; it
    // stops at the first menu whose parent is another widget or null.
    while (top) {
        if (auto* menu = qobject_cast<QMenu*>(top)) {
            menu->hide();
            top = menu->parentWidget();
            if (!qobject_cast<QMenu*>(top))
                break;
        } else {
            top = top->parentWidget();
        }
    }
    // A row hidden under the mouse may get no leave event and would show highlighted when the menu
    // opens again.
    m_hover = false;
    emit clicked();
}

// ---- row -----------------------------------------------------------------------------------

BaseMenuItemView::BaseMenuItemView(const QString& title, int64_t index, BaseMenuView* menu)
    : QWidgetAction(menu)
    , m_title(title)
    , m_index(index)
{
    m_view = new BaseMenuItemContextView(title);
    // paramIndex counts from 1, the row's own index from 0.
    m_view->paramIndex = index + 1;
    setDefaultWidget(m_view);
    connect(m_view, &BaseMenuItemContextView::clicked, this, [this, menu] { menu->menuItemViewClicked(this); });
}

// ---- menu ----------------------------------------------------------------------------------

BaseMenuView::BaseMenuView(QWidget* parent)
    : QMenu(parent)
{
    // No rows are made here; the menu stays empty until updateMenuType.
    setMinimumWidth(kMinimumWidth);
}

BaseMenuView::BaseMenuView(const QString& title, int64_t menuType, const QString& resourceFile,
                           const QVariantList& selectItem, QWidget* parent)
    : QMenu(title, parent)
    , m_type(menuType)
    , m_resourceFile(resourceFile)
    , m_selectItems(selectItem)
{
    initItems();
}

QList<BaseMenuView::Row> BaseMenuView::rowsForType(int64_t menuType)
{
    // The numbers are the click types given to the delegate, not positions: preview is 3 in each
    // menu that has it, so rows can be moved without renumbering. Rows without a third value show
    // no keys.
    switch (menuType) {
    case BaseMenuTypeLocalVisual:
        return {{"添加到主视频", 1}, {"添加到画中画", 2}, {"预览", 3}, {"移除", 4}, {"打开文件夹", 5}, {"属性", 6}};
    case BaseMenuTypeLocalAudio:
        return {{"添加到轨道", 1}, {"预览", 3}, {"移除", 4}, {"打开文件夹", 5}, {"属性", 6}};
    case BaseMenuTypeOnlineVisual:
        return {{"添加到主视频", 1}, {"添加到画中画", 2}, {"预览", 3}};
    case BaseMenuTypeOnlineAudio:
        return {{"添加到轨道", 1}, {"预览", 3}};
    case BaseMenuTypeTimelineClip:
        return {{"分割", 10, "Ctrl+B"}, {"编辑", 11, "Ctrl+E"},  {"复制", 12, "Ctrl+C"},
                {"剪切", 13, "Ctrl+X"}, {"粘贴", 14, "Ctrl+V"},  {"删除", 9, "Del"},
                {"全选", 7, "Ctrl+A"},  {"取消全选", 8, "Ctrl+Shift+A"}};
    case BaseMenuTypeTimeline:
        return {{"粘贴", 14, "Ctrl+V"}, {"全选", 7, "Ctrl+A"}, {"取消全选", 8, "Ctrl+Shift+A"}};
    default:
        // An unknown type gives a menu without rows.
        return {};
    }
}

void BaseMenuView::updateMenuType(int64_t menuType, const QString& resourceFile, const QVariantList& selectItem)
{
    m_type = menuType;
    m_resourceFile = resourceFile;
    m_selectItems = selectItem;
    initItems();
}

void BaseMenuView::initItems()
{
    for (BaseMenuItemView* row : std::as_const(m_rows)) {
        removeAction(row);
        // Deletion is deferred because the delegate may change the menu's type while a click on
        // one of these rows is still being handled.
        row->deleteLater();
    }
    m_rows.clear();
    setMinimumWidth(kMinimumWidth);
    const QList<Row> rows = rowsForType(m_type);
    for (int i = 0; i < rows.size(); ++i) {
        auto* row = new BaseMenuItemView(QString::fromUtf8(rows[i].title), i, this);
        // Turns the keys into the platform's notation for display; the row only draws them and
        // registers no shortcut.
        if (rows[i].keys)
            row->contextView()->setKeys(QKeySequence(QString::fromLatin1(rows[i].keys)).toString(QKeySequence::NativeText));
        addAction(row);
        m_rows.append(row);
    }
}

void BaseMenuView::menuItemViewClicked(BaseMenuItemView* item)
{
    auto* owner = library::answering<BaseMenuViewDelegate>(m_delegate);
    if (!owner || !item)
        return;
    const QList<Row> rows = rowsForType(m_type);
    const int64_t i = item->currentIndex();
    // Guards the lookup against an index outside the current table. In the local audio menu, index
    // 1 gives click type 3.
    if (i < 0 || i >= rows.size())
        return;
    // Kept last, since the delegate may rebuild the rows during this call.
    owner->menuViewClickedWithType(this, rows[int(i)].clickType);
}
