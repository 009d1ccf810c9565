// The reading rules every service record is decoded with.

#include "ModelTestUtil.h"
#include "models/JsonRead.h"

#include <QTest>
#include <map>

using namespace Qt::StringLiterals;
using Json = JsonRead::Json;
using ModelTestUtil::failureOf;
using ModelTestUtil::none;
using ModelTestUtil::parse;
using ModelTestUtil::toVariant;

// Most rules are tested by a table of raw JSON texts and a test that parses the row and calls the
// reader. Parsing real text matters, because the parser is what makes 5 a whole number and 5.0 a
// real. An absent result is expected as `none`, an invalid QVariant, which differs from a valid
// QVariant holding an empty text. Refusals are caught by failureOf(), which takes type_error only;
// another exception escapes and fails the test.
class TestJsonRead : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row. A renamed slot loses its rows unless both change.
    void textForm_data();
    void textForm();
    void strictText_data();
    void strictText();
    void integer_data();
    void integer();
    void fallbackKeys_data();
    void fallbackKeys();
    void readOrder_data();
    void readOrder();
    void lenientWholeNumber_data();
    void lenientWholeNumber();
    void textList_data();
    void textList();
    void nonObjects();
};

// A value of any kind becomes text: numbers keep their kind, texts lose their quotes, lists and
// objects become JSON without spaces.
void TestJsonRead::textForm_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole number") << "12"_ba << u"12"_s;
    QTest::newRow("negative whole number") << "-7"_ba << u"-7"_s;
    QTest::newRow("zero") << "0"_ba << u"0"_s;
    QTest::newRow("real twelve keeps its point") << "12.0"_ba << u"12.0"_s;
    QTest::newRow("real zero is not 0") << "0.0"_ba << u"0.0"_s;
    QTest::newRow("negative real zero") << "-0.0"_ba << u"-0.0"_s;
    QTest::newRow("real with fraction") << "359.5"_ba << u"359.5"_s;
    QTest::newRow("shortest form of a tenth") << "0.1"_ba << u"0.1"_s;
    // The point is kept in exponent form too, so a real can never be taken for a whole number.
    QTest::newRow("large real still has a point") << "1e20"_ba << u"1.0e+20"_s;
    // This is 2^64 - 1, which does not fit a signed 64-bit number; a reader going through qint64
    // would print -1.
    QTest::newRow("largest unsigned") << "18446744073709551615"_ba << u"18446744073709551615"_s;
    QTest::newRow("true") << "true"_ba << u"true"_s;
    QTest::newRow("false") << "false"_ba << u"false"_s;
    // Blanks inside the quotes are part of the value and are not trimmed.
    QTest::newRow("text as it is") << "\" 87 \""_ba << u" 87 "_s;
    QTest::newRow("empty text") << "\"\""_ba << QString();
    QTest::newRow("arabic text") << "\"الإسكندرية\""_ba << u"الإسكندرية"_s;
    // The blanks between elements go, the text inside the list keeps its quotes, and 2.0 keeps its
    // point.
    QTest::newRow("list as compact json") << "[1, \"a\", 2.0]"_ba << u"[1,\"a\",2.0]"_s;
    QTest::newRow("object as compact json") << "{\"k\": null, \"b\": [true]}"_ba << u"{\"k\":null,\"b\":[true]}"_s;
}

void TestJsonRead::textForm()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    QCOMPARE(JsonRead::textForm(parse(value)), expected);

    // The same rule read from an object under a key.
    Json object = Json::object();
    object["v"] = parse(value);
    // The table has no null row because null has no text form here: under a key it reads as
    // absent, which could not equal the valid QVariant expected.
    QCOMPARE(toVariant(JsonRead::anyAsText(object, {"v"})), QVariant(expected));
}

