#pragma once
// The values that panels hand each other in notification user info.
//
// Every value that is not a Qt type is declared here once, so a poster and an
// observer in different panels agree on its QVariant type:
//   KFTrackMaterialModelPtr  an item ("materialModel", "trackMaterialModel")
//   VEMediaPtr               a clip's picture settings ("trackMedia", "originMedia", "media")
//   VEAudioPtr               an audio item's settings ("audio", "changedAudio", "originAudio")
//   VEZoomModelPtr           a zoom region ("zoomModel", "originZoomModel")
//   KFSubtitleBaseModelPtr   a layer of a text template ("textModel", "subtitleModel"),
//                            of its own class (a text layer is a KFSubtitleTextModel)
//   KFTrackMaterialModel::SubtitleList
//                            a template's layers ("subtitleArray", "originSubtitleArray")
//   SLIDE_RECT               a rectangle in fractions of the picture
//   KFMaterialViewDicReader  the timeline's live clip views by row ("materialViewDic")
// Engine handles are void* (QMetaType::VoidStar) and need no declaration.
// Clip views travel as QObject* ("materialView"); any panel reads a clip
// view's item through its "materialModel" property without knowing its class.
//
// A notification's object is a QObject*. When the value a notification is
// about is not a QObject (the media of "EditVideoChangeRtShowNotification"),
// it travels in user info under kNotificationObjectKey instead, and the object
// stays null.
#include "KFTrackMaterialModel.h"
#include "VEAudio.h"
#include "VEMedia.h"
#include "VEZoomModel.h"
#include "rdve.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class KFSubtitleBaseModel;

// Row key ("0" is the main track) → the row's clip views, in the order they
// were added; called whenever the reader wants the views as they are now.
using KFMaterialViewDic = QMap<QString, QList<QObject*>>;
using KFMaterialViewDicReader = std::function<KFMaterialViewDic()>;

Q_DECLARE_METATYPE(KFTrackMaterialModelPtr)
Q_DECLARE_METATYPE(VEMediaPtr)
Q_DECLARE_METATYPE(VEAudioPtr)
Q_DECLARE_METATYPE(VEZoomModelPtr)
Q_DECLARE_METATYPE(std::shared_ptr<KFSubtitleBaseModel>)
Q_DECLARE_METATYPE(KFTrackMaterialModel::SubtitleList)
Q_DECLARE_METATYPE(SLIDE_RECT)
Q_DECLARE_METATYPE(KFMaterialViewDicReader)

inline const QString kNotificationObjectKey = QStringLiteral("object");

namespace kfnote {

// The value under `key` as T; a default T when it is missing or of another type.
template <class T>
T value(const QVariantMap& userInfo, const QString& key)
{
    const QVariant v = userInfo.value(key);
    if (!v.isValid() || v.metaType() != QMetaType::fromType<T>())
        return T{};
    return v.value<T>();
}

// The object when it is a clip view (it answers the "materialModel" property), else null.
inline QObject* clipView(QObject* object)
{
    return object && object->metaObject()->indexOfProperty("materialModel") >= 0 ? object : nullptr;
}

// The item a clip view shows (null for anything that is not a clip view).
inline KFTrackMaterialModelPtr materialModelOfView(const QObject* view)
{
    if (!view)
        return {};
    return view->property("materialModel").value<KFTrackMaterialModelPtr>();
}

} // namespace kfnote
