/*
 * Builds a scrolling column of whole-number settings from a list of row specs and keeps slider,
 * field, media and engine in step for each row. The spec's member pointers and engine function let
 * the same code serve different settings, while a derived page decides what slider and reset
 * events do. Events arrive with a control, a rowOf lookup turns it into an index, and applyValue
 * writes the media before calling the engine. setMedia runs the other way, from the media to the
 * controls.
 */
#include "KFValueRowsPage.h"

#include "EditingResources.h"
#include "FlippedViews.h"
#include "IntegerFormatters.h"
#include "KFLabel.h"
#include "PageRows.h"
#include "PageScroll.h"
#include "VEMediaManager.h"
#include "YZButton.h"

#include <QEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kRowHeight = 24;
} // namespace

KFValueRowsPage::KFValueRowsPage(const QRect& frame, QWidget* parent, const QList<RowSpec>& rows,
                                 int contentHeight, const QString& resetImage)
    : KFEditPage(frame, parent)
    , m_contentHeight(contentHeight)
{
    editing::initResources();
    const editing::PageScroll body = editing::makePageScroll(this, frame.width(), contentHeight);
    m_scrollView = body.scroll;
    m_contentView = body.content;
    m_scrollView->setStyleSheet(QStringLiteral("QScrollArea { background: rgb(25,25,25); }"));
    // The viewport can change size while the page does not, for instance when the vertical
    // scroller appears, so its resizes are watched as well as the page's own.
    m_scrollView->viewport()->installEventFilter(this);

    for (const RowSpec& spec : rows) {
        RowControls r;
        r.spec = spec;
        r.label = editing::rowLabel(m_contentView, spec.title);
        r.slider = editing::rowSlider(m_contentView, this, spec.minValue, spec.maxValue, 0);
        r.field = editing::rowField(m_contentView, this, spec.fieldTag);
        if (spec.minValue < 0)
            r.field->setFormatter(new OnlyIntegerValueHaveMinusFormatter(r.field));
        else
            r.field->setFormatter(new OnlyIntegerValueFormatter(r.field));
        r.field->setIntValue(0);

        r.reset = editing::imageButton(m_contentView, resetImage, QString(), spec.resetTag);
        r.reset->hide();
        // The lambda keeps the button rather than a row index; the row is looked up again with
        // rowOfReset when needed.
        YZButton* button = r.reset;
        connect(button, &YZButton::clicked, this, [this, button] { resetClicked(button); });
        m_rows.append(r);
    }
    layoutRows();
}

bool KFValueRowsPage::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_scrollView->viewport() && e->type() == QEvent::Resize)
        layoutRows();
    return KFEditPage::eventFilter(watched, e);
}

void KFValueRowsPage::layoutRows()
{
    // The content is pinned to the scroll view's left, right and top.
    m_scrollView->setGeometry(rect());
    const int w = std::max(300, m_scrollView->viewport()->width());
    // An empty row list counts as one row, so the pitch below never divides by zero.
    const int n = std::max<int>(1, int(m_rows.size()));
    // On a short panel (a small screen) the rows close up to fit, down to the
    // least pitch of the other pages' rows.
    const int fitted = std::max(n * editing::kLeastRowPitch, m_scrollView->viewport()->height());
    // With six rows and a content height of 298, a viewport 240 high gives a pitch of 40. One 150
    // high gives the minimum of 6 * 32 = 192, so the content is taller than the viewport and
    // scrolls.
    m_contentView->resize(w, std::min(m_contentHeight, fitted));
    const double pitch = double(m_contentView->height()) / n;
    for (int i = 0; i < m_rows.size(); ++i) {
        const RowControls& r = m_rows[i];
        // Centres the controls in their slot: at a pitch of 40 the rows start at 8, 48, 88.
        // Rounding from i * pitch each time keeps fractions from adding up down the page.
        const int y = int(std::round(i * pitch + (pitch - kRowHeight) / 2));
        r.label->setGeometry(16, y, 64, kRowHeight);
        const int fieldX = w - 110;
        // At the least width of 300 the field starts at 190 and the slider spans 84 to 178, a gap
        // of 12.
        r.slider->setGeometry(84, y + 2, std::max(40, fieldX - 96), 20);
        r.field->setGeometry(fieldX, y, 56, kRowHeight);
        r.reset->setGeometry(fieldX + 66, y + 2, 20, 20);
    }
}

