#pragma once
// A plain holder of an engine caption handle and its picture path.
#include "rdve.h"

#include <QString>

#include <memory>

class VECaptionModel
{
public:
    VE_CAPTION hCaption() const { return m_hCaption; }
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& v) { m_filePath = v; }

private:
    VE_CAPTION m_hCaption = nullptr;
    QString m_filePath;
};

using VECaptionModelPtr = std::shared_ptr<VECaptionModel>;
