/*
 * Registers the editing pictures a single time and turns resource names into file paths.
 */
#include "EditingResources.h"

#include "VECompositionBuilder.h"
#include "VEFaceModel.h"

#include <QtGlobal>

// Stays outside the namespace because Q_INIT_RESOURCE does not work inside one; initResources
// calls it.
static void initEditingQrc()
{
    Q_INIT_RESOURCE(editing);
}

namespace editing {

void initResources()
{
    static const bool done = (initEditingQrc(), true);
    (void)done;
}

QString bundleResourcePath(const QString& name, const QString& type)
{
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    if (file == QLatin1String("face_small.dat"))
        return ve::faceModelPath();
    return VECompositionBuilder::resourcePath(name, type);
}

} // namespace editing
