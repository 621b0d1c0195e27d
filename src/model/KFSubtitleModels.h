#pragma once
// The layers of a text template and the records of its description.
//
// A template package is a folder with "config.json" and the files it names.
// Each layer of the template is one record of a KFSubtitleBaseModel subclass.
// Description keys are the field names; values pass through the converting
// setters while a description is read (KFSubtitleTemplate.h reads one).
//
// Converting setters:
//  - colour lists ([r, g, b], 0..255): exactly three numbers give that colour
//    (each / 255 in single precision), opaque, except the back colour whose
//    alpha is backColorAlpha; any other length gives the clear colour
//    (0, 0, 0, 0). The list is stored unchanged.
//  - place lists ([left, top, rightInset, bottomInset]): exactly four numbers
//    give {left, top, 1 − rightInset, 1 − bottomInset} (single precision);
//    any other length gives {0, 0, 0, 0}. The list is stored unchanged.
//  - alignment word: "left" 0, "center" 1, "right" 2 into textAlignment; any
//    other word leaves textAlignment as it was.

#include <rdve.h>

#include <QColor>
#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>

enum KFSubtitleType : uint64_t {
    KFSubtitleTypeText = 0,
    KFSubtitleTypeColor = 1,
    KFSubtitleTypeImage = 2,
    KFSubtitleTypeVideo = 4, // also the template background
};

namespace KFSubtitleConvert {
// The colour of a [r, g, b] list; the clear colour for any other length.
QColor colorFromList(const QList<double>& rgb, double alpha = 1.0);
// The rectangle of a [left, top, rightInset, bottomInset] list; all 0 for any other length.
SLIDE_RECT rectFromShowList(const QList<double>& list);
}

// Base of every layer. A plain instance is a valid layer that carries only
// these fields (a layer read back from a project file whose kind has no
// record of its own).
//
// What a project file keeps of a layer is a user's edit: the edits change it
// through the marking setters below, which mark the open project changed when
// the value is a new one (so binding a layer to a view, which writes back what
// it shows, marks nothing). The colour setters keep red, green and blue only, as
// the file does: an opacity from the colour panel would show in the editor alone.
// Reading a description or a project and building captions write the fields
// directly: that is no edit.
class KFSubtitleBaseModel {
public:
    KFSubtitleBaseModel() = default;
    virtual ~KFSubtitleBaseModel() = default;
    // A copy of the same class with every field (the engine caption handle included).
    virtual std::shared_ptr<KFSubtitleBaseModel> clone() const;

    uint64_t subtitleType = 0;     // KFSubtitleType
    VE_CAPTION hCaption = nullptr; // run time; not owned
    QString filePath;              // run time: the picture or video the caption shows
    // Run time: the picture the layer's engine caption was made from. It is
    // the one the preview shows even after filePath has been drawn anew for
    // another composition, so it must stay on disk while the caption lives.
    QString captionPath;
    // Run time: the picture size filePath was drawn for (empty when unknown). A
    // drawn text's caption lies on that size's whole pixels, as its picture does.
    QSizeF pictureFrame;
    bool editable = false;
    int32_t level = 0;
    SLIDE_RECT rtShow{0, 0, 0, 0}; // run time: place in the picture
    int64_t nTimelineStart = 0;    // µs
    int64_t nTimelineEnd = 0;      // µs, an end time
    int32_t motion = 0;            // animation code
    double motionTime = 0;         // seconds
    double duration = 0;
    double angle = 0;              // degrees
    double fadeInTime = 0;
    double fadeOutTime = 0;
    bool delay = false;
    // The members of the layer's record in the project file, and of its place
    // (rcTextPos), that this version does not know, as the file wrote them;
    // written back with the layer.
    QList<QByteArray> unknownKeys;
    QList<QByteArray> unknownPlaceKeys;

    // Marking setters of the saved fields.
    void setRtShow(const SLIDE_RECT& r);
    void setAngle(double degrees);
    void setMotion(int32_t code);

protected:
    KFSubtitleBaseModel(const KFSubtitleBaseModel&) = default;
    KFSubtitleBaseModel& operator=(const KFSubtitleBaseModel&) = default;
};
using KFSubtitleBaseModelPtr = std::shared_ptr<KFSubtitleBaseModel>;

