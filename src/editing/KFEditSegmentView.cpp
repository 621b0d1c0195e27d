/*
 * Builds and lays out a row of tab buttons and keeps one of them selected. setTitleTypeArray makes
 * a button per type, tagged with its index, and placeStrip sets their frames then and at each
 * resize. A click goes to clickButton, which moves the selection by comparing tags with
 * m_currentTag and then tells the delegate the new index.
 */
#include "KFEditSegmentView.h"

#include "KFButton.h"
#include "KFFont.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kTabWidth = 95.0;
const QColor kBlue(35, 136, 255);
} // namespace

KFEditSegmentView::KFEditSegmentView(QWidget* parent)
    : KFFlippedView(parent)
{
    m_contentView = new KFFlippedView(this);
    m_contentView->setLayerBackgroundColor(QColor(25, 25, 25));
}

double KFEditSegmentView::tabWidth() const
{
    // A panel too narrow for every tab at its width (a small screen) narrows them
    // all alike, so that each shows whole.
    const int n = std::max<int>(1, int(m_titleTypeArray.size()));
    // The count is at least 1, so a bar without tabs does not divide by zero. Four tabs in a
    // 300-point bar get 75 points each.
    return std::min(kTabWidth, width() / double(n));
}

QRectF KFEditSegmentView::stripFrame() const
{
    const double w = tabWidth() * m_titleTypeArray.size();
    return QRectF((width() - w) / 2.0, 0, w, height());
}

QRectF KFEditSegmentView::buttonFrame(int index) const
{
    const int n = int(m_titleTypeArray.size());
    // This also keeps n above 0 for the division below: with no tabs, no index passes.
    if (index < 0 || index >= n)
        return {};
    // The n - 1 gaps of one point come out of the strip's width: four tabs of 95 give (380 - 3) /
    // 4 = 94.25 each, starting at 0, 95.25, 190.5 and 285.75, and the last ends at 380.
    const double w = (tabWidth() * n - n + 1) / n;
    return QRectF(index * (w + 1), 0, w, height());
}

void KFEditSegmentView::placeStrip()
{
    const QRectF strip = stripFrame();
    m_contentView->setGeometry(QRect(int(std::floor(strip.x())), 0, int(std::ceil(strip.width())), height()));
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QRectF f = buttonFrame(i);
        // Both edges are rounded and the width is taken from them, so fractions do not add up
        // along the row.
        const int left = int(std::round(f.x()));
        const int right = int(std::round(f.right()));
        m_buttons[i]->setGeometry(left, 0, right - left, height());
    }
}

void KFEditSegmentView::setTitleTypeArray(const QList<KFEditTabItemType>& types)
{
    m_titleTypeArray = types;
    qDeleteAll(m_buttons);
    m_buttons.clear();
    // The delegate is told of clicks only, not of this return to the first tab.
    m_currentTag = 0;
    for (int i = 0; i < types.size(); ++i) {
        auto* b = new KFButton(m_contentView);
        b->setTag(i);
        b->setFont(kf::systemFont(12));
        b->setTitle(KFEditEnum::stringFromTabItemType(types[i]));
        const QColor grey204(204, 204, 204);
        b->setNormalColor(grey204);
        b->setHoverColor(grey204);
        b->setHighlightColor(grey204);
        b->setSelectedColor(kBlue);
        b->setBackgroundNormalColor(QColor(68, 68, 68));
        b->setBackgroundHoverColor(QColor(15, 127, 255));
        b->setBackgroundHighlightColor(QColor(0, 114, 255));
        b->setBackgroundSelectedColor(QColor(25, 25, 25));
        b->setBorderNormalWidth(0);
        b->setBorderHoverWidth(0);
        b->setBorderHighlightWidth(0);
        b->setBorderSelectedWidth(1);
        b->setBorderNormalColor(kBlue);
        b->setBorderHoverColor(kBlue);
        b->setBorderHighlightColor(kBlue);
        b->setBorderSelectedColor(kBlue);
        b->setHasBorder(true);
        b->setButtonState(i == 0 ? KFButtonStateSelected : KFButtonStateNormal);
        connect(b, &KFButton::clicked, this, [this, b] { clickButton(b); });
        b->show();
        m_buttons.append(b);
    }
    placeStrip();
}

void KFEditSegmentView::resizeEvent(QResizeEvent* e)
{
    KFFlippedView::resizeEvent(e);
    placeStrip();
}

void KFEditSegmentView::clickButton(KFButton* button)
{
    if (!button || button->tag() == m_currentTag)
        return;
    m_currentTag = button->tag();
    for (KFButton* b : std::as_const(m_buttons))
        b->setButtonState(b->tag() == m_currentTag ? KFButtonStateSelected : KFButtonStateNormal);
    // Set before the delegate is called, so that title() already gives the new tab there.
    m_title = button->title();
    if (mDelegate)
        mDelegate->editSegmentView(this, m_currentTag);
}
