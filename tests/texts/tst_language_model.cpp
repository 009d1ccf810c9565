/*
 * Checks how a JSON table of texts becomes a LanguageModel: which keys fill which fields, which
 * values make the whole table refused, and that texts are kept unchanged. Most tests walk the
 * model's own field table, whose entries pair a name and a key with a member pointer, so a new
 * field is covered without a new test. tableOfAllKeys() supplies a full valid table that a test
 * can then spoil in one place.
 */
#include "models/LanguageModel.h"

#include <QSet>
#include <QtTest>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Reaches a field by its name through the member pointer in the field table. The name must exist
// there; the result refers into the model, which has to outlive it.
const LanguageModel::Text &fieldOf(const LanguageModel &model, const char *name)
{
    const auto *info = LanguageModel::findField(QString::fromLatin1(name));
    Q_ASSERT(info);
    return model.*(info->member);
}

// Every key the model reads, each with its own text, the dropped keys included.
Json tableOfAllKeys()
{
    Json table = Json::object();
    // Each text is made from its key, so a field filled from the wrong key shows up as a mismatch.
    for (const auto &field : LanguageModel::fieldTable())
        table[field.key] = std::string("text of ") + field.key;
    for (const char *key : LanguageModel::droppedKeys())
        table[key] = std::string("dropped ") + key;
    return table;
}

} // namespace

class TestLanguageModel : public QObject
{
    Q_OBJECT

private slots:
    void tableHasEveryFieldAndKey()
    {
        QSet<QString> names;
        QSet<QString> keys;
        for (const auto &field : LanguageModel::fieldTable()) {
            names.insert(QLatin1StringView(field.name));
            keys.insert(QLatin1StringView(field.key));
        }
        // 426 fields with 426 different names but 424 keys: "policy" and "reviews" each fill two
        // fields. A field added or removed needs these numbers changed.
        QCOMPARE(LanguageModel::fieldTable().size(), std::size_t(426));
        QCOMPARE(names.size(), 426);
        QCOMPARE(keys.size(), 424);
        QSet<QString> dropped;
        for (const char *key : LanguageModel::droppedKeys())
            dropped.insert(QLatin1StringView(key));
        QCOMPARE(dropped.size(), 511);
        // A key is either read into a field or dropped, not both.
        QVERIFY(!dropped.intersects(keys));
    }

    // A missing key is no error; its field stays without a value, which differs from holding an
    // empty text.
    void emptyTableLeavesEveryFieldNull()
    {
        const auto model = LanguageModel::fromJson(Json::object());
        for (const auto &field : LanguageModel::fieldTable())
            QVERIFY2(!(model.*(field.member)), field.name);
    }

    // The dropped keys are in this table too, with valid texts, so the test also shows that their
    // presence disturbs no field.
    void everyKeyFillsItsFields()
    {
        const auto model = LanguageModel::fromJson(tableOfAllKeys());
        for (const auto &field : LanguageModel::fieldTable())
            QCOMPARE(model.*(field.member), std::optional<QString>(u"text of "_s + QLatin1StringView(field.key)));
    }

