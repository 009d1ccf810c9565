// The PDF ticket: drawn with QPdfWriter, read back with QtPdf (every field
// there, Arabic in logical order), a page rendered to PNG in both
// languages, what it says of amounts, status and seats, what happens when a
// font cannot be loaded, where its file is written, and what the printer
// takes.

#include "common/ApiResponseException.h"
#include "common/AppGlobals.h"
#include "controllers/tickets/TicketFile.h"
#include "controllers/tickets/TicketInvoice.h"
#include "controllers/tickets/SuccessFulPageState.h"
#include "controllers/tickets/TicketInvoiceState.h"
#include "repository/TransportException.h"
#include "platform/DocumentPrinter.h"

#include <QBuffer>
#include <QDir>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

BookingHistoryModel booking(Json extra = Json::object())
{
    Json fields = {{"id", "1001"},
                   {"booking_id", "BK-1001"},
                   {"pick_location_name", "Cairo"},
                   {"drop_location_name", "Alexandria"},
                   {"pick_stand_name", "Ramses"},
                   {"pick_stand_time", "8:30 AM"},
                   {"drop_stand_name", "Sidi Gaber"},
                   {"drop_stand_time", "11:30 AM"},
                   {"price", "250.00"},
                   {"discount", "10"},
                   {"paidamount", "240.00"},
                   {"offerer", "ALEX50"},
                   {"roundtrip_discount", "25"},
                   {"seatnumber", "A1, A2"},
                   {"totalseat", "2"},
                   {"journeydata", "2025-03-10"},
                   {"payment_status", "paid"},
                   {"booking_date", "2025-03-09 14:05:00"},
                   {"facility", "WiFi, AC"},
                   {"company_name", "Nile Express"},
                   {"fullName", "Mona Adel"},
                   {"mobile", "01001234567"},
                   {"seatwithClass", Json::array({{{"seatnumber", "A1"}, {"seatclass", "VIP"}},
                                                  {{"seatnumber", "A2"}, {"seatclass", "VIP"}}})}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        fields[it.key()] = it.value();
    return BookingHistoryModel::fromJson(fields);
}

struct ReadBack
{
    QString text;
    QString title;
    int pages = 0;
    QImage firstPage;
};

ReadBack readBack(const QByteArray &bytes)
{
    ReadBack r;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready)
        return r;
    r.pages = document.pageCount();
    for (int i = 0; i < r.pages; ++i)
        r.text += document.getAllText(i).text() + u'\n';
    r.title = document.metaData(QPdfDocument::MetaDataField::Title).toString();
    r.firstPage = document.render(0, QSize(595 * 2, 842 * 2));
    return r;
}

// The permission bits as the system holds them (QFileInfo mixes in the
// current user's view).
int modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString leftoverTicket()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tickets/ticket_BK-LEFT.pdf"_s;
}

// One left by a copy of the app that has ended, and one of a copy still
// running (the test's parent process stands in for it).
QString endedCopysTicket()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tickets/ticket_BK-GONE.999999999.1.pdf"_s;
}
QString runningCopysTicket()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tickets/ticket_BK-1001."_s
           + QString::number(::getppid()) + u".1.pdf"_s;
}

QString outputDir()
{
    const QString dir = QStringLiteral(BUS_TEST_OUTPUT_DIR) + u"/ticket_pdf"_s;
    QDir().mkpath(dir);
    return dir;
}

} // namespace

Q_DECLARE_METATYPE(HttpResult)

