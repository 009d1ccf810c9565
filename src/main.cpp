#include "AppBootstrap.h"

#include <QtWebEngineQuick/qtwebenginequickglobal.h>

int main(int argc, char **argv)
{
    // Before the application object: the web view shares its GL context.
    QtWebEngineQuick::initialize();
    return runApp(argc, argv);
}
