#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "RequestRoadEndpoints.h"
#include "ServiceTestEnvironment.h"
#include "../results/ResultsTestSupport.h"

#include "common/CtmStrings.h"
#include "controllers/booking/AddMemberController.h"
#include "controllers/booking/BookingController.h"
#include "controllers/settings/SettingController.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QQuickItem>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ResultsTestSupport;

// What the keyboard reaches and where it lands, in English and Arabic: every
// place of the location sheet by Tab, each scrolled into view; Tab out of a
// note of several lines; a new passenger form on its first empty field; the
// keyboard back on the control that opened a sheet; a new results list at
// its top.
class TestKeyboardReach : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    QQuickItem *focused() const { return app.window->activeFocusItem(); }
    QString focusedName() const { return focused() ? focused()->objectName() : u"none"_s; }

    // The popup of that name, open, as the item that holds its controls.
    QQuickItem *openPopup(const QString &name) const
    {
        for (QObject *object : app.window->findChildren<QObject *>(name)) {
            if (!object->inherits("QQuickPopup") || !object->property("opened").toBool())
                continue;
            auto *content = object->property("contentItem").value<QQuickItem *>();
            return content ? content->parentItem() : nullptr;
        }
        return nullptr;
    }

    // The whole of `item` lies inside `view` as drawn.
    static bool insideOf(const QQuickItem *item, const QQuickItem *view)
    {
        const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
        const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(at);
    }

    // The first shown item whose name starts with `prefix`.
    QString firstNamed(const QString &prefix) const
    {
        QString found;
        std::function<void(QQuickItem *)> look = [&](QQuickItem *at) {
            if (!at->isVisible() || !found.isEmpty())
                return;
            if (at->objectName().startsWith(prefix))
                found = at->objectName();
            for (QQuickItem *child : at->childItems())
                look(child);
        };
        look(app.window->contentItem());
        return found;
    }

    // `item` lies in the first trip's delegate (the card or a control of it).
    bool isInFirstCard(const QQuickItem *item) const
    {
        QQuickItem *list = app.item(u"tripList"_s);
        QQuickItem *delegate = app.item(u"tripCard0"_s);
        QQuickItem *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
        while (delegate && delegate->parentItem() != content)
            delegate = delegate->parentItem();
        for (const QQuickItem *up = item; delegate && up; up = up->parentItem()) {
            if (up == delegate)
                return true;
        }
        return false;
    }

    void openResults()
    {
        QVERIFY(openSampleResults());
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"tripCard0"_s), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"filterBar"_s), 20000);
        QVERIFY(app.still());
    }

