/*
 * Turns the parsed JSON description of a text template into layer records and holds the setters
 * through which those records change. Reading starts at a fromJson: readList makes one record per
 * object entry, the base keys are filled first, and lists go through converting setters that store
 * the raw list and work out the colour or rectangle beside it. Editing takes the other path, where
 * markingSet and setRtShow compare before storing and mark the project only for a new value. The
 * converting setters never mark, so loading a template is no edit. A key that is absent leaves the
 * field at its default.
 */
#include "KFSubtitleModels.h"

#include "JsonFields.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

using json = nlohmann::json;

// ---------------------------------------------------------------- conversions

namespace KFSubtitleConvert {

// Clamps before dividing, so a channel outside 0..255 saturates instead of giving fromRgbF a value
// beyond 0..1: 300 becomes 255 and then 1.0, -5 becomes 0, and 51 gives 0.2.
static float component(double v)
{
    const float c = static_cast<float>(std::clamp(v, 0.0, 255.0)) / 255.0f;
    return c;
}

QColor colorFromList(const QList<double>& rgb, double alpha)
{
    // The clear colour returned here is a valid QColor with opacity 0, unlike a
    // default-constructed QColor, which is invalid. Code that asks isValid() can thus tell a list
    // of the wrong length from a colour that was never set.
    if (rgb.size() != 3)
        return QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.0f);
    // NaN has to be caught first: comparisons with it are false, so std::clamp would hand it back
    // unchanged.
    const float a = std::isnan(alpha) ? 0.0f : static_cast<float>(std::clamp(alpha, 0.0, 1.0));
    return QColor::fromRgbF(component(rgb.at(0)), component(rgb.at(1)), component(rgb.at(2)), a);
}

SLIDE_RECT rectFromShowList(const QList<double>& list)
{
    if (list.size() != 4)
        return SLIDE_RECT{0, 0, 0, 0};
    const float a = static_cast<float>(list.at(0));
    const float b = static_cast<float>(list.at(1));
    const float c = static_cast<float>(list.at(2));
    const float d = static_cast<float>(list.at(3));
    // The last two entries are distances from the right and bottom edges, turned here into edge
    // positions. [0.1, 0.2, 0.3, 0.4] gives {0.1, 0.2, 0.7, 0.6}. Nothing is clamped or ordered,
    // so insets that overlap the left or top give a rectangle whose edges are crossed.
    return SLIDE_RECT{a, b, 1.0f - c, 1.0f - d};
}

} // namespace KFSubtitleConvert

// ---------------------------------------------------------------- layers

namespace {
// Stores a new value and marks the project changed; the same value again is no edit.
template <typename T> void markingSet(T& field, const T& value)
{
    // The comparison is exact, also for doubles: a size that differs only in its last bit counts
    // as an edit.
    if (field == value)
        return;
    field = value;
    ve::markProjectChanged();
}

// A colour as the project file keeps it: red, green and blue, no opacity. A layer
// that held more would show in the editor what its saved project never does.
QColor asKept(const QColor& colour)
{
    // An invalid colour is passed on as it is, because its channels read as 0 and rebuilding it
    // would turn "no colour" into valid black. Valid colours are rebuilt from 8-bit channels and
    // come out opaque.
    return colour.isValid() ? QColor(colour.red(), colour.green(), colour.blue()) : colour;
}
} // namespace

void KFSubtitleBaseModel::setRtShow(const SLIDE_RECT& r)
{
    // The rectangle is compared by ve::rectEqual instead of markingSet's ==, otherwise the rule is
    // the same: an equal place is neither stored nor marked.
    if (ve::rectEqual(rtShow, r))
        return;
    rtShow = r;
    ve::markProjectChanged();
}

// Degrees are stored as given, without wrapping, so going from 0 to 360 is a new value and marks
// the project.
void KFSubtitleBaseModel::setAngle(double degrees) { markingSet(angle, degrees); }
void KFSubtitleBaseModel::setMotion(int32_t code) { markingSet(motion, code); }