void KFValueRowsPage::resizeEvent(QResizeEvent* e)
{
    KFEditPage::resizeEvent(e);
    layoutRows();
}

// Gives -1 for a slider that belongs to no row. applyValue, showResetFor and resetRow ignore that
// index.
int KFValueRowsPage::rowOfSlider(const VideoSlider* s) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].slider == s)
            return i;
    return -1;
}

int KFValueRowsPage::rowOfField(const RDTextField* f) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].field == f)
            return i;
    return -1;
}

int KFValueRowsPage::rowOfReset(const YZButton* b) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].reset == b)
            return i;
    return -1;
}

void KFValueRowsPage::setMedia(const VEMediaPtr& media)
{
    m_media = media;
    for (RowControls& r : m_rows) {
        // The getter is called through its member pointer. Its 64-bit result is clamped before
        // narrowing, since a plain cast could turn a large value into an unrelated one; without
        // media each row shows 0.
        const int v = media ? int(std::clamp<int64_t>(((*media).*(r.spec.get))(), INT32_MIN, INT32_MAX)) : 0;
        r.slider->setIntValue(v);
        // The button tells whether the row is away from neutral.
        r.reset->setVisible(v != 0);
    }
    changeValueLabelText();
}

// The media gets the full 64-bit value back, the engine the same value clamped to an int. Sliders
// and fields are left as they are.
void KFValueRowsPage::cancelParameters(const VEMediaPtr& originMedia)
{
    if (!m_media || !originMedia)
        return;
    for (RowControls& r : m_rows) {
        const int64_t before = ((*originMedia).*(r.spec.get))();
        if (((*m_media).*(r.spec.get))() == before)
            continue;
        ((*m_media).*(r.spec.set))(before);
        r.spec.engine(m_media->hMedia(), int(std::clamp<int64_t>(before, INT32_MIN, INT32_MAX)));
    }
}

void KFValueRowsPage::changeValueLabelText()
{
    for (RowControls& r : m_rows)
        r.field->setIntValue(r.slider->intValue());
}

void KFValueRowsPage::applyValue(int row, int value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const RowControls& r = m_rows[row];
    if (m_media)
        ((*m_media).*(r.spec.set))(value);
    // The engine setter is called even when there is no media, then with a null handle.
    r.spec.engine(m_media ? m_media->hMedia() : nullptr, value);
}

void KFValueRowsPage::showResetFor(int row, int value)
{
    if (row >= 0 && row < m_rows.size())
        m_rows[row].reset->setVisible(value != 0);
}

void KFValueRowsPage::resetRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    RowControls& r = m_rows[row];
    r.slider->setIntValue(0);
    r.field->setIntValue(0);
    applyValue(row, 0);
    r.reset->hide();
}

void KFValueRowsPage::actionMouseUpForTextFieldBlock(RDTextField* field)
{
    const int row = rowOfField(field);
    if (row < 0)
        return;
    const RowSpec& spec = m_rows[row].spec;
    // An empty field is 0; anything beyond the row's limits stops at them.
    const QString text = field->stringValue().trimmed();
    bool ok = false;
    double typed = text.toDouble(&ok);
    // Texts such as "inf" and "nan" parse as numbers, hence the separate test for a finite value.
    if (text.isEmpty() || !ok || !std::isfinite(typed))
        typed = 0;
    // The limits are applied while the value is still a double, because converting an out-of-range
    // double to int is undefined. With limits of -100 and 100, "12.7" gives 12 and "-150" gives
    // -100.
    const int v = int(std::clamp<double>(std::trunc(typed), spec.minValue, spec.maxValue));
    field->setIntValue(v);
    textfieldValChange(field);
}

void KFValueRowsPage::textfieldValChange(RDTextField* field)
{
    const int row = rowOfField(field);
    if (row < 0)
        return;
    const int v = field->intValue();
    m_rows[row].slider->setIntValue(v);
    applyValue(row, v);
    showResetFor(row, v);
    // A paused picture shows a typed value at once, as after a slider.
    refreshPreviewNow();
}

void KFValueRowsPage::refreshPreviewNow()
{
    if (VE_COMPOSITION h = VEMediaManager::shareVirualVideo().hVirualVideo())
        rdVEPreviewRefresh(h);
}
