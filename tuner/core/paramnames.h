// Display names of the tuner library's standard, modulation and code-rate codes. The texts are
// shown as they stand (never translated) and live for the whole run.
#ifndef PARAMNAMES_H
#define PARAMNAMES_H

// Codes are compared as unsigned numbers, so negative codes read as unknown like any other
// code outside a table.
const char* standardName(int code);   // "Unknown" outside the table
const char* modulationName(int code); // "Unknown" outside the table
const char* codeRateName(int code);   // "?/?" outside the table

#endif