// This rule converts nothing. Text is returned, null and a missing key are absent, and every other
// kind is refused.
void TestJsonRead::strictText_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("fails");

    QTest::newRow("text") << R"({"v": "Cairo"})"_ba << QVariant(u"Cairo"_s) << false;
    // QVariant(QString()) is valid although its text is empty, so this row expects a value that is
    // present.
    QTest::newRow("empty text is kept") << R"({"v": ""})"_ba << QVariant(QString()) << false;
    QTest::newRow("null") << R"({"v": null})"_ba << none << false;
    QTest::newRow("missing") << R"({"w": "x"})"_ba << none << false;
    // In the failing rows `none` only fills the column; the test returns before comparing it.
    QTest::newRow("whole number") << R"({"v": 5})"_ba << none << true;
    QTest::newRow("real") << R"({"v": 5.0})"_ba << none << true;
    QTest::newRow("truth value") << R"({"v": false})"_ba << none << true;
    QTest::newRow("list") << R"({"v": ["a"]})"_ba << none << true;
    QTest::newRow("object") << R"({"v": {}})"_ba << none << true;
}

void TestJsonRead::strictText()
{
    QFETCH(QByteArray, object);
    QFETCH(QVariant, expected);
    QFETCH(bool, fails);

    const Json json = parse(object);
    std::optional<QString> value;
    // When the reader throws, the assignment never happens and `value` stays empty.
    const auto failure = failureOf([&] { value = JsonRead::text(json, {"v"}); });
    QCOMPARE(failure.has_value(), fails);
    if (fails) {
        // The message has to name the key in quotes, so that a refused record tells which field
        // was wrong.
        QVERIFY2(failure->contains(u"\"v\""_s), qPrintable(*failure));
        return;
    }
    QCOMPARE(toVariant(value), expected);
    // A missing key and a null are both absent: no text, not an empty one.
    QCOMPARE(value.has_value(), expected.isValid());
}

// Only JSON whole numbers that fit a signed 64-bit number are accepted. Neither 5.0 nor "5" is
// converted, unlike in the lenient rule further down.
void TestJsonRead::integer_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("fails");

    QTest::newRow("whole number") << R"({"v": 128})"_ba << QVariant(qint64(128)) << false;
    QTest::newRow("negative") << R"({"v": -3})"_ba << QVariant(qint64(-3)) << false;
    QTest::newRow("zero") << R"({"v": 0})"_ba << QVariant(qint64(0)) << false;
    // 2^63 - 1, the last value that fits.
    QTest::newRow("largest 64-bit") << R"({"v": 9223372036854775807})"_ba
                                    << QVariant(qint64(9223372036854775807LL)) << false;
    QTest::newRow("null") << R"({"v": null})"_ba << none << false;
    QTest::newRow("missing") << R"({})"_ba << none << false;
    QTest::newRow("real without fraction") << R"({"v": 5.0})"_ba << none << true;
    QTest::newRow("text of digits") << R"({"v": "5"})"_ba << none << true;
    QTest::newRow("truth value") << R"({"v": true})"_ba << none << true;
    // One more than the largest value. The parser holds it as an unsigned number, and a plain
    // conversion to qint64 would turn it negative, so it has to be refused.
    QTest::newRow("too large for 64 bits") << R"({"v": 9223372036854775808})"_ba << none << true;
    QTest::newRow("list") << R"({"v": [1]})"_ba << none << true;
}

void TestJsonRead::integer()
{
    QFETCH(QByteArray, object);
    QFETCH(QVariant, expected);
    QFETCH(bool, fails);

    const Json json = parse(object);
    std::optional<qint64> value;
    const auto failure = failureOf([&] { value = JsonRead::integer(json, "v"); });
    QCOMPARE(failure.has_value(), fails);
    // After a refusal there is no value to compare; that it was refused is the whole result.
    if (!fails)
        QCOMPARE(toVariant(value), expected);
}

