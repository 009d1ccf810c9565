#pragma once

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

class QQmlEngine;

// The one loader of network images: every image a screen shows from an
// address (bus photos, offer pictures, logos) goes through the QML engine's
// network access, which this factory gives a disk cache. An image once
// loaded is shown from the cache from then on, also offline; the service is
// asked again only for what the cache does not hold.
class CachedImageLoader : public QQmlNetworkAccessManagerFactory
{
public:
    // The images' cache folder: the app's cache location + "/images" unless set.
    static QString cacheDirectory();
    // Tests point it elsewhere; takes effect for managers made afterwards.
    static void setCacheDirectory(const QString &path);
    static constexpr qint64 maximumCacheBytes = 64LL * 1024 * 1024;

    // Gives `engine` the loader; the engine owns it.
    static void install(QQmlEngine &engine);

    QNetworkAccessManager *create(QObject *parent) override;

    // Whether the cache folder holds an image for that address.
    static bool isCached(const QUrl &url);
};

// Prefers the cache for plain GETs, whatever the service's cache headers say.
class CachedImageAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};
