/*
 * Edits the look of one text layer: font, size, traits, alignment, opacity, rotation, stroke,
 * shadow and colours. setTextModel copies the layer's values into the controls, with m_showing set
 * so that the font and shadow boxes don't write them back. A user's change runs the other way: a
 * handler brings the related controls into line, calls a setter on the layer and posts a
 * notification through notify. Sliders and number fields report through delegate methods, and the
 * shared colour panel through a callback. With no layer bound the controls still respond, but
 * nothing is written or posted.
 */
#include "TextStyleView.h"

#include "EditingResources.h"
#include "FlippedViews.h"
#include "IntegerFormatters.h"
#include "KFColorPanel.h"
#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFLabel.h"
#include "KFScroller.h"
#include "KFStepper.h"
#include "NotificationCenter.h"
#include "TextResources.h"
#include "VENotificationValues.h"
#include "YZButton.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {
const QColor kPageGrey(25, 25, 25);
const QColor kLightBorder(153, 153, 153);

// Tags 800 to 802 are the horizontal alignments and 803 to 805 the vertical ones. 805 is served by
// the default case, as is any tag outside the range.
const char* alignmentImage(int tag)
{
    switch (tag) {
    case 800: return "btnAlignment_Left";
    case 801: return "btnAlignment_Center";
    case 802: return "btnAlignment_Right";
    case 803: return "btnAlignmentVert_Top";
    case 804: return "btnAlignmentVert_Center";
    default: return "btnAlignmentVert_Bottom";
    }
}

QString restImage(int tag) { return QString::fromLatin1(alignmentImage(tag)) + QStringLiteral("_Normal"); }
QString pressedImage(int tag) { return QString::fromLatin1(alignmentImage(tag)) + QStringLiteral("_Down"); }

// Builds a field without a frame of its own. A bordered one gets a thin grey line; the other kind
// sits inside a stepperBox, whose frame already draws it.
RDTextField* numberField(QWidget* parent, RDTextFieldDelegate* delegate, bool bordered)
{
    auto* f = new RDTextField(parent);
    f->setBezeled(false);
    f->setBordered(false);
    f->setDrawsBackground(false);
    f->setTextColor(Qt::white);
    f->setAlignment(Qt::AlignHCenter);
    if (bordered) {
        f->setLayerBorderWidth(1);
        f->setLayerBorderColor(kLightBorder);
    }
    f->setFormatter(new OnlyIntegerValueFormatter(f));
    // The view passes itself as the delegate and tells its fields apart by pointer in
    // actionMouseUpForTextFieldBlock.
    f->mouseDelegate = delegate;
    return f;
}

// A number field and its stepper in one thin grey frame at (x, y).
struct StepperBox {
    QWidget* frame = nullptr;
    RDTextField* field = nullptr;
    KFStepper* stepper = nullptr;
};

StepperBox stepperBox(QWidget* parent, RDTextFieldDelegate* delegate, const QString& name, int x, int y, int lo, int hi)
{
    StepperBox box;
    box.frame = new QWidget(parent);
    box.frame->setGeometry(x, y, 80, 26);
    // The name is the selector of the style sheet below. A rule without it would pass the border
    // on to the field and the stepper inside.
    box.frame->setObjectName(name);
    // Lets a plain QWidget paint the border given in its style sheet.
    box.frame->setAttribute(Qt::WA_StyledBackground);
    box.frame->setStyleSheet(QStringLiteral("QWidget#%1 { border: 1px solid rgb(153,153,153); }").arg(name));
    box.field = numberField(box.frame, delegate, false);
    box.field->setGeometry(2, 3, 58, 20);
    box.stepper = new KFStepper(box.frame);
    box.stepper->setMinValue(lo);
    box.stepper->setMaxValue(hi);
    box.stepper->setIncrement(1);
    // The field ends at x = 60 and the stepper covers 62 to 78, so both stay inside the 80 wide
    // frame and its border.
    box.stepper->setGeometry(62, 1, 16, 24);
    return box;
}

