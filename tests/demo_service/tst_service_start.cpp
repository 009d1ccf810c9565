// How the service's own binary starts on what an earlier run left: a lock
// file naming a process that lives but serves another file, and a secret
// file cut short.

#include "DemoBookingService.h"
#include "ServiceProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestServiceStart : public QObject
{
    Q_OBJECT

private slots:
    void aLockFileNamingAnotherLiveServiceDoesNotBlock();
    void aSecondServiceOnTheFileIsStillRefused();
    void aSecretFileCutShortIsReplacedWhole();
};

// The lock file names a running service (the id is another's now, or that
// service serves another file); the file's own lock is free, so it starts.
void TestServiceStart::aLockFileNamingAnotherLiveServiceDoesNotBlock()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ServiceProcess other({folder.filePath(u"other.sqlite"_s), 0, {}});
    QVERIFY2(other.start(), other.console().constData());

    const QString database = folder.filePath(u"service.sqlite"_s);
    QFile lock(database + u".lock"_s);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(other.pid()) + "\nbooking-demo-service\n" + QHostInfo::localHostName().toUtf8()
               + "\n");
    lock.close();

    ServiceProcess service({database, 0, {}});
    QVERIFY2(service.start(), service.console().constData());
    QVERIFY(!service.origin().isEmpty());
}

// Whereas a service that runs on the file keeps a second one off it.
void TestServiceStart::aSecondServiceOnTheFileIsStillRefused()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString database = folder.filePath(u"service.sqlite"_s);
    ServiceProcess first({database, 0, {}});
    QVERIFY2(first.start(), first.console().constData());
    ServiceProcess second({database, 0, {}});
    QCOMPARE(second.runToEnd(), 1);
    QVERIFY2(second.console().contains("is in use by another booking demo service (process "
                                       + QByteArray::number(first.pid()) + ")"),
             second.console().constData());
}

// A secret cut short keys nothing: the service says so, writes a whole new
// one in its place (never a part of one) and serves.
void TestServiceStart::aSecretFileCutShortIsReplacedWhole()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString database = folder.filePath(u"service.sqlite"_s);
    const QString secretPath = DemoBookingService::secretFile(database);
    {
        ServiceProcess first({database, 0, {}});
        QVERIFY2(first.start(), first.console().constData());
    }
    QFile secret(secretPath);
    QVERIFY(secret.open(QIODevice::ReadOnly));
    const QByteArray whole = secret.readAll();
    secret.close();
    QCOMPARE(whole.size(), 65);
    QVERIFY(secret.open(QIODevice::WriteOnly | QIODevice::Truncate));
    secret.write(whole.left(17));
    secret.close();

    ServiceProcess again({database, 0, {}});
    QVERIFY2(again.start(), again.console().constData());
    QVERIFY2(again.console().contains("holds no whole key"), again.console().constData());
    QVERIFY(secret.open(QIODevice::ReadOnly));
    const QByteArray replaced = secret.readAll();
    QCOMPARE(replaced.size(), 65);
    QVERIFY(replaced != whole);
    QCOMPARE(secret.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // Nothing half-written is left beside it.
    QCOMPARE(QDir(folder.path()).entryList({u"*.secret*"_s}, QDir::Files), QStringList{QFileInfo(secretPath).fileName()});
}

QTEST_GUILESS_MAIN(TestServiceStart)
#include "tst_service_start.moc"
