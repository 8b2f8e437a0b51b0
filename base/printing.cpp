#include "base/printing.h"

#include "base/module.h"

namespace printing {

namespace {
constexpr const char* kModule = "libveltra2-print.so";
}

bool print(const Job& job, Prompter& prompter, QString* error)
{
    using Print = bool (*)(const Job*, Prompter*);
    const auto entry = reinterpret_cast<Print>(module::entry(kModule, "veltra2_print", error));
    return entry && entry(&job, &prompter);
}

bool dialog(QPrinter* printer, QString* error)
{
    using Dialog = bool (*)(QPrinter*);
    const auto entry = reinterpret_cast<Dialog>(module::entry(kModule, "veltra2_print_dialog", error));
    return entry && entry(printer);
}

} // namespace printing