// A typed whole number within lo…hi: empty or unreadable gives lo, more than
// nine characters gives hi.
int typedWhole(const RDTextField* field, int lo, int hi)
{
    const QString typed = field->stringValue().trimmed();
    // toInt gives 0 for text it can't read, and the last test lifts that to lo.
    int v = typed.isEmpty() ? lo : typed.toInt();
    // The length is tested because a long number overflows and toInt gives 0 for it. Within 1 to
    // 150, "200" and "12345678901" both give 150, though the second was read as 0; "0" gives 1.
    if (typed.size() > 9 || v > hi)
        v = hi;
    if (v < lo)
        v = lo;
    return v;
}

KFLabel* rowLabel(const QString& text, QWidget* parent)
{
    KFLabel* l = KFLabel::labelWithString(text, parent);
    l->setTextColor(QColor(204, 204, 204));
    l->setFont(kf::systemFont(12));
    return l;
}
} // namespace

// ---- small buttons ---------------------------------------------------------------------------

TextImageButton::TextImageButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TextImageButton::setImageName(const QString& name)
{
    m_imageName = name;
    update();
}

void TextImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is looked up by name at each paint, so setImageName has only to store the name
    // and ask for a repaint. A name without a picture draws nothing.
    const QImage img = kf::imageNamed(m_imageName);
    if (!img.isNull())
        p.drawImage(QRectF(rect()), img);
}

TextColorButton::TextColorButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TextColorButton::setColor(const QColor& c)
{
    m_color = c;
    update();
}

void TextColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setPen(kLightBorder);
    // The half pixel inset centres the one pixel line on the edge pixels; otherwise its right and
    // bottom sides would fall outside the button.
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

// ---- building --------------------------------------------------------------------------------

TextStyleView::TextStyleView(QWidget* parent)
    : QWidget(parent)
{
    // Both resource sets are registered before buildControls, which already loads pictures by
    // name.
    textres::initResources();
    editing::initResources();
    // Filled before the controls are built because the font box takes its rows from it. Row
    // numbers and positions in this list must stay the same: fontChosen and setTextModel use one
    // as the other.
    m_fontNameArray = QFontDatabase::families();
    buildControls();
}

