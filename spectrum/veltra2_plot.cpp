#include "veltra2.h"

void Veltra2::setupPlotAndStyle() {}
void Veltra2::setupPlotTools() {}
void Veltra2::setupRfLevelSliders() {}
void Veltra2::applyFrequencyAxis(int, int) {}
void Veltra2::resetZoomBase() {}
void Veltra2::showInfo(const QString&) {}
void Veltra2::enableZoomMode(bool) {}
void Veltra2::moved(const QPoint&) {}
void Veltra2::showItem(QwtPlotItem*, bool) {}
void Veltra2::legendChecked(const QVariant&, bool, int) {}
void Veltra2::on_checkBoxAutoScale_stateChanged(int) {}
void Veltra2::on_checkBoxRFLevelLimited_stateChanged(int) {}
void Veltra2::on_sliderMinRFLevel_valueChanged(double) {}
void Veltra2::on_sliderMaxRFLevel_valueChanged(double) {}
void Veltra2::on_actionRFLevelAxisScale_toggled(bool) {}