// One table serves two rules over the keys "a", "b" and "c": the text form takes any kind of
// value, the strict one only text. Where they differ, textFails is true and textValue is not
// looked at.
void TestJsonRead::fallbackKeys_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QVariant>("anyKind");  // text-form rule over "a", "b", "c"
    QTest::addColumn<bool>("textFails");    // strict-text rule over the same keys
    QTest::addColumn<QVariant>("textValue");

    QTest::newRow("first key wins") << R"({"a": "1", "b": "2", "c": "3"})"_ba
                                    << QVariant(u"1"_s) << false << QVariant(u"1"_s);
    // The JSON type keeps members in the order they were written, so a reader that walked the
    // object instead of the key list would return "3" here.
    QTest::newRow("order of the keys, not of the object") << R"({"c": "3", "b": "2", "a": "1"})"_ba
                                                          << QVariant(u"1"_s) << false << QVariant(u"1"_s);
    QTest::newRow("null first key falls back") << R"({"a": null, "b": "2"})"_ba
                                               << QVariant(u"2"_s) << false << QVariant(u"2"_s);
    QTest::newRow("last key alone") << R"({"c": "3"})"_ba << QVariant(u"3"_s) << false << QVariant(u"3"_s);
    // Only null and a missing key pass on to the next key. An empty text counts as a value and
    // ends the search.
    QTest::newRow("empty text does not fall back") << R"({"a": "", "b": "2"})"_ba
                                                   << QVariant(QString()) << false << QVariant(QString());
    QTest::newRow("all null") << R"({"a": null, "b": null, "c": null})"_ba << none << false << none;
    QTest::newRow("none present") << R"({"x": "1"})"_ba << none << false << none;
    // The first non-null value decides: a text further on does not rescue it.
    QTest::newRow("number before a text") << R"({"a": 5, "b": "2"})"_ba << QVariant(u"5"_s) << true << none;
    // The null is skipped and 5.0 decides: the text form gives "5.0", while the strict rule
    // refuses it.
    QTest::newRow("number after a null") << R"({"a": null, "b": 5.0})"_ba << QVariant(u"5.0"_s) << true << none;
}

void TestJsonRead::fallbackKeys()
{
    QFETCH(QByteArray, object);
    QFETCH(QVariant, anyKind);
    QFETCH(bool, textFails);
    QFETCH(QVariant, textValue);

    const Json json = parse(object);
    // Called outside failureOf(), as the text form must not throw for any row.
    QCOMPARE(toVariant(JsonRead::anyAsText(json, {"a", "b", "c"})), anyKind);
    std::optional<QString> value;
    const auto failure = failureOf([&] { value = JsonRead::text(json, {"a", "b", "c"}); });
    QCOMPARE(failure.has_value(), textFails);
    if (!textFails)
        QCOMPARE(toVariant(value), textValue);
}

// Guards against a reader whose answer depends on earlier reads, for instance one that starts
// looking where the last read ended. Members can be found in any order, in either object, and
// after members have moved.
void TestJsonRead::readOrder_data()
{
    // Reads on two twelve-key objects: "a:k3" reads key k3 of the first
    // (which holds "a3"), "b:k3" of the second ("b3"); "a:x" is a key neither
    // holds; "-a:k0" erases k0 from the first and "+a:k0" adds it back at
    // the end. Every read must give that object's value whatever came before.
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("the objects' own order") << QStringList{u"a:k0"_s, u"a:k1"_s, u"a:k2"_s, u"a:k11"_s};
    QTest::newRow("backwards") << QStringList{u"a:k11"_s, u"a:k10"_s, u"a:k5"_s, u"a:k0"_s};
    QTest::newRow("the same key twice") << QStringList{u"a:k4"_s, u"a:k4"_s, u"a:k5"_s, u"a:k5"_s};
    // A miss must not disturb the next read: k7 follows an absent key, and k0 lies before
    // everything read so far.
    QTest::newRow("absent keys between") << QStringList{u"a:k6"_s, u"a:x"_s, u"a:k7"_s, u"a:x"_s, u"a:k0"_s};
    QTest::newRow("two objects in turn") << QStringList{u"a:k3"_s, u"b:k3"_s, u"a:k4"_s, u"b:k9"_s, u"a:k10"_s};
    QTest::newRow("after the last key, the first")
        << QStringList{u"a:k11"_s, u"a:k0"_s, u"b:k11"_s, u"b:k0"_s};
    // Erasing k0 and k1 moves k11 from position 11 to 9 and k2 from 2 to 0, so a remembered
    // position would point at the wrong member. The read of k0 must find it absent.
    QTest::newRow("keys erased under the reads")
        << QStringList{u"a:k10"_s, u"-a:k0"_s, u"-a:k1"_s, u"a:k11"_s, u"a:k0"_s, u"a:k2"_s};
    // After k2 is erased and added again it stands last, at position 11, while k3 has moved to 2
    // and k11 to 10.
    QTest::newRow("a key moved to the end")
        << QStringList{u"a:k1"_s, u"-a:k2"_s, u"+a:k2"_s, u"a:k2"_s, u"a:k3"_s, u"a:k11"_s, u"a:k2"_s};
}

