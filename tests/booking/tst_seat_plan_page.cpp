/*
 * Loads the real seat plan page in a window against a fake booking controller and checks what it
 * draws, says and does when clicked. Fixture files become rows of seats, the rows go into the
 * fake's model, and the tests then search the item tree by object name, click tiles at their
 * centres and compare grabbed pictures. The picks are read back from the page state, the refusals
 * from the shared message host. One QML engine serves the whole run, while the view, the fake and
 * the page state are built anew for each test row.
 */
#include "NextFrame.h"
#include "AccessibilityWalk.h"
#include "AppProcess.h"
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "controllers/booking/SeatLayouts.h"
#include "controllers/booking/SeatPlanPageState.h"
#include "controllers/booking/SeatRowsModel.h"
#include "models/LanguageModel.h"
#include "platform/MessageHost.h"
#include "platform/QmlBridge.h"

#include <QAccessible>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

// What the page reads of the booking controller.
class FakeSeatPlan : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SeatRowsModel *seatRows READ seatRows CONSTANT)
    Q_PROPERTY(bool seatPlanLoading READ loading NOTIFY loadingChanged)
public:
    // Hands out the address of a member, so the model lives exactly as long as the fake. The
    // property can be CONSTANT because the pointer never changes; new plans reach the page through
    // the model's own signals.
    SeatRowsModel *seatRows() { return &m_rows; }
    bool loading() const { return m_loading; }
    void setLoading(bool loading)
    {
        // Emits on every call, also when the value is the same as before.
        m_loading = loading;
        emit loadingChanged();
    }
    SeatRowsModel m_rows;

signals:
    void loadingChanged();

private:
    bool m_loading = false;
};

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a predefined macro, Clang through __has_feature. The latter is
// tested in a nested #if because a preprocessor without it could not parse the call.
#define SEAT_PAGE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEAT_PAGE_TEST_ASAN 1
#endif
#endif

#ifdef SEAT_PAGE_TEST_ASAN
// Mesa's llvmpipe registers the unwind tables of its JIT code through malloc,
// which deadlocks with the sanitizer's full unwinding on malloc; softpipe
// draws the same pictures without a JIT. Set before the first window exists.
[[maybe_unused]] const bool softpipeChosen = [] {
    // A driver already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("GALLIUM_DRIVER"))
        qputenv("GALLIUM_DRIVER", "softpipe");
    return true;
}();
#endif

// Reads one fixture and turns it into rows with the app's own layout generator. A fixture that
// cannot be opened ends the whole run through qFatal, since no test could go on without its rows.
SeatLayouts::SeatRows rowsOf(const QString &fixture)
{
    QFile file(QStringLiteral(BUS_TEST_DATA_DIR "/seat_plans/") + fixture);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(fixture));
    const QByteArray bytes = file.readAll();
    return SeatLayouts::generateFor(SeatLayouts::Json::parse(bytes.constBegin(), bytes.constEnd())).rows;
}

// Walks the tree depth first, each parent before its children, so the order of the result follows
// the order of the items. A hidden item is left out but its children are still visited. The name
// is matched by prefix only: "seatTile_1" would also find "seatTile_10".
void collect(QQuickItem *item, const QString &prefix, QList<QQuickItem *> &out)
{
    if (item->objectName().startsWith(prefix) && item->isVisible())
        out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, prefix, out);
}

} // namespace

class TestSeatPlanPage : public QObject
{
    Q_OBJECT

    // One engine for every view: the platform singletons belong to one engine.
    std::unique_ptr<QQmlEngine> engine;
    // The view's page holds plain pointers to the plan and the state, so cleanup has to drop the
    // view before them.
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<FakeSeatPlan> plan;
    std::unique_ptr<SeatPlanPageState> state;

    QQuickItem *page() const { return view->rootObject(); }

    QList<QQuickItem *> tiles() const
    {
        QList<QQuickItem *> out;
        collect(page(), u"seatTile_"_s, out);
        return out;
    }

    QQuickItem *tile(const QString &label) const
    {
        // Compares the full name, because label 1 is also the start of 10 to 19. Gives null for a
        // label with no visible tile.
        for (QQuickItem *t : tiles()) {
            if (t->objectName() == u"seatTile_"_s + label)
                return t;
        }
        return nullptr;
    }

    // First visible item whose name begins with the given text, or null. A hidden item counts as
    // missing, so the tests use a null result to show that something is not on screen.
    QQuickItem *named(const QString &name) const
    {
        QList<QQuickItem *> out;
        collect(page(), name, out);
        return out.isEmpty() ? nullptr : out.first();
    }

    // Layouts are placed when the next frame is drawn.
    bool settled()
    {
        return waitForNextFrame(view.get(), 30000);
    }

