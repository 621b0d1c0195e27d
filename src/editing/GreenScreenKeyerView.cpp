/*
 * Edits the colour key of one clip: a key colour, an edge value and a lower alpha value, kept in
 * the VEMedia object and sent to the engine as one set. Sampling a colour from the screen switches
 * keying on and unlocks the controls; slider moves and typed numbers then store into the clip and
 * call sendChromaKey, which reads everything back from it. The page has an active and an inactive
 * look, and m_onLook records which was set last. The swatch, the sampling window and a shared
 * colour dialog live here as well and report back through a delegate or a callback.
 */
#include "GreenScreenKeyerView.h"

#include "EditingResources.h"
#include "IntegerFormatters.h"
#include "KFButton.h"
#include "KFColorPanel.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFLabel.h"
#include "SliderCells.h"
#include "VEPreviewRefresh.h"
#include "VEProjectChange.h"
#include "YZButton.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
const QColor kPageGrey(25, 25, 25);
// Line and text colours of the two looks: textFieldSliderEditable applies kOnGrey, resetView
// applies kOffGrey.
const QColor kOnGrey(153, 153, 153);
const QColor kOffGrey(128, 128, 128);

GreenScreenKeyerView::ColorSampler& sampler()
{
    // Empty until setColorSamplerForTesting fills it; colorSelectorAction then calls it in place
    // of the screen window. Returning a reference is what lets the setter assign to it.
    static GreenScreenKeyerView::ColorSampler s;
    return s;
}

// A one-pixel window that holds the pointer until the next click and reads
// the screen's colour there; Escape gives up.
class ScreenColorSampler : public QWidget {
public:
    explicit ScreenColorSampler(std::function<void(std::optional<QColor>)> done)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , m_done(std::move(done))
    {
        // The window is made with new and has no parent, so closing it is what frees it.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setGeometry(0, 0, 1, 1);
    }
    void start()
    {
        // Shown before grabbing, because Qt lets just visible widgets grab the mouse. The keyboard
        // is grabbed too, since the window is shown without being activated and Escape would not
        // reach it otherwise.
        show();
        grabMouse(Qt::CrossCursor);
        grabKeyboard();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint at = e->globalPosition().toPoint();
        // Stays empty when the click is on no screen or the grab returns no picture; the receiver
        // then treats it like a cancelled sampling.
        std::optional<QColor> c;
        if (QScreen* screen = QGuiApplication::screenAt(at)) {
            // grabWindow counts from the corner of its own screen: a click at x 2000 on a screen
            // that starts at 1920 reads x 80.
            const QPoint local = at - screen->geometry().topLeft();
            const QImage px = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
            if (!px.isNull())
                c = px.pixelColor(0, 0);
        }
        finish(c);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Other keys do nothing and the sampling goes on.
        if (e->key() == Qt::Key_Escape)
            finish(std::nullopt);
    }

private:
    void finish(const std::optional<QColor>& c)
    {
        // Both grabs end before the callback runs, so whatever it opens gets normal input.
        releaseMouse();
        releaseKeyboard();
        // Taken out of the member before close(), which marks this window for deletion; the
        // callback then no longer depends on the window.
        auto done = std::move(m_done);
        close();
        if (done)
            done(c);
    }
    std::function<void(std::optional<QColor>)> m_done;
};

void styleField(RDTextField* f)
{
    f->setBezeled(false);
    f->setBordered(false);
    f->setDrawsBackground(false);
    f->setAlignment(Qt::AlignHCenter);
    f->setTextColor(kOnGrey);
    f->setFormatter(new OnlyIntegerValueFormatter(f));
    f->setLayerBorderWidth(1);
    f->setLayerBorderColor(kOnGrey);
}
} // namespace

// ---- swatch ------------------------------------------------------------------------------

SelectedColorView::SelectedColorView(QWidget* parent)
    : QWidget(parent)
{
    editing::initResources();
    m_noColor = kf::imageNamed(QStringLiteral("imgNoMediaAnimation"));
    m_arrow = kf::imageNamed(QStringLiteral("btnCombobox_Disable"));
    resize(54, 22);
}

