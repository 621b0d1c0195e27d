/*
 * Makes the controls of a setting row in one common style, works out how far apart rows stand, and
 * places them at fixed offsets. A page first creates its labels and controls, then hands the label
 * list to a RowPlacer, whose row calls use up the labels in sequence. PositionFields works apart
 * from the placing: it remembers the last position shown so that a real edit can be told from an
 * untouched commit.
 */
#include "PageRows.h"

#include "KFFont.h"
#include "KFImageNamed.h"
#include "KFLabel.h"
#include "RDTextField.h"
#include "Sliders.h"
#include "YZButton.h"

#include <algorithm>
#include <cmath>

namespace editing {

// The pitch is measured between row tops, so the last row's own height is taken off and the rest
// shared among rows - 1 gaps. For six rows with a last row of 24, a height of 300 gives 251 / 5 =
// 50, cut to 45; 240 gives 38; 200 gives 30, raised to 32. A single row divides by 1 instead of 0.
int rowPitchFor(int height, int rows, int lastRowHeight)
{
    constexpr int kRowPitch = 45;
    return std::clamp((height - kFirstRowTop - lastRowHeight - kBottomMargin) / std::max(1, rows - 1), kLeastRowPitch,
                      kRowPitch);
}

void PositionFields::setFields(RDTextField* x, RDTextField* y)
{
    m_x = x;
    m_y = y;
}

// setFields must have run first, as the field pointers start out null. The shown position is read
// back from the fields, so later comparisons use the same text-to-number reading on both sides.
void PositionFields::show(const QString& x, const QString& y)
{
    m_x->setStringValue(x);
    m_y->setStringValue(y);
    m_shown = typed();
}

void PositionFields::show(float x, float y)
{
    // Whole numbers, never "-0" for a place a hair left of or above the edge.
    auto whole = [](float v) { return QString::number(std::isfinite(v) ? std::lround(double(v)) : 0L); };
    show(whole(x), whole(y));
}

QPoint PositionFields::typed() const
{
    return QPoint(m_x->intValue(), m_y->intValue());
}

bool PositionFields::takeTypedChange()
{
    // A field left without a number in it ("" or "x") keeps the place shown; the
    // fields then show the whole numbers they are read as, which the clip takes.
    auto settle = [](RDTextField* f, int shown) {
        const QString t = f->stringValue().trimmed();
        // A sign or a dot counts as the start of a number only when something follows it, so a
        // lone "-" falls back to the shown value.
        const bool number = !t.isEmpty() && (t.front().isDigit() || ((t.front() == u'-' || t.front() == u'+' || t.front() == u'.') && t.size() > 1));
        f->setStringValue(QString::number(number ? f->intValue() : shown));
    };
    // Each coordinate settles separately: with 10, 20 shown, typing 35 and emptying the other
    // field gives 35, 20.
    settle(m_x, m_shown.x());
    settle(m_y, m_shown.y());
    const QPoint now = typed();
    if (now == m_shown)
        return false;
    m_shown = now;
    return true;
}

KFLabel* rowLabel(QWidget* content, const QString& text)
{
    KFLabel* l = KFLabel::labelWithString(text, content);
    l->setTextColor(QColor(204, 204, 204));
    l->setFont(kf::systemFont(13));
    return l;
}

VideoSlider* rowSlider(QWidget* content, ProgressSliderDelegate* delegate, double lo, double hi, double value)
{
    VideoSlider* s = VideoSlider::fromLayout(content);
    s->setMinValue(lo);
    s->setMaxValue(hi);
    s->setDoubleValue(value);
    s->pDelegate = delegate;
    s->setHighlighted(true);
    return s;
}

RDTextField* rowField(QWidget* content, RDTextFieldDelegate* delegate, int tag)
{
    auto* f = new RDTextField(content);
    f->setTag(tag);
    f->setBezeled(false);
    f->setBordered(false);
    f->setDrawsBackground(false);
    f->setTextColor(Qt::white);
    f->setAlignment(Qt::AlignHCenter);
    f->setLayerBorderWidth(1);
    f->setLayerBorderColor(QColor(153, 153, 153));
    f->mouseDelegate = delegate;
    return f;
}

YZButton* imageButton(QWidget* content, const QString& image, const QString& explain, int tag)
{
    auto* b = new YZButton(content);
    b->setDefaultImage(kf::imageNamed(image + QStringLiteral("_Normal")));
    b->setSelectedImage(kf::imageNamed(image + QStringLiteral("_Down")));
    b->setExplainString(explain);
    b->setTag(tag);
    b->updateImage();
    return b;
}

// The label list is held by reference, so it must outlive the placer.
RowPlacer::RowPlacer(const QList<KFLabel*>& labels, int width)
    : m_labels(labels)
    , m_fieldX(width - 120)
{
}

void RowPlacer::label(int x, int y, int width)
{
    // No bound is checked here: the list must hold a label for each one the row calls take, which
    // is two for valueRow, three for positionRow and one for buttonRow.
    m_labels[m_next++]->setGeometry(x, y, width, 24);
}

void RowPlacer::valueRow(int y, VideoSlider* slider, RDTextField* field, YZButton* reset)
{
    label(16, y, 60);
    // At a width of 300 the field starts at 180 and the slider spans 84 to 168, leaving a gap of
    // 12.
    slider->setGeometry(84, y + 2, m_fieldX - 96, 20);
    field->setGeometry(m_fieldX, y, 56, 24);
    label(m_fieldX + 60, y, 16);
    reset->setGeometry(m_fieldX + 80, y + 2, 20, 20);
}

void RowPlacer::positionRow(int y, RDTextField* x, RDTextField* yField, YZButton* reset)
{
    label(16, y, 60);
    label(84, y, 16);
    x->setGeometry(102, y, 70, 24);
    label(190, y, 16);
    yField->setGeometry(208, y, 70, 24);
    reset->setGeometry(290, y + 2, 20, 20);
}

void RowPlacer::buttonRow(int y, std::initializer_list<YZButton*> buttons)
{
    label(16, y, 60);
    int x = 84;
    for (YZButton* b : buttons) {
        // The 28-high buttons start 2 above the row so that they centre on its 24-high label;
        // their left edges fall at 84, 128, 172.
        b->setGeometry(x, y - 2, 28, 28);
        x += 44;
    }
}

} // namespace editing
