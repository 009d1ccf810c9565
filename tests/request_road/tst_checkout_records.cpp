// The pay-later record and the checkout state that trip search and booking set.

#include "controllers/online_payment_intregration/CheckOutController.h"
#include "models/PayLaterModel.h"
#include "platform/ControllerRegistry.h"
#include "platform/DeploymentSettings.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// Covers two independent parts: the JSON that PayLaterModel produces, and the defaults and change
// signals of CheckOutController. ControllerRegistry and DeploymentSettings outlive a single test,
// so the tests that use them clear them again at the end.
class TestCheckoutRecords : public QObject
{
    Q_OBJECT

private slots:
    void payLaterMapHasFourTextsInOrder()
    {
        const PayLaterModel model(u"BK-1002"_s, u"{\"status\":\"success\",\"amount\":\"300\"}"_s, u"250.50"_s,
                                  u"3"_s);
        // The payment detail is itself JSON but travels as one text, which is why its quotes are
        // escaped. The whole dump is compared, so the key order counts; it is not alphabetical,
        // and an object that sorts its keys would fail.
        QCOMPARE(QString::fromStdString(model.toJson().dump()),
                 u"{\"booking_id\":\"BK-1002\",\"paydetail\":\"{\\\"status\\\":\\\"success\\\",\\\"amount\\\":\\\"300\\\"}\","
                 "\"paidamount\":\"250.50\",\"pay_method\":\"3\"}"_s);
        // Kept in a variable because items() refers to the object it is called on; a temporary
        // would be gone before the loop body ran.
        const auto map = model.toJson();
        for (const auto &[key, value] : map.items())
            QVERIFY2(value.is_string(), key.c_str());
        // Empty values stay texts, never null.
        QCOMPARE(QString::fromStdString(PayLaterModel().toJson().dump()),
                 u"{\"booking_id\":\"\",\"paydetail\":\"\",\"paidamount\":\"\",\"pay_method\":\"\"}"_s);
    }

    void paymentDetailComesFromTheDeployment()
    {
        // Only the detail comes from the settings; booking id, amount and method are the
        // arguments, passed in that order.
        DeploymentSettings::instance().set(u"pay_later_payment_detail"_s, u"{\"status\":\"success\"}"_s);
        const auto model = PayLaterModel::withConfiguredDetail(u"BK-9"_s, u"300"_s, u"1"_s);
        QCOMPARE(model.paydetail(), u"{\"status\":\"success\"}"_s);
        QCOMPARE(model.bookingId(), u"BK-9"_s);
        QCOMPARE(model.paidamount(), u"300"_s);
        QCOMPARE(model.payMethod(), u"1"_s);
        DeploymentSettings::instance().reset();
    }

    void checkoutStartsWithNothingChosen()
    {
        auto &registry = ControllerRegistry::instance();
        // Without this an earlier registration would be returned and the defaults below would not
        // be those of a new controller.
        registry.clear();
        const auto checkout = registry.putIfAbsent<CheckOutController>([] { return std::make_shared<CheckOutController>(); });
        QVERIFY(checkout->isInitialised());
        QCOMPARE(checkout->tripId(), QString(u""_s));
        // Needed beside the comparison above, since QString treats null and empty as equal.
        QVERIFY(!checkout->tripId().isNull());
        // -1 stands for no choice, because 0 is a valid first index.
        QCOMPARE(checkout->selectedBoardingIndex(), -1);
        QCOMPARE(checkout->selectedDroppingIndex(), -1);
        QCOMPARE(checkout->boardingStandId(), QString(u""_s));
        QCOMPARE(checkout->droppingStandId(), QString(u""_s));
        QVERIFY(!checkout->isSecondLeg());
        // An existing registration stays.
        QCOMPARE(registry.putIfAbsent<CheckOutController>([] { return std::make_shared<CheckOutController>(); }),
                 checkout);
        registry.clear();
    }

    void checkoutFieldsTellTheirObservers()
    {
        CheckOutController checkout;
        QSignalSpy trip(&checkout, &CheckOutController::tripIdChanged);
        QSignalSpy boarding(&checkout, &CheckOutController::selectedBoardingIndexChanged);
        QSignalSpy stand(&checkout, &CheckOutController::boardingStandIdChanged);
        QSignalSpy leg(&checkout, &CheckOutController::isSecondLegChanged);

        checkout.setTripId(u"101"_s);
        // The same value again must stay silent, so the count remains 1.
        checkout.setTripId(u"101"_s);
        QCOMPARE(trip.count(), 1);
        // The setter has to look at isNull() too: going from "101" to null to "" gives counts 2
        // and 3, though null == "" is true for QString.
        checkout.setTripId(QString()); // none is not the empty text
        QCOMPARE(trip.count(), 2);
        QVERIFY(checkout.tripId().isNull());
        checkout.setTripId(u""_s);
        QCOMPARE(trip.count(), 3);

        checkout.setSelectedBoardingIndex(-1);
        // -1 is already the starting value, so nothing has changed.
        QCOMPARE(boarding.count(), 0);
        checkout.setSelectedBoardingIndex(2);
        QCOMPARE(boarding.count(), 1);
        checkout.setBoardingStandId(u"11"_s);
        QCOMPARE(stand.count(), 1);
        checkout.setIsSecondLeg(true);
        checkout.setIsSecondLeg(true);
        QCOMPARE(leg.count(), 1);
        // Reads through the meta-object, which proves that the field is a declared property under
        // this name and not just a C++ getter.
        QCOMPARE(checkout.property("isSecondLeg").toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestCheckoutRecords)
#include "tst_checkout_records.moc"
