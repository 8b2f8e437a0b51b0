#include "veltra2.h"

void Veltra2::readTunerSettings() {}
void Veltra2::setupRfLevelAxis() {}
void Veltra2::enumerateDevices() {}
void Veltra2::addDevice(int, const QString&) {}
void Veltra2::on_comboBoxDevice_currentIndexChanged(int) {}
