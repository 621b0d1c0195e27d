#pragma once
// Values shared between the preview and the caption boxes. Two independent
// instances; only sharedSingleton's textBgSize (size in points of the caption
// layer over the timeline preview) and its _hVirualPlay (never assigned, so
// null) are read.
#include "rdve.h"

#include <QSizeF>
#include <QVariant>

#include <mutex>

class VECodeParam
{
public:
    static VECodeParam& sharedSingleton();
    static VECodeParam& previewSharedSingleton();

    VE_COMPOSITION _hVirualPlay() const { return m_hVirualPlay; }
    QVariantList& captions() { return m_captions; }

    // Written by the preview holder on every layout, read by the caption boxes:
    // guarded, as captions may be laid out while another thread reads.
    QSizeF textBgSize() const;
    void setTextBgSize(const QSizeF& size);

private:
    VECodeParam() = default;
    mutable std::mutex m_mutex;
    VE_COMPOSITION m_hVirualPlay = nullptr;
    QVariantList m_captions;
    QSizeF m_textBgSize{0, 0};
};
