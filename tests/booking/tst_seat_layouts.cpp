/*
 * Checks how a booking service's JSON seat reply becomes rows of seat cells, and how a list model
 * then hands those rows to QML. Most slots are driven by a table: the _data slot lists replies and
 * expected results, and the slot of the same name runs once per table row. Replies come from
 * fixture files, inline JSON or embedded sample resources, and pass through layoutOf, generateFor,
 * a single template function or readReply. The results are reduced to plain lists of labels and
 * widths by small helpers, so a failure prints something readable. One reply per bus template is
 * also compared as text with a stored reference file.
 */
#include "controllers/booking/SeatLayouts.h"
#include "controllers/booking/SeatRowsModel.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = SeatLayouts::Json;
using Layout = SeatLayouts::Layout;
using Outcome = SeatLayouts::Reply::Outcome;

// Table columns carry these two types as Qt meta types. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(SeatLayouts::Layout)
Q_DECLARE_METATYPE(SeatLayouts::Reply::Outcome)

namespace {

// BUS_TEST_DATA_DIR has to expand to a string literal, because it is joined with "/seat_plans/" at
// compile time.
QString dataPath(const QString &name)
{
    return QStringLiteral(BUS_TEST_DATA_DIR "/seat_plans/") + name;
}

// An unreadable fixture ends the whole run through qFatal, so an empty result here means that the
// file itself is empty.
QByteArray fixtureBytes(const QString &name)
{
    QFile file(dataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// Parsing throws on invalid JSON, so this is for fixtures that hold valid text. Tests of broken
// bodies take fixtureBytes and leave the parsing to the code under test.
Json loadFixture(const QString &name)
{
    // Both iterators must point into one buffer that lives through the parse, hence the named
    // variable instead of two calls.
    const QByteArray bytes = fixtureBytes(name);
    return Json::parse(bytes.constBegin(), bytes.constEnd());
}

// Seat labels in reading order, found without the app's own helpers: a seat
// is a cell with a non-empty "seatNumber" that is not a door.
QStringList seatLabels(const SeatLayouts::SeatRows &rows)
{
    QStringList labels;
    for (const auto &row : rows) {
        for (const auto &position : row) {
            // An empty position is a gap such as the aisle and has no cell to ask. Doors are
            // skipped because some carry the label "0", which would break the comparison with
            // 1..n.
            if (!position || position->value("isDoor", false))
                continue;
            const auto it = position->find("seatNumber");
            if (it == position->end())
                continue;
            // A reply may replace a text label with a number. The text "12" is taken without its
            // quotes and the number 12 is dumped, so both give 12.
            const QString label = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                  : QString::fromStdString(it->dump());
            if (!label.isEmpty())
                labels << label;
        }
    }
    return labels;
}

// Gives "1" to "n" in order. For 0 the list is empty, which is how readReply() states that a
// failed reply must have no seats.
QStringList oneTo(int n)
{
    QStringList labels;
    for (int i = 1; i <= n; ++i)
        labels << QString::number(i);
    return labels;
}

// (width, how many rows) pairs spelled out, front to back.
QList<int> widths(std::initializer_list<std::pair<int, int>> runs)
{
    QList<int> out;
    for (const auto &[width, count] : runs)
        out.append(QList<int>(count, width));
    return out;
}

// Counts positions and not seats, so gaps, doors and the driver's cell are part of each width.
QList<int> widthsOf(const SeatLayouts::SeatRows &rows)
{
    QList<int> out;
    for (const auto &row : rows)
        out << static_cast<int>(row.size());
    return out;
}

// Returns the first match in reading order, or null. Doors are included here, unlike in
// seatLabels(), so the merge cases can look up door "0". The pointer leads into rows, which must
// stay alive and unchanged while it is used.
const Json *cellLabelled(const SeatLayouts::SeatRows &rows, const QString &label)
{
    for (const auto &row : rows) {
        for (const auto &position : row) {
            if (position && SeatLayouts::labelOf(*position) == label)
                return &*position;
        }
    }
    return nullptr;
}

using Generator = SeatLayouts::Result (*)(const Json &);

// Picks a template by name so a test can call it directly, whatever layout code the reply has. A
// name not listed here falls through to the 4-1 template, so a misspelt one in a table runs 4-1
// without any notice.
Generator generatorNamed(const QString &name)
{
    if (name == u"2-2"_s)
        return &SeatLayouts::generate2x2BusLayout;
    if (name == u"2-1"_s)
        return &SeatLayouts::_generate2x1CustomLayout;
    if (name == u"1-2"_s)
        return &SeatLayouts::_generate1x2Layout;
    if (name == u"1-1"_s)
        return &SeatLayouts::_generate1x1Layout;
    return &SeatLayouts::_generate4x1Layout;
}

// Compares with expected/<name>; on a mismatch writes <name>.actual beside it.
bool matchesGolden(const Json &actual, const QString &name)
{
    // One seat row a line, so a difference points at the row.
    QByteArray text = "[\n";
    // The comma is left off after the last row, which keeps the text valid JSON. With no rows the
    // result is just the two brackets.
    for (std::size_t i = 0; i < actual.size(); ++i)
        text += "  " + QByteArray::fromStdString(actual[i].dump()) + (i + 1 < actual.size() ? ",\n" : "\n");
    text += "]\n";
    const QString path = dataPath(u"expected/"_s + name);
    QFile reference(path);
    if (reference.open(QIODevice::ReadOnly) && reference.readAll() == text)
        return true;
    // The expected directory may not exist yet when the first reference is made, and opening a
    // file for writing does not create its directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path + u".actual"_s);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(text);
    qWarning("golden mismatch: compare %s with %s", qPrintable(path), qPrintable(out.fileName()));
    return false;
}

} // namespace

// Qt Test runs the private slots and pairs them by name: merges() gets its rows from
// merges_data(), so the two must be renamed together. A failed check returns from the slot, which
// ends only the current table row. The remaining rows still run.
class TestSeatLayouts : public QObject
{
    Q_OBJECT

private slots:
    // The samples live in the local service's library; naming its resources
    // here also keeps the linker from dropping that library as unused.
    void initTestCase() { Q_INIT_RESOURCE(demo_sample_data); }

    // The values after newRow() must follow the order and the exact types of the columns, while
    // QFETCH finds them by column name. Widths include gaps, so they do not add up to the seat
    // count: the 4-1 bus has five rows of 4, which is 20 positions, for 14 seats. The last column
    // is true for one fixture per template.
    void templates_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<Layout>("layout");
        QTest::addColumn<int>("seats");
        QTest::addColumn<QList<int>>("rowWidths");
        QTest::addColumn<bool>("golden");

        QTest::newRow("2-2, any other total: 29 seats")
            << u"layout_2x2.json"_s << Layout::TwoByTwo << 29 << widths({{4, 1}, {5, 8}}) << true;
        QTest::newRow("2-2, \"33\"") << u"layout_2x2_33.json"_s << Layout::TwoByTwo << 33 << widths({{4, 1}, {5, 9}}) << false;
        QTest::newRow("2-2, 61 as a number")
            << u"layout_2x2_61.json"_s << Layout::TwoByTwo << 61 << widths({{4, 1}, {5, 16}}) << false;
        QTest::newRow("2-2, empty seatlayout")
            << u"empty_seatlayout.json"_s << Layout::TwoByTwo << 29 << widths({{4, 1}, {5, 8}}) << false;
        QTest::newRow("2-1") << u"layout_2x1.json"_s << Layout::TwoByOne << 26 << widths({{4, 1}, {6, 7}, {5, 1}}) << true;
        QTest::newRow("2-1, 24 without back row")
            << u"layout_2x1_24.json"_s << Layout::TwoByOne << 24 << widths({{4, 1}, {6, 8}}) << false;
        QTest::newRow("1-2") << u"layout_1x2.json"_s << Layout::OneByTwo << 29 << widths({{4, 1}, {6, 8}, {5, 1}}) << true;
        QTest::newRow("1-2, \"24\" without back row")
            << u"layout_1x2_24.json"_s << Layout::OneByTwo << 24 << widths({{4, 1}, {6, 8}}) << false;
        QTest::newRow("1-1, total ignored") << u"layout_1x1.json"_s << Layout::OneByOne << 49 << widths({{5, 26}}) << true;
        QTest::newRow("4-1") << u"layout_4x1.json"_s << Layout::FourByOne << 14 << widths({{4, 5}}) << true;
        QTest::newRow("unknown code is 4-1")
            << u"layout_4x1_numeric_seatinfo.json"_s << Layout::FourByOne << 14 << widths({{4, 5}}) << false;
        QTest::newRow("no code is 4-1") << u"layout_none.json"_s << Layout::FourByOne << 14 << widths({{4, 5}}) << false;
    }

    // Every template lays its seats out once each, numbered 1..n in reading
    // order, with the driver first and the door of the driver's row.
    void templates()
    {
        QFETCH(QString, fixture);
        QFETCH(Layout, layout);
        QFETCH(int, seats);
        QFETCH(QList<int>, rowWidths);
        QFETCH(bool, golden);

        const Json reply = loadFixture(fixture);
        QCOMPARE(SeatLayouts::layoutOf(reply), layout);
        // generateFor() chooses the template from the reply itself, so the check of layoutOf()
        // just before tells a wrong choice apart from a wrong plan.
        const auto result = SeatLayouts::generateFor(reply);
        QVERIFY2(result.ok(), qPrintable(result.error));
        // This has to pass before front() is used below. Every expected list has at least one
        // width, so rows cannot be empty from here on.
        QCOMPARE(widthsOf(result.rows), rowWidths);
        QCOMPARE(seatLabels(result.rows), oneTo(seats));

        const auto &front = result.rows.front();
        QVERIFY(front.front().has_value());
        QCOMPARE(front.front()->value("isSteering", false), true);
        QCOMPARE(front.front()->value("id", std::string()), std::string("steering"));

        // The model works out its own count and labels from the same rows. Comparing both with
        // 1..n keeps the app's idea of a seat in step with the independent one in seatLabels().
        SeatRowsModel model;
        model.setRows(result.rows);
        QCOMPARE(model.count(), rowWidths.size());
        QCOMPARE(model.seatCount(), seats);
        QCOMPARE(model.seatLabels(), oneTo(seats));

        // One fixture per bus also pins every key of every cell.
        if (golden)
            QVERIFY(matchesGolden(SeatLayouts::toJson(result.rows), QFileInfo(fixture).completeBaseName() + u".rows.json"_s));
    }

    // Each row names one cell by its label and one key in it, and gives the value expected once
    // the reply's entry has been merged into the template's cell. Because the value is compact
    // JSON, its type is checked too: 1 is a number, while "\"150\"" is a text with its quotes.
    void merges_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // compact JSON, "<missing>" for no key

        const auto row = [](const char *name, const QString &file, const QString &label, const QString &key,
                            const QString &expected) {
            QTest::newRow(name) << file << label << key << expected;
        };
        // The 2-2 bus matches entries by seatNumber. Seat 12 shows both sides of a merge: the
        // entry's number 12 finds the template's seat 12 although the types differ, and then
        // replaces the label, so the expected value has no quotes. When seat 20 comes twice, the
        // later entry decides.
        const QString s22 = u"layout_2x2.json"_s;
        row("2-2 booked", s22, u"7"_s, u"isBooked"_s, u"1"_s);
        row("2-2 booked keeps template id", s22, u"7"_s, u"id"_s, u"7"_s);
        row("2-2 booked keeps wc false", s22, u"7"_s, u"wc"_s, u"false"_s);
        row("2-2 numeric label matches", s22, u"12"_s, u"seatClassName"_s, u"\"Business\""_s);
        row("2-2 service value wins", s22, u"12"_s, u"seatNumber"_s, u"12"_s);
        row("2-2 reserved carried", s22, u"15"_s, u"isReserved"_s, u"true"_s);
        row("2-2 later duplicate wins", s22, u"20"_s, u"isBooked"_s, u"0"_s);
        row("2-2 later duplicate's keys", s22, u"20"_s, u"price"_s, u"\"150\""_s);
        row("2-2 ignores seatName", s22, u"9"_s, u"isBooked"_s, u"0"_s);
        row("2-2 free seat has no hold key", s22, u"1"_s, u"isHold"_s, u"<missing>"_s);
        row("2-2 door 0 merges", u"layout_2x2_61.json"_s, u"0"_s, u"doorName"_s, u"\"Front\""_s);
        row("2-2 61 last seat booked", u"layout_2x2_61.json"_s, u"61"_s, u"isBooked"_s, u"1"_s);
        row("2-2 33 back row", u"layout_2x2_33.json"_s, u"33"_s, u"seatClassName"_s, u"\"Economy\""_s);
        row("2-2 empty seatlayout: all free", u"empty_seatlayout.json"_s, u"7"_s, u"isBooked"_s, u"0"_s);

        // The 2-1 bus matches by seatName instead. An entry with only a seatNumber leaves seat 7
        // free, the reverse of the 2-2 case where seatName is ignored for seat 9. A numeric
        // seatName still matches.
        const QString s21 = u"layout_2x1.json"_s;
        row("2-1 by seatName", s21, u"5"_s, u"isBooked"_s, u"1"_s);
        row("2-1 seat class", s21, u"5"_s, u"seatClassName"_s, u"\"Economy\""_s);
        row("2-1 seatNumber alone changes nothing", s21, u"7"_s, u"isBooked"_s, u"0"_s);
        row("2-1 numeric seatName", s21, u"10"_s, u"isHold"_s, u"1"_s);
        row("2-1 back row reserved", s21, u"26"_s, u"isReserved"_s, u"true"_s);
        row("2-1 service seatName carried", s21, u"26"_s, u"seatName"_s, u"\"26\""_s);
        row("2-1 24 last seat", u"layout_2x1_24.json"_s, u"24"_s, u"isBooked"_s, u"1"_s);

        const QString s12 = u"layout_1x2.json"_s;
        // Merging into the door must add the reply's keys without turning the door into a seat, so
        // isDoor is checked next to the merged doorName.
        row("1-2 door 0 merges", s12, u"0"_s, u"doorName"_s, u"\"Front door\""_s);
        row("1-2 door 0 stays a door", s12, u"0"_s, u"isDoor"_s, u"true"_s);
        row("1-2 door 0 inside", s12, u"0"_s, u"inSide"_s, u"true"_s);
        row("1-2 booked", s12, u"4"_s, u"isBooked"_s, u"1"_s);
        row("1-2 seat class", s12, u"28"_s, u"seatClassName"_s, u"\"VIP\""_s);
        row("1-2 24 held", u"layout_1x2_24.json"_s, u"24"_s, u"isHold"_s, u"1"_s);

        const QString s11 = u"layout_1x1.json"_s;
        row("1-1 booked", s11, u"1"_s, u"isBooked"_s, u"1"_s);
        row("1-1 reserved", s11, u"49"_s, u"isReserved"_s, u"true"_s);
        row("1-1 class", s11, u"49"_s, u"seatClassName"_s, u"\"Sleeper\""_s);

        // The 4-1 bus has rules of its own. Seats 4 and 13 can be blocked through forth_seat and
        // lastSheet, the label stays the template's text, and a null isBooked becomes 0. The door
        // uses up id 5 after seats 1 to 4, so later ids are one higher than their labels: seat 11
        // has id 12.
        const QString s41 = u"layout_4x1.json"_s;
        row("4-1 booked", s41, u"2"_s, u"isBooked"_s, u"1"_s);
        row("4-1 booked not held", s41, u"2"_s, u"isHold"_s, u"0"_s);
        row("4-1 booked not blocked", s41, u"2"_s, u"isBlocked"_s, u"0"_s);
        row("4-1 forth_seat blocks 4", s41, u"4"_s, u"isBlocked"_s, u"1"_s);
        row("4-1 lastSheet blocks 13 over the service", s41, u"13"_s, u"isBlocked"_s, u"1"_s);
        row("4-1 held", s41, u"6"_s, u"isHold"_s, u"1"_s);
        row("4-1 null booked falls back to 0", s41, u"6"_s, u"isBooked"_s, u"0"_s);
        row("4-1 blocked by the service", s41, u"8"_s, u"isBlocked"_s, u"1"_s);
        row("4-1 id runs one ahead past the door", s41, u"11"_s, u"id"_s, u"12"_s);
        row("4-1 label kept over the service's", s41, u"11"_s, u"seatNumber"_s, u"\"11\""_s);
        row("4-1 class carried", s41, u"11"_s, u"seatClassName"_s, u"\"Business\""_s);
        row("4-1 free seat", s41, u"14"_s, u"isBooked"_s, u"0"_s);
        // Counterparts of the two blocking cases above: the same seats 4 and 13 must stay
        // unblocked when forth_seat is a number or lastSheet is "0".
        row("4-1 numeric forth_seat does not block", u"layout_4x1_numeric_seatinfo.json"_s, u"4"_s,
            u"isBlocked"_s, u"0"_s);
        row("4-1 lastSheet \"0\" does not block", u"layout_4x1_numeric_seatinfo.json"_s, u"13"_s,
            u"isBlocked"_s, u"0"_s);
        row("no code merges as 4-1", u"layout_none.json"_s, u"1"_s, u"isBooked"_s, u"1"_s);
    }