class KFSubtitleTextModel : public KFSubtitleBaseModel {
public:
    KFSubtitleTextModel();
    std::shared_ptr<KFSubtitleBaseModel> clone() const override;

    QString textContent;
    QString fontFile;
    QString fontName;
    double fontSize = 0;
    double standardFontSize = 0;
    QColor textColor;              // white at creation
    bool bold = false;
    bool italic = false;
    bool underline = false;
    uint64_t textAlignment = 0;    // 0 left, 1 centre, 2 right
    bool vertical = false;
    double strokeWidth = 0;
    QColor borderColor;            // white at creation
    bool shadow = false;
    QColor shadowColor;            // opaque black at creation
    bool useBackClr = false;
    QColor backgroundColor;        // from backColor and backColorAlpha
    // Opaque unless a description or project says otherwise: the box over the
    // preview draws the text at this opacity, and a template layer without
    // "alpha" would otherwise be edited invisibly.
    double alpha = 1;
    SLIDE_RECT textShow{0, 0, 0, 0};
    double aspectRatio = 0;        // run time (renderer)
    int32_t multiLine = 0;
    int64_t numberOfLines = 0;     // run time (renderer)
    double heightPercentage = 0;   // run time (renderer)
    // Run time, never saved: the size the editing box shows a layer without a
    // size of its own at (one fitted to its place). An edit of the layer in
    // the box makes it the layer's own size.
    double boxFontSize = 0;
    // The size the editing box and the text panel show: the layer's own, else the box's.
    double shownFontSize() const { return fontSize > 0 ? fontSize : boxFontSize; }

    // Marking setters of the saved fields (see KFSubtitleBaseModel).
    void setTextContent(const QString& text);
    void setFontName(const QString& family);
    void setFontSize(double size);
    void setTextColor(const QColor& colour);
    void setBold(bool on);
    void setItalic(bool on);
    void setUnderline(bool on);
    void setTextAlignment(uint64_t code);
    void setAlpha(double opacity);
    void setStrokeWidth(double width);
    void setBorderColor(const QColor& colour);
    void setShadow(bool on);
    void setShadowColor(const QColor& colour);

    const QList<double>& fontColor() const { return m_fontColor; }
    void setFontColor(const QList<double>& rgb);
    const QString& alignment() const { return m_alignment; }
    void setAlignment(const QString& word);
    const QList<double>& strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const QList<double>& rgb);
    const QList<double>& backColor() const { return m_backColor; }
    void setBackColor(const QList<double>& rgb);
    double backColorAlpha() const { return m_backColorAlpha; }
    void setBackColorAlpha(double alpha);
    void setBackColor(const QList<double>& rgb, double backColorAlpha);
    const QList<double>& showRect() const { return m_showRect; }
    void setShowRect(const QList<double>& list);

private:
    QList<double> m_fontColor;
    QString m_alignment;
    QList<double> m_strokeColor;
    QList<double> m_backColor;
    double m_backColorAlpha = 0;
    QList<double> m_showRect;
};
using KFSubtitleTextModelPtr = std::shared_ptr<KFSubtitleTextModel>;

class KFSubtitleColorModel : public KFSubtitleBaseModel {
public:
    KFSubtitleColorModel();
    std::shared_ptr<KFSubtitleBaseModel> clone() const override;

    QColor rgbColor;
    SLIDE_RECT colorShow{0, 0, 0, 0};


    const QList<double>& color() const { return m_color; }
    void setColor(const QList<double>& rgb);
    const QList<double>& showRect() const { return m_showRect; }
    void setShowRect(const QList<double>& list);

private:
    QList<double> m_color;
    QList<double> m_showRect;
};
using KFSubtitleColorModelPtr = std::shared_ptr<KFSubtitleColorModel>;

class KFSubtitleImageModel : public KFSubtitleBaseModel {
public:
    KFSubtitleImageModel();
    std::shared_ptr<KFSubtitleBaseModel> clone() const override;

    QString name; // file name in the package folder
    SLIDE_RECT imageShow{0, 0, 0, 0};

