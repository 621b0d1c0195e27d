/*
 * Builds a row of equal-width buttons from a list of titles and keeps exactly one highlighted.
 * Setting titles replaces the whole row; a click goes through clickButton, which turns the
 * button's tag into a zero-based index for the delegate and then moves the highlight. Tags tie the
 * steps together, so the base chosen for a title count must match the one subtracted on a click.
 */
#include "SourceSegmentView.h"

#include "KFButton.h"
#include "LibraryResources.h"

using library::grey;

SourceSegmentView::SourceSegmentView(QWidget* parent)
    : QWidget(parent)
{
}

void SourceSegmentView::setTitleArray(const QStringList& titles)
{
    m_titles = titles;
    const int n = int(titles.size());
    if (n == 2)
        m_firstTag = 103;
    else if (n == 3)
        m_firstTag = 100;
    // Integer division gives 94 for two titles (189 / 2) and for three (283 / 3); zero titles give
    // width 0 instead of dividing by zero.
    const int w = n > 0 ? (95 * n - n + 1) / n : 0;
    initView(titles, w);
}

void SourceSegmentView::initView(const QStringList& titles, double width)
{
    // Rebuilding puts the selection back on the first segment without telling the delegate.
    m_selectedTag = m_firstTag;
    for (KFButton* b : std::as_const(m_buttons))
        delete b;
    m_buttons.clear();
    m_width = int(width);
    QFont font = this->font();
    font.setPixelSize(12);
    for (int i = 0; i < titles.size(); ++i) {
        auto* b = new KFButton(this);
        b->setFont(font);
        b->setTag(int(m_firstTag + i));
        b->setNormalColor(grey(204));
        b->setHoverColor(grey(204));
        b->setHighlightColor(grey(204));
        b->setSelectedColor(Qt::white);
        b->setBackgroundNormalColor(grey(68));
        b->setBackgroundHoverColor(QColor(15, 127, 255));
        b->setBackgroundHighlightColor(QColor(0, 114, 255));
        b->setBackgroundSelectedColor(QColor(38, 135, 255));
        b->setTitle(titles[i]);
        b->setButtonState(i == 0 ? KFButtonStateSelected : KFButtonStateNormal);
        connect(b, &KFButton::clicked, this, [this, b] { clickButton(b); });
        b->show();
        m_buttons.append(b);
    }
    placeButtons();
}

void SourceSegmentView::placeButtons()
{
    // The extra i leaves a one-pixel gap: at width 94 the buttons start at 0, 95 and 190.
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setGeometry(i * m_width + i, 0, m_width, height());
}

void SourceSegmentView::resizeEvent(QResizeEvent*)
{
    placeButtons();
}

void SourceSegmentView::clickButton(KFButton* button)
{
    if (!button || button->tag() == m_selectedTag)
        return;
    // The delegate is called while the old segment is still selected, and button is read again
    // afterwards, so the delegate must not rebuild the bar inside this call.
    if (auto* d = library::answering<SourceSegmentViewDelegate>(m_delegate)) {
        const int n = int(m_titles.size());
        const int64_t index = n == 2 ? button->tag() - 103 : n == 3 ? button->tag() - 100 : 0;
        d->sourceSegmentViewClickedAtIndex(this, index);
    }
    m_selectedTag = button->tag();
    for (KFButton* b : std::as_const(m_buttons))
        b->setButtonState(b->tag() == m_selectedTag ? KFButtonStateSelected : KFButtonStateNormal);
}
