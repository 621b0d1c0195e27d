/*
 * Builds the video, audio and quality panes of the advanced export settings, together with the
 * pull-down button they share. The video and audio panes fill their menus from the shared
 * KFExportParameterData and show its exportModel's values as button titles. From then on a choice
 * lives in the button's title, and a typed value in the field beneath it; the code here does not
 * write either back to exportModel. In the video pane a title equal to the custom entry reveals
 * the matching field, and a delegate callback caps what was typed there. Sizes go through a
 * separate pop-up menu with its own handler, since that menu reports an index and not a title.
 */
#include "KFSettingPanes.h"

#include "IntegerFormatters.h"
#include "KFButton.h"
#include "KFExportImages.h"
#include "KFExportTabView.h"
#include "KFProjectManager.h"
#include "KFSettingPopUpMenu.h"

#include <QEvent>
#include <QMenu>

namespace {

QColor grey(int n) { return QColor(n, n, n); }

// A plain child widget does not paint its palette's Window colour by itself, so setting the
// palette has no visible effect without autoFillBackground.
void fillBackground(QWidget* w, const QColor& c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The size is in pixels, not points, so the text keeps its proportion to the fixed pixel
// rectangles the resizeEvent methods lay out.
KFLabel* label(const QString& text, int px, Qt::Alignment align, int greyLevel, QWidget* parent)
{
    KFLabel* l = KFLabel::labelWithString(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setAlignment(align);
    l->setTextColor(grey(greyLevel));
    return l;
}

// The field starts hidden and is shown once its menu's custom entry is chosen. The parent owns it,
// but the delegate is a bare pointer that whoever passes it must clear before going away, as the
// video pane's destructor does. One formatter serves several fields, so it has to outlive them or
// share their parent.
KFLabel* customField(const QString& text, OnlyIntegerValueFormatter* formatter, KFLabelDelegate* delegate,
                     QWidget* parent)
{
    auto* f = new KFLabel(parent);
    f->setStringValue(text);
    f->setEditable(true);
    f->setSelectable(true);
    f->setDrawsBackground(true);
    f->setBackgroundColor(grey(27));
    f->setBordered(true);
    f->setLayerBorderColor(grey(153));
    f->setLayerBorderWidth(1);
    f->setTextColor(grey(204));
    f->setAlignment(Qt::AlignLeft);
    f->setMaximumNumberOfLines(1);
    QFont font = f->font();
    font.setPixelSize(12);
    f->setFont(font);
    f->setFormatter(formatter);
    f->mDelegate = delegate;
    f->hide();
    return f;
}

// The text is fetched once and kept for the life of the process, so every comparison of a title
// with the custom entry uses the same string, and the returned reference stays valid.
const QString& custom()
{
    static const QString c = kfCustomEntry();
    return c;
}

} // namespace

// ---- pull-down button ---------------------------------------------------------------------

KFExportPullDownButton::KFExportPullDownButton(QWidget* parent)
    : QPushButton(parent)
{
    // QPushButton::setMenu does not take ownership; the parent given here is what frees the menu.
    // removeAllItems also uses that parent to recognise the button's own menu.
    setMenu(new QMenu(this));
    setStyleSheet(QStringLiteral(
        "QPushButton { color: rgb(204,204,204); background: rgb(44,44,44); border: 1px solid rgb(75,75,75);"
        " border-radius: 3px; text-align: left; padding-left: 6px; }"
        " QPushButton::menu-indicator { subcontrol-origin: padding; subcontrol-position: right center; right: 6px; }"));
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
}

void KFExportPullDownButton::removeAllItems()
{
    // A menu belonging to another object, like the size menu the video pane installs on its
    // resolution button, is replaced and not cleared, so its entries survive. The button's own
    // menu is emptied in place.
    if (!menu() || menu()->parent() != this)
        setMenu(new QMenu(this));
    menu()->clear();
}

void KFExportPullDownButton::addItemsWithTitles(const QStringList& titles)
{
    for (const QString& t : titles) {
        QAction* a = menu()->addAction(t);
        // The title changes before the signal goes out because receivers read the choice from
        // title(): the video pane's popUpButtonAction would otherwise compare the old one. The
        // text is captured by value, as the loop's reference ends with the call.
        connect(a, &QAction::triggered, this, [this, t] {
            setTitle(t);
            emit popUpButtonAction(this);
        });
    }
}

QStringList KFExportPullDownButton::itemTitles() const
{
    QStringList out;
    if (menu()) {
        for (QAction* a : menu()->actions())
            out.append(a->text());
    }
    return out;
}

// Triggers the entry as a click would, so the title changes and popUpButtonAction is emitted. The
// first of several equal texts wins; without a match the title stays as it was and false is
// returned.
bool KFExportPullDownButton::selectItemWithTitle(const QString& title)
{
    if (!menu())
        return false;
    for (QAction* a : menu()->actions()) {
        if (a->text() == title) {
            a->trigger();
            return true;
        }
    }
    return false;
}

// ---- quality row ------------------------------------------------------------------------------

KFSettingQualityView::KFSettingQualityView(QWidget* parent)
    : QWidget(parent)
    , m_nameLabel(label(QStringLiteral("质量"), 16, Qt::AlignLeft, 153, this))
    , m_qualityView(new KFExportQualityView(this))
{
    fillBackground(this, grey(27));
    // The index is stored before the signal is passed on, so a receiver that asks this row for its
    // selection gets the new one.
    connect(m_qualityView, &KFExportQualityView::qualityViewSelectedIndex, this, [this](KFExportQualityView*, int i) {
        m_selectedIndex = i;
        emit settingQualitySelectedIndex(this, i);
    });
}

void KFSettingQualityView::setSelectedIndex(int index)
{
    // Stored here as well as handed to the picker, so the row's index does not depend on the
    // picker signalling a change made from code.
    m_selectedIndex = index;
    m_qualityView->setSelectedIndex(index);
}

void KFSettingQualityView::resizeEvent(QResizeEvent*)
{
    m_nameLabel->setGeometry(0, 0, 75, 35);
    m_qualityView->setGeometry(50, 35, width() - 100, 35);
}

// ---- video pane ------------------------------------------------------------------------------

KFSettingVideoView::KFSettingVideoView(QWidget* parent)
    : QWidget(parent)
{
    fillBackground(this, grey(27));
    m_formatter = new OnlyIntegerValueFormatter(this);
    m_nameLabel = label(QStringLiteral("视频"), 16, Qt::AlignLeft, 153, this);
    m_encoderLabel = label(QStringLiteral("编码器"), 12, Qt::AlignRight, 153, this);
    m_fpsLabel = label(QStringLiteral("帧率"), 12, Qt::AlignRight, 153, this);
    m_resolutionLabel = label(QStringLiteral("分辨率"), 12, Qt::AlignRight, 153, this);
    m_bitRateLabel = label(QStringLiteral("比特率"), 12, Qt::AlignRight, 153, this);
    encoderButton = new KFExportPullDownButton(this);
    fpsButton = new KFExportPullDownButton(this);
    // popUpButtonAction tells the buttons apart by these tags: 100 frame rate, 200 picture size,
    // 300 bit rate. A changed number must be changed there too.
    fpsButton->tag = 100;
    resolutionButton = new KFExportPullDownButton(this);
    resolutionButton->tag = 200;
    bitRateButton = new KFExportPullDownButton(this);
    bitRateButton->tag = 300;
    for (KFExportPullDownButton* b : {encoderButton, fpsButton, resolutionButton, bitRateButton})
        connect(b, &KFExportPullDownButton::popUpButtonAction, this, [this](KFExportPullDownButton* x) { popUpButtonAction(x); });
    fpsCustomLabel = customField(QStringLiteral("25"), m_formatter, this, this);
    resolutionWCustomLabel = customField(QStringLiteral("1280"), m_formatter, this, this);
    resolutionHCustomLabel = customField(QStringLiteral("720"), m_formatter, this, this);
    bitRateCustomLabel = customField(QStringLiteral("5000"), m_formatter, this, this);
    resolutionXLabel = label(QStringLiteral("X"), 12, Qt::AlignHCenter, 153, this);
    resolutionXLabel->hide();

    warningButton = new KFButton(this);
    warningButton->setNormalImage(KFExportImages::imageNamed(QStringLiteral("export_warning")));
    warningButton->setHoverImage(KFExportImages::imageNamed(QStringLiteral("export_warning_blue")));
    warningButton->setBackgroundNormalColor(Qt::transparent);
    // Makes Qt send HoverEnter and HoverLeave to the button; eventFilter, installed on the next
    // line, answers them as well as plain Enter and Leave.
    warningButton->setAttribute(Qt::WA_Hover);
    warningButton->installEventFilter(this);
    warningValView = new QWidget(this);
    fillBackground(warningValView, grey(53));
    warningValView->setStyleSheet(QStringLiteral("border: 0.5px solid rgb(143,143,143);"));
    warningValLabel =
        label(QStringLiteral("一般情况下,帧率设置在25-35即可,帧率过高对视频提升小且严重影响导出速度"), 12,
              Qt::AlignLeft, 153, warningValView);
    warningValLabel->setLineBreakMode(KFTextFieldBase::WordWrapping);
    warningValLabel->setMaximumNumberOfLines(4);
    warningValLabel->setGeometry(5, 5, 170, 75);
    warningValView->hide();

    popUpMenu = new KFSettingPopUpMenu(QString(), this);
    connect(popUpMenu, &KFSettingPopUpMenu::settingPopUpMenuSelectedAtIndex, this,
            [this](KFSettingPopUpMenu*, int i) { settingPopUpMenuSelectedAtIndex(i); });
    // Comes last because it fills the four buttons and popUpMenu, which must all exist by then.
    initParameterData();
}

// The fields are child widgets, deleted by the QWidget base destructor after this class's part is
// already gone. Clearing the delegate first keeps a field from calling into a pane that no longer
// exists.
KFSettingVideoView::~KFSettingVideoView()
{
    for (KFLabel* f : {fpsCustomLabel, resolutionWCustomLabel, resolutionHCustomLabel, bitRateCustomLabel})
        f->mDelegate = nullptr;
}

// Each list is emptied before it is filled, so a second call does not double the entries. The
// title is set separately from the list, so a setting that is not among the entries is still
// displayed.
void KFSettingVideoView::initParameterData()
{
    KFExportParameterData& data = KFExportParameterData::shareParameterData();
    const KFExportModel& m = data.exportModel;
    encoderButton->removeAllItems();
    encoderButton->addItemsWithTitles(data.vcodec);
    encoderButton->setTitle(m.vcodec);
    fpsButton->removeAllItems();
    fpsButton->addItemsWithTitles(data.r);
    fpsButton->setTitle(m.r);
    // Every picture shape has its size list.
    const QStringList& sizes = data.sizesForAspect(KFProjectManager::sharedManager().aspectRationValue());
    // Replaces the menu the button made for itself. The pane stays the owner of popUpMenu, and its
    // choices arrive in settingPopUpMenuSelectedAtIndex.
    resolutionButton->setMenu(popUpMenu);
    // The menu shows its list from the second text on (the first stands for the button's
    // title): the list goes in behind a title entry, so every size has a row and the
    // first size can be chosen again after another.
    QStringList titles = sizes;
    // With sizes A, B, C the array becomes A, A, B, C, so index 1 is the first size and index 3
    // the last. value(0) gives an empty string for an empty list, where at(0) would be out of
    // range.
    titles.prepend(sizes.value(0));
    popUpMenu->setTitleArray(titles);
    resolutionButton->setTitle(sizes.value(0));
    resolutionButton->setTitle(m.s());
    bitRateButton->removeAllItems();
    bitRateButton->addItemsWithTitles(data.b);
    bitRateButton->setTitle(m.b);
}

// The rate is remembered in either case, but a button standing on the custom entry keeps that
// title, so a new rate does not override the user's choice to type one.
void KFSettingVideoView::setBitRateSting(const QString& rate)
{
    m_bitRateString = rate;
    if (bitRateButton->title() != custom())
        bitRateButton->setTitle(rate);
}

void KFSettingVideoView::showResolutionFields(bool show)
{
    for (QWidget* w : {static_cast<QWidget*>(resolutionWCustomLabel), static_cast<QWidget*>(resolutionXLabel),
                       static_cast<QWidget*>(resolutionHCustomLabel)})
        w->setVisible(show);
}

// Runs after the button's title has changed. Choosing a listed value hides the field again but
// leaves its text, which reappears when the custom entry is next chosen.
void KFSettingVideoView::popUpButtonAction(KFExportPullDownButton* button)
{
    const bool isCustom = button->title() == custom();
    if (button->tag == 100)
        fpsCustomLabel->setVisible(isCustom);
    else if (button->tag == 200)
        showResolutionFields(isCustom);
    else if (button->tag == 300)
        bitRateCustomLabel->setVisible(isCustom);
}

void KFSettingVideoView::settingPopUpMenuSelectedAtIndex(int index)
{
    // Read before setTitle overwrites it: the old size is what the custom fields start from. Going
    // from "1280x720" to the custom entry puts 1280 in the width field and 720 in the height
    // field.
    const QString previous = resolutionButton->title();
    if (index < 0 || index >= popUpMenu->titleArray().size())
        return;
    // The index counts the title entry that initParameterData put in front, so it is looked up in
    // the menu's own array and not in the list of sizes.
    const QString chosen = popUpMenu->titleArray().at(index);
    resolutionButton->setTitle(chosen);
    if (chosen == custom()) {
        showResolutionFields(true);
        const QStringList pieces = previous.split(QLatin1Char('x'));
        resolutionWCustomLabel->setStringValue(pieces.first());
        resolutionHCustomLabel->setStringValue(pieces.last());
    } else {
        showResolutionFields(false);
    }
}

// Only upper limits are applied here, by replacing the text: a width or height of 2000 becomes
// 1920 while 1920 stays, and a bit rate of 100000 becomes 99999.
void KFSettingVideoView::labelMouseDownOutView(KFLabel* field, QMouseEvent*)
{
    const int v = field->intValue();
    // Taken before the field is cut down to kMostFps, since the typed figure is lost after that. A
    // value within the limit sets it back to 0.
    if (field == fpsCustomLabel)
        fpsTypedOverLimit = v > kMostFps ? v : 0;
    if (field == fpsCustomLabel && v > kMostFps)
        field->setStringValue(QString::number(kMostFps));
    else if ((field == resolutionWCustomLabel || field == resolutionHCustomLabel) && v >= 1921)
        field->setStringValue(QStringLiteral("1920"));
    else if (field == bitRateCustomLabel && v >= 100000)
        field->setStringValue(QStringLiteral("99999"));
}

bool KFSettingVideoView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == warningButton) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
            warningValView->show();
            // The panel spans y 68 to 148 in the right column and so lies over the bit rate row at
            // 97; raising it keeps it in front of those siblings.
            warningValView->raise();
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) {
            warningValView->hide();
        }
    }
    // The event is only observed: passing it to the base class lets the button go on handling its
    // own hover.
    return QWidget::eventFilter(watched, event);
}

