// The PDF ticket's cost: one ticket built in English and in Arabic, beside a
// bare QPdfWriter page with one line of text in the same run, interleaved. The fonts and
// the logo are loaded once, before the timed builds, as the app keeps them.
//
// Run: build/bench/bench_ticket_pdf [repetitions] [--write FOLDER]
// (--write also saves the two tickets there, to look at their fonts and text).

#include "common/AppGlobals.h"
#include "controllers/tickets/TicketInvoice.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

BookingHistoryModel sample(bool arabic)
{
    return BookingHistoryModel::fromJson(
        {{"id", "1001"}, {"booking_id", "BK-1001"},
         {"pick_location_name", arabic ? "القاهرة" : "Cairo"}, {"drop_location_name", arabic ? "أسوان" : "Aswan"},
         {"pick_stand_name", arabic ? "رمسيس" : "Ramses"}, {"pick_stand_time", "10:00 PM"},
         {"drop_stand_name", arabic ? "محطة أسوان" : "Aswan station"}, {"drop_stand_time", "5:00 AM"},
         {"price", "300.00"}, {"discount", "0"}, {"paidamount", "300.00"}, {"seatnumber", "B3"}, {"totalseat", "1"},
         {"journeydata", "2025-03-10"}, {"payment_status", "paid"}, {"booking_date", "2025-03-09 14:05:00"},
         {"facility", "WiFi, AC"}, {"company_name", arabic ? "دلتا لاينز" : "Delta Lines"},
         {"fullName", "Mona Adel"}, {"mobile", "01001234567"},
         {"seatwithClass", Json::array({{{"seatnumber", "B3"}, {"seatclass", "Standard"}}})}});
}

QByteArray barePage()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.drawText(QPointF(20, 40), u"e-Ticket BK-1001"_s);
    painter.end();
    return bytes;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    const int repetitions = !args.isEmpty() && args.first().toInt() > 0 ? args.first().toInt() : 20;
    const qsizetype writeAt = args.indexOf(u"--write"_s);
    const QString folder = writeAt >= 0 ? args.value(writeAt + 1) : QString();
    try {
        TicketInvoice::initPdfResources();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "The ticket's fonts or logo could not be loaded (%s): nothing can be measured.\n",
                     e.what());
        return 2;
    }
    // Warm the text engine and the writer once; a ticket that cannot be
    // built, or a page with nothing in it, measures nothing.
    for (const bool arabic : {false, true}) {
        const auto ticket = TicketInvoice::generatePdf(sample(arabic));
        if (!ticket || ticket->isEmpty()) {
            std::fprintf(stderr, "The %s ticket could not be built: nothing can be measured.\n",
                         arabic ? "Arabic" : "English");
            return 2;
        }
    }
    if (barePage().isEmpty()) {
        std::fprintf(stderr, "The bare page could not be written: nothing can be measured.\n");
        return 2;
    }

    // Interleaved, one of each per round, so a busy machine slows all three
    // alike; the ratios are the medians of each round's ratios.
    std::vector<double> bareMs, englishMs, arabicMs, englishRatio, arabicRatio;
    const auto timeOnce = [](const std::function<void()> &work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    for (int i = 0; i < repetitions; ++i) {
        bareMs.push_back(timeOnce([] { (void)barePage(); }));
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        englishMs.push_back(timeOnce([] { (void)TicketInvoice::generatePdf(sample(false)); }));
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        arabicMs.push_back(timeOnce([] { (void)TicketInvoice::generatePdf(sample(true)); }));
        englishRatio.push_back(englishMs.back() / bareMs.back());
        arabicRatio.push_back(arabicMs.back() / bareMs.back());
    }
    const double bare = median(bareMs), english = median(englishMs), arabic = median(arabicMs);
    const double englishX = median(englishRatio), arabicX = median(arabicRatio);
    const auto size = TicketInvoice::generatePdf(sample(true))->size();
    if (!folder.isEmpty()) {
        for (const bool arabic : {false, true}) {
            AppGlobals::setCurrentLanguageCode(arabic ? u"ar"_s : u"en"_s);
            QFile file(folder + (arabic ? u"/ticket-ar.pdf"_s : u"/ticket-en.pdf"_s));
            if (!file.open(QIODevice::WriteOnly) || file.write(*TicketInvoice::generatePdf(sample(arabic))) < 0)
                std::fprintf(stderr, "Could not write %s\n", qPrintable(file.fileName()));
        }
    }

    const auto verdict = [](double ms, double ratio) { return ms < 50 && ratio <= 5 ? "met" : "NOT met"; };
    std::printf("bare QPdfWriter page, one line     %8.2f ms\n", bare);
    std::printf("ticket, English values              %8.2f ms (%.1fx the bare page; goal under 50 ms and <= 5x): %s\n",
                english, englishX, verdict(english, englishX));
    std::printf("ticket, Arabic values               %8.2f ms (%.1fx the bare page; goal under 50 ms and <= 5x): %s, "
                "%lld bytes\n",
                arabic, arabicX, verdict(arabic, arabicX), static_cast<long long>(size));
    return english < 50 && arabic < 50 && englishX <= 5 && arabicX <= 5 ? 0 : 1;
}