void SelectedColorView::showNoColor()
{
    // An invalid QColor is how the widget remembers that no colour is chosen; paintEvent tests
    // isValid and draws the picture instead.
    m_color = QColor();
    update();
}

void SelectedColorView::showColor(const QColor& color)
{
    m_color = color;
    update();
}

void SelectedColorView::setBorderColor(const QColor& c)
{
    m_border = c;
    update();
}

void SelectedColorView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The swatch's 38 pixels and the arrow's 16 add up to the width of 54 set in the constructor.
    const QRect swatch(0, 1, 38, 20);
    if (m_color.isValid())
        p.fillRect(swatch, m_color);
    else if (!m_noColor.isNull())
        p.drawImage(QRectF(swatch), m_noColor);
    if (!m_arrow.isNull())
        p.drawImage(QRectF(38, 3, 16, 16), m_arrow);
    p.setPen(m_border);
    // One pixel less to the right and below, because the outline of the full rectangle would fall
    // outside the widget there.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SelectedColorView::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    // QWidget's own handler ignores the press, so accepting has to come after it; in the other
    // order the press would travel on to the parent.
    e->accept();
    if (pDelegate)
        pDelegate->selectColorClick();
}

// ---- modal colour panel --------------------------------------------------------------------

CustomColorPanel* CustomColorPanel::shareInstance()
{
    // The QPointer becomes null when the dialog is destroyed, so the next call makes a new one and
    // does not hand out a dangling pointer.
    static QPointer<CustomColorPanel> panel;
    if (!panel)
        panel = new CustomColorPanel;
    return panel;
}

CustomColorPanel::CustomColorPanel()
{
    // Qt's own dialog is asked for because the button row below is added to its layout, which a
    // native dialog would not display. NoButtons leaves room for the two buttons made here.
    setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(55);
    auto style = [](KFButton* b, const QString& title, const QColor& normal, const QColor& hover, const QColor& down) {
        b->setFont(kf::systemFont(12));
        b->setTitle(title);
        b->setNormalColor(QColor(204, 204, 204));
        b->setHoverColor(QColor(204, 204, 204));
        b->setHighlightColor(QColor(204, 204, 204));
        b->setBackgroundNormalColor(normal);
        b->setBackgroundHoverColor(hover);
        b->setBackgroundHighlightColor(down);
        b->setCornerNormalRadius(3);
        b->setCornerHoverRadius(3);
        b->setCornerHighlightRadius(3);
        b->setCornerSelectedRadius(3);
        b->setHasBorder(false);
        b->setFixedSize(50, 26);
    };
    m_ok = new KFButton(bottom);
    style(m_ok, QStringLiteral("确定"), QColor(15, 127, 255), QColor(15, 127, 255), QColor(0, 114, 255));
    m_cancel = new KFButton(bottom);
    style(m_cancel, QStringLiteral("取消"), QColor(153, 153, 153), QColor(38, 135, 255), QColor(38, 135, 255));
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 10, 10, 19);
    row->setSpacing(10);
    row->addStretch();
    row->addWidget(m_cancel);
    row->addWidget(m_ok);
    if (layout())
        layout()->addWidget(bottom);
    connect(m_ok, &KFButton::clicked, this, &CustomColorPanel::colorPanelOKAction);
    connect(m_cancel, &KFButton::clicked, this, &CustomColorPanel::closeColorPanel);
}

uint32_t CustomColorPanel::packedColor(const QColor& c)
{
    // Converted first, so that a colour held in another model, such as HSV, is read by its red,
    // green and blue parts.
    const QColor rgb = c.toRgb();
    // Cuts instead of rounding: 0.5 is 127.5 and becomes 127.
    auto byte = [](double f) { return uint32_t(std::clamp(std::trunc(f * 255.0), 0.0, 255.0)); };
    // Blue is in the top byte, then green, then red, and the lowest byte stays 0: pure blue gives
    // 0xFF000000 and pure red 0x0000FF00.
    return (byte(rgb.blueF()) << 24) | (byte(rgb.greenF()) << 16) | (byte(rgb.redF()) << 8);
}

void CustomColorPanel::initView()
{
    // Has to be set before show(), since a change of modality has no effect on a window that is
    // already visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
}

