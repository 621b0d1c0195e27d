/*
 * Translates material type codes to their strings and back through one table indexed by the code,
 * and tests file extensions against text lists.
 */
#include "SourceMaterialType.h"

#include <array>

namespace {
// Blanks at 4 and 5 keep "effect" at index 6, its code.
constexpr std::array<const char*, 14> kTypeStrings = {
    "local", "opening", "backdrop", "text", "", "", "effect", "transition",
    "filter", "overlay", "sticker", "cloud_music", "audio", "mediaAnimate"};
}

QString SourceMaterialEnum::stringFromType(uint64_t type)
{
    if (type >= kTypeStrings.size())
        return QString();
    return QString::fromLatin1(kTypeStrings[type]);
}

int64_t SourceMaterialEnum::typeFromString(const QString& type)
{
    // Otherwise an empty text would match the blank at index 4 and come back as 4.
    if (type.isEmpty())
        return -1;
    for (size_t i = 0; i < kTypeStrings.size(); ++i)
        if (type == QLatin1String(kTypeStrings[i]))
            return int64_t(i);
    return -1;
}

namespace kf {
QString extensionOfPath(const QString& path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.mid(dot + 1);
}

bool extensionInList(const QString& extension, const char* list)
{
    if (extension.size() < 2)
        return false;
    return QString::fromLatin1(list).contains(extension, Qt::CaseInsensitive);
}
} // namespace kf
