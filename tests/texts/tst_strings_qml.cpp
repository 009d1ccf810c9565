/*
 * Creates a small QML object whose properties are bound to the Strings singleton, then changes the
 * text table or the language from C++ and reads the properties back. The values must follow
 * through the bindings, with no reload of the object. The types are registered before the engine
 * compiles any QML, the engine lasts for the whole run, and the bound object is made anew for each
 * test after the globals are reset.
 */
#include "common/AppGlobals.h"
#include "common/CtmStrings.h"
#include "models/LanguageModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

class TestStringsQml : public QObject
{
    Q_OBJECT
    std::unique_ptr<QQmlEngine> engine;
    // Belongs to the engine's world, so cleanup() destroys it after each test, before
    // cleanupTestCase() drops the engine.
    std::unique_ptr<QObject> texts;

private slots:
    // One engine for the whole run: a singleton instance belongs to one engine.
    void initTestCase()
    {
        CtmStrings::registerQmlTypes();
        engine = std::make_unique<QQmlEngine>();
    }
    void cleanupTestCase() { engine.reset(); }

    void init()
    {
        AppGlobals::reset();
        CtmStrings::setLanguageObject(LanguageModel());
        QQmlComponent component(engine.get());
        // In the morning property the comma expression reads keyNoInternet and discards it; its
        // value is that of field(). The read ties the binding to a property that signals changes,
        // which a plain function call would not do.
        component.setData(R"(
            import QtQuick
            import BusApp.Texts 1.0
            QtObject {
                property string noInternet: Strings.keyNoInternet
                property string deleteAccount: Strings.accountDeleteMenuItem
                property string tap: Strings.onTap
                property string registerLabel: Strings.register
                property string morning: Strings.keyNoInternet, Strings.field("keyMorning")
            }
        )",
                          QUrl(u"qrc:/texts_test.qml"_s));
        texts.reset(component.create());
        QVERIFY2(texts, qPrintable(component.errorString()));
    }
    void cleanup() { texts.reset(); }

    void showsDefaultsFirst()
    {
        QCOMPARE(texts->property("noInternet").toString(), u"No Internet Connection"_s);
        QCOMPARE(texts->property("deleteAccount").toString(), u"Delete Account"_s);
        QCOMPARE(texts->property("tap").toString(), u"On Tap"_s);
        QCOMPARE(texts->property("registerLabel").toString(), u"Register"_s);
        QCOMPARE(texts->property("morning").toString(), u"Morning"_s);
    }

    // The table uses the service's key, key_morning, while QML asks field() for keyMorning; both
    // reach the same text.
    void followsANewTable()
    {
        CtmStrings::setLanguageObject(LanguageModel::fromJson(
            Json{{"key_no_internet", "Offline"}, {"register", "Sign up"}, {"key_morning", "AM band"}}));
        QCOMPARE(texts->property("noInternet").toString(), u"Offline"_s);
        QCOMPARE(texts->property("registerLabel").toString(), u"Sign up"_s);
        QCOMPARE(texts->property("morning").toString(), u"AM band"_s);
    }

    // With an empty table, deleteAccount has an Arabic default to switch to, but noInternet has
    // just the English one and stays as it was.
    void followsTheLanguage()
    {
        AppGlobals::setCurrentLanguageCode(u"ar"_s);
        QCOMPARE(texts->property("deleteAccount").toString(), u"حذف الحساب"_s);
        QCOMPARE(texts->property("noInternet").toString(), u"No Internet Connection"_s);
        AppGlobals::setCurrentLanguageCode(u"en"_s);
        QCOMPARE(texts->property("deleteAccount").toString(), u"Delete Account"_s);
    }
};

QTEST_MAIN(TestStringsQml)
#include "tst_strings_qml.moc"