    void showRows(const QString &fixture, int seats)
    {
        // Waits for the expected number of visible tiles first and for a drawn frame second: the
        // tiles exist before they are placed, and a click computed from an unplaced tile would
        // land elsewhere.
        plan->m_rows.setRows(rowsOf(fixture));
        QTRY_COMPARE(tiles().size(), seats);
        QVERIFY(settled());
    }

    void click(QQuickItem *item)
    {
        // The item must not be null. A 52 by 55 tile is clicked at (26, 27.5) of its own area,
        // mapped to the window.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    QColor pixelAt(const QImage &image, QQuickItem *item) const
    {
        // Samples the middle of the item's width, 4 units below its top edge. A window grab is in
        // device pixels, so the point is scaled: at ratio 2, a 52 wide tile at (100, 200) is read
        // at (252, 408).
        const QPointF p = item->mapToScene(QPointF(item->width() / 2, 4));
        return image.pixelColor((p * image.devicePixelRatio()).toPoint());
    }

    // The grid's whole content, also the rows scrolled out of sight.
    QImage grabGrid()
    {
        QQuickItem *grid = named(u"seatGrid"_s);
        // The content item is read by property name, as the grid's C++ type is not known here.
        // Each failure on the way gives a null image, which the caller checks.
        auto *content = grid ? grid->property("contentItem").value<QQuickItem *>() : nullptr;
        if (!content || content->childItems().isEmpty())
            return {};
        const auto result = content->childItems().first()->grabToImage();
        if (!result)
            return {};
        // The grab finishes later, through the event loop, so a spy attached after the request
        // still sees the signal.
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!ready.wait(5000))
            return {};
        return result->image();
    }

    void save(const QImage &image, const QString &name)
    {
        const QString path = testOutputDir(u"seat_plans"_s) + u'/' + name + u".png"_s;
        QVERIFY2(!image.isNull() && image.save(path), qPrintable(path));
    }

private slots:
    void initTestCase()
    {
        // Either a display or the offscreen platform will do. A failure here keeps QtTest from
        // running the test functions at all.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen"_s)
            QFAIL("needs a display: run the tests under xvfb-run (see the README)");
        // Types have to be registered before the engine loads a page that imports them.
        QmlBridge::registerPlatformTypes();
        // The page names its controls with the app's texts.
        CtmStrings::registerQmlTypes();
        engine = std::make_unique<QQmlEngine>();
    }

    void cleanupTestCase()
    {
        // Runs after the last cleanup, when no view uses the engine any more.
        engine.reset();
    }