class TestTicketPdf : public QObject
{
    Q_OBJECT

private slots:
    // A ticket an earlier run left behind, in a folder others could read.
    void initTestCase()
    {
        const QString dir = QFileInfo(leftoverTicket()).absolutePath();
        QVERIFY(QDir().mkpath(dir));
        QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                               | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                               | QFileDevice::ReadOther | QFileDevice::ExeOther));
        for (const QString &path : {leftoverTicket(), endedCopysTicket(), runningCopysTicket()}) {
            QFile leftover(path);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write("%PDF-1.4 an old ticket");
        }
    }

    void init()
    {
        TicketInvoice::setResources(TicketInvoice::defaultResources());
        AppGlobals::setCurrentLanguageCode(u"en"_s);
    }

    // The page in the app's language: its labels, its amounts with the
    // currency, its dates and times in the language's digits.
    void everyFieldIsOnThePage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("english") << u"en"_s
                                 << QStringList{u"e-TICKET"_s, u"Book Date"_s, u"09-03-2025 02:05 PM"_s,
                                                u"TICKET ID"_s, u"#BK-1001"_s, u"Journey From -> To"_s, u"Cairo"_s,
                                                u"Alexandria"_s, u"DEPARTURE DATE"_s, u"10-03-2025"_s, u"COMPANY"_s,
                                                u"Nile Express"_s, u"Facility: WiFi, AC"_s, u"SEATS"_s,
                                                u"A1 (VIP), A2 (VIP)"_s, u"Boarding Details"_s,
                                                u"Dropping Details"_s, u"Stand: Ramses"_s, u"Time: 8:30 AM"_s,
                                                u"Stand: Sidi Gaber"_s, u"Time: 11:30 AM"_s, u"Passenger Details"_s,
                                                u"Name: Mona Adel"_s, u"Mobile: 01001234567"_s, u"Amount"_s,
                                                u"EGP 250.00"_s, u"Discount"_s, u"EGP 10.00"_s,
                                                u"RoundTrip Discount"_s, u"EGP 25.00"_s, u"Offer"_s, u"ALEX50"_s,
                                                u"Paid Amount :"_s, u"EGP 240.00"_s, u"(Inclusive of all taxes)"_s,
                                                u"PAID"_s, u"Please keep this ticket during the journey."_s};
        // Runs of digits alone, which extraction gives in the order they
        // are drawn; names and codes of the booking as they came, its seat
        // numbers and mobile in the page's digits, its lists with its comma.
        QTest::newRow("arabic") << u"ar"_s
                                << QStringList{u"تذكرة إلكترونية"_s, u"تاريخ الحجز"_s, u"رقم التذكرة"_s,
                                               u"#BK-1001"_s, u"Cairo"_s, u"Alexandria"_s, u"تاريخ المغادرة"_s,
                                               u"٢٠٢٥"_s, u"الشركة"_s, u"Nile Express"_s, u"المرافق"_s,
                                               u"المقاعد"_s, u"أرقام المقاعد"_s, u"A١ (VIP)، A٢ (VIP)"_s,
                                               u"تفاصيل الركوب"_s, u"تفاصيل النزول"_s, u"Ramses"_s, u"الوقت"_s,
                                               u"٣٠"_s, u"بيانات الراكب"_s, u"Mona Adel"_s, u"٠١٠٠١٢٣٤٥٦٧"_s,
                                               u"المبلغ"_s, u"٢٥٠٫٠٠ ج.م"_s, u"الخصم"_s, u"١٠٫٠٠ ج.م"_s,
                                               u"خصم رحلة العودة"_s, u"٢٥٫٠٠ ج.م"_s, u"العرض"_s, u"ALEX50"_s,
                                               u"المبلغ المدفوع"_s, u"٢٤٠٫٠٠ ج.م"_s, u"شامل جميع الضرائب"_s,
                                               u"مدفوع"_s};
    }
    void everyFieldIsOnThePage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        AppGlobals::setCurrentLanguageCode(language);
        const auto pdf = TicketInvoice::generatePdf(booking());
        QVERIFY(pdf.ok());
        const ReadBack page = readBack(*pdf);
        QCOMPARE(page.pages, 1);
        QCOMPARE(page.title, u"e-Ticket BK-1001"_s);
        for (const QString &text : expected)
            QVERIFY2(page.text.contains(text), qPrintable(text + u" missing from:\n"_s + page.text));
        if (language == u"ar"_s) {
            for (const QString &english : {u"TICKET ID"_s, u"Boarding Details"_s, u"Paid Amount"_s, u"EGP"_s})
                QVERIFY2(!page.text.contains(english), qPrintable(english));
        }
        QVERIFY(!page.firstPage.isNull());
        QVERIFY(page.firstPage.save(outputDir() + u"/ticket_"_s + language + u".png"_s));
    }

    // Left to right in English, right to left in Arabic: the journey reads
    // from the start edge (boarding place, then dropping place), the ticket
    // number stands at the end edge, boarding details at the start.
    void theLayoutFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("english") << u"en"_s;
        QTest::newRow("arabic") << u"ar"_s;
    }
    void theLayoutFollowsTheLanguage()
    {
        QFETCH(QString, language);
        AppGlobals::setCurrentLanguageCode(language);
        const auto pdf = TicketInvoice::generatePdf(booking());
        QVERIFY(pdf.ok());
        QBuffer buffer;
        buffer.setData(*pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
        const QString text = document.getAllText(0).text();
        const double middle = document.pagePointSize(0).width() / 2;
        const auto left = [&](const QString &word, int occurrence = 0) {
            qsizetype at = -1;
            for (int i = 0; i <= occurrence; ++i)
                at = text.indexOf(word, at + 1);
            if (at < 0)
                return -1.0;
            return document.getSelectionAtIndex(0, int(at), int(word.size())).boundingRectangle().left();
        };
        const bool ltr = language == u"en"_s;
        const double from = left(u"Cairo"_s), to = left(u"Alexandria"_s);
        QVERIFY2(from >= 0 && to >= 0, qPrintable(text));
        QVERIFY2(ltr ? from < to : from > to, qPrintable(u"from %1, to %2"_s.arg(from).arg(to)));
        const double ticketNumber = left(u"#BK-1001"_s);
        QVERIFY2(ltr ? ticketNumber > middle : ticketNumber < middle, qPrintable(QString::number(ticketNumber)));
        // The second "Cairo" is the boarding cell's place, the second
        // "Alexandria" the dropping cell's.
        const double boarding = left(u"Cairo"_s, 1), dropping = left(u"Alexandria"_s, 1);
        QVERIFY2(boarding >= 0 && dropping >= 0, qPrintable(text));
        QVERIFY2(ltr ? boarding < middle && dropping > middle : boarding > middle && dropping < middle,
                 qPrintable(u"boarding %1, dropping %2"_s.arg(boarding).arg(dropping)));
    }

    // What a reader copies or searches: the text layer, read by QtPdf and
    // by poppler, gives every word as written (lam-alef pairs included) in
    // logical order once the presentation forms it holds are read as their
    // letters (Unicode's compatibility mapping, as readers' searches do);
    // every number in Arabic-Indic digits, every list with the Arabic comma.
    void arabicTextLayerGivesTheWordsWritten_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("QtPdf") << u"qtpdf"_s;
        QTest::newRow("pdftotext") << u"pdftotext"_s;
    }
    void arabicTextLayerGivesTheWordsWritten()
    {
        QFETCH(QString, reader);
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        const auto pdf = TicketInvoice::generatePdf(
            booking({{"pick_location_name", "الإسكندرية"},
                     {"drop_location_name", "أسوان"},
                     {"pick_stand_name", "محطة سيدي جابر"},
                     {"drop_stand_name", "الأقصر الجديدة"},
                     {"company_name", "دلتا لاينز"},
                     {"facility", "تكييف, واي فاي"},
                     {"seatwithClass", Json::array({{{"seatnumber", "11"}, {"seatclass", "اقتصادية"}},
                                                    {{"seatnumber", "12"}, {"seatclass", "اقتصادية"}}})}}));
        QVERIFY(pdf.ok());
        QString text;
        if (reader == u"qtpdf") {
            text = readBack(*pdf).text;
        } else {
            const QString tool = QStandardPaths::findExecutable(u"pdftotext"_s);
            QVERIFY2(!tool.isEmpty(), "pdftotext (poppler-utils) is not installed");
            QTemporaryFile file;
            QVERIFY(file.open());
            file.write(*pdf);
            file.close();
            QProcess run;
            run.start(tool, {u"-enc"_s, u"UTF-8"_s, file.fileName(), u"-"_s});
            QVERIFY(run.waitForFinished(30000));
            QCOMPARE(run.exitCode(), 0);
            text = QString::fromUtf8(run.readAllStandardOutput());
        }
        // Poppler marks each right-to-left and left-to-right run with the
        // embedding controls; they are no letters of the text.
        static const QRegularExpression directionMarks(u"[\u200e\u200f\u202a-\u202e\u2066-\u2069]"_s);
        const QString letters = text.normalized(QString::NormalizationForm_KC).remove(directionMarks);
        for (const QString &word : {u"الإسكندرية"_s, u"أسوان"_s, u"محطة سيدي جابر"_s, u"الأقصر الجديدة"_s,
                                    u"دلتا لاينز"_s, u"الاسم"_s, u"الجوال"_s, u"المقاعد"_s, u"تفاصيل الركوب"_s,
                                    u"تكييف"_s, u"واي فاي"_s, u"اقتصادية"_s, u"١١"_s, u"١٢"_s, u"٠١٠٠١٢٣٤٥٦٧"_s,
                                    u"يرجى الاحتفاظ"_s}) {
            QVERIFY2(letters.contains(word), qPrintable(word + u" missing from:\n"_s + letters));
        }
        // The facilities' and the seats' lists (poppler may set a comma
        // beside the next word rather than the last: its order of neutrals).
        QVERIFY2(letters.count(u'\u060c') >= 2, qPrintable(letters));
        // Western digits and Latin commas only in what is a code, not a number.
        QString rest = letters;
        for (const QString &code : {u"BK-1001"_s, u"ALEX50"_s})
            rest.remove(code);
        static const QRegularExpression western(u"[0-9,]"_s);
        const auto found = western.match(rest);
        QVERIFY2(!found.hasMatch(), qPrintable(u"\""_s + found.captured() + u"\" in:\n"_s + rest));
        QVERIFY(readBack(*pdf).firstPage.save(outputDir() + u"/ticket_arabic_values.png"_s));
    }

    void optionalRows_data()
    {
        QTest::addColumn<Json>("extra");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("round trip 0, no offer")
            << Json{{"roundtrip_discount", "0"}, {"offerer", ""}} << QStringList() << QStringList{u"RoundTrip"_s, u"Offer"_s};
        QTest::newRow("round trip text null") << Json{{"roundtrip_discount", "null"}, {"offerer", nullptr}}
                                              << QStringList() << QStringList{u"RoundTrip"_s, u"Offer"_s};
        QTest::newRow("missing name, mobile, price")
            << Json{{"fullName", nullptr}, {"mobile", nullptr}, {"price", nullptr}}
            << QStringList{u"Name: Guest"_s, u"Mobile: N/A"_s, u"0.00"_s} << QStringList();
        QTest::newRow("no seat list") << Json{{"seatwithClass", nullptr}} << QStringList{u"A1, A2"_s}
                                      << QStringList{u"(VIP)"_s};
        QTest::newRow("no seats at all") << Json{{"seatwithClass", nullptr}, {"seatnumber", nullptr}}
                                         << QStringList{u"N/A"_s} << QStringList();
        QTest::newRow("slashed journey date as received") << Json{{"journeydata", "10/03/2025"}}
                                                          << QStringList{u"10/03/2025"_s} << QStringList();
        QTest::newRow("refunded whatever paid") << Json{{"refund", "1"}} << QStringList{u"REFUNDED"_s}
                                                << QStringList{u"Status: PAID"_s};
        QTest::newRow("pending") << Json{{"payment_status", "pending"}} << QStringList{u"PENDING"_s} << QStringList();
        // A return trip's ticket names the other leg and what it was paid.
        QTest::newRow("one way names no other leg")
            << Json::object() << QStringList{u"Paid Amount :"_s}
            << QStringList{u"Return journey"_s, u"Outbound journey"_s, u"this journey"_s, u"both journeys"_s};
        QTest::newRow("outbound with its way back, refunded")
            << Json{{"return_booking_id", "BK-1001-R"},
                    {"other_leg",
                     {{"booking_id", "BK-1001-R"}, {"pick_location_name", "Alexandria"}, {"drop_location_name", "Cairo"},
                      {"journeydata", "2025-03-12"}, {"pick_stand_time", "1:00 PM"}, {"startime", "12:30 PM"},
                      {"paidamount", "160"}, {"payment_status", "paid"}, {"cancel_status", "1"}, {"refund", "1"}}}}
            << QStringList{u"Return journey"_s, u"#BK-1001-R"_s, u"Alexandria to Cairo"_s, u"12-03-2025"_s,
                           u"1:00 PM"_s, u"Paid: EGP 160.00"_s, u"Status: REFUNDED"_s,
                           u"Paid for this journey:"_s, u"Paid for both journeys: EGP 400.00"_s}
            << QStringList{u"Paid Amount :"_s, u"Outbound journey"_s, u"12:30 PM"_s};
        QTest::newRow("way back kept from before the legs were linked")
            << Json{{"booking_id", "BK-1001-R"}, {"outbound_booking_id", "BK-1001"}}
            << QStringList{u"Outbound journey"_s, u"Paid for this journey:"_s}
            << QStringList{u"Return journey"_s, u"both journeys"_s, u"Paid: "_s};
    }
    void optionalRows()
    {
        QFETCH(Json, extra);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const auto pdf = TicketInvoice::generatePdf(booking(extra));
        QVERIFY(pdf.ok());
        const QString text = readBack(*pdf).text;
        for (const auto &p : present)
            QVERIFY2(text.contains(p), qPrintable(p + u" missing from:\n"_s + text));
        for (const auto &a : absent)
            QVERIFY2(!text.contains(a), qPrintable(a + u" found in:\n"_s + text));
    }

    void statusAndColour_data()
    {
        QTest::addColumn<Json>("fields");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("refunded and cancelled") << Json{{"refund", "1"}, {"cancel_status", "1"}} << u"REFUNDED"_s
                                                << QColor(0xFF9800);
        QTest::newRow("cancelled") << Json{{"cancel_status", 1}, {"payment_status", "paid"}} << u"CANCELLED"_s
                                   << QColor(0xF44336);
        QTest::newRow("paid any case") << Json{{"payment_status", "Paid"}} << u"PAID"_s << QColor(0x4CAF50);
        QTest::newRow("unpaid") << Json{{"payment_status", "unpaid"}} << u"UNPAID"_s << QColor(Qt::black);
        QTest::newRow("nothing") << Json::object() << u"UNKNOWN"_s << QColor(Qt::black);
    }
    void statusAndColour()
    {
        QFETCH(Json, fields);
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        const auto b = BookingHistoryModel::fromJson(fields);
        QCOMPARE(TicketInvoice::statusText(b), status);
        QCOMPARE(TicketInvoice::statusColor(b), colour);
    }

    // Day, month, year with dashes, and the booking's time on a 12-hour
    // clock with its marker, in the ticket's digits: the Arabic ticket says
    // its date and time the way the English one does.
    void dates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text"); // null for missing
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        QTest::newRow("date-time") << u"en"_s << u"2025-03-09 14:05:00"_s << u"09-03-2025"_s << u"09-03-2025 02:05 PM"_s;
        QTest::newRow("date") << u"en"_s << u"2025-03-10"_s << u"10-03-2025"_s << u"10-03-2025 12:00 AM"_s;
        QTest::newRow("not iso") << u"en"_s << u"10/03/2025"_s << u"10/03/2025"_s << u"10/03/2025"_s;
        QTest::newRow("missing") << u"en"_s << QString() << u"N/A"_s << u"N/A"_s;
        QTest::newRow("empty") << u"en"_s << u""_s << u"N/A"_s << u"N/A"_s;
        QTest::newRow("date-time, Arabic") << u"ar"_s << u"2025-03-09 14:05:00"_s << u"٠٩-٠٣-٢٠٢٥"_s
                                           << u"٠٩-٠٣-٢٠٢٥ ٠٢:٠٥ م"_s;
        QTest::newRow("morning, Arabic") << u"ar"_s << u"2025-03-10T09:30:00"_s << u"١٠-٠٣-٢٠٢٥"_s
                                         << u"١٠-٠٣-٢٠٢٥ ٠٩:٣٠ ص"_s;
    }
    void dates()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        AppGlobals::setCurrentLanguageCode(language);
        const auto value = text.isNull() ? std::nullopt : std::optional<QString>(text);
        QCOMPARE(TicketInvoice::formatDate(value), date);
        QCOMPARE(TicketInvoice::formatDateTime(value), dateTime);
    }

    void aFontThatFailsIsAnErrorAndALaterBuildRetries()
    {
        auto broken = TicketInvoice::defaultResources();
        broken.boldFont = u"/nonexistent/Bold.ttf"_s;
        TicketInvoice::setResources(broken);
        const auto failed = TicketInvoice::generatePdf(booking());
        QVERIFY(!failed.ok());
        QVERIFY(failed.errorAs<ApiResponseException>().has_value());
        QVERIFY(!TicketInvoice::resourcesLoaded());

        auto noLogo = TicketInvoice::defaultResources();
        noLogo.logo = u":/no/such/logo.png"_s;
        TicketInvoice::setResources(noLogo);
        QVERIFY(!TicketInvoice::generatePdf(booking()).ok());

        TicketInvoice::setResources(TicketInvoice::defaultResources());
        QVERIFY(TicketInvoice::generatePdf(booking()).ok());
        QVERIFY(TicketInvoice::resourcesLoaded());
    }

    // The ticket screen: a failed build ends its spinner with the reason, and
    // its retry builds the ticket once the resources load again.
    void theTicketScreenShowsTheFailureAndRetries()
    {
        auto broken = TicketInvoice::defaultResources();
        broken.regularFont = u"/nonexistent/Regular.ttf"_s;
        TicketInvoice::setResources(broken);
        TicketInvoiceState state(booking(), std::nullopt);
        QVERIFY(state.loading());
        QTRY_VERIFY(!state.loading());
        QVERIFY(!state.errorText().isEmpty());
        QVERIFY(state.pdfUrl().isEmpty());

        TicketInvoice::setResources(TicketInvoice::defaultResources());
        state.retry();
        QVERIFY(!state.loading());
        QVERIFY(state.errorText().isEmpty());
        QVERIFY(state.bytes().has_value());
        QPdfDocument document;
        document.load(state.pdfUrl().toLocalFile());
        QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    }

    void ticketFileNames_data()
    {
        QTest::addColumn<QString>("bookingId");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << u"BK-1001"_s << u"ticket_BK-1001.pdf"_s;
        QTest::newRow("underscore kept") << u"a_b"_s << u"ticket_a_b.pdf"_s;
        QTest::newRow("climbing out") << u"../../etc/passwd"_s << u"ticket_etcpasswd.pdf"_s;
        QTest::newRow("separators and dots") << u"x/y\\z.pdf"_s << u"ticket_xyzpdf.pdf"_s;
        QTest::newRow("spaces and arabic") << u"BK 1 حجز"_s << u"ticket_BK1.pdf"_s;
        QTest::newRow("empty") << u""_s << u"ticket_.pdf"_s;
    }
    void ticketFileNames()
    {
        QFETCH(QString, bookingId);
        QFETCH(QString, name);
        QCOMPARE(TicketFile::safeName(bookingId), name);
        const auto path = TicketFile::pathFor(bookingId);
        QVERIFY(path.has_value());
        QCOMPARE(QFileInfo(*path).absolutePath(), TicketFile::folder());
        // A write's own file: the ticket's name, its process and its write.
        const QString prefix = name.chopped(4) + u'.' + QString::number(QCoreApplication::applicationPid()) + u'.';
        QVERIFY2(QFileInfo(*path).fileName().startsWith(prefix) && QFileInfo(*path).fileName().endsWith(u".pdf"_s),
                 qPrintable(QFileInfo(*path).fileName()));
        QVERIFY(TicketFile::pathFor(bookingId) != path);
    }

    // The printer (the printing plug-in) prints a PDF with pages and refuses
    // anything else, without a crash; with no printer chosen it prints nothing.
    void printingTakesOnlyAPdfWithPages_data()
    {
        const auto ticket = TicketInvoice::generatePdf(booking());
        QVERIFY(ticket.ok());
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("printed");
        QTest::newRow("a ticket") << *ticket << true;
        QTest::newRow("nothing") << QByteArray() << false;
        QTest::newRow("an error page") << QByteArray("<html><body>502 Bad Gateway</body></html>") << false;
        QTest::newRow("the first bytes of a ticket") << ticket->left(64) << false;
    }
    void printingTakesOnlyAPdfWithPages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, printed);
        QString error;
        DocumentPrinter *printer = DocumentPrinter::instance(&error);
        QVERIFY2(printer, qPrintable(error));
        const QString file = outputDir() + u"/printed.pdf"_s;
        QFile::remove(file);
        QCOMPARE(printer->printToFile(bytes, u"Document"_s, file), printed);
        if (printed) {
            const ReadBack page = readBack([&] {
                QFile out(file);
                return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
            }());
            QCOMPARE(page.pages, 1);
        }
        QVERIFY(!printer->printOnChosen(bytes));
    }

    // Under the app's own cache, never the shared temporary folder; the
    // folder and the file the passenger's alone whatever the umask; what
    // an earlier run left is gone; the screen's file goes with the screen.
    void ticketFileIsPrivate()
    {
        const mode_t before = ::umask(0);
        const auto path = TicketFile::write(u"BK-P"_s, "%PDF-1.4 ticket");
        ::umask(before);
        QVERIFY(path.has_value());
        const QString cache = QFileInfo(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).canonicalFilePath();
        QCOMPARE(QFileInfo(*path).absolutePath(), cache + u"/tickets"_s);
        QVERIFY(!path->startsWith(QFileInfo(QDir::tempPath()).canonicalFilePath() + u'/'));
        QCOMPARE(modeOf(QFileInfo(*path).absolutePath()), 0700);
        QCOMPARE(modeOf(*path), 0600);
        QVERIFY(!QFile::exists(leftoverTicket()));
        QVERIFY(!QFile::exists(endedCopysTicket()));
        QVERIFY(QFile::exists(runningCopysTicket()));
        QFile::remove(runningCopysTicket());
        // A second write of the same booking (a screen opened again before
        // the first closed) is a file of its own: the first's removal keeps it.
        const auto again = TicketFile::write(u"BK-P"_s, "%PDF-1.4 ticket");
        QVERIFY(again && *again != *path);
        TicketFile::remove(*path);
        QVERIFY(QFile::exists(*again));
        TicketFile::remove(*again);
        QVERIFY(!QFile::exists(*path));

        QString shown;
        {
            TicketInvoiceState screen(booking(), QByteArray("%PDF-1.4 shown"));
            shown = screen.pdfUrl().toLocalFile();
            QVERIFY(QFile::exists(shown));
            QCOMPARE(modeOf(shown), 0600);
        }
        QVERIFY(!shown.isEmpty());
        QVERIFY(!QFile::exists(shown));
    }

    // The success page's ticket: the service's ticket record of the booking
    // (in the passenger's language) when it comes, else the paid record.
    void successPageTicketIsTheServicesRecord_data()
    {
        QTest::addColumn<HttpResult>("reply");
        QTest::addColumn<QString>("place");
        const auto details = [](const Json &data) {
            return HttpResult::success(HttpResponse(200, QByteArray::fromStdString(
                                                             Json{{"status", "success"}, {"data", data}}.dump())));
        };
        QTest::newRow("the ticket record")
            << details(Json{{"booking_id", "BK-1001"}, {"pick_location_name", "القاهرة"}}) << u"القاهرة"_s;
        QTest::newRow("another booking's record")
            << details(Json{{"booking_id", "BK-9"}, {"pick_location_name", "القاهرة"}}) << u"Cairo"_s;
        QTest::newRow("a refusal") << HttpResult::success(HttpResponse(404, R"({"status":"failed"})")) << u"Cairo"_s;
        QTest::newRow("an error page") << HttpResult::success(HttpResponse(200, "<html>502</html>")) << u"Cairo"_s;
        QTest::newRow("no data") << details(nullptr) << u"Cairo"_s;
        QTest::newRow("no connection")
            << HttpResult::failure(TransportException(TransportException::Kind::Refused, u"refused"_s)) << u"Cairo"_s;
    }
    void successPageTicketIsTheServicesRecord()
    {
        QFETCH(HttpResult, reply);
        QFETCH(QString, place);
        const BookingHistoryModel ticket = SuccessFulPageState::ticketFromDetails(reply, booking());
        QCOMPARE(ticket.pickLocationName.value_or(QString()), place);
        QCOMPARE(ticket.bookingId.value_or(QString()), u"BK-1001"_s);
    }

    // Two writes of one booking's ticket are two files, each whole: the
    // screen that wrote one removes only its own.
    void ticketFilesOfOneBookingAreApart()
    {
        const auto first = TicketFile::write(u"BK-T"_s, "one");
        const auto second = TicketFile::write(u"BK-T"_s, "second");
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        for (const auto &[path, bytes] : {std::pair{*first, QByteArray("one")}, std::pair{*second, QByteArray("second")}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
        TicketFile::remove(*first);
        TicketFile::remove(*second);
        QVERIFY(!QFile::exists(*first) && !QFile::exists(*second));
    }
};

QTEST_MAIN(TestTicketPdf)
#include "tst_ticket_pdf.moc"
