#include "tuner/core/tunermetatypes.h"

void registerTunerMetaTypes()
{
    qRegisterMetaType<STD_TYPE>("STD_TYPE");
    qRegisterMetaType<MOD_TYPE>("MOD_TYPE");
    qRegisterMetaType<VITERBIRATE_TYPE>("VITERBIRATE_TYPE");
}
