#pragma once
// A clip's engine-side picture and sound settings over its engine media handle.
//
// Setters marked "marks changed" store the value and then set the open
// project's changed flag (also when the value is unchanged). The others only
// store. setShowRect is the one setter that calls the engine: it passes the
// rectangle on at once while the media has a handle.
//
// Objects are shared through VEMediaPtr and cannot be copied by value; copy()
// makes an independent media whose engine handles are empty and which leaves
// the changed flag as it was.
#include "VEDeLogoModel.h"
#include "VEMosaicModel.h"
#include "VEZoomModel.h"
#include "rdve.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

class VEMedia;
using VEMediaPtr = std::shared_ptr<VEMedia>;

class VEMedia
{
public:
    // Handle empty, then setDefaultValue().
    VEMedia();
    VEMedia(const VEMedia&) = delete;
    VEMedia& operator=(const VEMedia&) = delete;

    // Starts security-scoped access to the path, creates the engine media
    // (rdVESceneCreateMedia), then setDefaultValue(). filePath is not set. When
    // the engine cannot open the file the media still comes back, with an
    // empty handle.
    static VEMediaPtr initWithPath(const QString& path);

    // Stores the defaults directly, without marking the project changed:
    // videoSpeed, scale, alpha, audioFactor 1; audioNsLevel, fades, audioEffect,
    // nEnable 0; nAlphaLower 50, nAlphaUpper 25, nEdgeSize 50; originClipRect
    // and clipRect whole picture; isAspectRatio true; backgroundColor opaque
    // black; mediaBlend -1; three new empty region lists with selection -1.
    // Everything else keeps its value.
    void setDefaultValue();

    // An independent media: every value and a copy of every region; the
    // engine handles (hMedia, hBackgroundMedia) empty; the changed flag left
    // as it was.
    VEMediaPtr copy() const;

    // Placement of a w x h picture in a W x H frame, centred with its aspect
    // kept (fractions of the frame). A zero, negative or non-finite size never
    // gives NaN: an unknown media size fills the frame, an unknown frame size
    // gives the whole picture.
    static SLIDE_RECT showMedia(double mediaWidth, double mediaHeight, double videoWidth,
                                double videoHeight);
    // Half the size, for picture-in-picture.
    static SLIDE_RECT showMediaInPIPVideo(double mediaWidth, double mediaHeight,
                                          double videoWidth, double videoHeight);
    // Scaled by `scale` (a non-finite scale counts as 1).
    static SLIDE_RECT showMedia(double mediaWidth, double mediaHeight, double videoWidth,
                                double videoHeight, double scale);

