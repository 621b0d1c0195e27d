#include "KFExportParameters.h"

#include "KFProjectManager.h"
#include "PropertyList.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KFExportFormatEnum {

QString stringFromFormat(KFExportFormat format)
{
    static const char* const names[] = {"mp4", "avi", "wmv", "mkv", "mov", "gif", "mp3", "aac"};
    return format < 8 ? QString::fromLatin1(names[format]) : QString();
}

} // namespace KFExportFormatEnum

int64_t KFExportModel::intValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t v = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (v > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        v = v * 10 + digit;
    }
    return negative ? -v : v;
}

void KFExportModel::setS(const QString& size)
{
    m_s = size;
    if (size.isEmpty()) {
        width = height = 0;
        return;
    }
    const QStringList pieces = size.split(QLatin1Char('x'));
    width = intValue(pieces.first());
    height = intValue(pieces.last());
}

int64_t KFExportModel::estimatedKilobytes(double seconds, bool withSound) const
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const double sound = withSound && hasAudio() ? double(intValue(ab)) : 0.0;
    double kilobytes = seconds * sound / 8;
    if (vcodec == QLatin1String("gif")) {
        // Every frame is a whole picture with its own palette, dithered: filmed
        // pictures compress little (measured 0.5 to 0.9 bytes a pixel; drawn
        // flat colours far less).
        const double frames = std::ceil(seconds * std::max<int64_t>(1, intValue(r)));
        kilobytes = frames * double(width) * double(height) * kGifBytesPerPixel / 1000;
    } else if (hasVideo()) {
        kilobytes += seconds * double(intValue(b)) / 8;
    }
    return int64_t(std::llround(std::min(kilobytes, 1e15)));
}

// ---- holder --------------------------------------------------------------------------

KFExportParameterData& KFExportParameterData::shareParameterData()
{
    static KFExportParameterData data(bundledConfig());
    return data;
}

QVariantMap KFExportParameterData::bundledConfig()
{
    Q_INIT_RESOURCE(export_resources);
    return PropertyList::readDictionary(QStringLiteral(":/export/config.plist"));
}

KFExportParameterData::KFExportParameterData(const QVariantMap& config)
    : m_config(config)
{
}

QStringList& KFExportParameterData::sizesForAspect(double ratio)
{
    const double k = std::isfinite(ratio) ? std::floor(ratio * 1000) : 0;
    if (k == 562)
        return s_916;
    if (k == 1777)
        return s_169;
    if (k == 1333)
        return s_43;
    if (k == 750)
        return s_34;
    if (k == 857)
        return s_67;
    return s_11; // 1:1, and a shape not set
}

void KFExportParameterData::setParameterArrayWithFormat(KFExportFormat format)
{
    m_exportFormatString = KFExportFormatEnum::stringFromFormat(format);
    if (m_exportFormatString.isEmpty())
        return;
    const QVariantMap record = m_config.value(m_exportFormatString).toMap();
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        m_formatDictionary.insert(it.key(), it.value());

    auto fill = [this](QStringList& list, const char* key) {
        list.clear();
        for (const QVariant& v : m_formatDictionary.value(QLatin1String(key)).toList())
            list.append(v.toString());
    };
    auto isArray = [this](const char* key) {
        return m_formatDictionary.value(QLatin1String(key)).typeId() == QMetaType::QVariantList;
    };
    QStringList* videoLists[] = {&vcodec, &s_169, &s_916, &s_43, &s_34, &s_11, &s_67, &b, &r};
    const char* videoKeys[] = {"vcodec", "s_169", "s_916", "s_43", "s_34", "s_11", "s_67", "b", "r"};
    for (QStringList* l : videoLists)
        l->clear();
    if (isArray("vcodec")) {
        for (size_t i = 0; i < std::size(videoKeys); ++i)
            fill(*videoLists[i], videoKeys[i]);
    }
    for (QStringList* l : {&r, &s_916, &s_169, &s_43, &s_34, &s_11, &s_67, &b})
        l->append(kfCustomEntry());

    QStringList* audioLists[] = {&acodec, &ab, &ar, &ac};
    const char* audioKeys[] = {"acodec", "ab", "ar", "ac"};
    for (QStringList* l : audioLists)
        l->clear();
    if (isArray("acodec")) {
        for (size_t i = 0; i < std::size(audioKeys); ++i)
            fill(*audioLists[i], audioKeys[i]);
    }

    KFExportModel& m = exportModel;
    m.vcodec = m.b = m.r = m.acodec = m.ab = m.ar = m.ac = QString(QLatin1String(""));
    m.setS(QString(QLatin1String("")));
    if (!vcodec.isEmpty()) {
        m.vcodec = vcodec.first();
        m.setS(sizesForAspect(KFProjectManager::sharedManager().aspectRationValue()).first());
        m.b = b.first();
        m.r = r.first();
    }
    if (!acodec.isEmpty()) {
        m.acodec = acodec.first();
        if (!ab.isEmpty())
            m.ab = ab.first();
        if (!ar.isEmpty())
            m.ar = ar.first();
        if (!ac.isEmpty())
            m.ac = ac.first();
    }
}
