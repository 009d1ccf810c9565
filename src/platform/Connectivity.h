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

signals:
    void stateChanged(Connectivity::State state);
};

// On QNetworkInformation's default backend (NetworkManager on Linux).
class NetworkInformationConnectivity : public Connectivity
{
    Q_OBJECT
public:
    explicit NetworkInformationConnectivity(QObject *parent = nullptr);
    State state() const override;
    bool hasBackend() const override { return m_hasBackend; }

private:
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
