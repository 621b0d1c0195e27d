#include "KFFont.h"

#include <QStringList>

namespace kf {

QFont systemFont(double size, bool bold)
{
    QFont f;
    // Latin and Chinese from one family, so mixed titles sit on one baseline.
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"),
                   QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(qMax(1, qRound(size)));
    f.setBold(bold);
    return f;
}

} // namespace kf
