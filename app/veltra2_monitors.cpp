// Placeholder until the monitors exist: a pick on the curve opens nothing yet.
#include "app/veltra2.h"

void Veltra2::openMonitor(double) {}
