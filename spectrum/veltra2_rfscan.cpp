#include "veltra2.h"

void Veltra2::startScan() {}
void Veltra2::on_actionScanStartStop_toggled(bool) {}
