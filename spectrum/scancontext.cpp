#include "spectrum/scancontext.h"

#include "base/prompter.h"

void ScanContext::warn(const QString& text) const
{
    Prompter::instance().warning(dialogParent, caption, text);
}
