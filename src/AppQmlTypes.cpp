/*
 * Registers by hand the C++ types and shared objects that QML imports, so a QML file that names
 * one of them loads only after this has run. The platform, text and theme modules register
 * themselves through their own functions; the screens' types are listed here under one module.
 * Three kinds of registration are used: types that QML creates itself, types it may only refer to,
 * and single objects shared with C++. The string in each call is the name QML sees, whatever the
 * class is called.
 */
#include "AppQmlTypes.h"

#include "Utils/DateHelper.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"
#include "common/ThemeHelper.h"
#include "controllers/auth/AccountFieldRules.h"
#include "controllers/auth/LoginPageState.h"
#include "controllers/auth/PasswordRecoveryState.h"
#include "controllers/auth/RegistrationPageState.h"
#include "controllers/booking/AddMemberController.h"
#include "controllers/booking/AddMemberScreenState.h"
#include "controllers/booking/FindTicketPageState.h"
#include "controllers/company_info/CompanyInfoPageState.h"
#include "controllers/company_info/ContactSupportScreenState.h"
#include "controllers/company_info/ServiceHtml.h"
#include "controllers/company_info/SupportScreenState.h"
#include "controllers/notifications/NotificationListState.h"
#include "controllers/offers/OfferDetailsScreenState.h"
#include "controllers/offers/OfferPageState.h"
#include "controllers/online_payment_intregration/PaySectionState.h"
#include "controllers/online_payment_intregration/StripeRePaymentState.h"
#include "controllers/payment_method/PaymentMethodOptions.h"
#include "controllers/profile/ChangePasswordPageState.h"
#include "controllers/profile/DeleteAccountScreenState.h"
#include "controllers/profile/EditProfileScreenState.h"
#include "controllers/profile/ProfilePageState.h"
#include "controllers/splash/SplashScreenState.h"
#include "controllers/tickets/BookingDetailsPageState.h"
#include "controllers/tickets/BookingHistoryPageState.h"
#include "controllers/tickets/SuccessFulPageState.h"
#include "controllers/tickets/TicketCancellationSheet.h"
#include "controllers/tickets/TicketInvoiceState.h"
#include "controllers/trip_details/DashedLinePainter.h"
#include "controllers/tickets/TicketPagesView.h"
#include "controllers/trip_details/DetailsPanelState.h"
#include "controllers/widgets/CustomDrawerWidget.h"
#include "controllers/widgets/ShapeClipper.h"
#include "platform/QmlBridge.h"
#include "platform/QrCodeItem.h"

#include <QQmlEngine>

