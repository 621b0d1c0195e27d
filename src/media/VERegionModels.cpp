// Zoom, mosaic and logo-removal regions. None of them touches the project's
// changed flag.
#include "VEDeLogoModel.h"
#include "VEModelJson.h"
#include "VEMosaicModel.h"
#include "VESlideRect.h"
#include "VEZoomModel.h"

using nlohmann::json;

// ---- zoom -------------------------------------------------------------------

VEZoomModel::VEZoomModel() { setDefaultValue(); }

// The middle half of the picture each way, a quarter of its area. The constructor calls this, so
// fromJson() starts from these values.
void VEZoomModel::setDefaultValue()
{
    m_originRtZoom = ve::slideRect(0.25f, 0.25f, 0.75f, 0.75f);
    m_rtZoom = m_originRtZoom;
    m_isAspectRatio = true;
}

VEZoomModelPtr VEZoomModel::copy() const
{
    auto c = std::make_shared<VEZoomModel>();
    // The engine region belongs to the original; two models must not hold the same handle.
    c->m_hZoom = nullptr;
    c->setOriginRtZoom(m_originRtZoom);
    c->setRtZoom(m_rtZoom);
    c->setIsAspectRatio(m_isAspectRatio);
    c->setStartTime(m_startTime);
    c->setDurationTime(m_durationTime);
    c->setIsNeedDisplay(m_isNeedDisplay);
    // Carried over so that members this version does not know are not lost when the copy is saved.
    c->m_unknownKeys = m_unknownKeys;
    return c;
}

// The key names are the file format and must match those fromJson() looks up. The unknown keys are
// not written here.
json VEZoomModel::toJson() const
{
    return json{{"originRtZoom", ve::rectToJson(m_originRtZoom)},
                {"rtZoom", ve::rectToJson(m_rtZoom)},
                {"isAspectRatio", m_isAspectRatio},
                {"startTime", m_startTime},
                {"durationTime", m_durationTime},
                {"isNeedDisplay", m_isNeedDisplay}};
}

VEZoomModelPtr VEZoomModel::fromJson(const json& j)
{
    // Only a record that is no object is refused; missing rectangles leave the defaults in place.
    if (!j.is_object())
        return nullptr;
    auto m = std::make_shared<VEZoomModel>();
    // A rectangle is taken whole or not at all: one without "right" gives 0.25, 0.25, 0.75, 0.75,
    // even if its other sides are valid.
    if (auto it = j.find("originRtZoom"); it != j.end())
        m->m_originRtZoom = ve::rectFromJson(*it, m->m_originRtZoom);
    // Falls back to the default, not to the origin just read: a record with only originRtZoom 0,
    // 0, 0.5, 0.5 still gets rtZoom 0.25 to 0.75.
    if (auto it = j.find("rtZoom"); it != j.end())
        m->m_rtZoom = ve::rectFromJson(*it, m->m_rtZoom);
    ve::json::readBool(j, "isAspectRatio", m->m_isAspectRatio);
    ve::json::readDouble(j, "startTime", m->m_startTime);
    ve::json::readDouble(j, "durationTime", m->m_durationTime);
    ve::json::readBool(j, "isNeedDisplay", m->m_isNeedDisplay);
    return m;
}

// ---- mosaic -----------------------------------------------------------------

VEMosaicModel::VEMosaicModel() { setDefaultValue(); }

// A centred box 0.3 of the picture wide and high, about 9% of its area.
void VEMosaicModel::setDefaultValue()
{
    m_originRtMosaic = ve::slideRect(0.35f, 0.35f, 0.65f, 0.65f);
    m_rtMosaic = m_originRtMosaic;
}

// isSeleted is not carried over: the copy keeps the value it was constructed with.
VEMosaicModelPtr VEMosaicModel::copy() const
{
    auto c = std::make_shared<VEMosaicModel>();
    c->setOriginRtMosaic(m_originRtMosaic);
    c->setRtMosaic(m_rtMosaic);
    c->m_unknownKeys = m_unknownKeys;
    return c;
}

json VEMosaicModel::toJson() const
{
    // "isSeleted" is spelled so in the stored records; fromJson() reads the same spelling, and
    // changing one side alone would lose the value.
    return json{{"isSeleted", m_isSeleted},
                {"originRtMosaic", ve::rectToJson(m_originRtMosaic)},
                {"rtMosaic", ve::rectToJson(m_rtMosaic)}};
}

VEMosaicModelPtr VEMosaicModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    auto m = std::make_shared<VEMosaicModel>();
    ve::json::readBool(j, "isSeleted", m->m_isSeleted);
    // Each rectangle is read by itself, so a bad one does not spoil the other.
    if (auto it = j.find("originRtMosaic"); it != j.end())
        m->m_originRtMosaic = ve::rectFromJson(*it, m->m_originRtMosaic);
    if (auto it = j.find("rtMosaic"); it != j.end())
        m->m_rtMosaic = ve::rectFromJson(*it, m->m_rtMosaic);
    return m;
}

// ---- logo removal -----------------------------------------------------------

VEDeLogoModel::VEDeLogoModel() { setDefaultValue(); }

// The same centred box as the mosaic's, with the working rectangle starting equal to the origin.
void VEDeLogoModel::setDefaultValue()
{
    m_originRtDeLogo = ve::slideRect(0.35f, 0.35f, 0.65f, 0.65f);
    m_rtDeLogo = m_originRtDeLogo;
}

// Goes through a fresh model, so whatever is not set here stays as the constructor left it.
VEDeLogoModelPtr VEDeLogoModel::copy() const
{
    auto c = std::make_shared<VEDeLogoModel>();
    c->setOriginRtDeLogo(m_originRtDeLogo);
    c->setRtDeLogo(m_rtDeLogo);
    c->m_unknownKeys = m_unknownKeys;
    return c;
}

json VEDeLogoModel::toJson() const
{
    return json{{"originRtDeLogo", ve::rectToJson(m_originRtDeLogo)},
                {"rtDeLogo", ve::rectToJson(m_rtDeLogo)}};
}

// Gives nullptr for anything but an object, so callers must check before use.
VEDeLogoModelPtr VEDeLogoModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    auto m = std::make_shared<VEDeLogoModel>();
    if (auto it = j.find("originRtDeLogo"); it != j.end())
        m->m_originRtDeLogo = ve::rectFromJson(*it, m->m_originRtDeLogo);
    if (auto it = j.find("rtDeLogo"); it != j.end())
        m->m_rtDeLogo = ve::rectFromJson(*it, m->m_rtDeLogo);
    return m;
}