void TestJsonRead::readOrder()
{
    QFETCH(QStringList, steps);

    std::map<QString, Json> objects;
    for (const QString &name : {u"a"_s, u"b"_s}) {
        Json object = Json::object();
        for (int i = 0; i < 12; ++i)
            object["k" + std::to_string(i)] = (name + QString::number(i)).toStdString();
        objects[name] = object;
    }
    for (const QString &step : steps) {
        const bool erase = step.startsWith(u'-');
        const bool add = step.startsWith(u'+');
        // "-a:k0" loses its sign and gives "a", the part before the colon. The key is cut from the
        // whole step below, since the sign stands before the colon and never reaches it.
        const QString name = step.mid(erase || add ? 1 : 0).section(u':', 0, 0);
        const std::string key = step.section(u':', 1).toStdString();
        // A reference, so that erasing and adding change the stored object and later steps see the
        // result.
        Json &object = objects.at(name);
        if (erase) {
            object.erase(key);
            continue;
        }
        if (add) {
            // Puts back the value the key had at the start: for "k2" the digits after the k give
            // "a2". Later reads can then be checked by the same formula.
            object[key] = (name + QString::fromStdString(key.substr(1))).toStdString();
            continue;
        }
        // The expected result comes from a lookup of its own rather than from the reader. For
        // "a:x" the key is not held, and absence is expected.
        const bool held = object.contains(key);
        const auto value = JsonRead::text(object, {key.c_str()});
        QCOMPARE(toVariant(value), held ? QVariant(name + QString::fromStdString(key.substr(1))) : none);
        // "x" is in neither object, so this read misses once before it falls back to the key. As
        // every value here is text, both rules must agree.
        QCOMPARE(toVariant(JsonRead::anyAsText(object, {"x", key.c_str()})), toVariant(value));
    }
}

// Accepts a JSON whole number or a text of decimal digits with an optional sign and blanks around
// it. Everything else reads as absent; this rule refuses nothing.
void TestJsonRead::lenientWholeNumber_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("whole number") << R"({"v": 25})"_ba << QVariant(qint64(25));
    QTest::newRow("text of digits") << R"({"v": "25"})"_ba << QVariant(qint64(25));
    QTest::newRow("text with blanks") << R"({"v": " 25 "})"_ba << QVariant(qint64(25));
    QTest::newRow("negative text") << R"({"v": "-3"})"_ba << QVariant(qint64(-3));
    QTest::newRow("plus sign") << R"({"v": "+4"})"_ba << QVariant(qint64(4));
    // Nothing is rounded or cut: "25.0" and 10.0 are absent although their values are whole.
    QTest::newRow("text with point") << R"({"v": "25.0"})"_ba << none;
    QTest::newRow("real without fraction") << R"({"v": 10.0})"_ba << none;
    QTest::newRow("real with fraction") << R"({"v": 10.5})"_ba << none;
    QTest::newRow("words") << R"({"v": "abc"})"_ba << none;
    QTest::newRow("empty text") << R"({"v": ""})"_ba << none;
    QTest::newRow("sign alone") << R"({"v": "-"})"_ba << none;
    // Digits are read as decimal only. A reader that detected the base from the prefix would give
    // 16.
    QTest::newRow("hexadecimal") << R"({"v": "0x10"})"_ba << none;
    QTest::newRow("exponent") << R"({"v": "1e3"})"_ba << none;
    QTest::newRow("arabic-indic digits") << R"({"v": "٢٥"})"_ba << none;
    // Twenty digits exceed the 64-bit range, whose largest value has nineteen. The result is
    // absent, not the nearest value that fits.
    QTest::newRow("too large") << R"({"v": "99999999999999999999"})"_ba << none;
    QTest::newRow("truth value") << R"({"v": true})"_ba << none;
    QTest::newRow("list") << R"({"v": [25]})"_ba << none;
    QTest::newRow("null") << R"({"v": null})"_ba << none;
    QTest::newRow("missing") << R"({})"_ba << none;
}

