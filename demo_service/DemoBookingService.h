#pragma once

#include "FakeCardGateway.h"
#include "FakeCardProcessor.h"
#include "FakePayPal.h"
#include "RecordedRequest.h"
#include "ScriptedReply.h"
#include "StoredRecord.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class AccountStore;
class BookingStore;
class DatabaseLock;
struct DemoState;
class LoopbackHttpServer;
class PayLaterEndpoints;
class PaymentEndpoints;
class QHttpServerRequest;
class QTcpSocket;
class QTemporaryDir;
class ServiceDatabase;
struct Endpoint;

// The local booking service: the booking service's endpoints and reply
// envelope over real HTTP, on a loopback address only, answering from the
// sample data. Tests script replies per endpoint and read back the requests
// (recorded only when asked for: a running service keeps none).
//
// What it keeps (accounts, sessions, holds, payments, the gateway's orders,
// bookings, notifications, uploads) lives in an SQLite file, written before
// each answer: a request whose changes the database refuses is answered
// with a 503 and changes nothing, so a retry finds the state as it was.
class DemoBookingService : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 8478;
    // Beyond a profile photo and its form: a larger body is refused unread.
    static constexpr qsizetype maxBodyBytes = 4 * 1024 * 1024;

    // Keeps its state in a file of its own in a fresh temporary folder, gone with the service.
    explicit DemoBookingService(QObject *parent = nullptr);
    // Keeps its state in databaseFile (":memory:" for none): a new file is
    // seeded with the sample data, an existing one is read as it stands.
    explicit DemoBookingService(const QString &databaseFile, QObject *parent = nullptr);
    ~DemoBookingService() override;

    QString databaseFile() const;
    // The file beside the database that holds the service's own secret (the
    // key of its recovery code digests), made owner-only with a random key
    // when missing; BUS_DEMO_SERVICE_SECRET, when set, is used instead.
    static QString secretFile(const QString &databaseFile);
    static constexpr auto secretVariable = "BUS_DEMO_SERVICE_SECRET";
    // Why the database cannot be used (it then refuses to listen); empty when it can.
    QString databaseError() const;
    // Writes what changed since the last write, for changes made directly
    // (by a test) rather than through a request; a request's own changes are
    // written before it is answered. False when the database refused them:
    // they are then undone.
    bool keepChanges();
    // The rows ("table/id") in which the stores differ from the file: none
    // once every change is written. For tests that check that each change
    // of a request reached the file with it.
    QStringList unwrittenRows() const;

    // Port 0 picks a free port. Refuses an address that is not loopback, and a second listen.
    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    // As listen(), over HTTPS with the server certificate (its chain may
    // follow it in the file) and private key in PEM files; see TlsFiles.
    // Refuses files it cannot read as a certificate and its key.
    bool listenTls(const QString &certificatePath, const QString &keyPath, quint16 port = 0,
                   const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));
    bool isListening() const;
    // A connection idle this long (sending nothing and owed no answer) is
    // closed; takes effect at the next listen.
    static constexpr int defaultIdleTimeoutMs = 30000;
    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }
    // A request's headers must arrive within this of its first byte; takes
    // effect at the next listen (see LoopbackHttpServer::setHeadTimeoutMs).
    void setHeadTimeoutMs(int ms) { m_headTimeoutMs = ms; }
    // The same for a request's body, after its head, and for a connection
    // that takes none of its answers (LoopbackHttpServer's limits).
    void setBodyTimeoutMs(int ms) { m_bodyTimeoutMs = ms; }
    void setStalledMs(int ms) { m_stalledMs = ms; }
    // Open connections at most (0: as many as the descriptor limit leaves
    // room for); takes effect at the next listen.
    void setMaxConnections(int count) { m_maxConnections = count; }
    // The connections open now (0 when not listening).
    int openConnections() const;
    bool isTls() const { return m_tls; }
    // Orders the gateway holds as paid that no notice settled are settled
    // at each listen and then this often (booked, or refunded); takes
    // effect at the next listen.
    static constexpr int defaultSweepIntervalMs = 60000;
    void setSweepIntervalMs(int ms) { m_sweepIntervalMs = ms; }
    // Settles them now; how many it settled.
    int sweepPaidOrders();
    quint16 port() const;
    // "http://127.0.0.1:PORT/" ("https://" over TLS); empty until listening.
    QString origin() const;
    // origin() followed by "booking_service/modules/api/v1/".
    QString apiBase() const;

    // Answers requests of method to path (relative to the API base, with any
    // query; a path ending in "/" takes any id) with reply instead of the
    // built-in handler. Scripts for one endpoint answer in the order added,
    // each for its `times` requests.
    void script(const QString &method, const QString &path, const ScriptedReply &reply);
    void clearScripts();

    // Off by default, so that a long run holds no request it answered; a
    // body over maxBodyBytes is never kept.
    void setRecordingRequests(bool recording) { m_recording = recording; }
    bool isRecordingRequests() const { return m_recording; }
    QList<RecordedRequest> requests() const;
    // The requests to path (relative, with query), optionally of one method, oldest first.
    QList<RecordedRequest> requestsTo(const QString &path, const QString &method = {}) const;
    std::optional<RecordedRequest> lastRequest(const QString &path, const QString &method = {}) const;
    void clearRequests();

    static QString apiBasePath();
    // The path with the values of its query's secrets (a name holding
    // "secret", "token", "password", "card_number" or "recovery_code", a
    // one-time code "otp", a card's "cvc"/"cvv", or PayPal's "PayerID"),
    // pairs parted by "&" or ";", shown as "<hidden>", for the console.
    static QString loggedPath(const QString &path);

    // What the service's own handlers answer to a request (no script, no
    // size limit). A handler's exception comes through: the listening
    // service turns one into a refusal, the request fuzzer into a finding.
    ScriptedReply builtInReply(const RecordedRequest &request);

    // The card gateway it runs under "/gateway/", and its paying side: the
    // holds, payment sessions, charges and bookings, for tests to drive and read.
    FakeCardGateway &gateway() const { return *m_gateway; }
    PaymentEndpoints &payments() const { return *m_payments; }
    // The bookings this service keeps (the sample ones and those made through it).
    BookingStore &bookings() { return *m_bookings; }
    // The time every departure, hold, gateway session and cancellation is
    // judged against from now on (the wall clock by default).
    void setClock(const std::function<QDateTime()> &now);
    // Sends a passenger a notification: it joins the passenger's list, and
    // notificationSent tells whoever plays the push service.
    void sendNotification(const QString &userId, const QString &subject, const QString &message);
    DemoState &state() { return *m_state; }

    // The passengers the service knows and the sessions it has issued.
    AccountStore &accounts() { return *m_accounts; }
    // The stand-ins for the card processor and PayPal that pay unpaid
    // bookings, on this service's origin.
    FakeCardProcessor &cardProcessor() { return m_cardProcessor; }
    FakePayPal &payPal() { return m_payPal; }
    // The payments of unpaid bookings it accepted, checked with those two.
    PayLaterEndpoints &payLater() { return *m_payLater; }