void KFSubtitleTextModel::setTextContent(const QString& text) { markingSet(textContent, text); }
void KFSubtitleTextModel::setFontName(const QString& family) { markingSet(fontName, family); }
void KFSubtitleTextModel::setFontSize(double size) { markingSet(fontSize, size); }
// The opacity is dropped before the comparison, so picking opaque red's half-transparent twin on a
// red layer marks nothing. Only textColor changes; fontColor() goes on returning the list last
// given to setFontColor. The same holds for setBorderColor and strokeColor().
void KFSubtitleTextModel::setTextColor(const QColor& colour) { markingSet(textColor, asKept(colour)); }
void KFSubtitleTextModel::setBold(bool on) { markingSet(bold, on); }
void KFSubtitleTextModel::setItalic(bool on) { markingSet(italic, on); }
void KFSubtitleTextModel::setUnderline(bool on) { markingSet(underline, on); }
// Sets the numeric code alone; alignment() keeps the word last given to setAlignment, so
// textAlignment is the one to read after an edit.
void KFSubtitleTextModel::setTextAlignment(uint64_t code) { markingSet(textAlignment, code); }
void KFSubtitleTextModel::setAlpha(double opacity) { markingSet(alpha, opacity); }
void KFSubtitleTextModel::setStrokeWidth(double width) { markingSet(strokeWidth, width); }
void KFSubtitleTextModel::setBorderColor(const QColor& colour) { markingSet(borderColor, asKept(colour)); }
void KFSubtitleTextModel::setShadow(bool on) { markingSet(shadow, on); }
void KFSubtitleTextModel::setShadowColor(const QColor& colour) { markingSet(shadowColor, asKept(colour)); }

std::shared_ptr<KFSubtitleBaseModel> KFSubtitleBaseModel::clone() const
{
    // Uses new because the copy constructor is protected: std::make_shared would build the object
    // outside the class and could not reach it. The subclasses have public copy constructors of
    // their own and can use make_shared. Each subclass must override clone, or a copy made through
    // the base would lose its own fields.
    return std::shared_ptr<KFSubtitleBaseModel>(new KFSubtitleBaseModel(*this));
}

KFSubtitleTextModel::KFSubtitleTextModel()
    : textColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f))
    , borderColor(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f))
    , shadowColor(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 1.0f))
{
    // The base starts with the same value 0, so subtitleType alone does not tell a text layer from
    // a plain KFSubtitleBaseModel; the class has to be checked as well.
    subtitleType = KFSubtitleTypeText;
}

std::shared_ptr<KFSubtitleBaseModel> KFSubtitleTextModel::clone() const
{
    return std::make_shared<KFSubtitleTextModel>(*this);
}

void KFSubtitleTextModel::setFontColor(const QList<double>& rgb)
{
    m_fontColor = rgb;
    textColor = KFSubtitleConvert::colorFromList(rgb);
}

void KFSubtitleTextModel::setAlignment(const QString& word)
{
    // The word is kept even when it is not one of the three below. The match is case-sensitive, so
    // "Center" is stored but leaves the code alone.
    m_alignment = word;
    if (word == QLatin1String("left"))
        textAlignment = 0;
    else if (word == QLatin1String("center"))
        textAlignment = 1;
    else if (word == QLatin1String("right"))
        textAlignment = 2;
}

void KFSubtitleTextModel::setStrokeColor(const QList<double>& rgb)
{
    m_strokeColor = rgb;
    borderColor = KFSubtitleConvert::colorFromList(rgb);
}

void KFSubtitleTextModel::setBackColor(const QList<double>& rgb)
{
    m_backColor = rgb;
    // Uses the opacity held so far, which starts at 0: a list without a backColorAlpha gives a
    // fully transparent back colour.
    backgroundColor = KFSubtitleConvert::colorFromList(m_backColor, m_backColorAlpha);
}

void KFSubtitleTextModel::setBackColorAlpha(double alpha)
{
    m_backColorAlpha = alpha;
    // Recomputes from the stored list, so list and opacity may arrive in either order. [255, 0, 0]
    // and then 0.5 gives red at 0 first and at half opacity after this call. Without a
    // three-number list the colour stays clear whatever the opacity.
    backgroundColor = KFSubtitleConvert::colorFromList(m_backColor, m_backColorAlpha);
}

void KFSubtitleTextModel::setBackColor(const QList<double>& rgb, double backColorAlpha)
{
    // Computes from the record's current list; the arguments are only stored.
    m_backColor = rgb;
    m_backColorAlpha = backColorAlpha;
    // Both members already hold the new values here, so the colour is worked out once, from this
    // call's list and opacity.
    backgroundColor = KFSubtitleConvert::colorFromList(m_backColor, m_backColorAlpha);
}

void KFSubtitleTextModel::setShowRect(const QList<double>& list)
{
    m_showRect = list;
    textShow = KFSubtitleConvert::rectFromShowList(list);
}

KFSubtitleColorModel::KFSubtitleColorModel()
{
    subtitleType = KFSubtitleTypeColor;
}

