#include "veltra2.h"

void Veltra2::startAirScan() {}
