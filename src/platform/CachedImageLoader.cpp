#include "CachedImageLoader.h"

#include <QMutex>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {
QMutex directoryLock;
QString &configuredDirectory()
{
    static QString directory;
    return directory;
}

QNetworkDiskCache *newCache(QObject *parent)
{
    auto *cache = new QNetworkDiskCache(parent);
    cache->setCacheDirectory(CachedImageLoader::cacheDirectory());
    cache->setMaximumCacheSize(CachedImageLoader::maximumCacheBytes);
    return cache;
}
} // namespace

QString CachedImageLoader::cacheDirectory()
{
    QMutexLocker lock(&directoryLock);
    if (!configuredDirectory().isEmpty())
        return configuredDirectory();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/images"_s;
}

void CachedImageLoader::setCacheDirectory(const QString &path)
{
    QMutexLocker lock(&directoryLock);
    configuredDirectory() = path;
}

void CachedImageLoader::install(QQmlEngine &engine)
{
    // The engine does not own its factory; one for the life of the process
    // outlives every engine.
    static CachedImageLoader factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

// Called on the engine's loader threads: each gets a manager of its own over
// the same folder.
QNetworkAccessManager *CachedImageLoader::create(QObject *parent)
{
    auto *manager = new CachedImageAccessManager(parent);
    manager->setCache(newCache(manager));
    return manager;
}

bool CachedImageLoader::isCached(const QUrl &url)
{
    QNetworkDiskCache cache;
    cache.setCacheDirectory(cacheDirectory());
    return cache.metaData(url).isValid();
}

QNetworkReply *CachedImageAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                       QIODevice *outgoingData)
{
    if (op != GetOperation)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    QNetworkRequest cached(request);
    cached.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // Images rarely say how long they keep; keep them anyway.
    cached.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    return QNetworkAccessManager::createRequest(op, cached, outgoingData);
}