    void sharedKeysFillBothFields_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("policy") << u"policy"_s << u"policy"_s << u"keyPolicy"_s;
        QTest::newRow("reviews") << u"reviews"_s << u"reviews"_s << u"keyReviews"_s;
    }
    void sharedKeysFillBothFields()
    {
        QFETCH(QString, key);
        QFETCH(QString, first);
        QFETCH(QString, second);
        const auto model = LanguageModel::fromJson(Json{{key.toStdString(), "Rules"}});
        QCOMPARE(fieldOf(model, first.toLatin1().constData()), std::optional<QString>(u"Rules"_s));
        QCOMPARE(fieldOf(model, second.toLatin1().constData()), std::optional<QString>(u"Rules"_s));
        // Counts the filled fields over the whole model: the shared key must reach its two fields
        // and no third one.
        int filled = 0;
        for (const auto &field : LanguageModel::fieldTable())
            filled += (model.*(field.member)).has_value();
        QCOMPARE(filled, 2);
    }

    void wrongTypeRefusesTheTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("refused");
        // Dropped keys are still checked for their type although their text is not kept. A key the
        // model does not know, as in the next row, may hold a number.
        QTest::newRow("number under a dropped key") << u"account_chart"_s << QByteArray("3") << true;
        QTest::newRow("same number under an unread key") << u"account_chart_2"_s << QByteArray("3") << false;
        QTest::newRow("number under a kept key") << u"key_no_internet"_s << QByteArray("12.0") << true;
        QTest::newRow("true under a kept key") << u"key_paid"_s << QByteArray("true") << true;
        QTest::newRow("list under a dropped key") << u"password"_s << QByteArray("[\"a\"]") << true;
        QTest::newRow("object under a shared key") << u"policy"_s << QByteArray("{}") << true;
        QTest::newRow("null under a dropped key") << u"secret"_s << QByteArray("null") << false;
        QTest::newRow("null under a kept key") << u"ok"_s << QByteArray("null") << false;
        QTest::newRow("text under a dropped key") << u"key"_s << QByteArray("\"k\"") << false;
        // Keys match by exact case, so this one is unknown and its number is ignored;
        // key_no_internet keeps its text beside it.
        QTest::newRow("key differing in case") << u"Key_No_Internet"_s << QByteArray("1") << false;
    }
    void wrongTypeRefusesTheTable()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(bool, refused);
        Json table = tableOfAllKeys();
        // One value of an otherwise valid table is replaced, or added for an unknown key, so a
        // refusal can come from that value alone.
        table[key.toStdString()] = Json::parse(value.toStdString());
        if (!refused) {
            const auto model = LanguageModel::fromJson(table);
            QCOMPARE(model.keyNoInternet, std::optional<QString>(u"text of key_no_internet"_s));
            return;
        }
        // Written out instead of using QVERIFY_THROWS_EXCEPTION because the message is checked
        // too: it has to name the key at fault.
        try {
            LanguageModel::fromJson(table);
            QFAIL("a wrong-typed value was accepted");
        } catch (const Json::type_error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(key), e.what());
        }
    }

    // The table itself must be an object. A null is refused here, while a null under a key reads
    // as a missing text.
    void notAnObjectIsRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("list") << QByteArray("[]");
        QTest::newRow("text") << QByteArray("\"en\"");
        QTest::newRow("null") << QByteArray("null");
    }
    void notAnObjectIsRefused()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(Json::type_error, LanguageModel::fromJson(Json::parse(json.toStdString())));
    }

    void textsAreKeptExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString(u""_s);
        QTest::newRow("blanks") << u"   "_s;
        QTest::newRow("blanks at the ends") << u"  Bus Photos "_s;
        QTest::newRow("line break and placeholder") << u"reserved for %s minutes\n ok"_s;
        QTest::newRow("arabic") << u"لا يوجد اتصال بالإنترنت"_s;
    }
    void textsAreKeptExactly()
    {
        QFETCH(QString, text);
        const auto model = LanguageModel::fromJson(Json{{"key_no_internet", text.toStdString()}});
        // Needed for the empty row in particular: an empty text must be held as a value, and the
        // next line may not read an optional without one.
        QVERIFY(model.keyNoInternet.has_value());
        QCOMPARE(*model.keyNoInternet, text);
    }

    // No trimming, case folding or prefix matching is applied to keys, and a near miss is passed
    // over without an error.
    void nearMissKeysAreNotRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("upper case") << u"KEY_NO_INTERNET"_s;
        QTest::newRow("one letter short") << u"key_no_interne"_s;
        QTest::newRow("trailing blank") << u"key_no_internet "_s;
    }
    void nearMissKeysAreNotRead()
    {
        QFETCH(QString, key);
        const auto model = LanguageModel::fromJson(Json{{key.toStdString(), "x"}});
        QVERIFY(!model.keyNoInternet);
    }
};

QTEST_GUILESS_MAIN(TestLanguageModel)
#include "tst_language_model.moc"
