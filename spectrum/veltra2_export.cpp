#include "veltra2.h"

void Veltra2::print() {}
void Veltra2::exportDocument() {}
void Veltra2::exportDocument(QString) {}