void CustomColorPanel::closeColorPanel()
{
    // The shared dialog is hidden and not destroyed, so colorPanelOKAction can still read
    // currentColor after this.
    hide();
}

void CustomColorPanel::closeEvent(QCloseEvent* e)
{
    // The window's close button ends the run as Cancel does.
    e->accept();
    closeColorPanel();
}

void CustomColorPanel::colorPanelOKAction()
{
    // Closed before the callback, so that okBlock does not run underneath an application-modal
    // window. With no okBlock set, OK just closes the dialog.
    closeColorPanel();
    const QColor c = currentColor();
    if (okBlock)
        okBlock(packedColor(c), c);
}

// ---- page ----------------------------------------------------------------------------------

void GreenScreenKeyerView::setColorSamplerForTesting(ColorSampler s)
{
    // An empty function brings the real screen sampling back.
    sampler() = std::move(s);
}

void GreenScreenKeyerView::screenSample(QWidget*, std::function<void(std::optional<QColor>)> done)
{
    (new ScreenColorSampler(std::move(done)))->start();
}

GreenScreenKeyerView::GreenScreenKeyerView(const QRect& frame, QWidget* parent)
    : KFEditPage(frame, parent)
{
    setObjectName(QStringLiteral("GreenScreenKeyerView"));
    editing::initResources();
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kPageGrey);
    setPalette(pal);

    auto label = [this](const QString& text) {
        KFLabel* l = KFLabel::labelWithString(text, this);
        l->setFont(kf::systemFont(13));
        l->setAlignment(Qt::AlignRight);
        return l;
    };
    auto slider = [this] {
        VideoSlider* s = VideoSlider::fromLayout(this);
        // The cell has to be there before the looks are applied, since resetView and
        // textFieldSliderEditable write their bar colour through cell().
        s->setCell(std::make_unique<RulerSliderCell>());
        s->setMinValue(0);
        s->setMaxValue(100);
        s->pDelegate = this;
        s->setHighlighted(true);
        return s;
    };
    auto field = [this] {
        auto* f = new RDTextField(this);
        styleField(f);
        f->mouseDelegate = this;
        return f;
    };
    auto reset = [this](const QString& image) {
        auto* b = new YZButton(this);
        b->setDefaultImage(kf::imageNamed(image + QStringLiteral("_Normal")));
        b->setSelectedImage(kf::imageNamed(image + QStringLiteral("_Down")));
        b->updateImage();
        // Starts hidden: a reset button appears once its value leaves 50. The colour picker is
        // made by the same helper and is therefore shown explicitly below.
        b->hide();
        return b;
    };
    m_edgeTitle = label(QStringLiteral("边缘处理"));
    m_alphaTitle = label(QStringLiteral("透明度低阙值"));
    m_colorTitle = label(QStringLiteral("选择颜色"));
    m_edgeSlider = slider();
    m_alphaSlider = slider();
    m_edgeField = field();
    m_alphaField = field();
    m_edgeReset = reset(QStringLiteral("btnReset"));
    m_alphaReset = reset(QStringLiteral("btnReset"));
    m_swatch = new SelectedColorView(this);
    m_swatch->pDelegate = this;
    m_pick = reset(QStringLiteral("btnPickColor"));
    m_pick->show();
    connect(m_edgeReset, &YZButton::clicked, this, &GreenScreenKeyerView::edgeRefreshAction);
    connect(m_alphaReset, &YZButton::clicked, this, &GreenScreenKeyerView::alphaRefreshAction);
    connect(m_pick, &YZButton::clicked, this, &GreenScreenKeyerView::colorSelectorAction);

    // Layout: the edge slider centred 75 from the top, the alpha slider 30 below.
    const int sx = std::max(110, (frame.width() - 269) / 2);
    // The alpha row starts at 75 + 20 + 30 = 125. Across, a frame 600 wide gives sx = (600 - 269)
    // / 2 = 165.
    const int edgeY = 75, alphaY = edgeY + 20 + 30;
    for (auto [s, title, f, r, y] : {std::tuple{m_edgeSlider, m_edgeTitle, m_edgeField, m_edgeReset, edgeY},
                                     std::tuple{m_alphaSlider, m_alphaTitle, m_alphaField, m_alphaReset, alphaY}}) {
        s->setGeometry(sx, y, 269, 20);
        // The title reaches 100 pixels to the left of the slider, which is why sx is held at 110
        // or more.
        title->setGeometry(sx - 20 - 80, y - 2, 80, 20);
        f->setGeometry(sx + 269 + 10, y + 1, 54, 18);
        r->setGeometry(sx + 269 + 10 + 54 + 10, y, 20, 20);
    }
    // 75 - 2 - 30 - 20 = 23, so the colour title ends at 43, 30 pixels above the edge title at 73.
    const int colorY = edgeY - 2 - 30 - 20;
    m_colorTitle->setGeometry(sx - 100, colorY, 80, 20);
    m_swatch->setGeometry(sx, colorY - 1, 54, 22);
    m_pick->setGeometry(sx + 54 + 15, colorY, 20, 20);

    // Made as reset leaves it; with no clip nothing is stored or sent.
    resetParameters();
}