void TextStyleView::buildControls()
{
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(true);
    QPalette pal = m_scroll->viewport()->palette();
    pal.setColor(QPalette::Window, kPageGrey);
    m_scroll->viewport()->setPalette(pal);

    auto* content = new KFFlippedView;
    content->setLayerBackgroundColor(kPageGrey);
    content->resize(306, kContentHeight);
    m_contentView = content;
    m_scroll->setWidget(m_contentView);
    QWidget* c = m_contentView;

    rowLabel(QStringLiteral("字体"), c)->setGeometry(20, 10, 40, 18);
    m_fontComBox = new QComboBox(c);
    m_fontComBox->addItems(m_fontNameArray);
    m_fontComBox->setGeometry(64, 6, 170, 26);
    // Connected after the rows are added: adding the first one selects it, and that would
    // otherwise count as a choice of font.
    connect(m_fontComBox, &QComboBox::currentIndexChanged, this, &TextStyleView::fontChosen);
    m_fontColorBtn = new TextColorButton(c);
    m_fontColorBtn->setGeometry(246, 7, 24, 24);
    // The argument says which colour is edited: 0 is the text, 1 the stroke and 2 the shadow, as
    // didTextChangeColor reads them.
    connect(m_fontColorBtn, &QAbstractButton::clicked, this, [this] { openColorPanel(0); });

    rowLabel(QStringLiteral("字号"), c)->setGeometry(20, 42, 40, 18);
    // The stepper's limits, 1 to 150, are the same as those sizeEntered applies to typed text, so
    // the two need to be changed together.
    const StepperBox size = stepperBox(c, this, QStringLiteral("sizeBg"), 64, 38, 1, 150);
    m_sizeBgView = size.frame;
    m_sizeTextField = size.field;
    m_sizeStepper = size.stepper;
    connect(m_sizeStepper, &KFStepper::valueChanged, this, &TextStyleView::sizeStepped);

    struct Trait {
        // Points at the member to fill, so one loop can create the three buttons and store each in
        // its own member.
        TextImageButton** button;
        int tag;
        const char* image;
        int x;
    };
    for (const Trait& t : {Trait{&m_boldBtn, 100, "Bold_Normal", 160}, Trait{&m_italicBtn, 200, "Italic_Normal", 194},
                           Trait{&m_underlineBtn, 300, "UnderLine_Normal", 228}}) {
        auto* b = new TextImageButton(c);
        b->setTag(t.tag);
        b->setImageName(QString::fromLatin1(t.image));
        b->setGeometry(t.x, 39, 28, 24);
        connect(b, &QAbstractButton::clicked, this, [this, b] { traitClicked(b); });
        *t.button = b;
    }

    rowLabel(QStringLiteral("对齐"), c)->setGeometry(20, 74, 40, 18);
    // Created in tag order, because alignmentButton finds a button at position tag - 800.
    for (int tag = 800; tag <= 805; ++tag) {
        auto* b = new TextImageButton(c);
        b->setTag(tag);
        b->setImageName(restImage(tag));
        const int i = tag - 800;
        // Buttons stand 34 apart, with 10 more before the vertical group: tag 802 is at 64 + 68 =
        // 132 and tag 803 at 64 + 102 + 10 = 176.
        b->setGeometry(64 + i * 34 + (i >= 3 ? 10 : 0), 71, 28, 24);
        connect(b, &QAbstractButton::clicked, this, [this, b] { alignmentClicked(b); });
        m_alignmentBtns << b;
    }

    // Builds one row of title, slider, field and reset button. The three controls are returned
    // through references to the members, so the handlers can later recognise them by pointer.
    auto sliderRow = [&](const QString& title, int y, double maxValue, VideoSlider*& slider, RDTextField*& field,
                         YZButton*& reset, int resetTag) {
        // The title gets the width its text needs; the slider takes the rest
        // up to the field.
        KFLabel* label = rowLabel(title, c);
        // At least 44 wide, so short titles line up their sliders. A text 50 wide gives 56; the
        // slider then starts at 20 + 56 + 4 = 80 and is 208 - 80 = 128 wide, and the field stays
        // at 216.
        const int titleWidth = std::max(44, QFontMetrics(label->font()).horizontalAdvance(title) + 6);
        label->setGeometry(20, y + 3, titleWidth, 18);
        slider = VideoSlider::fromLayout(c);
        slider->setMinValue(0);
        slider->setMaxValue(maxValue);
        slider->pDelegate = this;
        slider->setHighlighted(true);
        const int sliderX = 20 + titleWidth + 4;
        slider->setGeometry(sliderX, y + 2, 208 - sliderX, 20);
        field = numberField(c, this, true);
        field->setGeometry(216, y, 44, 24);
        reset = new YZButton(c);
        reset->setTag(resetTag);
        reset->setDefaultImage(kf::imageNamed(QStringLiteral("btnReset_Normal")));
        reset->setSelectedImage(kf::imageNamed(QStringLiteral("btnReset_Down")));
        reset->updateImage();
        reset->setGeometry(268, y + 2, 20, 20);
        // Hidden while the value is at its default; the handlers show it once the value differs.
        reset->hide();
        // resetTag is captured by value because the connection outlives this call of the lambda.
        connect(reset, &YZButton::clicked, this, [this, resetTag] { resetClicked(resetTag); });
    };
    // The last argument is the tag resetClicked goes by: 100 for the opacity, 200 for the
    // rotation.
    sliderRow(QStringLiteral("不透明度"), 102, 100, m_alphaSlider, m_alphaTextField, m_alphaRefreshBtn, 100);
    m_alphaSlider->setIntValue(100);
    m_alphaTextField->setIntValue(100);
    sliderRow(QStringLiteral("旋转"), 134, 360, m_rotateSlider, m_rotateTextField, m_rotateRefreshBtn, 200);
    m_rotateTextField->setIntValue(0);

    rowLabel(QStringLiteral("描边"), c)->setGeometry(20, 170, 40, 18);
    const StepperBox stroke = stepperBox(c, this, QStringLiteral("strokeBg"), 64, 166, 0, 30);
    m_strokeBgView = stroke.frame;
    m_strokeTextField = stroke.field;
    m_strokeStepper = stroke.stepper;
    m_strokeTextField->setIntValue(0);
    connect(m_strokeStepper, &KFStepper::valueChanged, this, &TextStyleView::strokeStepped);
    m_strokeColorBtn = new TextColorButton(c);
    m_strokeColorBtn->setTag(100);
    m_strokeColorBtn->setGeometry(160, 167, 24, 24);
    connect(m_strokeColorBtn, &QAbstractButton::clicked, this, [this] { openColorPanel(1); });

    m_shadowBtn = new QCheckBox(QStringLiteral("阴影"), c);
    m_shadowBtn->setStyleSheet(QStringLiteral("QCheckBox { color: rgb(204,204,204); }"));
    m_shadowBtn->setGeometry(20, 200, 70, 22);
    // toggled also fires when code changes the box, which is why shadowToggled tests m_showing.
    connect(m_shadowBtn, &QCheckBox::toggled, this, &TextStyleView::shadowToggled);
    m_shadowColorBtn = new TextColorButton(c);
    m_shadowColorBtn->setTag(200);
    m_shadowColorBtn->setColor(Qt::black);
    m_shadowColorBtn->setGeometry(100, 199, 24, 24);
    connect(m_shadowColorBtn, &QAbstractButton::clicked, this, [this] {
        // The shadow's colour can be chosen only while the shadow is on.
        if (m_shadowBtn->isChecked())
            openColorPanel(2);
    });
}

