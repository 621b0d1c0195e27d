/*
 * Shows a row of buttons of which one is selected, and reports a user's choice to a delegate. init
 * computes a button width from a fixed total of 700 and builds the row; resizeEvent places it.
 * Tags equal to the button's position tie clicks, selection and the delegate's argument together.
 */
#include "SetUpSegmentView.h"

#include "KFButton.h"
#include "KFFont.h"

#include <algorithm>
#include <cmath>

SetUpSegmentView::SetUpSegmentView(QWidget* parent)
    : QWidget(parent)
{
}

void SetUpSegmentView::init(const QStringList& titles, float interval)
{
    m_widthInterval = interval;
    m_titleNum = titles;
    const float n = float(titles.size());
    // With 3 titles and an interval of 20 this is 660 / 3 - 1 - 1 = 218. No titles gives 0 and
    // avoids the division.
    const float width = n > 0 ? (700.f - 2.f * interval) / n - std::floor(n / 2.f) - 1.f : 0.f;
    initView(titles, width);
}

void SetUpSegmentView::initView(const QStringList& titles, double width)
{
    // A repeated call replaces the old row.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_buttonWidth = width;
    const QColor blue(35, 136, 255);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new KFButton(this);
        b->setTitle(titles[i]);
        b->setTag(i);
        b->setFont(kf::systemFont(13));
        b->setAlignment(Qt::AlignHCenter);
        b->setNormalColor(QColor(255, 255, 255, 128));
        b->setHoverColor(QColor(255, 255, 255, 128));
        b->setHighlightColor(QColor(255, 255, 255, 128));
        b->setSelectedColor(Qt::white);
        b->setBackgroundNormalColor(QColor(25, 25, 25));
        b->setBackgroundHoverColor(blue);
        b->setBackgroundHighlightColor(QColor(25, 25, 25));
        b->setBackgroundSelectedColor(Qt::black);
        b->setBorderNormalWidth(1);
        b->setBorderNormalColor(Qt::black);
        b->setBorderHoverWidth(1);
        b->setBorderHoverColor(blue);
        b->setBorderSelectedWidth(1);
        b->setBorderSelectedColor(blue);
        b->setBorderHighlightColor(blue);
        b->setHasBorder(true);
        b->setButtonState(i == 0 ? KFButtonStateSelected : KFButtonStateNormal);
        connect(b, &KFButton::clicked, this, [this, b] { clickButton(b); });
        b->show();
        m_buttons.append(b);
    }
    m_currentIndex = 0;
    // Places the new buttons at once; the handler doesn't use its event, so null is fine.
    resizeEvent(nullptr);
}

void SetUpSegmentView::resizeEvent(QResizeEvent*)
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        // Buttons stand one pixel apart: width 218 and interval 20 give 20, 239 and 458.
        const double left = std::trunc(m_widthInterval) + i * (m_buttonWidth + 1);
        m_buttons[i]->setGeometry(int(std::round(left)), 0, int(std::round(m_buttonWidth)), height());
    }
}

void SetUpSegmentView::setCurrentIndex(int64_t index)
{
    // An empty row would give the clamp an upper bound of -1, below its lower one.
    if (m_buttons.isEmpty())
        return;
    // With 3 buttons, 7 selects the last and -1 the first. The delegate is not called from here.
    m_currentIndex = std::clamp<int64_t>(index, 0, m_buttons.size() - 1);
    for (KFButton* b : std::as_const(m_buttons))
        b->setButtonState(b->tag() == m_currentIndex ? KFButtonStateSelected : KFButtonStateNormal);
}

void SetUpSegmentView::clickButton(KFButton* button)
{
    // A click on the selected button is not reported again.
    if (!button || button->tag() == m_currentIndex)
        return;
    // The selection is updated before the delegate runs, so it sees the new state.
    setCurrentIndex(button->tag());
    if (setUpsegmentButtonDelegate)
        setUpsegmentButtonDelegate->clickBtn(button->tag());
}
