#include "veltra2.h"

void Veltra2::fillRangePresets() {}
void Veltra2::restoreRange() {}
void Veltra2::on_comboBoxRange_currentIndexChanged(int) {}
void Veltra2::saveProfile() {}
void Veltra2::loadProfile() {}
