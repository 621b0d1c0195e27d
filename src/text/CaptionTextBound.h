#pragma once
// The longest text a caption layer takes as it is typed or pasted: an input that
// would make it longer is refused whole and the refusal is said beside the field,
// so that nothing typed is cut short without a word.
#include <QString>

class QWidget;

namespace CaptionTextBound {
// True when replacing `replaced` characters of `before` with `inserted` ones keeps
// the text within the bound, or does not lengthen it.
bool takes(qsizetype before, qsizetype replaced, qsizetype inserted);
// Says beside `field` that the input was refused.
void tellRefused(QWidget* field);
} // namespace CaptionTextBound
