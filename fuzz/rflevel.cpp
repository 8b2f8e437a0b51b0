// "StreamReader.ini", the tuner library's settings: the RF level mode and its unit.
#include "fuzz/fuzzinput.h"
#include "tuner/core/rflevel.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzinput::ensureGuiApp();
    const fuzzinput::InputFile file(data, size, ".ini");

    const int mode = rflevel::readMode(file.path);
    const rflevel::Unit unit = rflevel::unitFor(mode);
    fuzzinput::check(unit.min < unit.max && unit.step > 0, "a unit without a level range");
    fuzzinput::check(!unit.axisTitle.isEmpty(), "a unit without an axis title");
    return 0;
}