void TextStyleView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_scroll->setGeometry(rect());
    // The content follows the viewport's width but is never narrower than 306, the width it was
    // built with.
    m_contentView->resize(std::max(306, m_scroll->viewport()->width()), kContentHeight);
}

TextImageButton* TextStyleView::alignmentButton(int tag) const
{
    const int i = tag - 800;
    // A tag outside the row of buttons gives null, which pressAlignment checks for.
    return i >= 0 && i < m_alignmentBtns.size() ? m_alignmentBtns.at(i) : nullptr;
}

// ---- binding ---------------------------------------------------------------------------------

void TextStyleView::showTraits(bool bold, bool italic, bool underline)
{
    // traitClicked works out the next state from these three flags, so they have to change
    // together with the pictures.
    m_isBold = bold;
    m_isItalic = italic;
    m_isUnderline = underline;
    m_boldBtn->setImageName(bold ? QStringLiteral("Bold_Selected") : QStringLiteral("Bold_Normal"));
    m_italicBtn->setImageName(italic ? QStringLiteral("Italic_Selected") : QStringLiteral("Italic_Normal"));
    m_underlineBtn->setImageName(underline ? QStringLiteral("UnderLine_Selected") : QStringLiteral("UnderLine_Normal"));
}

void TextStyleView::releaseAlignments()
{
    for (TextImageButton* b : std::as_const(m_alignmentBtns))
        b->setImageName(restImage(b->tag()));
}

void TextStyleView::pressAlignment(int tag)
{
    // Releasing the whole row first keeps at most one button pressed.
    releaseAlignments();
    if (TextImageButton* b = alignmentButton(tag))
        b->setImageName(pressedImage(tag));
    // Remembered so that alignmentClicked can ignore a click on the button already chosen.
    m_selectBtnId = tag;
}

void TextStyleView::showValues(double fontSize, double alpha, double angle, double strokeWidth,
                               const QColor& strokeColour, bool shadow, const QColor& shadowColour)
{
    // The fraction is dropped, so a size of 23.7 shows as 23. sizeEntered drops it in the same way
    // when it compares, and the two must agree.
    const int size = int(fontSize);
    m_sizeTextField->setIntValue(size);
    m_sizeStepper->setIntValue(size);
    m_alphaSlider->setDoubleValue(alpha * 100);
    m_alphaTextField->setStringValue(QString::number(alpha * 100, 'f', 0));
    // Rounded like the text in the field: an alpha of 0.996 reads as 100, and the reset button
    // stays hidden.
    m_alphaRefreshBtn->setHidden(std::lround(alpha * 100) == 100);
    m_rotateSlider->setDoubleValue(angle);
    m_rotateTextField->setStringValue(QString::number(angle, 'f', 0));
    m_rotateRefreshBtn->setHidden(std::lround(angle) == 0);
    m_strokeStepper->setIntValue(int(strokeWidth));
    m_strokeTextField->setIntValue(int(strokeWidth));
    m_strokeColorBtn->setColor(strokeColour);
    // Emits toggled when the state changes; m_showing, set by setTextModel, keeps that from being
    // written to the layer.
    m_shadowBtn->setChecked(shadow);
    m_shadowColorBtn->setColor(shadowColour);
}

