// Writes the starting corpus of every decoder target: the sample data of the
// local booking service and the test fixtures, each whole and split into its
// records, and the replies the service's own handlers give for the endpoints
// whose records are decoded.
//
//     fuzz_seed_corpus <source folder> <seeds folder>
//
// The seeds folder gets one folder per target; what was there before is
// replaced, so the seeds always follow the sample data.

#include "EndpointTable.h"
#include "RequestRoadEndpoints.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTextStream>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Larger seeds only slow the mutations down; their records are seeds too.
constexpr qsizetype maxSeedBytes = 32 * 1024;

// A row matches by substring and a file collects the targets of every row it matches:
// "ticket_cancel" takes both the preview and the result reply. A target is a fuzz file's name
// without "fuzz_", and becomes a folder name in SeedWriter::write.
struct FileSeeds
{
    QString pathPart; // a file whose path, relative to its data folder, contains this
    QStringList targets;
};

const QList<FileSeeds> fileSeeds = {
    {u"settings.json"_s, {u"setting_model"_s}},
    {u"texts_"_s, {u"language_model"_s}},
    {u"countries.json"_s, {u"country_model"_s}},
    {u"locations.json"_s, {u"country_wise_area_model"_s}},
    {u"trips.json"_s, {u"find_ticket_list_model"_s}},
    {u"trip_record.json"_s, {u"find_ticket_list_model"_s}},
    {u"triplist_reply.json"_s, {u"find_ticket_list_model"_s}},
    {u"offers.json"_s, {u"offer"_s}},
    {u"offer_record.json"_s, {u"offer"_s}},
    {u"offers_reply.json"_s, {u"offer"_s}},
    {u"seat_plans/"_s, {u"seat_layouts"_s}},
    {u"stands.json"_s, {u"stand_location_model"_s}},
    {u"stand_points.json"_s, {u"stand_dropping_board_model"_s}},
    {u"company_info.json"_s, {u"company_info_model"_s}},
    {u"ticket_list_reply.json"_s, {u"booking_history_model"_s}},
    {u"booking_record.json"_s, {u"booking_history_model"_s}},
    {u"ticket_cancel"_s, {u"ticket_cancel_preview"_s}},
    {u"bookings.json"_s, {u"booking_history_model"_s}},
};

// A request to make of the service. Path and body may hold "{date}", which is filled in before
// use. The targets stay empty in requestSeeds, whose rows all go to one fixed target.
struct EndpointSeeds
{
    QString method;
    QString path; // as requested, id and query included
    QByteArray body;
    QStringList targets;
};

// Used twice: seedFromEndpoints stores the replies to these requests, and seedServiceRequests
// stores the requests themselves. Each method and path must be known to EndpointTable::find, or
// the whole run fails.
const QList<EndpointSeeds> endpointSeeds = {
    {u"GET"_s, u"website/settings"_s, {}, {u"setting_model"_s}},
    {u"GET"_s, u"localize/strings?app=true"_s, {}, {u"language_model"_s}},
    {u"GET"_s, u"countries"_s, {}, {u"country_model"_s}},
    {u"GET"_s, u"locations"_s, {}, {u"country_wise_area_model"_s}},
    // Trips and seat plans are asked for on each of the coming days (see
    // datedSeeds): the service answers only for days a trip runs.
    {u"POST"_s, u"triplist"_s, R"({"pick_location_id":"1","drop_location_id":"2","journeydate":"{date}"})",
     {u"find_ticket_list_model"_s}},
    {u"POST"_s, u"triplist"_s, R"({"pick_location_id":"2","drop_location_id":"1","journeydate":"{date}"})",
     {u"find_ticket_list_model"_s}},
    {u"GET"_s, u"tickets/seatnew/501/{date}"_s, {}, {u"seat_layouts"_s}},
    {u"GET"_s, u"offers"_s, {}, {u"offer"_s}},
    {u"GET"_s, u"stands"_s, {}, {u"stand_location_model"_s}},
    {u"GET"_s, u"triplist/boardings/501"_s, {}, {u"stand_dropping_board_model"_s}},
    {u"GET"_s, u"triplist/droppings/501"_s, {}, {u"stand_dropping_board_model"_s}},
    {u"GET"_s, u"notifications/user/1"_s, {}, {u"notification_response"_s}},
    {u"GET"_s, u"passangers/tickets?include_cancellation_preview=1"_s, {}, {u"booking_history_model"_s}},
    {u"GET"_s, u"tickets/bookingid/BK-1001"_s, {}, {u"booking_history_model"_s}},
    {u"GET"_s, u"pages/aboutpage"_s, {}, {u"company_info_model"_s}},
    {u"GET"_s, u"pages/faqpage"_s, {}, {u"company_info_model"_s}},
    {u"GET"_s, u"pages/question"_s, {}, {u"company_info_model"_s}},
    {u"GET"_s, u"passangers/info"_s, {}, {u"profile_info_model"_s}},
    {u"POST"_s, u"passangers/login"_s, R"({"userid":"passenger@example.com","password":"secret123","type":"email"})",
     {u"sign_in_reply"_s}},
    {u"POST"_s, u"passangers/login"_s, R"({"userid":"01000000001","password":"wrong","type":"mobile"})",
     {u"sign_in_reply"_s}},
};

