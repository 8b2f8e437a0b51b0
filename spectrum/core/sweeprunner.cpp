#include "spectrum/core/sweeprunner.h"

#include "spectrum/core/rfscanlogic.h"

namespace rfscan {

PassResult runPass(const QVector<double>& frequenciesMHz, const PassHooks& hooks)
{
    PassResult result;
    for (int i = 0; i < frequenciesMHz.size(); ++i) {
        if (hooks.stopped()) {
            result.leftEarly = true;
            break;
        }
        double level = hooks.levelBefore ? hooks.levelBefore(i) : 0.0;
        ++result.tried;
        if (RFScan2(toKHz(frequenciesMHz[i]), hooks.standard(), &level)) {
            hooks.measured(i, level);
        } else {
            result.failed = true;
            hooks.failed(i);
        }
        if (hooks.afterPoint)
            hooks.afterPoint(i);
        if (result.failed)
            break;
    }
    return result;
}

} // namespace rfscan
