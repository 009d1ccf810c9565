#pragma once

#include <QObject>

// Base of every controller kept in the ControllerRegistry. onInit runs once
// when the registry first holds the controller, onClose once when it lets it
// go; a closed controller stays a valid object for those still holding it.
class Controller : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)
public:
    using QObject::QObject;

    bool isClosed() const { return m_closed; }
    bool isInitialised() const { return m_initialised; }

signals:
    void closedChanged();

protected:
    virtual void onInit() {}
    virtual void onClose() {}

private:
    friend class ControllerRegistry;
    void runInit();
    void runClose();

    bool m_initialised = false;
    bool m_closed = false;
};
