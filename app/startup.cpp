#include "app/startup.h"

#include <QCoreApplication>

void setApplicationIdentity()
{
    QCoreApplication::setApplicationVersion(QString("%1.%2.%3.%4").arg(1).arg(0).arg(2).arg(187));
    QCoreApplication::setOrganizationName("KORVANTE");
    QCoreApplication::setApplicationName("Veltra2");
}

void installTranslators(Translators& t, const QString& localeName)
{
    t.qt.load("QT_" + localeName);
    t.program.load("Veltra2_" + localeName);
    QCoreApplication::installTranslator(&t.program);
    QCoreApplication::installTranslator(&t.qt);
}