    void init()
    {
        // The message host is shared by the whole process. Without clearing it, messages from an
        // earlier test would upset the checks that count the history or expect it empty.
        MessageHost::instance().closeSnackBar();
        MessageHost::instance().clearHistory();
        plan = std::make_unique<FakeSeatPlan>();
        state = std::make_unique<SeatPlanPageState>();
        view = std::make_unique<QQuickView>(engine.get(), nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // Must come before setSource, which creates the page at once and gives it these values.
        // Only pointers are passed; the test keeps ownership.
        view->setInitialProperties({{u"seatPlan"_s, QVariant::fromValue<QObject *>(plan.get())},
                                    {u"pageState"_s, QVariant::fromValue<QObject *>(state.get())}});
        view->setSource(QUrl(u"qrc:/qml/pages/booking_process/SeatPlanPage.qml"_s));
        // A page in the resources loads synchronously, so the status is final here. On failure the
        // first QML error becomes the message.
        QVERIFY2(view->status() == QQuickView::Ready, qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
        view->resize(400, 800);
        view->show();
        // Clicks and frame waits need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }

    void cleanup()
    {
        // The page goes first, so that none of its bindings can touch a deleted plan or state.
        view.reset();
        state.reset();
        plan.reset();
    }

    void drawsEveryLayout_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("seats");

        // The number is the count of seats in the fixture, which are labelled 1 up to that count.
        // The row's tag also names the saved picture.
        QTest::newRow("2-2") << u"layout_2x2.json"_s << 29;
        QTest::newRow("2-2 61") << u"layout_2x2_61.json"_s << 61;
        QTest::newRow("2-1") << u"layout_2x1.json"_s << 26;
        QTest::newRow("1-2") << u"layout_1x2.json"_s << 29;
        QTest::newRow("1-1") << u"layout_1x1.json"_s << 49;
        QTest::newRow("4-1") << u"layout_4x1.json"_s << 14;
    }

    // One tile per seat, whatever the service says of it (this page draws
    // booked, held and blocked seats like free ones); the driver is drawn.
    void drawsEveryLayout()
    {
        QFETCH(QString, fixture);
        QFETCH(int, seats);

        showRows(fixture, seats);
        QStringList labels;
        // Cuts off "seatTile_", which is nine characters long, and leaves the label.
        for (QQuickItem *t : tiles())
            labels << t->objectName().mid(9);
        QStringList expected;
        for (int i = 1; i <= seats; ++i)
            expected << QString::number(i);
        // One comparison covers the count, missing or doubled labels and the order of the tiles.
        QCOMPARE(labels, expected);
        QVERIFY(named(u"steeringCell"_s));
        QVERIFY(!named(u"seatPlanNoData"_s));

        // Tiles of a row sit side by side, left to right, at the 52 x 55 size.
        QQuickItem *one = tile(u"1"_s);
        QQuickItem *two = tile(u"2"_s);
        QCOMPARE(one->width(), 52.0);
        QCOMPARE(one->height(), 55.0);
        // Seat 2 is either to the right of seat 1 or on a lower row, which lets the narrow layouts
        // pass too.
        QVERIFY(one->mapToScene({}).x() < two->mapToScene({}).x() || one->mapToScene({}).y() < two->mapToScene({}).y());

        const QImage grid = grabGrid();
        QVERIFY(!grid.isNull());
        // Blanks in the tag become dashes: "2-2 61" is saved as layout-2-2-61.png.
        save(grid, u"layout-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(!view->grabWindow().isNull());
    }

    void showsPlaceholderWhileLoading()
    {
        // The rows are set before loading starts, so the placeholder has to win over a plan that
        // is already there.
        plan->m_rows.setRows(rowsOf(u"layout_4x1.json"_s));
        plan->setLoading(true);
        QTRY_VERIFY(named(u"skeletonSeatLayout"_s));
        QVERIFY(!named(u"seatGrid"_s));
        QVERIFY(named(u"skeletonDriver"_s) && named(u"skeletonDoor"_s));
        save(view->grabWindow(), u"skeleton"_s);

        // The grid comes back with the rows it had; they are not set again.
        plan->setLoading(false);
        QTRY_VERIFY(named(u"seatGrid"_s));
        QVERIFY(!named(u"skeletonSeatLayout"_s));
    }

    void showsNoDataWithoutPlan()
    {
        // A fresh fake has no rows and is not loading, so the label is expected without any
        // further step.
        QQuickItem *label = named(u"seatPlanNoData"_s);
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), u"No Data"_s);
        QCOMPARE(tiles().size(), 0);
        save(view->grabWindow(), u"no-data"_s);
    }

    void picksUpToSixSeats()
    {
        showRows(u"layout_2x2.json"_s, 29);
        // The picture of the untouched page, against which later pixels are compared.
        const QImage before = view->grabWindow();

        for (const QString &label : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s})
            click(tile(label));
        // Picks are kept in the order of the clicks, not sorted.
        QCOMPARE(state->pickedSeats(), (QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}));
        QVERIFY(MessageHost::instance().snackBarHistory().isEmpty());

        const QImage picked = view->grabWindow();
        QVERIFY(pixelAt(picked, tile(u"1"_s)) != pixelAt(before, tile(u"1"_s)));
        // Seat 8 was not clicked and must look the same, which shows that the change belongs to
        // the picked tiles and not to the whole page.
        QCOMPARE(pixelAt(picked, tile(u"8"_s)), pixelAt(before, tile(u"8"_s)));
        save(picked, u"picked-six"_s);