    // --- handles and sources -------------------------------------------------
    VE_MEDIA hMedia() const { return m_hMedia; }
    void setHMedia(VE_MEDIA h) { m_hMedia = h; }
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& v) { m_filePath = v; }
    QString reversePath() const { return m_reversePath; }
    void setReversePath(const QString& v) { m_reversePath = v; }
    QSizeF mediaSize() const { return m_mediaSize; }  // pixels
    void setMediaSize(const QSizeF& v) { m_mediaSize = v; }
    bool isInPIP() const { return m_isInPIP; }
    void setIsInPIP(bool v) { m_isInPIP = v; }

    // --- geometry --------------------------------------------------------------
    SLIDE_RECT showRect() const { return m_showRect; }
    void setShowRect(const SLIDE_RECT& r);  // calls rdVESetMediaShowRect when hMedia is set; marks changed
    double videoSpeed() const { return m_videoSpeed; }
    // Marks changed. A speed that is not a positive finite number is stored as 1.
    void setVideoSpeed(double v);
    bool isReverse() const { return m_isReverse; }
    void setIsReverse(bool v);          // marks changed
    int64_t videoRotate() const { return m_videoRotate; }
    void setVideoRotate(int64_t v);     // marks changed
    int64_t videoFlip() const { return m_videoFlip; }
    void setVideoFlip(int64_t v);       // marks changed
    float scale() const { return m_scale; }
    void setScale(float v);             // marks changed
    float point_x() const { return m_point_x; }
    void setPoint_x(float v);           // the view's, not stored: marks nothing
    float point_y() const { return m_point_y; }
    void setPoint_y(float v);           // the view's, not stored: marks nothing
    float alpha() const { return m_alpha; }
    void setAlpha(float v);             // marks changed

    // --- background --------------------------------------------------------------
    int64_t backgroundType() const { return m_backgroundType; }
    void setBackgroundType(int64_t v);  // marks changed
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c) { m_backgroundColor = c; }
    int32_t displayMode() const { return m_displayMode; }
    void setDisplayMode(int32_t v) { m_displayMode = v; }  // stores only
    QString backgroundImagePath() const { return m_backgroundImagePath; }
    void setBackgroundImagePath(const QString& v) { m_backgroundImagePath = v; }
    VE_MEDIA hBackgroundMedia() const { return m_hBackgroundMedia; }
    void setHBackgroundMedia(VE_MEDIA h) { m_hBackgroundMedia = h; }

    // --- colour (all mark changed) -------------------------------------------------
    int64_t contrast() const { return m_contrast; }
    void setContrast(int64_t v);
    int64_t saturability() const { return m_saturability; }
    void setSaturability(int64_t v);
    int64_t brightness() const { return m_brightness; }
    void setBrightness(int64_t v);
    int64_t tonality() const { return m_tonality; }
    void setTonality(int64_t v);
    int64_t sharpen() const { return m_sharpen; }
    void setSharpen(int64_t v);
    int64_t vignetting() const { return m_vignetting; }
    void setVignetting(int64_t v);

    // --- beauty (all mark changed) -------------------------------------------------
    int64_t beautyBlurIntensity() const { return m_beautyBlurIntensity; }
    void setBeautyBlurIntensity(int64_t v);
    int64_t beautyBrightIntensity() const { return m_beautyBrightIntensity; }
    void setBeautyBrightIntensity(int64_t v);
    int64_t beautyToneIntensity() const { return m_beautyToneIntensity; }
    void setBeautyToneIntensity(int64_t v);
    int64_t beautyThinFaceIntensity() const { return m_beautyThinFaceIntensity; }
    void setBeautyThinFaceIntensity(int64_t v);
    int64_t beautyBigEyeIntensity() const { return m_beautyBigEyeIntensity; }
    void setBeautyBigEyeIntensity(int64_t v);

    // --- blend, mask, clip animation (store only) ------------------------------------
    int64_t mediaBlend() const { return m_mediaBlend; }  // -1 = none
    void setMediaBlend(int64_t v) { m_mediaBlend = v; }
    QString mediaMask() const { return m_mediaMask; }
    void setMediaMask(const QString& v) { m_mediaMask = v; }
    double maStartTime() const { return m_maStartTime; }
    void setMaStartTime(double v) { m_maStartTime = v; }
    double maDurationTime() const { return m_maDurationTime; }
    void setMaDurationTime(double v) { m_maDurationTime = v; }
    QString maConfig() const { return m_maConfig; }
    void setMaConfig(const QString& v) { m_maConfig = v; }
    int64_t maEndAnimation() const { return m_maEndAnimation; }
    void setMaEndAnimation(int64_t v) { m_maEndAnimation = v; }

    // --- sound (all mark changed) ----------------------------------------------------
    bool audioMute() const { return m_audioMute; }
    void setAudioMute(bool v);
    float audioFactor() const { return m_audioFactor; }
    void setAudioFactor(float v);
    int64_t audioFadeIn() const { return m_audioFadeIn; }    // microseconds
    void setAudioFadeIn(int64_t v);
    int64_t audioFadeOut() const { return m_audioFadeOut; }  // microseconds
    void setAudioFadeOut(int64_t v);
    int64_t audioEffect() const { return m_audioEffect; }
    void setAudioEffect(int64_t v);
    int32_t audioNsLevel() const { return m_audioNsLevel; }
    void setAudioNsLevel(int32_t v);

    // --- chroma key ------------------------------------------------------------------
    int64_t nEnable() const { return m_nEnable; }
    void setNEnable(int64_t v);          // marks changed
    int64_t clrR() const { return m_clrR; }
    void setClrR(int64_t v) { m_clrR = v; }
    int64_t clrG() const { return m_clrG; }
    void setClrG(int64_t v) { m_clrG = v; }
    int64_t clrB() const { return m_clrB; }
    void setClrB(int64_t v) { m_clrB = v; }
    int64_t nAlphaLower() const { return m_nAlphaLower; }
    void setNAlphaLower(int64_t v);      // marks changed
    int64_t nAlphaUpper() const { return m_nAlphaUpper; }
    void setNAlphaUpper(int64_t v);      // marks changed
    int64_t nEdgeSize() const { return m_nEdgeSize; }
    void setNEdgeSize(int64_t v);        // marks changed

    int64_t startTime() const { return m_startTime; }
    void setStartTime(int64_t v) { m_startTime = v; }

    // --- crop ----------------------------------------------------------------------
    SLIDE_RECT originClipRect() const { return m_originClipRect; }
    void setOriginClipRect(const SLIDE_RECT& r) { m_originClipRect = r; }
    SLIDE_RECT clipRect() const { return m_clipRect; }
    void setClipRect(const SLIDE_RECT& r);  // marks changed
    bool isAspectRatio() const { return m_isAspectRatio; }
    void setIsAspectRatio(bool v) { m_isAspectRatio = v; }

    // --- regions (store only; the lists are edited in place) -------------------------
    const QList<VEZoomModelPtr>& zoomModelArray() const { return m_zoomModelArray; }
    QList<VEZoomModelPtr>& zoomModelArray() { return m_zoomModelArray; }
    void setZoomModelArray(const QList<VEZoomModelPtr>& v) { m_zoomModelArray = v; }
    int64_t selectedZoom() const { return m_selectedZoom; }
    void setSelectedZoom(int64_t v) { m_selectedZoom = v; }
    const QList<VEMosaicModelPtr>& mosaicModelArray() const { return m_mosaicModelArray; }
    QList<VEMosaicModelPtr>& mosaicModelArray() { return m_mosaicModelArray; }
    void setMosaicModelArray(const QList<VEMosaicModelPtr>& v) { m_mosaicModelArray = v; }
    int64_t selectedMosaic() const { return m_selectedMosaic; }
    void setSelectedMosaic(int64_t v) { m_selectedMosaic = v; }
    const QList<VEDeLogoModelPtr>& deLogoModelArray() const { return m_deLogoModelArray; }
    QList<VEDeLogoModelPtr>& deLogoModelArray() { return m_deLogoModelArray; }
    void setDeLogoModelArray(const QList<VEDeLogoModelPtr>& v) { m_deLogoModelArray = v; }
    int64_t selectedDeLogo() const { return m_selectedDeLogo; }
    void setSelectedDeLogo(int64_t v) { m_selectedDeLogo = v; }

    // JSON by property name; the engine handles are not carried. fromJson fills
    // a new media from a record (fields missing or malformed keep their
    // defaults) and leaves the changed flag as it was.
    nlohmann::json toJson() const;
    static VEMediaPtr fromJson(const nlohmann::json& j);

