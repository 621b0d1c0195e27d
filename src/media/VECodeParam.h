#pragma once
// Two independent instances; only sharedSingleton's _hVirualPlay (never
// assigned, so null) is read.
#include "rdve.h"

#include <QVariant>

class VECodeParam
{
public:
    static VECodeParam& sharedSingleton();
    static VECodeParam& previewSharedSingleton();

    VE_COMPOSITION _hVirualPlay() const { return m_hVirualPlay; }
    QVariantList& captions() { return m_captions; }

private:
    VECodeParam() = default;
    VE_COMPOSITION m_hVirualPlay = nullptr;
    QVariantList m_captions;
};
