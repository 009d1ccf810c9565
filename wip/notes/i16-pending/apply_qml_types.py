p='/work/wt/i16/src/AppQmlTypes.cpp'
s=open(p).read()
s=s.replace('#include "controllers/splash/SplashScreenState.h"\n','''#include "controllers/splash/SplashScreenState.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "controllers/tickets/BookingHistoryPageState.h"
#include "controllers/tickets/SuccessFulPageState.h"
#include "controllers/tickets/TicketCancellationSheet.h"
#include "controllers/tickets/TicketInvoiceState.h"
''')
s=s.replace('''    qmlRegisterSingletonInstance(screens, 1, 0, "DateHelper", &DateHelper::instance());''','''    qmlRegisterSingletonInstance(screens, 1, 0, "DateHelper", &DateHelper::instance());
    qmlRegisterType<BookingHistoryPageState>(screens, 1, 0, "BookingHistoryPageState");
    qmlRegisterType<SuccessFulPageState>(screens, 1, 0, "SuccessFulPageState");
    const QString shownByC = QStringLiteral("made for its screen in C++");
    qmlRegisterUncreatableType<BookingDetailsPageState>(screens, 1, 0, "BookingDetailsPageState", shownByC);
    qmlRegisterUncreatableType<TicketInvoiceState>(screens, 1, 0, "TicketInvoiceState", shownByC);
    qmlRegisterUncreatableType<TicketCancellationSheet>(screens, 1, 0, "TicketCancellationSheetState", shownByC);''')
open(p,'w').write(s)
