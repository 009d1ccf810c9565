#include "AppBootstrap.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char **argv)
{
    // The PayPal page's web view shares the window's GL context. Asking for
    // that here, before the application object, is all the web engine needs
    // from the start: its libraries load with the first page that imports
    // it, so the home page never pays for them.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return runApp(argc, argv);
}
