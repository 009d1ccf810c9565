/*
 * Runs store operations asynchronously: the keychain store wraps each in a qtkeychain job, the
 * in-memory one in a zero-length timer that works on a map. In both, a missing entry is no error:
 * read gives no value and an empty error, and remove succeeds. The store is the context of every
 * callback, so deleting it drops the answers still pending.
 */
#include "SecureStore.h"

#include <QTimer>
#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {
// The job deletes itself after it finishes, and as a child of the store it goes with the store if
// that is deleted first. Callers connect to it before starting it and never free it.
template<typename JobT>
JobT *makeJob(const QString &service, const QString &key, QObject *parent)
{
    auto *job = new JobT(service, parent);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QString errorOf(const QKeychain::Job *job)
{
    // Callers take an empty string as success, so a failure's text begins with fixed words and the
    // code, even if the library gives no description.
    if (job->error() == QKeychain::NoError)
        return {};
    return u"secure store error %1: %2"_s.arg(int(job->error())).arg(job->errorString());
}
} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, QObject *parent)
    : SecureStore(parent), m_service(std::move(service))
{
}

void KeychainSecureStore::read(const QString &key, ReadDone done)
{
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, key, this);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job *j) {
        auto *readJob = static_cast<QKeychain::ReadPasswordJob *>(j);
        // Must come before errorOf, which would report a missing entry as a failure.
        if (j->error() == QKeychain::EntryNotFound)
            return done(std::nullopt, {});
        const QString err = errorOf(j);
        if (!err.isEmpty())
            return done(std::nullopt, err);
        done(readJob->textData(), {});
    });
    job->start();
}

void KeychainSecureStore::write(const QString &key, const QString &value, Done done)
{
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, key, this);
    job->setTextData(value);
    connect(job, &QKeychain::Job::finished, this,
            [done = std::move(done)](QKeychain::Job *j) { done(errorOf(j)); });
    job->start();
}

void KeychainSecureStore::remove(const QString &key, Done done)
{
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_service, key, this);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job *j) {
        // Removing what is not there is not a failure.
        done(j->error() == QKeychain::EntryNotFound ? QString() : errorOf(j));
    });
    job->start();
}

void MemorySecureStore::read(const QString &key, ReadDone done)
{
    // Key and callback are captured by copy because the call has returned by the time this runs.
    // The failure text and the map are read then too, so a change made right after the call still
    // counts.
    QTimer::singleShot(0, this, [this, key, done = std::move(done)] {
        if (!failWith.isEmpty())
            return done(std::nullopt, failWith);
        const auto it = values.constFind(key);
        // A stored empty string comes back as a value, distinct from no value.
        done(it == values.cend() ? std::nullopt : std::optional<QString>(*it), {});
    });
}

void MemorySecureStore::write(const QString &key, const QString &value, Done done)
{
    QTimer::singleShot(0, this, [this, key, value, done = std::move(done)] {
        if (!failWith.isEmpty())
            return done(failWith);
        values.insert(key, value);
        done({});
    });
}

void MemorySecureStore::remove(const QString &key, Done done)
{
    QTimer::singleShot(0, this, [this, key, done = std::move(done)] {
        if (!failWith.isEmpty())
            return done(failWith);
        values.remove(key);
        done({});
    });
}
