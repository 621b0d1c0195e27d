/*
 * Decides from lengths alone whether an edit may go into a caption, and shows the reason at the
 * field's lower left corner when it may not.
 */
#include "CaptionTextBound.h"

#include "KFProjectModel.h"

#include <QCoreApplication>
#include <QToolTip>
#include <QWidget>

namespace CaptionTextBound {

bool takes(qsizetype before, qsizetype replaced, qsizetype inserted)
{
    const qsizetype after = before - replaced + inserted;
    // The second test lets a text already over the bound be shortened or overtyped.
    return after <= KFPVE::kMaxCaptionTextLength || after <= before;
}

void tellRefused(QWidget* field)
{
    if (!field)
        return;
    const QString why = QCoreApplication::translate("CaptionTextBound",
                                                    "A caption holds at most %L1 characters; this input was not added.")
                            .arg(KFPVE::kMaxCaptionTextLength);
    field->setToolTip(why);
    QToolTip::showText(field->mapToGlobal(field->rect().bottomLeft()), why, field);
}

} // namespace CaptionTextBound
