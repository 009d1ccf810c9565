#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The platform's secure credential store. Every operation answers through
// its callback on the UI thread; an empty error means success. There is no
// plain-text fallback: a store that cannot keep a secret safely fails.
class SecureStore : public QObject
{
    Q_OBJECT
public:
    using ReadDone = std::function<void(std::optional<QString> value, QString error)>;
    using Done = std::function<void(QString error)>;

    using QObject::QObject;
    virtual void read(const QString &key, ReadDone done) = 0;
    virtual void write(const QString &key, const QString &value, Done done) = 0;
    virtual void remove(const QString &key, Done done) = 0;
};

// The desktop's secret service through qtkeychain, insecure fallback off.
class KeychainSecureStore : public SecureStore
{
    Q_OBJECT
public:
    explicit KeychainSecureStore(QString service, QObject *parent = nullptr);
    void read(const QString &key, ReadDone done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;

private:
    QString m_service;
};

// In memory, with failures on demand; for tests.
class MemorySecureStore : public SecureStore
{
    Q_OBJECT
public:
    using SecureStore::SecureStore;
    void read(const QString &key, ReadDone done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;

    QMap<QString, QString> values;
    QString failWith; // non-empty: every operation fails with this error
};