GreenScreenKeyerView::~GreenScreenKeyerView() = default;

// ---- looks -----------------------------------------------------------------------------------

void GreenScreenKeyerView::defaultValueSet()
{
    // 50 is also what resetParameters stores and what showOrHiddenRefreshButton compares with; the
    // three have to change together.
    for (VideoSlider* s : {m_edgeSlider, m_alphaSlider})
        s->setIntValue(50);
    for (RDTextField* f : {m_edgeField, m_alphaField})
        f->setIntValue(50);
}

void GreenScreenKeyerView::resetView()
{
    // Changes the controls and not the clip. initMedia can thus use it for a clip whose keying is
    // off and afterwards write the clip's own numbers over the 50s.
    m_onLook = false;
    for (VideoSlider* s : {m_edgeSlider, m_alphaSlider}) {
        s->setSlideable(false);
        s->cell()->sliderProgressColor = QColor(82, 82, 82);
        s->update();
    }
    for (RDTextField* f : {m_edgeField, m_alphaField}) {
        f->setEditable(false);
        f->setLayerBorderColor(kOffGrey);
    }
    for (KFLabel* l : {m_edgeTitle, m_alphaTitle, m_colorTitle})
        l->setTextColor(kOffGrey);
    m_swatch->setBorderColor(kOffGrey);
    m_swatch->showNoColor();
    defaultValueSet();
    m_edgeReset->hide();
    m_alphaReset->hide();
}

void GreenScreenKeyerView::textFieldSliderEditable()
{
    // Leaves the values and the reset buttons as they are; callers that need the buttons brought
    // up to date call showOrHiddenRefreshButton afterwards.
    m_onLook = true;
    for (VideoSlider* s : {m_edgeSlider, m_alphaSlider}) {
        s->setSlideable(true);
        s->cell()->sliderProgressColor = QColor(157, 157, 157);
        s->update();
    }
    for (RDTextField* f : {m_edgeField, m_alphaField}) {
        f->setEditable(true);
        f->setLayerBorderColor(kOnGrey);
    }
    for (KFLabel* l : {m_edgeTitle, m_alphaTitle, m_colorTitle})
        l->setTextColor(kOnGrey);
    m_swatch->setBorderColor(kOnGrey);
}

void GreenScreenKeyerView::showOrHiddenRefreshButton()
{
    // Reads the fields, so they must hold their new values before this is called.
    m_edgeReset->setVisible(m_edgeField->intValue() != 50);
    m_alphaReset->setVisible(m_alphaField->intValue() != 50);
}

// ---- hand-over -------------------------------------------------------------------------------

void GreenScreenKeyerView::setMedia(const VEMediaPtr& media)
{
    m_media = media;
    initMedia();
}

