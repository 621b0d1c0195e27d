#include "KFExportRender.h"

#include "KFSettingViewController.h"
#include "StringUtils.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace KFExportRender {

namespace {
int toInt(const QString& s) { return int(std::clamp<int64_t>(KFExportModel::intValue(s), INT32_MIN, INT32_MAX)); }
} // namespace

KFExportModel dialogDefaults(KFExportFormat format)
{
    // The dialog opens on its first format and merges the chosen one over it.
    KFExportParameterData data(KFExportParameterData::shareParameterData().configDictionary());
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    data.setParameterArrayWithFormat(format);
    KFExportModel m = data.exportModel;
    const QStringList rates = KFSettingViewController::defaultBitRates().value(data.exportFormatString());
    if (rates.size() >= 2)
        m.b = rates.at(1);
    return m;
}

bool formatForPath(const QString& path, KFExportFormat* format)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    for (KFExportFormat f = 0; f < 8; ++f) {
        if (KFExportFormatEnum::stringFromFormat(f) == ext) {
            if (format)
                *format = f;
            return true;
        }
    }
    return false;
}

Composition build(const KFProjectManager::MaterialDic& rows, const KFExportModel& m, bool hasVideo)
{
    Composition c;
    c.handle = rdVEVirtualVideoCreate();
    if (!c.handle) {
        c.failure = QCoreApplication::translate("KFExportRender", "the export cannot be created");
        return c;
    }
    const QSize size(int(std::clamp<int64_t>(m.width, 0, 1 << 16)), int(std::clamp<int64_t>(m.height, 0, 1 << 16)));
    if (hasVideo && rdVESetFrameSize(c.handle, size.width(), size.height()) < 0) {
        rdVEVirtualVideoDestory(c.handle);
        c.handle = nullptr;
        c.failure = QCoreApplication::translate("KFExportRender", "the encoder does not take the picture size %1 x %2")
                        .arg(m.width)
                        .arg(m.height);
        return c;
    }
    KFExportCompositionBuilder builder(c.handle, hasVideo, hasVideo ? size : QSize());
    builder.addRows(rows);
    c.unavailable = builder.unavailable();
    return c;
}

void setOutput(VE_COMPOSITION c, const QString& path, const KFExportModel& m, bool hasVideo, bool hasAudio)
{
    const QByteArray out = kf::charValue(path);
    rdVESetOutPath(c, kf::cString(out));
    if (hasVideo) {
        const QByteArray codec = kf::charValue(m.vcodec);
        rdVESetVideoCodec(c, kf::cString(codec));
        rdVESetFPS(c, double(toInt(m.r)));
        rdVESetVideoBitrate(c, toInt(m.b));
    }
    if (hasAudio) {
        const QByteArray codec = kf::charValue(m.acodec);
        rdVESetAudioCodec(c, kf::cString(codec));
        rdVESetAudioChannels(c, toInt(m.ac));
        rdVESetAudioSamples(c, toInt(m.ar));
        rdVESetAudioBitrate(c, toInt(m.ab));
    }
}

} // namespace KFExportRender