// Two columns, the left one fixed at x 0 and the right one tied to the right edge. At a width of
// 500 the right labels start at 256 and their buttons run from 316 to 476, where the warning
// button begins.
void KFSettingVideoView::resizeEvent(QResizeEvent*)
{
    const int W = width();
    m_nameLabel->setGeometry(0, 0, 75, 26);
    m_encoderLabel->setGeometry(0, 36, 50, 26);
    m_fpsLabel->setGeometry(W - 244, 36, 50, 26);
    m_resolutionLabel->setGeometry(0, 97, 50, 26);
    m_bitRateLabel->setGeometry(W - 244, 97, 50, 26);
    auto besideLabel = [](QWidget* l) { return QRect(l->x() + 60, l->y(), 160, 26); };
    encoderButton->setGeometry(besideLabel(m_encoderLabel));
    fpsButton->setGeometry(besideLabel(m_fpsLabel));
    resolutionButton->setGeometry(besideLabel(m_resolutionLabel));
    bitRateButton->setGeometry(besideLabel(m_bitRateLabel));
    // QRect::bottom() is y + height - 1, hence the 1 added. The frame rate button at y 36, 26
    // high, has bottom 61, so its field with a gap of 4 starts at 66.
    auto under = [](QWidget* b, int dy, int dx, int w) { return QRect(b->x() + dx, b->geometry().bottom() + 1 + dy, w, 23); };
    fpsCustomLabel->setGeometry(under(fpsButton, 4, 3, 153));
    bitRateCustomLabel->setGeometry(under(bitRateButton, 4, 3, 153));
    resolutionWCustomLabel->setGeometry(under(resolutionButton, 6, 3, 60));
    resolutionXLabel->setGeometry(resolutionWCustomLabel->x() + 61, resolutionWCustomLabel->y(), 15, 23);
    // The offset leaves room for the X: with the button at x 60 the width field covers 63 to 123,
    // the X 124 to 139, and the height field starts at 140.
    resolutionHCustomLabel->setGeometry(under(resolutionButton, 6, 80, 60));
    warningButton->setGeometry(W - 24, m_fpsLabel->y() + 4, 15, 15);
    warningValView->setGeometry(fpsButton->x() - 10, fpsButton->geometry().bottom() + 1 + 6, 180, 80);
}