void GreenScreenKeyerView::initMedia()
{
    if (!m_media)
        return;
    // Just the value 1 counts as on; other numbers give the inactive look.
    const bool on = m_media->nEnable() == 1;
    if (on) {
        textFieldSliderEditable();
        // The clip holds 64-bit numbers. A part outside 0 to 255 would make the QColor invalid,
        // and the swatch would then draw its no-colour picture.
        m_swatch->showColor(QColor(int(std::clamp<int64_t>(m_media->clrR(), 0, 255)),
                                   int(std::clamp<int64_t>(m_media->clrG(), 0, 255)),
                                   int(std::clamp<int64_t>(m_media->clrB(), 0, 255))));
    } else {
        resetView();
    }
    // Has to follow the branch above, because resetView has just put 50 into these controls.
    m_edgeSlider->setIntValue(int(m_media->nEdgeSize()));
    m_edgeField->setIntValue(int(m_media->nEdgeSize()));
    m_alphaSlider->setIntValue(int(m_media->nAlphaLower()));
    m_alphaField->setIntValue(int(m_media->nAlphaLower()));
    // With keying off the reset buttons stay hidden, even when a stored value differs from 50.
    if (on)
        showOrHiddenRefreshButton();
    sendChromaKey();
}

void GreenScreenKeyerView::sendChromaKey()
{
    if (!m_media)
        return;
    const VEMedia& m = *m_media;
    // The engine takes the whole key in one call, so a change to one value sends the others again.
    // nAlphaUpper has no control on this page: resetParameters and cancelParameters write it, and
    // here it is passed on as the clip holds it.
    rdVESetMediaChromaKey(m.hMedia(), int(m.nEnable()), int(m.clrR()), int(m.clrG()), int(m.clrB()),
                          int(m.nAlphaLower()), int(m.nAlphaUpper()), int(m.nEdgeSize()));
    // A paused picture shows the new key.
    VEPreviewRefresh::refreshSharedPreviewLater();
}

// ---- sliders and fields ----------------------------------------------------------------------

void GreenScreenKeyerView::reloadTextField(VideoSlider* slider, float progress)
{
    // A progress of 0.5 gives 50. A slider that is not the edge one is taken for the alpha slider,
    // which holds because those two are the ones given this page as delegate.
    const int value = int(progress * 100.0f);
    RDTextField* field = slider == m_edgeSlider ? m_edgeField : m_alphaField;
    slider->setIntValue(value);
    field->setIntValue(value);
    // The clip is updated before sendChromaKey, which reads the numbers from it and not from the
    // controls. Without a clip the controls still follow the move.
    if (m_media) {
        if (slider == m_edgeSlider)
            m_media->setNEdgeSize(field->intValue());
        else
            m_media->setNAlphaLower(field->intValue());
    }
    showOrHiddenRefreshButton();
    sendChromaKey();
}

void GreenScreenKeyerView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress)
{
    reloadTextField(slider, progress);
}

void GreenScreenKeyerView::actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float progress)
{
    // The release does the same work as a move, so the final position is stored and sent once
    // more.
    reloadTextField(slider, progress);
}

void GreenScreenKeyerView::actionMouseUpForTextFieldBlock(RDTextField* field)
{
    if (field == m_edgeField || field == m_alphaField) {
        VideoSlider* slider = field == m_edgeField ? m_edgeSlider : m_alphaSlider;
        const QString text = field->stringValue().trimmed();
        bool ok = false;
        // 73.8 ends up as 73 and 250 as 100.
        const double typed = text.toDouble(&ok);
        // An empty or unreadable entry keeps the slider's value.
        const int value = ok && std::isfinite(typed) ? int(std::clamp(std::trunc(typed), 0.0, 100.0))
                                                     : slider->intValue();
        field->setIntValue(value);
        slider->setIntValue(value);
        if (m_media) {
            if (field == m_edgeField)
                m_media->setNEdgeSize(value);
            else
                m_media->setNAlphaLower(value);
        }
        showOrHiddenRefreshButton();
    }
    sendChromaKey();
}

void GreenScreenKeyerView::edgeRefreshAction()
{
    m_edgeSlider->setIntValue(50);
    m_edgeField->setIntValue(50);
    m_edgeReset->hide();
}

void GreenScreenKeyerView::alphaRefreshAction()
{
    m_alphaSlider->setIntValue(50);
    m_alphaField->setIntValue(50);
    m_alphaReset->hide();
}

// ---- colours ---------------------------------------------------------------------------------