    void merges()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, label);
        QFETCH(QString, key);
        QFETCH(QString, expected);

        // The result needs a name because the cell pointer below leads into its rows.
        const auto result = SeatLayouts::generateFor(loadFixture(fixture));
        QVERIFY2(result.ok(), qPrintable(result.error));
        const Json *cell = cellLabelled(result.rows, label);
        QVERIFY2(cell, qPrintable(u"no cell labelled "_s + label));
        const auto it = cell->find(key.toStdString());
        // An absent key is shown as <missing>, while a key holding null would be dumped as null,
        // so the two cannot be confused.
        const QString actual = it == cell->end() ? u"<missing>"_s : QString::fromStdString(it->dump());
        QCOMPARE(actual, expected);
    }

    // The 4-1 door and the driver's cell have no label and are left alone.
    void fourByOneDoorStaysAsGiven()
    {
        // Calls the 4-1 template directly, so the outcome does not depend on how the layout code
        // is read.
        const auto result = SeatLayouts::_generate4x1Layout(loadFixture(u"layout_4x1.json"_s));
        QVERIFY(result.ok());
        const auto &door = result.rows.at(1).at(3);
        QVERIFY(door.has_value());
        // Comparing the whole dumped cell also catches a key that was added or moved, which a look
        // at single values would miss. The empty seatNumber is what leaves this door without a
        // label.
        QCOMPARE(QString::fromStdString(door->dump()),
                 uR"({"id":5,"seatNumber":"","isBooked":0,"isDoor":true,"isHold":0})"_s);
        QCOMPARE(QString::fromStdString(result.rows.at(0).at(0)->dump()), uR"({"id":"steering","isSteering":true})"_s);
    }

    // The loop puts the same six unusable replies to each of the five templates, which makes 30
    // rows. The rows after it concern a single template: 1-1 rejects a numeric seatName, which 2-1
    // accepts, and only 4-1 is given a bad seatinfo here.
    void malformed_data()
    {
        QTest::addColumn<QString>("generator");
        QTest::addColumn<QByteArray>("reply");

        for (const QString &g : {u"2-2"_s, u"2-1"_s, u"1-2"_s, u"1-1"_s, u"4-1"_s}) {
            QTest::addRow("%s: null", qPrintable(g)) << g << QByteArray("null");
            QTest::addRow("%s: a list", qPrintable(g)) << g << QByteArray("[]");
            QTest::addRow("%s: empty object", qPrintable(g)) << g << QByteArray("{}");
            QTest::addRow("%s: seatlayout null", qPrintable(g)) << g << QByteArray(R"({"seatlayout": null})");
            QTest::addRow("%s: seatlayout an object", qPrintable(g)) << g << fixtureBytes(u"seatlayout_not_list.json"_s);
            QTest::addRow("%s: seatlayout a text", qPrintable(g)) << g << QByteArray(R"({"seatlayout": "1,2"})");
        }
        QTest::newRow("1-1: seatName a number") << u"1-1"_s << fixtureBytes(u"layout_1x1_numeric_seatname.json"_s);
        QTest::newRow("4-1: seatinfo a text") << u"4-1"_s << fixtureBytes(u"seatinfo_not_map.json"_s);
        QTest::newRow("4-1: seatinfo a list") << u"4-1"_s << QByteArray(R"({"seatinfo": [], "seatlayout": []})");
    }

    // A reply a template cannot use gives an empty plan and a message, never a throw.
    void malformed()
    {
        QFETCH(QString, generator);
        QFETCH(QByteArray, reply);

        const Json json = Json::parse(reply.constBegin(), reply.constEnd());
        // The template is called by name because generateFor() would send a reply without a layout
        // code to 4-1, and the other four would go untested.
        const auto result = generatorNamed(generator)(json);
        QVERIFY(!result.ok());
        QVERIFY(result.rows.empty());
        QVERIFY2(result.error.startsWith(u"The seat plan cannot be shown: "_s), qPrintable(result.error));
        // The same in Arabic, with no English words but the reply's own keys.
        QVERIFY2(result.errorArabic.startsWith(u"تعذر عرض مخطط المقاعد: "_s), qPrintable(result.errorArabic));
        // Quoted keys such as "seatlayout" are cut out first, since they stay in Latin letters in
        // the Arabic text. After that, three Latin letters in a row count as a leftover English
        // word. Removal edits the string in place, so it works on a copy.
        const QString words = QString(result.errorArabic).remove(QRegularExpression(u"\"[A-Za-z_]+\""_s));
        QVERIFY2(!words.contains(QRegularExpression(u"[A-Za-z]{3,}"_s)), qPrintable(result.errorArabic));
    }

    // What breaks one template may be irrelevant to another.
    void toleratedOddities_data()
    {
        QTest::addColumn<QString>("generator");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("seats");

        QTest::newRow("2-2 ignores a text seatinfo") << u"2-2"_s << QByteArray(R"({"seatinfo": "1", "seatlayout": []})") << 29;
        QTest::newRow("2-1 takes a numeric seatName") << u"2-1"_s << QByteArray(R"({"seatlayout": [[{"seatName": 3}]]})") << 26;
        QTest::newRow("4-1 takes a null seatinfo") << u"4-1"_s << QByteArray(R"({"seatinfo": null, "seatlayout": []})") << 14;
        QTest::newRow("rows of junk are skipped")
            << u"1-2"_s << QByteArray(R"({"seatlayout": [1, "a", [null, 2, []], {"seatName": "1"}]})") << 29;
        QTest::newRow("totalseat 61.0 is not 61") << u"2-2"_s << QByteArray(R"({"totalseat": 61.0, "seatlayout": []})") << 29;
    }

    void toleratedOddities()
    {
        QFETCH(QString, generator);
        QFETCH(QByteArray, reply);
        QFETCH(int, seats);

        const auto result = generatorNamed(generator)(Json::parse(reply.constBegin(), reply.constEnd()));
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(seatLabels(result.rows), oneTo(seats));
    }

    // The code has to match exactly, as text. " 2-2" with its leading blank, the number 22, null,
    // a missing key and a reply that is not an object must all give 4-1 and must not throw.
    void layoutCode_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Layout>("layout");

        QTest::newRow("2-2") << QByteArray(R"({"layout": "2-2"})") << Layout::TwoByTwo;
        QTest::newRow("2-1") << QByteArray(R"({"layout": "2-1"})") << Layout::TwoByOne;
        QTest::newRow("1-2") << QByteArray(R"({"layout": "1-2"})") << Layout::OneByTwo;
        QTest::newRow("1-1") << QByteArray(R"({"layout": "1-1"})") << Layout::OneByOne;
        QTest::newRow("4-1") << QByteArray(R"({"layout": "4-1"})") << Layout::FourByOne;
        QTest::newRow("blank around the code") << QByteArray(R"({"layout": " 2-2"})") << Layout::FourByOne;
        QTest::newRow("a number") << QByteArray(R"({"layout": 22})") << Layout::FourByOne;
        QTest::newRow("null") << QByteArray(R"({"layout": null})") << Layout::FourByOne;
        QTest::newRow("absent") << QByteArray("{}") << Layout::FourByOne;
        QTest::newRow("not an object") << QByteArray("[]") << Layout::FourByOne;
    }

    void layoutCode()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Layout, layout);
        QCOMPARE(SeatLayouts::layoutOf(Json::parse(reply.constBegin(), reply.constEnd())), layout);
    }

    // Three outcomes are told apart. Anything but a success status is ServerError. A success
    // without a numeric response of 200 or without a seatlayout list is NoPlan, and an empty list
    // still counts as a plan. hasMessage is true for bodies that cannot be parsed, are not an
    // object or do not suit their template.
    void readReply_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("seats");
        QTest::addColumn<bool>("hasMessage");

        QTest::newRow("a plan") << fixtureBytes(u"layout_1x2.json"_s) << Outcome::NewPlan << 29 << false;
        QTest::newRow("an empty seatlayout is a plan")
            << fixtureBytes(u"empty_seatlayout.json"_s) << Outcome::NewPlan << 29 << false;
        QTest::newRow("response 200.0 counts as 200")
            << QByteArray(R"({"status": "success", "response": 200.0, "layout": "1-1", "seatlayout": []})")
            << Outcome::NewPlan << 49 << false;
        QTest::newRow("response as a text")
            << QByteArray(R"({"status": "success", "response": "200", "seatlayout": []})") << Outcome::NoPlan << 0 << false;
        QTest::newRow("no seatlayout")
            << QByteArray(R"({"status": "success", "response": 200})") << Outcome::NoPlan << 0 << false;
        QTest::newRow("seatlayout null")
            << QByteArray(R"({"status": "success", "response": 200, "seatlayout": null})") << Outcome::NoPlan << 0 << false;
        // The body has a message of its own, yet hasMessage is false: the service's text is not
        // passed on in the reply's message.
        QTest::newRow("status error")
            << QByteArray(R"({"status": "error", "response": 200, "message": "x", "seatlayout": []})")
            << Outcome::ServerError << 0 << false;
        QTest::newRow("no status") << QByteArray(R"({"response": 200, "seatlayout": []})") << Outcome::ServerError << 0 << false;
        QTest::newRow("a plan a template cannot use")
            << fixtureBytes(u"seatinfo_not_map.json"_s) << Outcome::ServerError << 0 << true;
        QTest::newRow("empty body") << QByteArray() << Outcome::ServerError << 0 << true;
        QTest::newRow("HTML page") << QByteArray("<html><body>502</body></html>") << Outcome::ServerError << 0 << true;
        // Only the first 60 bytes of a good fixture are kept, so the JSON breaks off before its
        // closing brace.
        QTest::newRow("truncated JSON")
            << fixtureBytes(u"layout_2x2.json"_s).left(60) << Outcome::ServerError << 0 << true;
        QTest::newRow("a list") << QByteArray("[]") << Outcome::ServerError << 0 << true;
        QTest::newRow("a bare text") << QByteArray("\"success\"") << Outcome::ServerError << 0 << true;
    }

    void readReply()
    {
        QFETCH(QByteArray, body);
        QFETCH(Outcome, outcome);
        QFETCH(int, seats);
        QFETCH(bool, hasMessage);

        const auto reply = SeatLayouts::readReply(body);
        QCOMPARE(reply.outcome, outcome);
        // Checked for failures too: with 0 seats expected, a reply that is not a plan must not
        // leave any seats in rows.
        QCOMPARE(seatLabels(reply.rows), oneTo(seats));
        QCOMPARE(!reply.message.isEmpty(), hasMessage);
    }

    // The unavailable labels are written in reading order, because the test collects them row by
    // row and compares the lists in order.
    void demoServiceSamples_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("seats");
        QTest::addColumn<QStringList>("unavailable");

        QTest::newRow("2-2") << u"seat_plan_2x2.json"_s << 33
                             << QStringList{u"3"_s, u"4"_s, u"10"_s, u"17"_s, u"18"_s, u"22"_s, u"29"_s, u"32"_s, u"33"_s};
        QTest::newRow("2-1") << u"seat_plan_2x1.json"_s << 26
                             << QStringList{u"2"_s, u"5"_s, u"6"_s, u"11"_s, u"12"_s, u"14"_s, u"24"_s, u"25"_s};
        QTest::newRow("1-2") << u"seat_plan_1x2.json"_s << 29
                             << QStringList{u"1"_s, u"8"_s, u"9"_s, u"13"_s, u"20"_s, u"28"_s, u"29"_s};
        QTest::newRow("1-1") << u"seat_plan_1x1.json"_s << 49
                             << QStringList{u"3"_s, u"4"_s, u"15"_s, u"16"_s, u"31"_s, u"40"_s, u"47"_s, u"48"_s};
        QTest::newRow("4-1") << u"seat_plan_4x1.json"_s << 14
                             << QStringList{u"2"_s, u"4"_s, u"6"_s, u"9"_s, u"12"_s, u"14"_s};
    }

    // The local booking service's sample plans make whole seat maps.
    void demoServiceSamples()
    {
        QFETCH(QString, sample);
        QFETCH(int, seats);
        QFETCH(QStringList, unavailable);

        // The path leads into the resources that initTestCase() registers, so that slot has to run
        // first. Qt Test calls it before the other tests.
        QFile file(u":/demo/data/seat_plans/"_s + sample);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const auto reply = SeatLayouts::readReply(file.readAll());
        QCOMPARE(reply.outcome, Outcome::NewPlan);
        QCOMPARE(seatLabels(reply.rows), oneTo(seats));

        // Reads the seats back through the model's role, the way a QML view does, so the samples
        // are checked from raw body to displayed state.
        SeatRowsModel model;
        model.setRows(reply.rows);
        QStringList taken;
        for (int r = 0; r < model.rowCount(); ++r) {
            for (const QVariant &p : model.data(model.index(r), SeatRowsModel::PositionsRole).toList()) {
                if (p.toMap().value(u"unavailable"_s).toBool())
                    taken << p.toMap().value(u"label"_s).toString();
            }
        }
        QCOMPARE(taken, unavailable);
    }

    // The flags are read by type. For isBooked, isHold and isBlocked a numeric 1 counts, even as
    // 1.0, but the text "1" does not. isReserved needs a real true, so 1 is not enough, and a
    // reserved seat is not unavailable for that reason alone.
    void rowsModelReadings_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<bool>("reserved");

        QTest::newRow("free") << QByteArray(R"({"seatNumber": "3", "isBooked": 0})") << u"seat"_s << u"3"_s << false << false;
        QTest::newRow("booked") << QByteArray(R"({"seatNumber": "3", "isBooked": 1})") << u"seat"_s << u"3"_s << true << false;
        QTest::newRow("held") << QByteArray(R"({"seatNumber": 3, "isHold": 1})") << u"seat"_s << u"3"_s << true << false;
        QTest::newRow("blocked as 1.0") << QByteArray(R"({"seatNumber": "3", "isBlocked": 1.0})") << u"seat"_s << u"3"_s << true << false;
        QTest::newRow("booked as the text 1 is free")
            << QByteArray(R"({"seatNumber": "3", "isBooked": "1"})") << u"seat"_s << u"3"_s << false << false;
        QTest::newRow("reserved") << QByteArray(R"({"seatNumber": "3", "isReserved": true})") << u"seat"_s << u"3"_s << false << true;
        QTest::newRow("reserved as 1 is not")
            << QByteArray(R"({"seatNumber": "3", "isReserved": 1})") << u"seat"_s << u"3"_s << false << false;
        QTest::newRow("driver") << QByteArray(R"({"id": "steering", "isSteering": true})") << u"steering"_s << QString() << false << false;
        QTest::newRow("door 0") << QByteArray(R"({"id": 0, "seatNumber": "0", "isDoor": true})") << u"door"_s << u"0"_s << false << false;
        QTest::newRow("wc") << QByteArray(R"({"wc": true})") << u"wc"_s << QString() << false << false;
    }

    void rowsModelReadings()
    {
        QFETCH(QByteArray, cell);
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(bool, unavailable);
        QFETCH(bool, reserved);

        // describe() needs no model, so one cell can be tested alone. A key missing from the map
        // reads as false or as empty text.
        const QVariantMap d = SeatRowsModel::describe(Json::parse(cell.constBegin(), cell.constEnd()));
        QCOMPARE(d.value(u"kind"_s).toString(), kind);
        QCOMPARE(d.value(u"label"_s).toString(), label);
        QCOMPARE(d.value(u"unavailable"_s).toBool(), unavailable);
        QCOMPARE(d.value(u"reserved"_s).toBool(), reserved);
    }

    // QML gets the rows as a reset model, positions with the whole cell.
    void rowsModelForQml()
    {
        SeatRowsModel model;
        // Both spies must be connected before setRows(), as they record only signals sent after
        // that.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &SeatRowsModel::rowsChanged);
        QVERIFY(model.isEmpty());

        // The result is a temporary that is gone after this statement, so the model has to keep
        // its own rows for the reads below.
        model.setRows(SeatLayouts::generateFor(loadFixture(u"layout_4x1.json"_s)).rows);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.rowCount(), 5);

        // The second row of the 4-1 bus holds booked seat 2 first and the door at index 3, the
        // same door that fourByOneDoorStaysAsGiven() checks.
        const QVariantList second = model.data(model.index(1), SeatRowsModel::PositionsRole).toList();
        QCOMPARE(second.size(), 4);
        const QVariantMap booked = second.at(0).toMap();
        QCOMPARE(booked.value(u"label"_s).toString(), u"2"_s);
        QCOMPARE(booked.value(u"unavailable"_s).toBool(), true);
        QCOMPARE(booked.value(u"cell"_s).toMap().value(u"isBooked"_s).toInt(), 1);
        QCOMPARE(second.at(3).toMap().value(u"kind"_s).toString(), u"door"_s);
        const QVariantList first = model.data(model.index(0), SeatRowsModel::PositionsRole).toList();
        QCOMPARE(first.at(1).toMap().value(u"kind"_s).toString(), u"gap"_s);

        // A gap looks different in the two forms. The model's role gives it a map of kind "gap",
        // while the plain list holds an invalid QVariant, which QML sees as undefined. Both checks
        // use index 1 of the front row.
        const QVariantList plain = SeatRowsModel::toVariantList(model.rows());
        QCOMPARE(plain.size(), 5);
        QVERIFY(!plain.at(0).toList().at(1).isValid());
        QCOMPARE(plain.at(0).toList().at(0).toMap().value(u"id"_s).toString(), u"steering"_s);

        // Setting no rows is how a plan is cleared, and must bring back the empty state and a seat
        // count of 0.
        model.setRows({});
        QVERIFY(model.isEmpty());
        QCOMPARE(model.seatCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSeatLayouts)
#include "tst_seat_layouts.moc"