void TextStyleView::setTextModel(const KFSubtitleTextModelPtr& layer)
{
    m_textModel = layer;
    // Unbinding leaves the last values in the controls; only the link to the layer is gone.
    if (!layer)
        return;
    // Must be set before the first control is filled and cleared after the last. Without it,
    // merely showing a layer would write its font and shadow back and post a change.
    m_showing = true;
    if (!m_fontNameArray.isEmpty()) {
        const int i = m_fontNameArray.indexOf(layer->fontName);
        // A font that isn't installed is not in the list; the box then keeps its row and the layer
        // keeps its font name.
        if (i >= 0)
            m_fontComBox->setCurrentIndex(i);
    }
    m_fontColorBtn->setColor(layer->textColor);
    showTraits(layer->bold, layer->italic, layer->underline);
    // Needed apart from pressAlignment, because an alignment above 2 presses nothing and would
    // leave the previous layer's button down.
    releaseAlignments();
    if (layer->textAlignment <= 2)
        pressAlignment(800 + int(layer->textAlignment));
    showValues(layer->shownFontSize(), layer->alpha, layer->angle, layer->strokeWidth, layer->borderColor, layer->shadow,
               layer->shadowColor);
    m_showing = false;
}

// ---- writing ---------------------------------------------------------------------------------

void TextStyleView::notify()
{
    postSubtitleChangeTextInEditNotification(m_textModel);
}

void TextStyleView::postSubtitleChangeTextInEditNotification(const KFSubtitleTextModelPtr& layer)
{
    if (!layer)
        return;
    // The pointer is converted to the base type before it goes into the QVariant. A QVariant gives
    // back a shared pointer only as the type it was stored with, so receivers have to ask for
    // KFSubtitleBaseModelPtr.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("SubtitleChangeTextInEditNotification"), nullptr,
        {{QStringLiteral("textModel"), QVariant::fromValue(KFSubtitleBaseModelPtr(layer))}});
}

void TextStyleView::fontChosen(int index)
{
    if (m_showing)
        return;
    // The box reports -1 when no row is selected; that counts as row 0. An empty font list gives
    // an empty family name.
    m_selectFontNameIndex = std::max(0, index);
    const QString family = m_fontNameArray.value(int(m_selectFontNameIndex));
    if (m_textModel) {
        m_textModel->setFontName(family);
        notify();
    }
}

void TextStyleView::sizeStepped()
{
    storeSize(m_sizeStepper->intValue());
}

void TextStyleView::sizeEntered()
{
    // Example: a layer of size 23.7 shows 23. Committing that gives v = 23, equal to the truncated
    // size, and the method returns without writing. Typing 30 goes on to storeSize.
    const int v = typedWhole(m_sizeTextField, 1, 150);
    // Set before the early return, so the next step starts from the typed number in both cases.
    m_sizeStepper->setIntValue(v);
    // A commit of what the field shows (a click in and out) is no edit: a layer
    // sized by a drag keeps its finer size.
    if (m_textModel && int(m_textModel->shownFontSize()) == v) {
        // Rewrites the text even when the size is unchanged, since what was typed may have been
        // empty or out of range.
        m_sizeTextField->setIntValue(v);
        return;
    }
    storeSize(v);
}

// The common end of stepping and typing. v must already be within 1 to 150, as no limit is applied
// here.
void TextStyleView::storeSize(int v)
{
    m_sizeTextField->setIntValue(v);
    if (m_textModel) {
        m_textModel->setFontSize(v);
        notify();
    }
}

