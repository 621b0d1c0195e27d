#pragma once
// The scrolling body of the clip panel's pages.
class KFFlippedView;
class QScrollArea;
class QWidget;

namespace editing {

struct PageScroll {
    QScrollArea* scroll = nullptr;
    KFFlippedView* content = nullptr;
};

// A frameless scroll area on `page` with only a vertical scroller, page grey
// behind a flipped content view; the content is width × height (height < 0:
// sized later by the page).
PageScroll makePageScroll(QWidget* page, int width, int height);

} // namespace editing
