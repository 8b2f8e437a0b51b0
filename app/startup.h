#ifndef STARTUP_H
#define STARTUP_H

#include <QString>
#include <QTranslator>

// Version "1.0.2.187", organisation and application name.
void setApplicationIdentity();

struct Translators
{
    QTranslator qt;
    QTranslator program;
};

// Loads "QT_<locale>" and "Veltra2_<locale>" from the working directory and installs the program
// catalogue first, so that Qt's catalogue, installed last, is consulted first.
void installTranslators(Translators& t, const QString& localeName);

#endif