void GreenScreenKeyerView::colorSelectorAction()
{
    // The answer arrives later, on a click or Escape, when this page may already be gone; the
    // guarded pointer then makes the callback do nothing.
    QPointer<GreenScreenKeyerView> self(this);
    auto done = [self](std::optional<QColor> c) {
        if (self)
            self->applySample(c);
    };
    if (sampler())
        sampler()(this, done);
    else
        screenSample(this, done);
}

void GreenScreenKeyerView::applySample(const std::optional<QColor>& color)
{
    // A cancelled sampling changes nothing (it is not black with keying on).
    if (!color || !color->isValid() || !m_media)
        return;
    const QColor rgb = color->toRgb();
    // Cuts like packedColor does, but gives three separate numbers, the form the clip stores.
    auto byte = [](double f) { return int64_t(std::clamp(std::trunc(f * 255.0), 0.0, 255.0)); };
    m_media->setClrR(byte(rgb.redF()));
    m_media->setClrG(byte(rgb.greenF()));
    m_media->setClrB(byte(rgb.blueF()));
    // Switches keying on; the edge and alpha numbers already in the clip are sent along unchanged.
    m_media->setNEnable(1);
    // The colour fields only store: a colour picked after a save must not be lost.
    ve::markProjectChanged();
    // Taken from the clip and not from the argument, so the swatch shows the same whole numbers
    // the engine gets.
    m_swatch->showColor(QColor(int(m_media->clrR()), int(m_media->clrG()), int(m_media->clrB())));
    textFieldSliderEditable();
    // initMedia keeps the resets hidden while keying is off, so they are worked out here: a clip
    // with an edge value of 30 now gets its button.
    showOrHiddenRefreshButton();
    sendChromaKey();
}

void GreenScreenKeyerView::selectColorClick()
{
    QPointer<GreenScreenKeyerView> self(this);
    // The panel holds on to this callback, so it gets the same guard against a page that has been
    // destroyed.
    KFColorPanel::show(this, m_swatch->color(), [self](const QColor& c) {
        if (self)
            self->didTextChangeColor(c);
    });
}

void GreenScreenKeyerView::didTextChangeColor(const QColor& color)
{
    m_swatch->showColor(color);
    textFieldSliderEditable();
}

// ---- reset and cancel ------------------------------------------------------------------------

void GreenScreenKeyerView::resetParameters()
{
    resetView();
    if (!m_media)
        return;
    // Keying goes off and the colour to 0, while the two 50s match what defaultValueSet has just
    // put into the controls. The engine is told after the last of these, so it gets one complete
    // set.
    m_media->setNEnable(0);
    m_media->setClrR(0);
    m_media->setClrG(0);
    m_media->setClrB(0);
    m_media->setNAlphaLower(50);
    m_media->setNAlphaUpper(0);
    m_media->setNEdgeSize(50);
    sendChromaKey();
}

void GreenScreenKeyerView::cancelParameters(const VEMediaPtr& origin)
{
    if (!m_media || !origin)
        return;
    VEMedia& m = *m_media;
    // Setters are called just for values that differ, so a clip that was not edited is not written
    // to.
    if (m.nEnable() != origin->nEnable())
        m.setNEnable(origin->nEnable());
    if (m.clrR() != origin->clrR())
        m.setClrR(origin->clrR());
    if (m.clrG() != origin->clrG())
        m.setClrG(origin->clrG());
    if (m.clrB() != origin->clrB())
        m.setClrB(origin->clrB());
    if (m.nAlphaLower() != origin->nAlphaLower())
        m.setNAlphaLower(origin->nAlphaLower());
    if (m.nAlphaUpper() != origin->nAlphaUpper())
        m.setNAlphaUpper(origin->nAlphaUpper());
    if (m.nEdgeSize() != origin->nEdgeSize())
        m.setNEdgeSize(origin->nEdgeSize());
    // Sent whether or not something differed, using the origin's numbers, which the clip holds as
    // well by now. The controls are not updated here.
    rdVESetMediaChromaKey(m.hMedia(), int(origin->nEnable()), int(origin->clrR()), int(origin->clrG()),
                          int(origin->clrB()), int(origin->nAlphaLower()), int(origin->nAlphaUpper()),
                          int(origin->nEdgeSize()));
}
