#pragma once
// One zoom region of a clip.
#include "rdve.h"

#include <QByteArray>
#include <QList>

#include <nlohmann/json.hpp>

#include <memory>

class VEZoomModel;
using VEZoomModelPtr = std::shared_ptr<VEZoomModel>;

class VEZoomModel
{
public:
    VEZoomModel();  // handle empty, then setDefaultValue()
    VEZoomModel(const VEZoomModel&) = delete;
    VEZoomModel& operator=(const VEZoomModel&) = delete;

    // originRtZoom and rtZoom 0.25, 0.25, 0.75, 0.75, isAspectRatio true;
    // the times and isNeedDisplay are left as they are.
    void setDefaultValue();
    // A new region with the same rectangles, lock, times and isNeedDisplay and
    // an empty engine handle.
    VEZoomModelPtr copy() const;

    VE_REGION hZoom() const { return m_hZoom; }
    void setHZoom(VE_REGION h) { m_hZoom = h; }
    SLIDE_RECT originRtZoom() const { return m_originRtZoom; }
    void setOriginRtZoom(const SLIDE_RECT& r) { m_originRtZoom = r; }
    SLIDE_RECT rtZoom() const { return m_rtZoom; }
    void setRtZoom(const SLIDE_RECT& r) { m_rtZoom = r; }
    bool isAspectRatio() const { return m_isAspectRatio; }
    void setIsAspectRatio(bool v) { m_isAspectRatio = v; }
    double startTime() const { return m_startTime; }        // seconds
    void setStartTime(double v) { m_startTime = v; }
    double durationTime() const { return m_durationTime; }  // seconds
    void setDurationTime(double v) { m_durationTime = v; }
    bool isNeedDisplay() const { return m_isNeedDisplay; }
    void setIsNeedDisplay(bool v) { m_isNeedDisplay = v; }

    // The members of the region's record in the project file that this version
    // does not know, as the file wrote them, written back with the region. A copy
    // keeps them.
    const QList<QByteArray>& unknownKeys() const { return m_unknownKeys; }
    void setUnknownKeys(const QList<QByteArray>& keys) { m_unknownKeys = keys; }

    // JSON by property name (the handle is not carried).
    nlohmann::json toJson() const;
    static VEZoomModelPtr fromJson(const nlohmann::json& j);

private:
    VE_REGION m_hZoom = nullptr;
    SLIDE_RECT m_originRtZoom{};
    SLIDE_RECT m_rtZoom{};
    bool m_isAspectRatio = true;
    double m_startTime = 0;
    double m_durationTime = 0;
    bool m_isNeedDisplay = false;
    QList<QByteArray> m_unknownKeys;
};