signals:
    void requestRecorded(const QString &method, const QString &path);
    void notificationSent(const QString &userId, const QString &notificationId, const QString &subject,
                          const QString &message);
    // A password recovery code, as the mail to the passenger would carry it
    // (the local service sends no mail: its console shows them).
    void recoveryMailSent(const QString &email, const QString &code);
    // A wallet-QR order waits for the wallet: its page (an absolute address
    // on this origin) pays it by hand.
    void walletPaymentWaiting(const QString &orderId, qint64 amount, const QString &pageUrl);

private:
    struct Script
    {
        QString method;
        QString path;
        ScriptedReply reply;
    };

    bool start(quint16 port, const QHostAddress &address, const QString &certificatePath, const QString &keyPath);
    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    RecordedRequest record(const QHttpServerRequest &request) const;
    std::optional<ScriptedReply> takeScript(const RecordedRequest &request);
    void play(const ScriptedReply &reply, QTcpSocket *socket, bool closeAfter);
    // An endpoint's answer, its password digests worked out off the request thread.
    void answerOffThread(const RecordedRequest &request, const Endpoint &endpoint, const QString &id,
                         QTcpSocket *socket, bool closeAfter);
    void dropRequestChanges();
    ScriptedReply safeBuiltInReply(const RecordedRequest &request);
    std::optional<ScriptedReply> staticFile(const RecordedRequest &request) const;
    ScriptedReply handlerReply(const RecordedRequest &request);
    void openDatabase(const QString &file);
    // Reads or makes the service's secret; false (and databaseError() says why) when it cannot.
    bool useServiceSecret(const QString &databasePath);
    // Hands the gateway's notice to the callback it names, when that is this
    // service's own; the notice is checked there as one sent over HTTP is.
    void deliverNotice(const FakeCardGateway::Notice &notice);
    StoredTables records() const;
    static QStringList heldTables();
    void restore(const StoredTables &tables);
    // Frees a cancelled ticket's seats and refunds it at the gateway that
    // charged it; true when the gateway recorded the refund.
    bool ticketCancelled(const nlohmann::ordered_json &booking, double refund);
    // A request's changes: as keepChanges(), at the cost of what changed.
    bool keepRequestChanges();
    void forgetChanges();

    // Declared first so that it goes last, after the database file it holds.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Held while the service uses its file: a second service on it refuses to start.
    std::unique_ptr<DatabaseLock> m_lock;
    std::unique_ptr<ServiceDatabase> m_database;
    QString m_databaseError;

    std::unique_ptr<BookingStore> m_bookings;
    std::unique_ptr<AccountStore> m_accounts;
    QPointer<LoopbackHttpServer> m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_tls = false;
    QList<Script> m_scripts;
    QList<RecordedRequest> m_requests;
    bool m_recording = false;
    int m_idleTimeoutMs = defaultIdleTimeoutMs;
    int m_sweepIntervalMs = defaultSweepIntervalMs;
    int m_headTimeoutMs = 30000;
    int m_bodyTimeoutMs = 30000;
    int m_stalledMs = 30000;
    int m_maxConnections = 0;
    std::unique_ptr<FakeCardGateway> m_gateway;
    std::unique_ptr<PaymentEndpoints> m_payments;
    std::unique_ptr<DemoState> m_state;
    FakeCardProcessor m_cardProcessor;
    FakePayPal m_payPal;
    std::unique_ptr<PayLaterEndpoints> m_payLater;
    // Password digests, off the request thread; waited for before the state they report to goes.
    QThreadPool m_digests;
};
