/*
 * Reports a state change to Qt's accessibility layer, one event per call.
 */
#include "ReaderEvents.h"

#include <QAccessible>

ReaderEvents &ReaderEvents::instance()
{
    static ReaderEvents events;
    return events;
}

void ReaderEvents::expandedChanged(QObject *heading)
{
    if (!heading)
        return;
    QAccessible::State changed;
    // These bits mark which states changed, not their new values.
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(heading, changed);
    QAccessible::updateAccessibility(&event);
}