void TextStyleView::traitClicked(TextImageButton* button)
{
    // Works on copies, because showTraits stores the new flags in the members itself.
    bool bold = m_isBold, italic = m_isItalic, underline = m_isUnderline;
    if (button->tag() == 100)
        bold = !bold;
    else if (button->tag() == 200)
        italic = !italic;
    else
        underline = !underline;
    showTraits(bold, italic, underline);
    if (m_textModel) {
        // The three traits are written together and reported with a single notification, whichever
        // button was clicked.
        m_textModel->setBold(bold);
        m_textModel->setItalic(italic);
        m_textModel->setUnderline(underline);
        notify();
    }
}

void TextStyleView::alignmentClicked(TextImageButton* button)
{
    const int tag = button->tag();
    // 0 at first reads as the left button.
    if (tag == (m_selectBtnId == 0 ? 800 : m_selectBtnId))
        return;
    // The button changes even without a layer; only the writing below depends on one.
    pressAlignment(tag);
    if (m_textModel) {
        m_textModel->setTextAlignment(tag <= 802 ? uint64_t(tag - 800) : 0);
        notify();
    }
}

void TextStyleView::alphaSlid()
{
    // The layer gets the slider's fraction while the field shows whole percent: 42.8 shows as 42
    // and is stored as 0.428.
    const double v = m_alphaSlider->doubleValue();
    m_alphaTextField->setIntValue(int(v));
    m_alphaRefreshBtn->setHidden(int(v) == 100);
    if (m_textModel) {
        m_textModel->setAlpha(v / 100);
        notify();
    }
}

void TextStyleView::alphaEntered()
{
    int v = m_alphaTextField->intValue();
    // Out of range input is pulled to the nearest limit, so 250 becomes 100, and is shown that way
    // in the field and the slider.
    v = std::clamp(v, 0, 100);
    m_alphaTextField->setIntValue(v);
    m_alphaSlider->setIntValue(v);
    m_alphaRefreshBtn->setHidden(m_alphaSlider->intValue() == 100);
    // Compares in whole percent, as the field does when a layer is bound: an alpha of 0.428 shows
    // as 43, and committing 43 leaves 0.428 in place.
    if (m_textModel && std::lround(m_textModel->alpha * 100) != v) {
        // Divides by 100.0 because v is an int; 43 / 100 would give 0.
        m_textModel->setAlpha(v / 100.0);
        notify();
    }
}

void TextStyleView::rotationSlid()
{
    // Unlike the opacity, a rotation made with the slider is stored in whole degrees.
    const int v = m_rotateSlider->intValue();
    m_rotateTextField->setIntValue(v);
    m_rotateRefreshBtn->setHidden(v == 0);
    if (m_textModel) {
        m_textModel->setAngle(v);
        notify();
    }
}

void TextStyleView::rotationEntered()
{
    int v = m_rotateTextField->intValue();
    // Anything above a full turn stops at 360, so 400 becomes 360; it isn't wrapped round to 40.
    if (v >= 361)
        v = 360;
    m_rotateTextField->setIntValue(v);
    // The field turns a template layer as the slider does (what it shows
    // committed again leaves the layer's own angle).
    if (m_textModel && std::lround(m_textModel->angle) != v) {
        m_textModel->setAngle(v);
        notify();
    }
    // Read after the angle may have been set, so the slider follows the layer. If the commit
    // changed nothing, a layer at 12.4 degrees keeps the slider at 12.4 while the field shows 12.
    // Without a layer the slider goes to 0.
    m_rotateSlider->setDoubleValue(m_textModel ? m_textModel->angle : 0);
    m_rotateRefreshBtn->setHidden(v == 0);
}

void TextStyleView::resetClicked(int tag)
{
    // Tag 100 is the opacity row; any other tag resets the rotation.
    if (tag == 100) {
        m_alphaTextField->setIntValue(100);
        m_alphaSlider->setIntValue(100);
        m_alphaRefreshBtn->hide();
        if (m_textModel) {
            // The field and slider count in percent while the layer's alpha runs to 1.0, so 100
            // there is 1.0 here.
            m_textModel->setAlpha(1.0);
            notify();
        }
    } else {
        m_rotateSlider->setIntValue(0);
        m_rotateTextField->setIntValue(0);
        m_rotateRefreshBtn->hide();
        if (m_textModel) {
            m_textModel->setAngle(0.0);
            notify();
        }
    }
}