        // The seventh pick is refused: the selection stays at six and exactly one message appears.
        click(tile(u"8"_s));
        QCOMPARE(state->pickedSeats().size(), 6);
        QVERIFY(!state->isPicked(u"8"_s));
        const auto &history = MessageHost::instance().snackBarHistory();
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().kind, MessageHost::SnackBar::Kind::Titled);
        QCOMPARE(history.first().title, u"Alert"_s);
        QCOMPARE(history.first().message, u"Sorry, you can not book more than 6 seats at a time"_s);
        QCOMPARE(history.first().background, QColor(Qt::white));

        // A second click on a picked seat drops it even at the limit, and the others keep their
        // order.
        click(tile(u"3"_s));
        QCOMPARE(state->pickedSeats(), (QStringList{u"1"_s, u"2"_s, u"4"_s, u"5"_s, u"6"_s}));
        // The window is grabbed again on each try until the tile has its old colour back.
        QTRY_COMPARE(pixelAt(view->grabWindow(), tile(u"3"_s)), pixelAt(before, tile(u"3"_s)));
    }

    // The bus is drawn as seen from above in every language: the driver
    // stays at the left when the app is laid out right to left.
    void staysLeftToRightInArabic()
    {
        // An attached property can only be looked up by name with the page's own QML context,
        // which knows its imports. Inheritance is switched on too, so the mirroring reaches the
        // items inside the page.
        QQmlProperty mirror(page(), u"LayoutMirroring.enabled"_s, qmlContext(page()));
        QQmlProperty inherit(page(), u"LayoutMirroring.childrenInherit"_s, qmlContext(page()));
        QVERIFY(mirror.isValid() && inherit.isValid());
        QVERIFY(mirror.write(true) && inherit.write(true));
        showRows(u"layout_2x2.json"_s, 29);
        QQuickItem *driver = named(u"steeringCell"_s);
        QVERIFY(driver->mapToScene({}).x() < view->width() / 2);
        QVERIFY(tile(u"1"_s)->mapToScene({}).x() < tile(u"2"_s)->mapToScene({}).x());
        // The back arrow does follow the language.
        QQuickItem *back = named(u"seatPlanBackButton"_s);
        QVERIFY(back->mapToScene({}).x() > view->width() / 2);
        save(view->grabWindow(), u"arabic-2-2"_s);
    }

    // As a screen reader meets the page, in both languages: the back button
    // named in the language shown, every seat by its label and state, no icon glyph read
    // out, every control pressable and reachable by Tab.
    void namedAndPressableInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("seventh");
        QTest::newRow("English") << u"en"_s << u"Back"_s << u"Seat 7, free"_s;
        QTest::newRow("Arabic") << u"ar"_s << u"رجوع"_s << u"المقعد 7، متاح"_s;
    }
    void namedAndPressableInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, back);
        QFETCH(QString, seventh);
        // The page was built in init, before this change, so its names have to follow the language
        // while it is open.
        AppGlobals::setCurrentLanguageCode(language);
        CtmStrings::setLanguageObject(LanguageModel());
        showRows(u"layout_2x2.json"_s, 29);
        const QStringList problems = AccessibilityWalk::check(view.get());
        QAccessibleInterface *backButton = QAccessible::queryAccessibleInterface(named(u"seatPlanBackButton"_s));
        QAccessibleInterface *seat = QAccessible::queryAccessibleInterface(tile(u"7"_s));
        const QString backName = backButton ? backButton->text(QAccessible::Name) : QString();
        const QString seatName = seat ? seat->text(QAccessible::Name) : QString();
        // English is put back before the first check. A failed check leaves the function, and the
        // tests after it would otherwise run in Arabic.
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        CtmStrings::setLanguageObject(LanguageModel());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"\n  "_s)));
        QCOMPARE(backName, back);
        QCOMPARE(seatName, seventh);
    }

    // The texts are the service's when it has them, read as the page is built.
    void textsComeFromTheTextTable()
    {
        CtmStrings::setLanguageObject(LanguageModel::fromJson(LanguageModel::Json::parse(
            R"({"no_data": "لا توجد بيانات", "alert": "تنبيه", "sorry_can_not_booking": "لا يمكن حجز أكثر من 6 مقاعد"})")));
        // Built while the Arabic table is set and read after the table is emptied, so the texts
        // must have been taken when the state was constructed.
        SeatPlanPageState arabic;
        CtmStrings::setLanguageObject(LanguageModel());
        QCOMPARE(arabic.noDataText(), u"لا توجد بيانات"_s);
        // Six toggles are accepted; the seventh brings the refusal whose texts are checked below.
        for (int i = 1; i <= 7; ++i)
            arabic.toggleSeat(QString::number(i));
        QCOMPARE(arabic.pickedSeats().size(), 6);
        QCOMPARE(MessageHost::instance().snackBarHistory().last().title, u"تنبيه"_s);
        QCOMPARE(MessageHost::instance().snackBarHistory().last().message, u"لا يمكن حجز أكثر من 6 مقاعد"_s);
    }

    // Neither the driver's cell nor a door can be picked.
    void fixturesAreNotPickable()
    {
        showRows(u"layout_2x2.json"_s, 29);
        click(named(u"steeringCell"_s));
        QVERIFY(state->pickedSeats().isEmpty());
        // No tile carries the label 0.
        QVERIFY(!tile(u"0"_s));
    }

    // A plan that arrives while the page is open replaces the grid at once;
    // picks it still has stay picked.
    void newPlanReplacesTheGrid()
    {
        showRows(u"layout_2x2_61.json"_s, 61);
        // Seats 2 and 5 exist in both plans, so their picks should outlive the change from 61
        // seats to 14.
        click(tile(u"2"_s));
        click(tile(u"5"_s));

        showRows(u"layout_4x1.json"_s, 14);
        QCOMPARE(state->pickedSeats(), (QStringList{u"2"_s, u"5"_s}));
        // Dropping seat 2 by a click on its new tile shows that the new grid works on the same
        // picks.
        click(tile(u"2"_s));
        QCOMPARE(state->pickedSeats(), QStringList{u"5"_s});

        plan->m_rows.setRows({});
        QTRY_VERIFY(named(u"seatPlanNoData"_s));
    }
};

// Brings the GUI application that a window needs. The moc output is included below because the
// Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestSeatPlanPage)
#include "tst_seat_plan_page.moc"
