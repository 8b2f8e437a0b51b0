#include "base/printing.h"

#include "base/module.h"
#include "base/prompter.h"

namespace printing {

namespace {
constexpr const char* kModule = "libveltra2-print.so";
}

bool print(const Job& job, Prompter& prompter, QString* error)
{
    using Print = bool (*)(const Job*, const ChoosePrinter*);
    const auto entry = reinterpret_cast<Print>(module::entry(kModule, "veltra2_print", error));
    // The prompter is asked from here: the module knows nothing of the program's classes.
    const ChoosePrinter choose = [&prompter](QPrinter* printer) { return prompter.print(printer); };
    return entry && entry(&job, &choose);
}

bool dialog(QPrinter* printer, QString* error)
{
    using Dialog = bool (*)(QPrinter*);
    const auto entry = reinterpret_cast<Dialog>(module::entry(kModule, "veltra2_print_dialog", error));
    return entry && entry(printer);
}

} // namespace printing
