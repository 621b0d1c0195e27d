/*
 * Fills a caption record with its starting values, copies it field by field, and derives its box
 * from its edges. Both ways of copying run through the assignment operator, which sends the motion
 * time through its setter so that the rule tied to the chosen animation holds in the copy too.
 */
#include "SubtitleParam.h"

SubtitleParam::SubtitleParam()
    : textContent(QStringLiteral("输入文字"))
    , fontFile(QLatin1String(""))
    , fontName(QStringLiteral(".AppleSystemUIFont"))
    , fontColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f))
    , showRect(0.200000001490116, 0.400000035762787, 0.129999995231628, 0.100000001490116)
    , alignment(QStringLiteral("left"))
    , shadowColor(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f))
    , bordColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f))
{
}

// Members start from their header initialisers and are then overwritten. A field added to the
// class but not to the assignment would silently keep its default here.
SubtitleParam::SubtitleParam(const SubtitleParam& other)
{
    *this = other;
}

SubtitleParam& SubtitleParam::operator=(const SubtitleParam& o)
{
    if (this == &o)
        return *this;
    subtitleName = o.subtitleName;
    rect = o.rect;
    percentClipRect = o.percentClipRect;
    textContent = o.textContent;
    fontFile = o.fontFile;
    fontName = o.fontName;
    fontColor = o.fontColor;
    backColor = o.backColor;
    backIcon = o.backIcon;
    type = o.type;
    fontSize = o.fontSize;
    fadeInTime = o.fadeInTime;
    fadeOutTime = o.fadeOutTime;
    vertical = o.vertical;
    editable = o.editable;
    useBackClr = o.useBackClr;
    italic = o.italic;
    bold = o.bold;
    motion = o.motion;
    shadow = o.shadow;
    showRect = o.showRect;
    angle = o.angle;
    alpha = o.alpha;
    level = o.level;
    setMotionTime(o.m_motionTime); // after motion, so the rule sees the copied code
    multiLine = o.multiLine;
    maxNum = o.maxNum;
    centerX = o.centerX;
    centerY = o.centerY;
    height = o.height;
    width = o.width;
    ver = o.ver;
    alignment = o.alignment;
    selected = o.selected;
    delay = o.delay;
    strokeWidth = o.strokeWidth;
    underline = o.underline;
    alignmentType = o.alignmentType;
    shadowColor = o.shadowColor;
    bordColor = o.bordColor;
    imageaddress = o.imageaddress;
    resultaddress = o.resultaddress;
    nTimelineStart = o.nTimelineStart;
    nTimelineEnd = o.nTimelineEnd;
    left = o.left;
    right = o.right;
    top = o.top;
    bottom = o.bottom;
    caption = o.caption;
    isBack = o.isBack;
    backrect = o.backrect;
    return *this;
}

// The rule reads motion as it stands at the call, so set motion first. With motion 2, 0 becomes
// 1.0 and 0.5 stays; with motion 0, 0 is kept.
void SubtitleParam::setMotionTime(double seconds)
{
    m_motionTime = (seconds == 0 && motion != 0) ? 1.0 : seconds;
}

QRectF SubtitleParam::showRectFromEdges() const
{
    // The edges count down from the top, the result's y up from the bottom: top 0.1 and bottom 0.3
    // give y 0.7 and height 0.2.
    return QRectF(left, 1.0 - bottom, right - left, bottom - top);
}
