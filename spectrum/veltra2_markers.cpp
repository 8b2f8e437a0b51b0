#include "veltra2.h"

void Veltra2::markCarrier(uint, uint, uint, int, double, STD_TYPE, MOD_TYPE, VITERBIRATE_TYPE) {}
