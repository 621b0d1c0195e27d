/*
 * Builds a drop-down menu from widget rows, so that highlight and clicks are handled here. A row
 * view turns mouse events into signals, its action passes them on with itself as the argument, and
 * the menu answers: entering a row highlights it and clears the others, pressing one clears all,
 * closes the menu and reports the row's tag. Tags start at 1, so after setTitleArray a tag is also
 * the index of the text in the list given. Filling the menu appends rows and leaves earlier ones
 * in place.
 */
#include "KFSettingPopUpMenu.h"

#include "KFLabel.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

// ---- row view ------------------------------------------------------------------------------

KFSettingMenuContentView::KFSettingMenuContentView(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(155, 22);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    m_titleLabel = KFLabel::labelWithString(QStringLiteral(" "), this);
    m_titleLabel->setAlignment(Qt::AlignLeft);
    m_titleLabel->setMaximumNumberOfLines(1);
    QFont f = m_titleLabel->font();
    f.setPixelSize(13);
    m_titleLabel->setFont(f);
    // Presses and moves over the text must reach the row, which is what emits the signals.
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTextColour();
}

// The row's text takes the text colour of the menu it stands in (a fixed dark grey
// could not be read in the editor's dark menus); white on the highlight.
void KFSettingMenuContentView::applyTextColour()
{
    m_titleLabel->setTextColor(m_selected ? QColor(255, 255, 255) : palette().color(QPalette::WindowText));
}

void KFSettingMenuContentView::showEvent(QShowEvent*)
{
    // The row is made without a parent, so its constructor saw only the default palette; by now it
    // stands in its menu.
    applyTextColour();
}

void KFSettingMenuContentView::changeEvent(QEvent* e)
{
    // The label is given a fixed colour, which would stay behind when the palette changes.
    if (e->type() == QEvent::PaletteChange)
        applyTextColour();
    QWidget::changeEvent(e);
}

QString KFSettingMenuContentView::titleString() const
{
    return m_titleLabel->stringValue();
}

void KFSettingMenuContentView::setTitleString(const QString& title)
{
    m_titleLabel->setStringValue(title);
}

void KFSettingMenuContentView::setIsSelected(bool on)
{
    m_selected = on;
    applyTextColour();
    update();
}

void KFSettingMenuContentView::resizeEvent(QResizeEvent*)
{
    m_titleLabel->setGeometry(12, 0, width() - 24, height());
}

void KFSettingMenuContentView::paintEvent(QPaintEvent*)
{
    // A row that is not selected paints nothing, so the menu's own background shows.
    if (!m_selected)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by 5 pixels left and right: 145 of the row's 155 pixels are filled.
    path.addRoundedRect(QRectF(5, 0, width() - 10, height()), 4, 4);
    p.fillPath(path, palette().color(QPalette::Highlight));
}

void KFSettingMenuContentView::mousePressEvent(QMouseEvent*)
{
    emit menuContentViewMouseDown(this);
}

void KFSettingMenuContentView::enterEvent(QEnterEvent*)
{
    emit menuContentViewMouseEntered(this);
}

void KFSettingMenuContentView::leaveEvent(QEvent*)
{
    setIsSelected(false);
}

// ---- item ------------------------------------------------------------------------------------

KFSettingPopUpMenuItem::KFSettingPopUpMenuItem(const KFSettingPopUpModelPtr& model, int indexPath, QObject* parent)
    : QWidgetAction(parent)
    , m_contentView(new KFSettingMenuContentView)
{
    (void)indexPath;
    // The action takes ownership of the view here, which is why it can be made without a parent.
    setDefaultWidget(m_contentView);
    connect(m_contentView, &KFSettingMenuContentView::menuContentViewMouseDown, this,
            [this] { emit popUpMenuItemMouseDown(this); });
    connect(m_contentView, &KFSettingMenuContentView::menuContentViewMouseEntered, this,
            [this] { emit popUpMenuItemMouseEntered(this); });
    setPopUpModel(model);
}

void KFSettingPopUpMenuItem::setPopUpModel(const KFSettingPopUpModelPtr& model)
{
    m_model = model;
    // A null model gives a row with no text.
    m_contentView->setTitleString(model ? model->titleString : QString());
}

void KFSettingPopUpMenuItem::setIsSelected(bool on)
{
    m_selected = on;
    m_contentView->setIsSelected(on);
}

// ---- menu --------------------------------------------------------------------------------------

KFSettingPopUpMenu::KFSettingPopUpMenu(const QString& title, QWidget* parent)
    : QMenu(title, parent)
{
}

void KFSettingPopUpMenu::setTitleArray(const QStringList& titles)
{
    m_titleArray = titles;
    // With no text after the first there is nothing to list; models and rows set earlier stay as
    // they are.
    if (titles.size() < 2)
        return;
    QList<KFSettingPopUpModelPtr> models;
    // Starts at 1 to leave out the button's title: of {A, B, C}, B gets tag 1 and C tag 2, their
    // indexes in titles.
    for (qsizetype i = 1; i < titles.size(); ++i)
        models.append(std::make_shared<KFSettingPopUpModel>(KFSettingPopUpModel{titles.at(i)}));
    setDataSourceArray(models);
}

void KFSettingPopUpMenu::setDataSourceArray(const QList<KFSettingPopUpModelPtr>& models)
{
    m_models = models;
    for (int i = 0; i < models.size(); ++i) {
        auto* item = new KFSettingPopUpMenuItem(models.at(i), i, this);
        item->viewTag = i + 1;
        connect(item, &KFSettingPopUpMenuItem::popUpMenuItemMouseEntered, this, [this](KFSettingPopUpMenuItem* hit) {
            // Going through all rows, not just the one entered, keeps at most one highlighted.
            for (auto* it : items())
                it->setIsSelected(it == hit);
        });
        connect(item, &KFSettingPopUpMenuItem::popUpMenuItemMouseDown, this, [this](KFSettingPopUpMenuItem* hit) {
            // Cleared before closing, so that the menu opens next time with no row highlighted.
            for (auto* it : items())
                it->setIsSelected(false);
            // Closed before the signal, so that the receiver runs with the menu out of the way.
            close();
            emit settingPopUpMenuSelectedAtIndex(this, hit->viewTag);
        });
        addAction(item);
    }
}

QList<KFSettingPopUpMenuItem*> KFSettingPopUpMenu::items() const
{
    QList<KFSettingPopUpMenuItem*> out;
    for (QAction* a : actions()) {
        // The cast passes over separators and plain actions.
        if (auto* item = qobject_cast<KFSettingPopUpMenuItem*>(a))
            out.append(item);
    }
    return out;
}
