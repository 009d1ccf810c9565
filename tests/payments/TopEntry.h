#pragma once

// What stands on top of the navigation stack, for the tests that follow a
// payment from page to page without the window.

#include "platform/Navigator.h"

#include <QObject>
#include <QString>

// The top entry's route name, "" on an empty stack.
inline QString topName()
{
    const auto *top = Navigator::instance().top();
    return top ? top->name : QString();
}

// The object the top entry's screen was given as `name`, null when there is
// none.
inline QObject *topProperty(const char *name)
{
    const auto *top = Navigator::instance().top();
    return top ? top->screen.properties.value(QString::fromLatin1(name)).value<QObject *>() : nullptr;
}
