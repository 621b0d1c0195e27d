/*
 * Keeps one process-wide factory, set by setFactory, and makes text pages through it; create
 * returns null while none is set.
 */
#include "KFEditTextPage.h"

namespace {
KFEditTextPage::Factory& factory()
{
    static KFEditTextPage::Factory f;
    return f;
}
} // namespace

void KFEditTextPage::setFactory(Factory f)
{
    factory() = std::move(f);
}

KFEditTextPage* KFEditTextPage::create(const QRect& frame, QWidget* parent)
{
    return factory() ? factory()(frame, parent) : nullptr;
}
