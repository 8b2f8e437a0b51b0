#include "veltra2.h"

void Veltra2::on_comboBoxStyle_currentIndexChanged(int) {}
void Veltra2::on_comboBoxGuiStyle_currentIndexChanged(int) {}
void Veltra2::on_pushButtonColorSignal_clicked() {}
void Veltra2::on_pushButtonColorMarker_clicked() {}
void Veltra2::on_pushButtonColorBG_clicked() {}
void Veltra2::on_spinBoxWidth_valueChanged(int) {}
void Veltra2::on_actionFullscreen_toggled(bool) {}
