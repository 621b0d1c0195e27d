#pragma once
// The parameter record of one free caption box.
//
// Every field is a plain value except motionTime, whose setter never keeps
// 0 while an animation is chosen (motion != 0): it stores 1.0 instead.
// Copies (copy constructor, copy(), mutableCopy()) assign the fields in
// declaration order, motion before motionTime through its setter, and share
// the engine caption handle with the source; whoever deletes that caption
// clears the field of the record it acts on.

#include <rdve.h>

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

class SubtitleParam {
public:
    SubtitleParam();
    SubtitleParam(const SubtitleParam& other);
    SubtitleParam& operator=(const SubtitleParam& other);

    std::shared_ptr<SubtitleParam> copy() const { return std::make_shared<SubtitleParam>(*this); }
    std::shared_ptr<SubtitleParam> mutableCopy() const { return std::make_shared<SubtitleParam>(*this); }

    QString subtitleName;
    QRectF rect;
    QRectF percentClipRect;
    QString textContent;           // "输入文字"
    QString fontFile;              // ""
    QString fontName;              // ".AppleSystemUIFont": the system UI font
    QColor fontColor;              // opaque white
    QColor backColor;              // none (invalid)
    QString backIcon;              // the clip's template folder, for image captions
    int64_t type = 0;              // KFSubtitleType: 0 text, 1 colour box, 2 image (3 as 2)
    double fontSize = 50;
    double fadeInTime = 0;
    double fadeOutTime = 0;
    bool vertical = false;
    bool editable = true;
    bool useBackClr = true;
    bool italic = false;
    bool bold = false;
    int32_t motion = 0;
    bool shadow = false;
    QRectF showRect;               // x, y, width, height as fractions, origin bottom left
    double angle = 0;
    double alpha = 1;
    double level = 0;

    double motionTime() const { return m_motionTime; }
    void setMotionTime(double seconds);

    double multiLine = 0;
    double maxNum = 0;
    double centerX = 0;
    double centerY = 0;
    double height = 0;
    double width = 0;
    double ver = 0;
    QString alignment;             // "left"
    bool selected = false;
    bool delay = false;
    double strokeWidth = 0;
    bool underline = false;
    int32_t alignmentType = 1;     // 0/3 left, 1/4 centre, 2/5 right; others centre
    QColor shadowColor;            // opaque black
    QColor bordColor;              // opaque white
    QString imageaddress;          // picture of an image caption
    QString resultaddress;         // last snapshot PNG of the box
    double nTimelineStart = 0;     // µs
    double nTimelineEnd = 3000000; // µs: the caption's LENGTH, its end is start + this
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    VE_CAPTION caption = nullptr;  // not owned; shared by copies
    bool isBack = false;
    QRectF backrect;

    // The box place derived from the edges: x = left, y = 1 − bottom,
    // width = right − left, height = bottom − top.
    QRectF showRectFromEdges() const;

private:
    double m_motionTime = 0;
};
using SubtitleParamPtr = std::shared_ptr<SubtitleParam>;
