/*
 * Finds the installed landmark model, hands its path to the engine, and tells from a clip's two
 * face-shaping intensities whether the model is needed.
 */
#include "VEFaceModel.h"

#include "VEMedia.h"
#include "rdve.h"

#include <QFileInfo>

namespace ve {

QString faceModelPath()
{
    const QString model = QStringLiteral("/usr/share/dlib/shape_predictor_68_face_landmarks.dat");
    return QFileInfo(model).isFile() ? model : QString();
}

void loadFaceModel()
{
    // Kept in a named variable so the pointer stays valid during the engine call.
    const QByteArray path = faceModelPath().toUtf8();
    if (!path.isEmpty())
        rdVEDlibFaceInit2(path.constData());
}

bool needsFaceModel(const VEMedia& look)
{
    return look.beautyThinFaceIntensity() != 0 || look.beautyBigEyeIntensity() != 0;
}

} // namespace ve
