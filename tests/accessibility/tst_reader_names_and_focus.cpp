#include "AccessibilityWalk.h"
#include "AppScreenHarness.h"
#include "QuickItems.h"
#include "ServiceTestEnvironment.h"

#include "common/CtmStrings.h"
#include "local_store/DBHelper.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

using namespace Qt::StringLiterals;

// What a screen reader and a keyboard user meet that Qt Quick does not give
// by itself, in English and Arabic: FAQ headings that say whether they are
// open.
class TestReaderNamesAndFocus : public QObject
{
    Q_OBJECT

    AppScreenHarness app;

    QQuickItem *item(const QString &name) const { return app.item(name); }
    QString focused() const
    {
        QQuickItem *focus = app.window->activeFocusItem();
        return focus ? focus->objectName() : QString();
    }

    static QAccessibleInterface *reader(QQuickItem *target)
    {
        AccessibilityWalk::activate();
        return target ? QAccessible::queryAccessibleInterface(target) : nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(app.start(), "needs a display: run the tests under xvfb-run (see the README)");
    }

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

    // An FAQ question's heading is expandable and says collapsed, then
    // expanded once Enter opens it, and collapsed again after Space; opening
    // another from the reader closes the first. The keyboard stays on the
    // heading it pressed (the cards are not rebuilt).
    void faqHeadingsSayWhetherTheyAreOpen_data() { AppScreenHarness::languageRows(); }
    void faqHeadingsSayWhetherTheyAreOpen()
    {
        QFETCH(QString, language);
        ServiceTestEnvironment env;
        QVERIFY(app.useLanguage(language));
        QVERIFY(app.openHome());
        Navigator::instance().pushNamed(u"/company_question"_s);
        QTRY_VERIFY_WITH_TIMEOUT(item(u"questionHeading1"_s), 15000);
        QVERIFY(app.settled());
        const auto open = [this](int index) {
            QAccessibleInterface *face = reader(item(u"questionHeading%1"_s.arg(index)));
            if (!face || !face->state().expandable)
                return -1;
            const QAccessible::State state = face->state();
            if (state.expanded == state.collapsed)
                return -2;
            return state.expanded ? 1 : 0;
        };
        QAccessibleInterface *first = reader(item(u"questionHeading0"_s));
        QVERIFY(first);
        QVERIFY(!first->text(QAccessible::Name).isEmpty());
        QCOMPARE(open(0), 0);
        QCOMPARE(open(1), 0);

        QVERIFY(app.focus(u"questionHeading0"_s));
        QTest::keyClick(app.window, Qt::Key_Return);
        QTRY_VERIFY(item(u"questionAnswer0"_s));
        QCOMPARE(open(0), 1);
        QCOMPARE(open(1), 0);
        QCOMPARE(focused(), u"questionHeading0"_s);

        // Another opened from the reader closes the first.
        QAccessibleInterface *second = reader(item(u"questionHeading1"_s));
        QVERIFY(second && second->actionInterface());
        second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(open(1), 1);
        QCOMPARE(open(0), 0);

        QVERIFY(app.focus(u"questionHeading1"_s));
        QTest::keyClick(app.window, Qt::Key_Space);
        QTRY_COMPARE(open(1), 0);
        QVERIFY(!item(u"questionAnswer1"_s));
        QCOMPARE(focused(), u"questionHeading1"_s);

        const QStringList problems = AccessibilityWalk::check(app.window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n  "_s)));
    }
};

QTEST_MAIN(TestReaderNamesAndFocus)
#include "tst_reader_names_and_focus.moc"
