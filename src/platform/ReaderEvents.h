#pragma once

#include <QObject>

// Tells assistive technology of changes that Qt Quick does not report
// itself, as the screens make them (QML singleton "ReaderEvents").
class ReaderEvents : public QObject
{
    Q_OBJECT
public:
    static ReaderEvents &instance();

    // An ExpandableHeading opened or closed: its expanded and collapsed
    // states changed (ExpandableAccessible reads them).
    Q_INVOKABLE void expandedChanged(QObject *heading);
};