void TestJsonRead::lenientWholeNumber()
{
    QFETCH(QByteArray, object);
    QFETCH(QVariant, expected);
    // Not wrapped in failureOf(), so a reader that throws for any of these rows fails the test.
    QCOMPARE(toVariant(JsonRead::lenientWholeNumber(parse(object), "v")), expected);
}

// A missing key and a null both give an empty list. A list that is there must hold nothing but
// texts.
void TestJsonRead::textList_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("failureMentions"); // empty: no failure

    QTest::newRow("texts") << R"({"v": ["Economy class", "VIP"]})"_ba
                           << QStringList{u"Economy class"_s, u"VIP"_s} << QString();
    QTest::newRow("empty list") << R"({"v": []})"_ba << QStringList() << QString();
    QTest::newRow("missing") << R"({})"_ba << QStringList() << QString();
    QTest::newRow("null") << R"({"v": null})"_ba << QStringList() << QString();
    QTest::newRow("not a list") << R"({"v": "VIP"})"_ba << QStringList() << u"\"v\" must be a list"_s;
    // The message must name the position, counted from 0: "VIP" at 0 is fine, the number at 1 is
    // not.
    QTest::newRow("number element") << R"({"v": ["VIP", 2]})"_ba << QStringList() << u"\"v\"[1]"_s;
    // Null is accepted in place of the whole list, but not as an element of it.
    QTest::newRow("null element") << R"({"v": [null]})"_ba << QStringList() << u"\"v\"[0]"_s;
}

void TestJsonRead::textList()
{
    QFETCH(QByteArray, object);
    QFETCH(QStringList, expected);
    QFETCH(QString, failureMentions);

    const Json json = parse(object);
    QStringList value;
    const auto failure = failureOf([&] { value = JsonRead::textList(json, "v"); });
    // A refusal must occur exactly when the row names a message, so an unexpected failure and a
    // missing one are both caught.
    QCOMPARE(failure.has_value(), !failureMentions.isEmpty());
    if (failure)
        QVERIFY2(failure->contains(failureMentions), qPrintable(*failure));
    else
        QCOMPARE(value, expected);
}

// Each value here is valid JSON of a kind that has no members.
void TestJsonRead::nonObjects()
{
    // A reply element that is not an object has no keys: the rules read it as
    // absent, and a record that needs an object says so instead of crashing.
    QVERIFY(!JsonRead::anyAsText(parse("[1, 2]"_ba), {"a"}));
    // Not a refusal: the strict rule objects to a wrong kind under a key, but here there is no key
    // to look at.
    QVERIFY(!JsonRead::text(parse("\"trip\""_ba), {"a"}));
    QVERIFY(JsonRead::asDecoded(parse("null"_ba), {"a"}).is_null());
    // The caller passes the name of what it wanted, and the message has to combine it with the
    // kind that was found.
    const auto failure = failureOf([] { JsonRead::requireObject(parse("\"trip\""_ba), "a trip"); });
    QVERIFY(failure);
    QVERIFY2(failure->contains(u"a trip must be an object, not a text"_s), qPrintable(*failure));
}

QTEST_GUILESS_MAIN(TestJsonRead)
#include "tst_json_read.moc"
