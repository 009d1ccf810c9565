import re
root='/work/wt/i14/'
p=root+'src/controllers/booking/BookingFlowHelper.h'
s=open(p).read()
s=s.replace('''#include <QString>
#include <optional>
''','''#include <QString>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>
''')
s=s.replace('''    static bool hasRequiredPassengerInfo(const BookingController &controller,
                                         const std::optional<QString> &profileFirstName,
                                         const std::optional<QString> &profileLoginMobile);
};''','''    static bool hasRequiredPassengerInfo(const BookingController &controller,
                                         const std::optional<QString> &profileFirstName,
                                         const std::optional<QString> &profileLoginMobile);

    // Ends a paid booking: `booking` (the confirmation's booking record)
    // becomes the last booking, or, without one, no last booking is kept, so
    // the success page never offers an older ticket. The applied offer and
    // the search form are cleared, the check-out road ends (its hold's
    // timeout no longer acts), and the success page replaces the whole stack,
    // opening the ticket when there is a booking.
    static void finishBooking(std::optional<nlohmann::ordered_json> booking = std::nullopt);
    static const QUrl &successPage();
};''')
open(p,'w').write(s)
p=root+'src/controllers/booking/BookingFlowHelper.cpp'
s=open(p).read()
s=s.replace('''#include "BookingController.h"
''','''#include "BookingController.h"
#include "FindTicketController.h"
#include "controllers/online_payment_intregration/CheckOutController.h"
#include "platform/ControllerRegistry.h"
#include "platform/Navigator.h"
''')
s=s.replace('''namespace {
''','''using namespace Qt::StringLiterals;

namespace {
''',1)
s+='''
const QUrl &BookingFlowHelper::successPage()
{
    static const QUrl url(u"qrc:/qml/pages/success_page/SuccessFulPage.qml"_s);
    return url;
}

void BookingFlowHelper::finishBooking(std::optional<nlohmann::ordered_json> booking)
{
    auto &registry = ControllerRegistry::instance();
    const auto controller = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    // An earlier booking of this run is not this one's ticket.
    controller->setLastBooking(std::move(booking));
    controller->setSelectedOffer(std::nullopt);
    if (registry.isRegistered<FindTicketController>()) {
        if (const auto form = registry.find<FindTicketController>())
            form->clearAfterBooking();
    }
    if (registry.isRegistered<CheckOutController>()) {
        if (const auto checkout = registry.find<CheckOutController>())
            checkout->endCheckoutRoad();
    }
    Navigator::instance().replaceAll(RouteSpec{successPage(), {{u"openTicket"_s, controller->hasLastBooking()}}});
}
'''
open(p,'w').write(s)
