#include "KFEditTextPage.h"

#include "VEMediaManager.h"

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
    if (factory())
        if (KFEditTextPage* page = factory()(frame, parent))
            return page;
    return new KFEditTextStandInPage(frame, parent);
}

KFEditTextStandInPage::KFEditTextStandInPage(const QRect& frame, QWidget* parent)
    : KFEditTextPage(parent)
{
    setGeometry(frame);
}

void KFEditTextStandInPage::endCaptionEditing(const KFTrackMaterialModelPtr&)
{
    if (QWidget* layer = VEMediaManager::shareVirualVideo().textBGView()) {
        for (QObject* child : layer->children())
            if (auto* w = qobject_cast<QWidget*>(child))
                w->hide();
    }
}
