#pragma once

#include <QObject>

// The connectivity check and change stream.
class Connectivity : public QObject
{
    Q_OBJECT
public:
    enum class State { Unknown, Online, Offline };
    Q_ENUM(State)

    using QObject::QObject;
    virtual State state() const = 0;
    // False when the machine offers no way to watch the network: then there
    // are no events and the state stays Unknown.
    virtual bool hasBackend() const = 0;
    // Begins watching, for a source that does not watch from the start.
    // Until then the state is Unknown and no event comes. Idempotent.
    virtual void start() {}

signals:
    void stateChanged(Connectivity::State state);
};

// On QNetworkInformation's default backend (NetworkManager on Linux). It
// watches only from start(): loading the backend maps its plugins and their
// GLib and D-Bus libraries (some 3 MiB), so the app starts it once its first
// page is drawn.
class NetworkInformationConnectivity : public Connectivity
{
    Q_OBJECT
public:
    using Connectivity::Connectivity;
    State state() const override;
    bool hasBackend() const override { return m_hasBackend; }
    void start() override;

private:
    bool m_started = false;
    bool m_hasBackend = false;
};

// A connectivity source that tests set by hand.
class FakeConnectivity : public Connectivity
{
    Q_OBJECT
public:
    using Connectivity::Connectivity;
    State state() const override { return m_state; }
    bool hasBackend() const override { return true; }
    void setState(State s)
    {
        if (s == m_state)
            return;
        m_state = s;
        emit stateChanged(s);
    }

private:
    State m_state = State::Online;
};
