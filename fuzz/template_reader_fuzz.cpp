// Feeds arbitrary bytes to the text-template description reader. Every layer
// file it accepts must lie inside the package folder.
#include "KFSubtitleTemplate.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = QStringLiteral("/pkg/tpl");
    const auto r = KFSubtitleTemplate::readDescriptionText(input, folder);
    if (!r.ok()) {
        if (r.errorMessage.isEmpty())
            std::abort();
        return 0;
    }
    for (const auto& layer : r.layers) {
        if (layer->filePath.isEmpty())
            continue;
        if (!layer->filePath.startsWith(folder + QLatin1Char('/')))
            std::abort();
        const QString rest = layer->filePath.mid(folder.size() + 1).replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (rest.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            std::abort();
    }
    return 0;
}
