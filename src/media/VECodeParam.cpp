#include "VECodeParam.h"

VECodeParam& VECodeParam::sharedSingleton()
{
    static VECodeParam* instance = new VECodeParam;  // lives for the process
    return *instance;
}

VECodeParam& VECodeParam::previewSharedSingleton()
{
    static VECodeParam* instance = new VECodeParam;
    return *instance;
}

QSizeF VECodeParam::textBgSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_textBgSize;
}

void VECodeParam::setTextBgSize(const QSizeF& size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_textBgSize = size;
}