std::shared_ptr<KFSubtitleBaseModel> KFSubtitleColorModel::clone() const
{
    return std::make_shared<KFSubtitleColorModel>(*this);
}

void KFSubtitleColorModel::setColor(const QList<double>& rgb)
{
    m_color = rgb;
    rgbColor = KFSubtitleConvert::colorFromList(rgb);
}

void KFSubtitleColorModel::setShowRect(const QList<double>& list)
{
    m_showRect = list;
    colorShow = KFSubtitleConvert::rectFromShowList(list);
}

KFSubtitleImageModel::KFSubtitleImageModel()
{
    subtitleType = KFSubtitleTypeImage;
}

std::shared_ptr<KFSubtitleBaseModel> KFSubtitleImageModel::clone() const
{
    return std::make_shared<KFSubtitleImageModel>(*this);
}

void KFSubtitleImageModel::setShowRect(const QList<double>& list)
{
    m_showRect = list;
    imageShow = KFSubtitleConvert::rectFromShowList(list);
}

KFSubtitleVideoModel::KFSubtitleVideoModel()
{
    subtitleType = KFSubtitleTypeVideo;
}

std::shared_ptr<KFSubtitleBaseModel> KFSubtitleVideoModel::clone() const
{
    return std::make_shared<KFSubtitleVideoModel>(*this);
}

void KFSubtitleVideoModel::setShowRect(const QList<double>& list)
{
    m_showRect = list;
    videoShow = KFSubtitleConvert::rectFromShowList(list);
}

KFSubtitleBackModel::KFSubtitleBackModel()
{
    // Shares the video type code, so a layer of this type may be a KFSubtitleVideoModel or a
    // background. Cast dynamically before using fields of either class.
    subtitleType = KFSubtitleTypeVideo;
}

std::shared_ptr<KFSubtitleBaseModel> KFSubtitleBackModel::clone() const
{
    return std::make_shared<KFSubtitleBackModel>(*this);
}

// ---------------------------------------------------------------- description reading