// The tickets client's replies, each under the statuses it is read with.
const QStringList ticketReplyFiles = {u"models/ticket_list_reply.json"_s, u"models/ticket_cancel_preview_reply.json"_s,
                                      u"models/ticket_cancel_result_reply.json"_s};
// Three files under four statuses make 12 inputs. 404 matters on its own: the target checks that
// it is never taken for a cancellation.
const QList<int> ticketReplyStatuses = {200, 401, 404, 422};

// Bodies that only the reply decoder sees: pages, blanks, other charsets.
const QList<QPair<QByteArray, QByteArray>> decodeBodyExtras = {
    {"text/html", "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>"},
    {"text/html", "  \n<HTML><head><title>Error</title></head></HTML>"},
    {"application/json", ""},
    {"application/json", " \t\r\n "},
    {"application/json", "{\"status\":\"success\",\"response\":200,\"da"},
    {"application/json; charset=iso-8859-1", "{\"message\":\"caf\xe9\"}"},
    {"application/json; charset=\"UTF-16LE\"", QByteArray("{\0}\0", 4)},
    {"application/json", "\xef\xbb\xbf{\"status\":\"success\"}"},
    {"application/json", "null"},
    {"application/json", "[]"},
    {"application/json", "12.0"},
};

// Puts seeds under root/target/ and counts the new files per target. False means that a folder or
// file could not be written; a seed left out on purpose counts as success, so callers can stop at
// the first false.
class SeedWriter
{
public:
    explicit SeedWriter(QString root) : m_root(std::move(root)) {}

    bool write(const QString &target, const QByteArray &bytes)
    {
        // Exactly 32768 bytes still pass; one more and the seed is left out without failing the
        // run.
        if (bytes.size() > maxSeedBytes)
            return true;
        // Named by content, so a record that several sources share is kept once.
        const QString name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        const QString folder = m_root + u'/' + target;
        if (!QDir().mkpath(folder))
            return false;
        QFile file(folder + u'/' + name);
        // The name is the hash of the content, so an existing file already holds these bytes. It
        // is not counted again, which makes the counts those of distinct seeds.
        if (file.exists())
            return true;
        if (!file.open(QIODevice::WriteOnly))
            return false;
        ++m_count[target];
        return file.write(bytes) == bytes.size();
    }

    // Every seed of a decoder is also a body for the reply decoder, sent
    // with status 200 as JSON.
    bool writeWithBody(const QString &target, const QByteArray &bytes)
    {
        // The size limit applies to each write by itself. The reply input is 19 bytes longer (3 of
        // header, 16 of "application/json"), so a seed of 32750 to 32768 bytes goes to its own
        // target but not to decode_body.
        return write(target, bytes) && write(u"decode_body"_s, replyInput(200, "application/json", bytes));
    }

    // The inverse of the reading in fuzz_decode_body.cpp, and must change together with it. Status
    // 502 becomes the bytes 0xf6 0x01, read back as 246 + 256. The target takes the length byte
    // modulo 48, so a content type must stay under 48 bytes; the longest one here has 36.
    static QByteArray replyInput(int status, const QByteArray &contentType, const QByteArray &body)
    {
        QByteArray input;
        input.append(char(status & 0xff)).append(char(status >> 8)).append(char(contentType.size()));
        return input + contentType + body;
    }