void AppQmlTypes::registerAll()
{
    // A plain flag without a lock, so calls are expected from one thread. It keeps a second caller
    // in the same process, such as another test, from registering everything again.
    static bool done = false;
    if (done)
        return;
    // Set before the work rather than after it, so a call made from within one of the
    // registrations below would return at once.
    done = true;
    QmlBridge::registerPlatformTypes();
    CtmStrings::registerQmlTypes();
    ThemeHelper::registerQmlTypes();
    // One module name and version 1.0 serve every registration below, so a page reaches all of
    // them with a single import. A changed name here has to be changed in each QML file that
    // imports it.
    constexpr auto screens = "BusApp.Screens";
    qmlRegisterType<SplashScreenState>(screens, 1, 0, "SplashScreenState");
    qmlRegisterType<FindTicketPageState>(screens, 1, 0, "FindTicketPageState");
    // QML may use this type's name, properties and enums but cannot create an object of it: a page
    // that writes FindTicketController { } fails to load, with this text as the error. That keeps
    // pages on the shared instance instead of a second one with its own state.
    qmlRegisterUncreatableType<FindTicketController>(screens, 1, 0, "FindTicketController",
                                                     QStringLiteral("shared through the controller registry"));
    // The QML name differs from the class name here, as it does for some types further down
    // (QrCodeItem is QrCode in QML). Renaming the class leaves pages working; changing the string
    // breaks those that use it.
    qmlRegisterType<CustomDrawerWidget>(screens, 1, 0, "CustomDrawerState");
    qmlRegisterType<LoginPageState>(screens, 1, 0, "LoginPageState");
    qmlRegisterType<AddMemberScreenState>(screens, 1, 0, "AddMemberScreenState");
    qmlRegisterUncreatableType<AddMemberController>(screens, 1, 0, "AddMemberController",
                                                    QStringLiteral("shared through the controller registry"));
    qmlRegisterType<PaySectionState>(screens, 1, 0, "PaySectionState");
    qmlRegisterType<StripeRePaymentState>(screens, 1, 0, "StripeRePaymentState");
    // Registers an existing object, so QML and C++ work on the same one. The engine does not own
    // it: the object has to outlive each engine that uses it.
    qmlRegisterSingletonInstance(screens, 1, 0, "ShapeClipper", &ShapeClipper::instance());
    qmlRegisterSingletonInstance(screens, 1, 0, "DateHelper", &DateHelper::instance());
    qmlRegisterSingletonInstance(screens, 1, 0, "Money", &MoneyText::instance());
    qmlRegisterType<BookingHistoryPageState>(screens, 1, 0, "BookingHistoryPageState");
    qmlRegisterType<SuccessFulPageState>(screens, 1, 0, "SuccessFulPageState");
    // The error text shared by the three types below. Their objects reach a screen from C++, so
    // QML needs the types known but must not create them.
    const QString shownByC = QStringLiteral("made for its screen in C++");
    qmlRegisterUncreatableType<BookingDetailsPageState>(screens, 1, 0, "BookingDetailsPageState", shownByC);
    qmlRegisterUncreatableType<TicketInvoiceState>(screens, 1, 0, "TicketInvoiceState", shownByC);
    qmlRegisterUncreatableType<TicketCancellationSheet>(screens, 1, 0, "TicketCancellationSheetState", shownByC);
    qmlRegisterType<PaymentMethodOptions>(screens, 1, 0, "PaymentMethodOptions");
    qmlRegisterSingletonInstance(screens, 1, 0, "FieldRules", &AccountFieldRules::instance());
    qmlRegisterType<RegistrationPageState>(screens, 1, 0, "RegistrationPageState");
    qmlRegisterType<PasswordRecoveryState>(screens, 1, 0, "PasswordRecoveryState");
    qmlRegisterType<OfferPageState>(screens, 1, 0, "OfferPageState");
    qmlRegisterType<OfferDetailsScreenState>(screens, 1, 0, "OfferDetailsScreenState");
    qmlRegisterType<SupportScreenState>(screens, 1, 0, "SupportScreenState");
    qmlRegisterType<ContactSupportScreenState>(screens, 1, 0, "ContactSupportScreenState");
    qmlRegisterType<NotificationListState>(screens, 1, 0, "NotificationListState");
    qmlRegisterType<DetailsPanelState>(screens, 1, 0, "DetailsPanelState");
    qmlRegisterType<DashedLinePainter>(screens, 1, 0, "DashedLinePainter");
    qmlRegisterType<QrCodeItem>(screens, 1, 0, "QrCode");
    qmlRegisterType<TicketPagesView>(screens, 1, 0, "TicketPagesView");
    qmlRegisterSingletonInstance(screens, 1, 0, "ServiceHtml", &ServiceHtml::instance());
    qmlRegisterType<CompanyInfoPageState>(screens, 1, 0, "CompanyInfoPageState");
    qmlRegisterType<ProfilePageState>(screens, 1, 0, "ProfilePageState");
    qmlRegisterType<EditProfileScreenState>(screens, 1, 0, "EditProfileScreenState");
    qmlRegisterType<ChangePasswordPageState>(screens, 1, 0, "ChangePasswordPageState");
    qmlRegisterType<DeleteAccountScreenState>(screens, 1, 0, "DeleteAccountScreenState");
}