namespace {

using JsonFields::member;
using JsonFields::readString;

// Numbers and booleans as a number; false for other kinds of value.
bool numberOf(const json& v, double& out)
{
    // JSON booleans are not numbers to nlohmann, so they need a branch of their own; this is what
    // lets 1 and true both switch on a bool field.
    if (v.is_boolean()) {
        out = v.get<bool>() ? 1 : 0;
        return true;
    }
    if (v.is_number()) {
        out = v.get<double>();
        return true;
    }
    return false;
}

// Bool and floating-point fields take numbers and booleans by way of a double: "bold": 1 gives
// true, "fontSize": true gives 1.0. Integer fields go to JsonFields::readInt instead, which spares
// 64-bit values a detour through a double, exact only up to 2^53.
template <typename T> void readNumber(const json& obj, const char* key, T& field)
{
    if constexpr (std::is_same_v<T, bool> || std::is_floating_point_v<T>) {
        const json* v = member(obj, key);
        double d = 0;
        if (!v || !numberOf(*v, d))
            return;
        if constexpr (std::is_same_v<T, bool>)
            field = d != 0;
        else
            field = static_cast<T>(d);
    } else {
        JsonFields::readInt(obj, key, field);
    }
}

// A list of numbers; false when absent, not an array, or holding anything else.
bool readNumberList(const json& obj, const char* key, QList<double>& out)
{
    const json* v = member(obj, key);
    if (!v || !v->is_array())
        return false;
    // Collected in a local list so that a bad entry halfway leaves the caller's list untouched. An
    // empty array succeeds with an empty list, which the colour setters then turn into the clear
    // colour.
    QList<double> list;
    list.reserve(qsizetype(v->size()));
    for (const json& e : *v) {
        double d = 0;
        // Stricter than numberOf alone, which would accept booleans: [true, 0, 0] is refused as a
        // whole.
        if (!e.is_number() || !numberOf(e, d))
            return false;
        list.append(d);
    }
    out = list;
    return true;
}

// Converts recursively, so nested arrays and objects become nested QVariantList and QVariantMap
// values. The signed and unsigned cases stay apart to keep the full 64-bit range; the parser
// reports 3 as unsigned and -3 as signed.
QVariant toVariant(const json& v)
{
    switch (v.type()) {
    case json::value_t::boolean: return v.get<bool>();
    case json::value_t::number_integer: return QVariant::fromValue<qlonglong>(v.get<int64_t>());
    case json::value_t::number_unsigned: return QVariant::fromValue<qulonglong>(v.get<uint64_t>());
    case json::value_t::number_float: return v.get<double>();
    case json::value_t::string: return QString::fromStdString(v.get<std::string>());
    case json::value_t::array: {
        QVariantList list;
        for (const json& e : v)
            list.append(toVariant(e));
        return list;
    }
    case json::value_t::object: {
        QVariantMap map;
        for (auto it = v.begin(); it != v.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    // A JSON null becomes an invalid QVariant and still takes its slot in a list, so the entries
    // after it keep their index.
    default: return QVariant();
    }
}

void readVariantList(const json& obj, const char* key, QVariantList& out)
{
    const json* v = member(obj, key);
    if (v && v->is_array())
        out = toVariant(*v).toList();
}

// Fills the fields every layer kind shares, writing them directly so that nothing is marked. The
// place and the timeline times are not read here and keep their zeros.
void readBaseKeys(const json& o, KFSubtitleBaseModel& m)
{
    readNumber(o, "motion", m.motion);
    readNumber(o, "motionTime", m.motionTime);
    readNumber(o, "angle", m.angle);
    readNumber(o, "editable", m.editable);
    readNumber(o, "fadeInTime", m.fadeInTime);
    readNumber(o, "fadeOutTime", m.fadeOutTime);
    readNumber(o, "duration", m.duration);
    readNumber(o, "delay", m.delay);
    readNumber(o, "level", m.level);
}

KFSubtitleTextModelPtr textFromJson(const json& o)
{
    auto m = std::make_shared<KFSubtitleTextModel>();
    readBaseKeys(o, *m);
    readString(o, "textContent", m->textContent);
    readString(o, "fontName", m->fontName);
    readString(o, "fontFile", m->fontFile);
    readNumber(o, "fontSize", m->fontSize);
    readNumber(o, "standardFontSize", m->standardFontSize);
    // One list serves all the reads below; it is passed on only after a successful read, so an
    // earlier key's numbers never reach the wrong setter.
    QList<double> list;
    if (readNumberList(o, "fontColor", list))
        m->setFontColor(list);
    readNumber(o, "bold", m->bold);
    readNumber(o, "italic", m->italic);
    readNumber(o, "underline", m->underline);
    // The numeric code first, then the word: a document with both gets the
    // word's alignment whatever their order in the text.
    readNumber(o, "textAlignment", m->textAlignment);
    QString word;
    if (readString(o, "alignment", word))
        m->setAlignment(word);
    readNumber(o, "vertical", m->vertical);
    readNumber(o, "strokeWidth", m->strokeWidth);
    if (readNumberList(o, "strokeColor", list))
        m->setStrokeColor(list);
    readNumber(o, "shadow", m->shadow);
    readNumber(o, "useBackClr", m->useBackClr);
    if (readNumberList(o, "backColor", list))
        m->setBackColor(list);
    double backAlpha = 0;
    // The opacity sits behind a setter that also recomputes the colour, so it is read into a local
    // first and applied only when the key holds a number or boolean.
    if (const json* v = member(o, "backColorAlpha"); v && numberOf(*v, backAlpha))
        m->setBackColorAlpha(backAlpha);
    readNumber(o, "alpha", m->alpha);
    if (readNumberList(o, "showRect", list))
        m->setShowRect(list);
    readNumber(o, "multiLine", m->multiLine);
    readNumber(o, "aspectRatio", m->aspectRatio);
    readNumber(o, "heightPercentage", m->heightPercentage);
    readNumber(o, "numberOfLines", m->numberOfLines);
    return m;
}

KFSubtitleColorModelPtr colorFromJson(const json& o)
{
    auto m = std::make_shared<KFSubtitleColorModel>();
    readBaseKeys(o, *m);
    QList<double> list;
    // Without this key rgbColor stays an invalid QColor, whereas a list of the wrong length makes
    // it the valid clear colour.
    if (readNumberList(o, "color", list))
        m->setColor(list);
    if (readNumberList(o, "showRect", list))
        m->setShowRect(list);
    return m;
}

KFSubtitleImageModelPtr imageFromJson(const json& o)
{
    auto m = std::make_shared<KFSubtitleImageModel>();
    readBaseKeys(o, *m);
    readString(o, "name", m->name);
    QList<double> list;
    if (readNumberList(o, "showRect", list))
        m->setShowRect(list);
    return m;
}

KFSubtitleVideoModelPtr videoFromJson(const json& o)
{
    auto m = std::make_shared<KFSubtitleVideoModel>();
    readBaseKeys(o, *m);
    // The two names and the two paths are copied just as the description gives them; no folder is
    // joined on here.
    readString(o, "name", m->name);
    readString(o, "thumb", m->thumb);
    readString(o, "imagePath", m->imagePath);
    readString(o, "videoPath", m->videoPath);
    QList<double> list;
    if (readNumberList(o, "showRect", list))
        m->setShowRect(list);
    return m;
}

KFSubtitleBackModelPtr backFromJson(const json& o)
{
    auto m = std::make_shared<KFSubtitleBackModel>();
    readBaseKeys(o, *m);
    readString(o, "type", m->type);
    readNumber(o, "count", m->count);
    readVariantList(o, "frameArray", m->frameArray);
    readNumber(o, "stretchability", m->stretchability);
    return m;
}

// Appends in document order without clearing `out`, which is empty here because the callers pass
// fresh records. Skipped entries leave no gap: an object, the number 5 and another object give two
// records, the last at index 1.
template <typename Ptr, typename Make> void readList(const json& obj, const char* key, QList<Ptr>& out, Make make)
{
    const json* v = member(obj, key);
    if (!v || !v->is_array())
        return;
    for (const json& e : *v) {
        if (e.is_object())
            out.append(make(e));
    }
}

} // namespace

KFSubtitleModelPtr KFSubtitleModel::fromJson(const json& o)
{
    auto m = std::make_shared<KFSubtitleModel>();
    readString(o, "name", m->name);
    readNumber(o, "width", m->width);
    readNumber(o, "height", m->height);
    readNumber(o, "centerX", m->centerX);
    readNumber(o, "centerY", m->centerY);
    readList(o, "text", m->text, textFromJson);
    readList(o, "colorRect", m->colorRect, colorFromJson);
    readList(o, "Image", m->Image, imageFromJson);
    readList(o, "Video", m->Video, videoFromJson);
    // Anything but an object leaves the background null, so callers have to test the pointer
    // before use.
    if (const json* b = member(o, "background"); b && b->is_object())
        m->background = backFromJson(*b);
    return m;
}

TextFiledModelPtr TextFiledModel::fromJson(const json& o)
{
    auto m = std::make_shared<TextFiledModel>();
    readNumber(o, "delay", m->textDelay);
    readNumber(o, "fadeInTime", m->textFadeInTime);
    readString(o, "fontFile", m->textFontFile);
    readString(o, "fontName", m->textFontName);
    readNumber(o, "useBackClr", m->textUseBackClr);
    readNumber(o, "duration", m->textDuration);
    // Kept as a float, so it is read by way of a double and "italic": true gives 1.0; textBold is
    // an integer and goes through readInt.
    readNumber(o, "italic", m->textItalic);
    readNumber(o, "angle", m->textAngle);
    readNumber(o, "fadeOutTime", m->textFadeOutTime);
    readNumber(o, "bold", m->textBold);
    readNumber(o, "shadow", m->textShadow);
    readNumber(o, "motion", m->textMotion);
    readNumber(o, "alpha", m->textAlpha);
    readNumber(o, "level", m->textLevel);
    readNumber(o, "motionTime", m->textMotionTime);
    readNumber(o, "fontSize", m->textFontSize);
    readNumber(o, "multiLine", m->textMultiLine);
    readNumber(o, "maxNum", m->textMaxNum);
    readNumber(o, "editable", m->textEditable);
    // The word stays a string in this record; no numeric code is derived from it as
    // KFSubtitleTextModel does.
    readString(o, "alignment", m->textAlignment);
    readString(o, "textContent", m->textContent);
    readNumber(o, "vertical", m->textVertical);
    // The transform step: colours from their lists, the place list kept.
    QList<double> list;
    // No opacity is passed, so a three-number list comes out opaque, unlike the text layer's back
    // colour, which follows backColorAlpha.
    if (readNumberList(o, "backColor", list))
        m->textBackColor = KFSubtitleConvert::colorFromList(list);
    if (readNumberList(o, "fontColor", list))
        m->textFontColor = KFSubtitleConvert::colorFromList(list);
    if (readNumberList(o, "showRect", list))
        m->textShowRect = list;
    return m;
}

TextBodyModelPtr TextBodyModel::fromJson(const json& o)
{
    auto m = std::make_shared<TextBodyModel>();
    readNumber(o, "height", m->height);
    readNumber(o, "width", m->width);
    readNumber(o, "centerY", m->centerY);
    readNumber(o, "centerX", m->centerX);
    // Reuses readList with the static fromJson as the maker, so entries that are not objects are
    // skipped here too.
    readList(o, "text", m->textModelArray, TextFiledModel::fromJson);
    readVariantList(o, "backgroundArr", m->backgroundArr);
    return m;
}