    const QMap<QString, int> &counts() const { return m_count; }

private:
    QString m_root;
    QMap<QString, int> m_count;
};

// The ordered JSON type keeps the members in their source order, so the same record met twice
// gives the same bytes and therefore the same file name.
QByteArray bytesOf(const Json &value)
{
    return QByteArray::fromStdString(value.dump(1));
}

// The records of a document: the elements of a list, of its "data", or of
// the lists one or two levels down in an object (the stand points keep
// their lists per subtrip).
void collectRecords(const Json &value, int depth, QList<Json> &records)
{
    // Elements are taken whatever their type, and before the depth is looked at. In
    // {"data":[{"points":[{}]}]} "data" is at depth 1 and gives its element, the element is
    // searched at depth 2, and "points" at depth 3 still gives its own elements but is not
    // searched further.
    if (value.is_array()) {
        for (const auto &element : value) {
            records.append(element);
            if (depth < 2)
                collectRecords(element, depth + 1, records);
        }
        return;
    }
    // An object is never a record by itself, only as an element of a list. From depth 3 on,
    // objects are no longer opened, which bounds the recursion.
    if (!value.is_object() || depth >= 3)
        return;
    for (const auto &member : value) {
        // Only lists and objects can lead to records; plain values are passed over.
        if (member.is_structured())
            collectRecords(member, depth + 1, records);
    }
}

