#pragma once
// One mosaic region of a clip.
#include "rdve.h"

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>

#include <memory>

class VEMosaicModel;
using VEMosaicModelPtr = std::shared_ptr<VEMosaicModel>;

class VEMosaicModel
{
public:
    VEMosaicModel();  // handles empty, then setDefaultValue()
    VEMosaicModel(const VEMosaicModel&) = delete;
    VEMosaicModel& operator=(const VEMosaicModel&) = delete;

    // originRtMosaic and rtMosaic 0.35, 0.35, 0.65, 0.65.
    void setDefaultValue();
    // A new region with the same rectangles; both handles empty, isSeleted false.
    VEMosaicModelPtr copy() const;

    VE_REGION hMosaic() const { return m_hMosaic; }
    void setHMosaic(VE_REGION h) { m_hMosaic = h; }
    // The same region on the preview canvas's editing media; deleted together with hMosaic.
    VE_REGION preMosaic() const { return m_preMosaic; }
    void setPreMosaic(VE_REGION h) { m_preMosaic = h; }
    bool isSeleted() const { return m_isSeleted; }
    void setIsSeleted(bool v) { m_isSeleted = v; }
    SLIDE_RECT originRtMosaic() const { return m_originRtMosaic; }
    void setOriginRtMosaic(const SLIDE_RECT& r) { m_originRtMosaic = r; }
    SLIDE_RECT rtMosaic() const { return m_rtMosaic; }
    void setRtMosaic(const SLIDE_RECT& r) { m_rtMosaic = r; }

    // The members of the region's record in the project file that this version
    // does not know, as the file wrote them, written back with the region. A copy
    // keeps them.
    const QList<QByteArray>& unknownKeys() const { return m_unknownKeys; }
    void setUnknownKeys(const QList<QByteArray>& keys) { m_unknownKeys = keys; }

    nlohmann::json toJson() const;
    static VEMosaicModelPtr fromJson(const nlohmann::json& j);

private:
    VE_REGION m_hMosaic = nullptr;
    VE_REGION m_preMosaic = nullptr;
    bool m_isSeleted = false;
    SLIDE_RECT m_originRtMosaic{};
    SLIDE_RECT m_rtMosaic{};
    QList<QByteArray> m_unknownKeys;
};
