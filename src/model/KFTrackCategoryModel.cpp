/*
 * Derives a timeline row's height class and default header image from its track type, with copy()
 * going through the same setter and then restoring the stored values.
 */
#include "KFTrackCategoryModel.h"

void KFTrackCategoryModel::setTrackType(int64_t type)
{
    m_trackType = type;
    m_isWide = type < 2;
    // A name already held survives a type change.
    if (m_imageString.isEmpty())
        m_imageString = defaultImageForTrackType(type);
}

QString KFTrackCategoryModel::defaultImageForTrackType(int64_t type)
{
    switch (type) {
    case KFTrackTypeMain: return QStringLiteral("film");
    case KFTrackTypePIP: return QStringLiteral("imgTimeLine_PictureInVideo");
    case KFTrackTypeText: return QStringLiteral("wrords");
    case KFTrackTypeEffect: return QStringLiteral("imgTimeLine_Effect");
    case KFTrackTypeOverlay: return QStringLiteral("imgTimeLine_Overlay");
    case KFTrackTypeMusic: return QStringLiteral("music");
    default: return QString();
    }
}

KFTrackCategoryModelPtr KFTrackCategoryModel::copy() const
{
    auto row = std::make_shared<KFTrackCategoryModel>();
    row->setTrackType(m_trackType);
    // Overwrites the default that setTrackType() just filled in, so an empty name stays empty in
    // the copy.
    row->m_imageString = m_imageString;
    row->m_isWide = m_isWide;
    row->m_unknownKeys = m_unknownKeys;
    return row;
}