// Files that match no row or cannot be opened are skipped; only a failed write returns false.
bool seedFromFiles(const QString &dataRoot, SeedWriter &writer)
{
    QDirIterator files(dataRoot, {u"*.json"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // Matching on the relative path keeps the name of a folder above the data root from
        // choosing targets.
        const QString relative = QDir(dataRoot).relativeFilePath(path);
        QStringList targets;
        for (const auto &seeds : fileSeeds) {
            if (relative.contains(seeds.pathPart))
                targets += seeds.targets;
        }
        QFile file(path);
        if (targets.isEmpty() || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // The last argument turns exceptions off: a file that is not valid JSON gives a discarded
        // value instead.
        const Json document = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
        for (const QString &target : std::as_const(targets)) {
            // The whole file goes in with its bytes as they are on disk, before the parse result
            // is looked at, so a malformed file is still a seed. A file over the size limit is
            // left out here, but its records are still split off below.
            if (!writer.writeWithBody(target, bytes))
                return false;
            if (document.is_discarded())
                continue;
            QList<Json> records;
            collectRecords(document, 0, records);
            for (const Json &record : std::as_const(records)) {
                if (!writer.writeWithBody(target, bytesOf(record)))
                    return false;
            }
        }
    }
    return true;
}

// The seeds with "{date}" once for each of the coming seven days.
QList<EndpointSeeds> datedSeeds()
{
    QList<EndpointSeeds> all;
    for (const auto &seed : endpointSeeds) {
        // A seed without a date goes in once, as it is; repeating it would only ask the same thing
        // seven times.
        if (!seed.path.contains(u"{date}"_s) && !seed.body.contains("{date}")) {
            all.append(seed);
            continue;
        }
        // Day 0 is today and day 6 the last. The three rows with a date thus become 21 requests,
        // and the corpus depends on the day it is written.
        for (int day = 0; day < 7; ++day) {
            const QString date = QDate::currentDate().addDays(day).toString(u"yyyy-MM-dd"_s);
            // The table is const, so the date is filled into a copy; path and body are both
            // replaced, as either may hold the mark.
            EndpointSeeds dated = seed;
            dated.path.replace(u"{date}"_s, date);
            dated.body.replace("{date}", date.toLatin1());
            all.append(dated);
        }
    }
    return all;
}

// Input of the tickets replies target: two bytes of status, then the body.
QByteArray withStatus(int status, const QByteArray &body)
{
    // Unlike replyInput there is no length byte, as fuzz_ticket_replies.cpp reads the body from
    // the third byte on. Status 404 becomes 0x94 0x01, read back as 148 + 256.
    QByteArray input;
    input.append(char(status & 0xff)).append(char(status >> 8));
    return input + body;
}

// Here a missing fixture fails the run, while seedFromFiles takes whatever files it finds.
bool seedTicketReplies(const QString &testData, SeedWriter &writer)
{
    for (const QString &name : ticketReplyFiles) {
        QFile file(testData + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray body = file.readAll();
        for (const int status : ticketReplyStatuses) {
            // Plain write, not writeWithBody: these bytes start with a status and are not a reply
            // body.
            if (!writer.write(u"ticket_replies"_s, withStatus(status, body)))
                return false;
        }
    }
    return true;
}

// Calls the service's handlers directly in this process, without a network connection, and stores
// each reply whole and split into its records. The origin is only a text handed to the handlers.
bool seedFromEndpoints(SeedWriter &writer)
{
    const QString origin = u"http://127.0.0.1:8478/"_s;
    for (const auto &seed : datedSeeds()) {
        // Each request is made in both languages. Where the language changes nothing in a reply,
        // both give the same bytes and SeedWriter keeps one file.
        for (const QByteArray language : {"en", "ar"}) {
            const RecordedRequest request{seed.method,
                                          seed.path,
                                          {{"Content-Type", "application/json"},
                                           {"Accept-Language", language},
                                           {"Language", language},
                                           {"Authorization", QByteArray("Bearer ") + RequestRoadEndpoints::demoToken}},
                                          seed.body};
            QString id;
            // The id is handed to find first and to the handler afterwards, so the lookup has to
            // come before the call.
            const Endpoint *endpoint = EndpointTable::find(seed.method, seed.path, &id);
            // A seed whose path has no endpoint ends the run instead of being skipped, so this
            // table cannot fall behind the endpoint table unnoticed.
            if (!endpoint) {
                QTextStream(stderr) << "No endpoint answers " << seed.method << ' ' << seed.path << '\n';
                return false;
            }
            const EndpointReply reply = endpoint->handler(EndpointCall{request, id, origin});
            const QByteArray body = bytesOf(reply.body);
            for (const QString &target : seed.targets) {
                if (!writer.writeWithBody(target, body))
                    return false;
            }
            QList<Json> records;
            collectRecords(reply.body, 0, records);
            for (const Json &record : std::as_const(records)) {
                for (const QString &target : seed.targets) {
                    if (!writer.writeWithBody(target, bytesOf(record)))
                        return false;
                }
            }
        }
    }
    return true;
}

// Requests of the service request target ("METHOD path", the content
// type, the body): every built-in endpoint with an empty object, the
// requests above with their bodies, and the paying side's requests.
const QList<EndpointSeeds> requestSeeds = {
    {u"POST"_s, u"tickets/checkseats/client"_s,
     R"({"subtrip_id":"501","journey_date":"{date}","seat_names":"1,2","ticket_token":"t"})", {}},
    {u"POST"_s, u"tickets/payment-process"_s,
     R"({"subtrip_id":"501","trip_id":"1","journeyDate":"{date}","seatnumbers":"1","totalseat":1,"grandtotal":200,"discount":"0","pickstand":"1","dropstand":"2","first_name_new":"Mona","login_mobile_new":"01001234567"})",
     {}},
    {u"POST"_s, u"tickets/round-trip-payment-process"_s,
     R"({"subtrip_id":"501","journeyDate":"{date}","seatnumbers":"1","return_subtrip_id":"502","return_journeyDate":"{date}","return_seatnumbers":"1","grandtotal":400})",
     {}},
    {u"POST"_s, u"tickets/payment-sucess-static"_s, R"({"session_id":"sess_1","order_id":"ord_1","amount":200})", {}},
    {u"POST"_s, u"tickets/deleteHoldSeat/1"_s, {}, {}},
    {u"POST"_s, u"tickets/laterpay"_s, R"({"booking_id":"BK-1002","payment_detail":"{\"id\":\"x\"}"})", {}},
    {u"POST"_s, u"/gateway/checkout/session"_s, R"({"amount":200,"currency":"EGP","merchantReferenceId":"QN1"})", {}},
    {u"POST"_s, u"/gateway/card/pay"_s,
     R"({"sessionId":"gs_1","number":"4111111111111111","expiryMonth":"12","expiryYear":"2040","cvc":"123"})", {}},
    {u"POST"_s, u"/gateway/card/authenticate"_s, R"({"sessionId":"gs_1","otp":"123456"})", {}},
    {u"POST"_s, u"/gateway/meeza/qr"_s, R"({"sessionId":"gs_1","phone":"01001234567"})", {}},
    {u"GET"_s, u"/gateway/orders/ord_1"_s, {}, {}},
};

// The layout that fuzz_service_requests.cpp takes apart: it cuts at the first two newlines, and
// the first line at its first space. Method, path and content type must therefore hold no newline,
// while the body may.
QByteArray requestInput(const QString &method, const QString &path, const QByteArray &contentType,
                        const QByteArray &body)
{
    return method.toLatin1() + ' ' + path.toUtf8() + '\n' + contentType + '\n' + body;
}

bool seedServiceRequests(SeedWriter &writer)
{
    const QString target = u"service_requests"_s;
    for (const Endpoint &row : EndpointTable::rows()) {
        // A row path that ends in "/" is completed with 501, the subtrip number used in the seeds
        // above, so that something follows the slash.
        const QString path = row.path.endsWith(u'/') ? row.path + u"501"_s : row.path;
        // Every endpoint is seeded with a JSON body and with a form body, so mutations start from
        // both encodings.
        if (!writer.write(target, requestInput(row.method, path, "application/json", "{}"))
            || !writer.write(target, requestInput(row.method, path, "application/x-www-form-urlencoded", "email=a%40b.c")))
            return false;
    }
    QList<EndpointSeeds> all = datedSeeds();
    // One date, tomorrow, is enough for these requests; only the rows of endpointSeeds are spread
    // over seven days.
    const QString date = QDate::currentDate().addDays(1).toString(u"yyyy-MM-dd"_s);
    // Taken by value, because the date is written into the body and the table is const. The
    // replacement covers every mark, such as the outward and the return date of the round trip.
    for (EndpointSeeds seed : requestSeeds) {
        seed.body.replace("{date}", date.toLatin1());
        all.append(seed);
    }
    for (const auto &seed : std::as_const(all)) {
        // The path goes in unchanged: a leading "/" is what makes the target sign the request with
        // the merchant credentials instead of the passenger's token.
        if (!writer.write(target, requestInput(seed.method, seed.path, "application/json", seed.body)))
            return false;
    }
    return true;
}

} // namespace

// Returns 0 when all seeds are written, 1 when a step failed and 2 for wrong arguments.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as the first argument, hence 3 for two folders.
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: fuzz_seed_corpus <source folder> <seeds folder>\n";
        return 2;
    }
    const QString source = args.at(1);
    const QString seeds = args.at(2);
    // Has to come before the first write, which skips files that exist and would leave old seeds
    // among the new. Everything under the folder is deleted, so the argument must name one that
    // holds nothing else.
    QDir(seeds).removeRecursively();

    SeedWriter writer(seeds);
    // The chain stops at the first step that fails, and the later ones are then not run.
    bool ok = seedFromFiles(source + u"/demo_service/data"_s, writer) && seedFromFiles(source + u"/tests/data"_s, writer)
        && seedFromEndpoints(writer) && seedTicketReplies(source + u"/tests/data"_s, writer)
        && seedServiceRequests(writer);
    for (const auto &[contentType, body] : decodeBodyExtras) {
        // Each extra body goes in under an accepted status and under a server error, which makes
        // 22 inputs from the 11 bodies. Testing ok first keeps an earlier failure and writes
        // nothing more after it.
        ok = ok && writer.write(u"decode_body"_s, SeedWriter::replyInput(200, contentType, body))
            && writer.write(u"decode_body"_s, SeedWriter::replyInput(502, contentType, body));
    }
    // Reached by any failure above, so also by a ticket fixture that cannot be opened or a request
    // without an endpoint.
    if (!ok) {
        QTextStream(stderr) << "Cannot write the seeds under " << seeds << '\n';
        return 1;
    }
    QTextStream out(stdout);
    // The map is sorted by key, so targets are listed alphabetically. A target that got no seed
    // has no entry and is not listed.
    for (auto it = writer.counts().cbegin(); it != writer.counts().cend(); ++it)
        out << it.key() << ": " << it.value() << " seeds\n";
    return 0;
}
