#pragma once

#include <QStringList>

class QQmlEngine;

// Loads every QML file of the app once and the app window for a moment;
// any QML error or warning fails it.
class SelfTest
{
public:
    static QStringList qmlFiles();
    static int run(QQmlEngine &engine);
};
