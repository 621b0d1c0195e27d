#pragma once
// One logo-removal region of a clip.
#include "rdve.h"

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>

#include <memory>

class VEDeLogoModel;
using VEDeLogoModelPtr = std::shared_ptr<VEDeLogoModel>;

class VEDeLogoModel
{
public:
    VEDeLogoModel();  // handles empty, then setDefaultValue()
    VEDeLogoModel(const VEDeLogoModel&) = delete;
    VEDeLogoModel& operator=(const VEDeLogoModel&) = delete;

    // originRtDeLogo and rtDeLogo 0.35, 0.35, 0.65, 0.65.
    void setDefaultValue();
    // A new region with the same rectangles; both handles empty.
    VEDeLogoModelPtr copy() const;

    VE_REGION hDeLogo() const { return m_hDeLogo; }
    void setHDeLogo(VE_REGION h) { m_hDeLogo = h; }
    VE_REGION preDeLogo() const { return m_preDeLogo; }
    void setPreDeLogo(VE_REGION h) { m_preDeLogo = h; }
    SLIDE_RECT originRtDeLogo() const { return m_originRtDeLogo; }
    void setOriginRtDeLogo(const SLIDE_RECT& r) { m_originRtDeLogo = r; }
    SLIDE_RECT rtDeLogo() const { return m_rtDeLogo; }
    void setRtDeLogo(const SLIDE_RECT& r) { m_rtDeLogo = r; }

    // The members of the region's record in the project file that this version
    // does not know, as the file wrote them, written back with the region. A copy
    // keeps them.
    const QList<QByteArray>& unknownKeys() const { return m_unknownKeys; }
    void setUnknownKeys(const QList<QByteArray>& keys) { m_unknownKeys = keys; }

    nlohmann::json toJson() const;
    static VEDeLogoModelPtr fromJson(const nlohmann::json& j);

private:
    VE_REGION m_hDeLogo = nullptr;
    VE_REGION m_preDeLogo = nullptr;
    SLIDE_RECT m_originRtDeLogo{};
    SLIDE_RECT m_rtDeLogo{};
    QList<QByteArray> m_unknownKeys;
};