// ---- audio pane ------------------------------------------------------------------------------

KFSettingAudioView::KFSettingAudioView(QWidget* parent)
    : QWidget(parent)
{
    fillBackground(this, grey(27));
    m_nameLabel = label(QStringLiteral("音频"), 16, Qt::AlignLeft, 153, this);
    m_encoderLabel = label(QStringLiteral("编码器"), 12, Qt::AlignRight, 153, this);
    m_samplingLabel = label(QStringLiteral("采样率"), 12, Qt::AlignRight, 153, this);
    m_soundLabel = label(QStringLiteral("声道"), 12, Qt::AlignRight, 153, this);
    m_bitRateLabel = label(QStringLiteral("比特率"), 12, Qt::AlignRight, 153, this);
    encoderButton = new KFExportPullDownButton(this);
    samplingButton = new KFExportPullDownButton(this);
    soundButton = new KFExportPullDownButton(this);
    bitRateButton = new KFExportPullDownButton(this);
    const KFExportParameterData& data = KFExportParameterData::shareParameterData();
    const KFExportModel& m = data.exportModel;
    // The list and value members are references into the shared settings, so nothing is copied;
    // the table is used only within this constructor.
    const struct {
        KFExportPullDownButton* button;
        const QStringList& list;
        const QString& value;
    } fill[] = {{encoderButton, data.acodec, m.acodec},
                {samplingButton, data.ar, m.ar},
                {soundButton, data.ac, m.ac},
                {bitRateButton, data.ab, m.ab}};
    // Unlike the video pane's buttons, these are not connected to a handler here: there are no
    // custom fields to show, and a choice simply becomes the button's title.
    for (const auto& f : fill) {
        f.button->removeAllItems();
        f.button->addItemsWithTitles(f.list);
        f.button->setTitle(f.value);
    }
}

// Uses the same column and row positions as the video pane, so the two line up at equal widths; a
// change to one grid belongs in the other as well.
void KFSettingAudioView::resizeEvent(QResizeEvent*)
{
    const int W = width();
    m_nameLabel->setGeometry(0, 0, 75, 26);
    m_encoderLabel->setGeometry(0, 36, 50, 26);
    m_samplingLabel->setGeometry(W - 244, 36, 50, 26);
    m_soundLabel->setGeometry(0, 97, 50, 26);
    m_bitRateLabel->setGeometry(W - 244, 97, 50, 26);
    encoderButton->setGeometry(m_encoderLabel->x() + 60, 36, 160, 26);
    samplingButton->setGeometry(m_samplingLabel->x() + 60, 36, 160, 26);
    soundButton->setGeometry(m_soundLabel->x() + 60, 97, 160, 26);
    bitRateButton->setGeometry(m_bitRateLabel->x() + 60, 97, 160, 26);
}