void TextStyleView::strokeStepped()
{
    // The same 0 to 30 as the stepper's own limits and the typed value in strokeEntered.
    const int v = std::clamp(m_strokeStepper->intValue(), 0, 30);
    m_strokeTextField->setIntValue(v);
    if (m_textModel) {
        m_textModel->setStrokeWidth(v);
        notify();
    }
}

void TextStyleView::strokeEntered()
{
    const int v = typedWhole(m_strokeTextField, 0, 30);
    m_strokeTextField->setIntValue(v);
    // Keeps the stepper at the typed width, so the next step goes on from there.
    m_strokeStepper->setIntValue(v);
    // Compares without the fraction, as showValues displays it: a width of 2.5 shows as 2, and
    // committing 2 leaves 2.5 on the layer.
    if (m_textModel && int(m_textModel->strokeWidth) != v) {
        m_textModel->setStrokeWidth(v);
        notify();
    }
}

void TextStyleView::shadowToggled(bool on)
{
    // showValues ticks the box while a layer is being shown, and that is no edit by the user.
    if (m_showing)
        return;
    if (m_textModel) {
        m_textModel->setShadow(on);
        notify();
    }
}

// ---- reports ---------------------------------------------------------------------------------

void TextStyleView::actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider* slider, float)
{
    // Rows are told apart by the slider's address. The value is read from the slider itself, so
    // the event and the float are not used.
    if (slider == m_alphaSlider)
        alphaSlid();
    else if (slider == m_rotateSlider)
        rotationSlid();
}

void TextStyleView::actionMouseUpForProgressSliderBlock(QMouseEvent* e, VideoSlider* slider, float p)
{
    // A release is handled like a move, so the position at the end of a drag is stored and posted
    // as well.
    actionProgressForProgressSliderBlock(e, slider, p);
}

void TextStyleView::actionMouseUpForTextFieldBlock(RDTextField* field)
{
    // Each field has its own commit handler, which limits the value and skips the write if the
    // layer already shows it.
    if (field == m_sizeTextField)
        sizeEntered();
    else if (field == m_alphaTextField)
        alphaEntered();
    else if (field == m_rotateTextField)
        rotationEntered();
    else if (field == m_strokeTextField)
        strokeEntered();
}

// ---- colours ---------------------------------------------------------------------------------

QColorDialog* TextStyleView::sharedColorPanel()
{
    return KFColorPanel::sharedPanel();
}

void TextStyleView::closeColorPanel()
{
    KFColorPanel::hide();
}

void TextStyleView::openColorPanel(int type)
{
    // Set before the panel opens, because didTextChangeColor reads it whenever a colour arrives.
    m_colorType = type;
    // Without a layer the panel keeps the colour it shows.
    QColor c = KFColorPanel::sharedPanel()->currentColor();
    if (m_textModel) {
        const QColor layerColour =
            type == 0 ? m_textModel->textColor : type == 1 ? m_textModel->borderColor : m_textModel->shadowColor;
        // A layer colour that isn't valid is passed over, and the panel opens with the colour it
        // had.
        if (layerColour.isValid())
            c = layerColour;
    }
    // The callback keeps no layer or colour type of its own. It uses what is bound at the time, so
    // a colour chosen after another layer is bound goes to that layer.
    KFColorPanel::show(this, c, [this](const QColor& chosen) { didTextChangeColor(chosen); });
}

void TextStyleView::didTextChangeColor(const QColor& colour)
{
    // Types 0 and 1 are the text and the stroke; the default case takes the shadow, opened as type
    // 2.
    switch (m_colorType) {
    case 0:
        // The button takes the colour even when there is no layer to store it in.
        m_fontColorBtn->setColor(colour);
        if (m_textModel)
            m_textModel->setTextColor(colour);
        break;
    case 1:
        m_strokeColorBtn->setColor(colour);
        if (m_textModel)
            m_textModel->setBorderColor(colour);
        break;
    default:
        m_shadowColorBtn->setColor(colour);
        if (m_textModel)
            m_textModel->setShadowColor(colour);
        break;
    }
    // One call serves the three cases, after the layer has its new colour. Without a layer it
    // posts nothing.
    notify();
}