private:
    VE_MEDIA m_hMedia = nullptr;
    QString m_filePath;
    QString m_reversePath;
    QSizeF m_mediaSize{0, 0};
    bool m_isInPIP = false;
    SLIDE_RECT m_showRect{0.f, 0.f, 0.f, 0.f};
    double m_videoSpeed = 1.0;
    bool m_isReverse = false;
    int64_t m_videoRotate = 0;
    int64_t m_videoFlip = 0;
    float m_scale = 1.f;
    float m_point_x = 0.f;
    float m_point_y = 0.f;
    float m_alpha = 1.f;
    int64_t m_backgroundType = 0;
    QColor m_backgroundColor{0, 0, 0, 255};
    int32_t m_displayMode = 0;
    QString m_backgroundImagePath;
    VE_MEDIA m_hBackgroundMedia = nullptr;
    int64_t m_contrast = 0;
    int64_t m_saturability = 0;
    int64_t m_brightness = 0;
    int64_t m_tonality = 0;
    int64_t m_sharpen = 0;
    int64_t m_vignetting = 0;
    int64_t m_beautyBlurIntensity = 0;
    int64_t m_beautyBrightIntensity = 0;
    int64_t m_beautyToneIntensity = 0;
    int64_t m_beautyThinFaceIntensity = 0;
    int64_t m_beautyBigEyeIntensity = 0;
    int64_t m_mediaBlend = -1;
    QString m_mediaMask;
    double m_maStartTime = 0;
    double m_maDurationTime = 0;
    QString m_maConfig;
    int64_t m_maEndAnimation = 0;
    bool m_audioMute = false;
    float m_audioFactor = 1.f;
    int64_t m_audioFadeIn = 0;
    int64_t m_audioFadeOut = 0;
    int64_t m_audioEffect = 0;
    int32_t m_audioNsLevel = 0;
    int64_t m_nEnable = 0;
    int64_t m_clrR = 0;
    int64_t m_clrG = 0;
    int64_t m_clrB = 0;
    int64_t m_nAlphaLower = 50;
    int64_t m_nAlphaUpper = 25;
    int64_t m_nEdgeSize = 50;
    int64_t m_startTime = 0;
    SLIDE_RECT m_originClipRect{0.f, 0.f, 1.f, 1.f};
    SLIDE_RECT m_clipRect{0.f, 0.f, 1.f, 1.f};
    bool m_isAspectRatio = true;
    QList<VEZoomModelPtr> m_zoomModelArray;
    int64_t m_selectedZoom = -1;
    QList<VEMosaicModelPtr> m_mosaicModelArray;
    int64_t m_selectedMosaic = -1;
    QList<VEDeLogoModelPtr> m_deLogoModelArray;
    int64_t m_selectedDeLogo = -1;
};
