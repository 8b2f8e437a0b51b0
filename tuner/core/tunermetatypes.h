// The tuner library's enumerations as Qt meta types, so that signals and slots carrying them
// can be connected by their text signature and queued if ever needed.
#ifndef TUNERMETATYPES_H
#define TUNERMETATYPES_H

#include <QMetaType>

#include "tuner/StreamReader.h"

Q_DECLARE_METATYPE(STD_TYPE)
Q_DECLARE_METATYPE(MOD_TYPE)
Q_DECLARE_METATYPE(VITERBIRATE_TYPE)

// Registers the three types under their plain names; safe to call more than once.
void registerTunerMetaTypes();

#endif
