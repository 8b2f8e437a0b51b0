#include <QApplication>
#include <QLocale>

#include "app/startup.h"
#include "app/veltra2.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();
    Translators translators;
    installTranslators(translators, QLocale::system().name());
    Veltra2 window;
    window.show();
    return app.exec();
}