private slots:
    void initTestCase() { QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)"); }

    void cleanup()
    {
        MessageHost::instance().hideLoading();
        MessageHost::instance().closeSnackBar();
        while (Navigator::instance().top() && Navigator::instance().top()->kind != Navigator::Kind::Page)
            Navigator::instance().close(Navigator::instance().topEntryId());
        QTRY_VERIFY(popupsStill(app.window));
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        DBHelper::object.logout();
    }

    void cleanupTestCase() { app.stop(); }

    // Tab from the search field goes through every place in the list's
    // order, each one in view when it has the keyboard, and round to the
    // field again; Shift+Tab goes back the same way.
    void locationSheetTabReachesEveryPlace_data() { AppScreenHarness::languageRows(); }
    void locationSheetTabReachesEveryPlace()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        const auto settings = ControllerRegistry::instance().find<SettingController>();
        QVERIFY(settings);
        // Enough places that most lie below the sheet's fold.
        QVERIFY2(settings->areaCount() > 20, qPrintable(QString::number(settings->areaCount())));
        QVERIFY(app.click(u"fromField"_s));
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(u"searchLocationSheet"_s), 15000);
        QVERIFY(app.still());
        QTRY_COMPARE(focusedName(), u"locationSearchField"_s);
        QQuickItem *list = app.item(u"locationList"_s);
        QVERIFY(list);
        const int places = list->property("count").toInt();
        QCOMPARE(places, settings->areaCount());
        for (int index = 0; index < places; ++index) {
            QTest::keyClick(app.window, Qt::Key_Tab);
            const QString wanted = u"locationRow"_s + QString::number(index);
            QTRY_COMPARE(focusedName(), wanted);
            QVERIFY(app.settled());
            QVERIFY2(insideOf(focused(), list), qPrintable(wanted + u" has the keyboard out of view"_s));
        }
        QVERIFY(app.shoot(u"location-sheet-last-place-"_s + language));
        QTest::keyClick(app.window, Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"locationSearchField"_s);
        QTest::keyClick(app.window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focusedName(), u"locationRow"_s + QString::number(places - 1));
        QTest::keyClick(app.window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focusedName(), u"locationRow"_s + QString::number(places - 2));
        QVERIFY(app.settled());
        QVERIFY(insideOf(focused(), list));
        // Enter on the place takes it, as a tap does.
        const QString chosen = focused()->property("name").toString();
        QTest::keyClick(app.window, Qt::Key_Space);
        QTRY_VERIFY(!openPopup(u"searchLocationSheet"_s));
        QTRY_COMPARE(app.item(u"fromField"_s)->property("name").toString(), chosen);
    }

    // Tab in the cancel sheet's note moves on and types nothing; Shift+Tab
    // comes back into it.
    void tabLeavesTheNote_data() { AppScreenHarness::languageRows(); }
    void tabLeavesTheNote()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        Navigator::instance().push({QUrl(u"qrc:/qml/pages/booking_process/BookingHistoryPage.qml"_s), {}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"ticketCard_BK-1003"_s), 15000);
        QString cancel;
        QTRY_VERIFY(!(cancel = firstNamed(u"ticketCancel_"_s)).isEmpty());
        QVERIFY(app.click(cancel));
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(u"ticketCancellationSheet"_s), 15000);
        QVERIFY(app.still());
        // The sheet reads the booking's cancellation terms as it opens; the
        // note takes the keyboard once they are in.
        QTRY_VERIFY_WITH_TIMEOUT(app.focus(u"cancelNote"_s), 20000);
        QVERIFY(app.still());
        QTRY_COMPARE(focusedName(), u"cancelNote"_s);
        app.typeKeys(u"late"_s);
        QTest::keyClick(app.window, Qt::Key_Tab);
        QTRY_VERIFY(focusedName() != u"cancelNote"_s);
        QCOMPARE(app.item(u"cancelNote"_s)->property("text").toString(), u"late"_s);
        QVERIFY(openPopup(u"ticketCancellationSheet"_s));
        QTest::keyClick(app.window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(focusedName(), u"cancelNote"_s);
        QTest::keyClick(app.window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(focusedName() != u"cancelNote"_s);
        QCOMPARE(app.item(u"cancelNote"_s)->property("text").toString(), u"late"_s);
    }

    // The second passenger's form opens on its empty name field, not on
    // the button the first form was saved with.
    void aNewFormOpensOnItsFirstEmptyField_data() { AppScreenHarness::languageRows(); }
    void aNewFormOpensOnItsFirstEmptyField()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        DBHelper::setStore(QString::fromLatin1(RequestRoadEndpoints::demoToken));
        QVERIFY(app.openHome());
        Navigator::instance().push(
            {QUrl(u"qrc:/qml/pages/booking_process/AddMemberScreen.qml"_s), {{u"ticketCount"_s, 2}}});
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"memberNameField"_s), 15000);
        QVERIFY(app.still());
        QTRY_COMPARE(focusedName(), u"memberNameField"_s);
        app.typeKeys(u"Mona Adel"_s);
        QTest::keyClick(app.window, Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"memberMobileField"_s);
        app.typeKeys(u"01012345678"_s);
        QTest::keyClick(app.window, Qt::Key_Tab);
        QTRY_COMPARE(focusedName(), u"saveMemberButton"_s);
        QTest::keyClick(app.window, Qt::Key_Space);
        const auto members = ControllerRegistry::instance().find<AddMemberController>();
        QVERIFY(members);
        QTRY_COMPARE_WITH_TIMEOUT(members->currentIndex(), 1, 15000);
        QTRY_COMPARE(app.text(u"memberNameField"_s), QString());
        QTRY_COMPARE(focusedName(), u"memberNameField"_s);
        QCOMPARE(app.text(u"memberHeading"_s),
                 CtmStrings::keyPassengerDetailsHeading().arg(language == u"ar"_s ? u"٢"_s : u"2"_s));
        QVERIFY(app.shoot(u"second-passenger-form-"_s + language));
    }

    // Filters, Reset, close: the keyboard is back on the filter bar and the
    // list has not moved; the same for the sheet closed by Escape.
    void closingASheetGivesTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("byEscape");
        for (const auto &[row, language] : {std::pair{"English", u"en"_s}, std::pair{"Arabic", u"ar"_s}}) {
            QTest::addRow("close button, %s", row) << language << false;
            QTest::addRow("Escape, %s", row) << language << true;
        }
    }
    void closingASheetGivesTheKeyboardBack()
    {
        QFETCH(QString, language);
        QFETCH(bool, byEscape);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        openResults();
        QQuickItem *list = app.item(u"tripList"_s);
        QVERIFY(list);
        // One operator's trips only, so that Reset brings the others back.
        const int all = list->property("count").toInt();
        QVERIFY(app.click(u"filterBar"_s));
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(u"filterSheet"_s), 15000);
        QVERIFY(app.still());
        QVERIFY(app.click(u"companyChip0"_s));
        QVERIFY(app.click(u"applyFiltersButton"_s));
        QTRY_VERIFY(!openPopup(u"filterSheet"_s));
        QTRY_VERIFY(list->property("count").toInt() < all);
        QVERIFY(app.still());
        QVERIFY(app.focus(u"filterBar"_s));
        const qreal top = list->property("contentY").toReal();
        QTest::keyClick(app.window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(u"filterSheet"_s), 15000);
        QVERIFY(app.still());
        QVERIFY(app.click(u"resetFiltersButton"_s));
        QVERIFY(app.still());
        if (byEscape)
            QTest::keyClick(app.window, Qt::Key_Escape);
        else
            QVERIFY(app.click(u"closeFilterSheetButton"_s));
        QTRY_VERIFY(!openPopup(u"filterSheet"_s));
        QVERIFY(app.still());
        QTRY_COMPARE(list->property("count").toInt(), all);
        QTRY_COMPARE(focusedName(), u"filterBar"_s);
        QCOMPARE(list->property("contentY").toReal(), top);
        QVERIFY(insideOf(app.item(u"routeHeader"_s), list));
    }

    // Modify search from a list scrolled down: the new list opens at its
    // top, the route summary in full under the bar, the keyboard at the top.
    void aNewResultsListOpensAtItsTop_data() { AppScreenHarness::languageRows(); }
    void aNewResultsListOpensAtItsTop()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        openResults();
        QQuickItem *list = app.item(u"tripList"_s);
        QVERIFY(list);
        // Scrolled to the end, as by a passenger reading the last trips; the
        // panel opened from the keyboard.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QVERIFY(app.settled());
        QVERIFY(!list->property("atYBeginning").toBool());
        QVERIFY(app.focus(u"modifySearchButton"_s));
        QTest::keyClick(app.window, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(openPopup(u"modifySearchOverlay"_s), 15000);
        QVERIFY(app.still());
        const auto searches = env.service().requestsTo(u"triplist"_s).size();
        QVERIFY(app.click(u"overlayTomorrowChip"_s));
        QVERIFY(app.click(u"modifySearchSubmit"_s));
        QTRY_VERIFY(!openPopup(u"modifySearchOverlay"_s));
        QTRY_VERIFY_WITH_TIMEOUT(env.service().requestsTo(u"triplist"_s).size() > searches, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(app.item(u"tripCard0"_s), 20000);
        QVERIFY(app.still());
        QTRY_VERIFY(list->property("atYBeginning").toBool());
        QVERIFY(insideOf(app.item(u"routeHeader"_s), list));
        QCOMPARE(list->property("currentIndex").toInt(), 0);
        // On the panel's opener, or on the first trip where the new cards
        // took it: either way at the top, in view.
        QTRY_VERIFY2(focusedName() == u"modifySearchButton"_s || isInFirstCard(focused()), qPrintable(focusedName()));
        QVERIFY(insideOf(focused(), list));
        QVERIFY(app.shoot(u"results-after-modify-"_s + language));
    }
};

QTEST_MAIN(TestKeyboardReach)
#include "tst_keyboard_reach.moc"
