#pragma once
// One row (track) of the timeline: its track type and the look of its header.
//
// The project loading makes rows and sets only trackType; the project writer
// reads trackType of each row. Setting the type also sets the row's height
// class (isWide: main video and picture-in-picture rows are tall) and, while
// no header image is chosen yet, the type's default header image.
#include "KFMaterialType.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

class KFTrackCategoryModel;
using KFTrackCategoryModelPtr = std::shared_ptr<KFTrackCategoryModel>;

class KFTrackCategoryModel
{
public:
    KFTrackCategoryModel() = default;
    explicit KFTrackCategoryModel(int64_t trackType) { setTrackType(trackType); }

    static KFTrackCategoryModelPtr create(int64_t trackType)
    {
        return std::make_shared<KFTrackCategoryModel>(trackType);
    }

    int64_t trackType() const { return m_trackType; }
    // Stores the type; isWide = (type < 2); the default header image of the
    // type when imageString is empty.
    void setTrackType(int64_t type);

    bool isWide() const { return m_isWide; }
    QString imageString() const { return m_imageString; }
    void setImageString(const QString& name) { m_imageString = name; }

    // Header image name of a track type ("" for an unknown type).
    static QString defaultImageForTrackType(int64_t type);

    // The keys of the file's line this version does not know, written back
    // with the row's line (the file's form, see KFPVEUnknownKeys).
    const QList<QByteArray>& unknownKeys() const { return m_unknownKeys; }
    void setUnknownKeys(const QList<QByteArray>& keys) { m_unknownKeys = keys; }

    // A new row with the same type, header image, height class and kept keys.
    KFTrackCategoryModelPtr copy() const;

private:
    int64_t m_trackType = 0;
    bool m_isWide = false;
    QString m_imageString;
    QList<QByteArray> m_unknownKeys;
};