    const QList<double>& showRect() const { return m_showRect; }
    void setShowRect(const QList<double>& list);

private:
    QList<double> m_showRect;
};
using KFSubtitleImageModelPtr = std::shared_ptr<KFSubtitleImageModel>;

class KFSubtitleVideoModel : public KFSubtitleBaseModel {
public:
    KFSubtitleVideoModel();
    std::shared_ptr<KFSubtitleBaseModel> clone() const override;

    QString imagePath; // package folder + "/" + thumb
    QString videoPath; // package folder + "/" + name
    QString name;      // video file name in the package folder
    QString thumb;     // still picture file name in the package folder
    SLIDE_RECT videoShow{0, 0, 0, 0};

    const QList<double>& showRect() const { return m_showRect; }
    void setShowRect(const QList<double>& list);

private:
    QList<double> m_showRect;
};
using KFSubtitleVideoModelPtr = std::shared_ptr<KFSubtitleVideoModel>;

// The background description of a template; becomes a layer of its own.
class KFSubtitleBackModel : public KFSubtitleBaseModel {
public:
    KFSubtitleBackModel();
    std::shared_ptr<KFSubtitleBaseModel> clone() const override;

    QString type;
    int32_t count = 0;          // above 0: the template has a background picture
    QVariantList frameArray;    // kept as read
    int32_t stretchability = 0;
};
using KFSubtitleBackModelPtr = std::shared_ptr<KFSubtitleBackModel>;

// The description document of a template package.
class KFSubtitleModel {
public:
    QString name;          // background picture: name + "0.png"
    double width = 0;      // box width as a fraction of the picture; 0: whole picture
    double height = 0;
    double centerX = 0;
    double centerY = 0;
    QList<KFSubtitleTextModelPtr> text;
    QList<KFSubtitleColorModelPtr> colorRect;
    QList<KFSubtitleImageModelPtr> Image;
    QList<KFSubtitleVideoModelPtr> Video;
    KFSubtitleBackModelPtr background; // null when absent

    // Fills a document from a parsed description object (keys by field name,
    // through the converting setters). A value of the wrong JSON type is
    // ignored; list entries that are not objects are skipped.
    static std::shared_ptr<KFSubtitleModel> fromJson(const nlohmann::json& object);
};
using KFSubtitleModelPtr = std::shared_ptr<KFSubtitleModel>;

// One text entry of a template body, with its own key mapping (the field is
// the key with "text" in front, e.g. "fontSize" → textFontSize).
class TextFiledModel {
public:
    float textDelay = 0;
    int64_t textFadeInTime = 0;
    QColor textBackColor;
    QString textFontFile;
    QString textFontName;
    QColor textFontColor;
    int64_t textUseBackClr = 0;
    int64_t textDuration = 0;
    QList<double> textShowRect;
    float textItalic = 0;
    int64_t textAngle = 0;
    int64_t textFadeOutTime = 0;
    int64_t textBold = 0;
    float textShadow = 0;
    float textMotion = 0;
    float textAlpha = 0;
    float textLevel = 0;
    float textMotionTime = 0;
    float textFontSize = 0;
    float textMultiLine = 0;
    float textMaxNum = 0;
    int64_t textEditable = 0;
    QString textAlignment;
    QString textContent;
    int64_t textVertical = 0;

    // The 25 mapped keys, then the transform: "backColor" and "fontColor"
    // ([r, g, b] / 255, opaque) into the colours, "showRect" kept as it is.
    static std::shared_ptr<TextFiledModel> fromJson(const nlohmann::json& object);
};
using TextFiledModelPtr = std::shared_ptr<TextFiledModel>;

// An alternative record of a template body.
class TextBodyModel {
public:
    float height = 0;
    float width = 0;
    float centerY = 0;
    float centerX = 0;
    QList<TextFiledModelPtr> textModelArray; // key "text"
    QVariantList backgroundArr;              // key "backgroundArr"

    static std::shared_ptr<TextBodyModel> fromJson(const nlohmann::json& object);
};
using TextBodyModelPtr = std::shared_ptr<TextBodyModel>;

class VECaptionModel;

// A pair of an engine caption record and a layer.
class KFCaptionModel {
public:
    std::shared_ptr<VECaptionModel> captionModel;
    KFSubtitleBaseModelPtr subtitleModel;
};
