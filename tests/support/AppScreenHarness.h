#pragma once

// The real app window for screen tests: the QML engine with the app's root,
// the navigator attached, and helpers to find, click, type into and
// photograph what is shown. One per test executable (the platform
// singletons belong to one engine).

#include "NextFrame.h"
#include "AppProcess.h"
#include "QuickItems.h"

#include "AppMainPage.h"
#include "AppQmlTypes.h"
#include "RouteGenerator.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/FrameScheduler.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"
#include "platform/PreferencesStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>
#include <functional>
#include <memory>

class AppScreenHarness
{
public:
    std::unique_ptr<AppMainPage> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    // Call from initTestCase; false when no window came up. `beforeLoad` sets
    // up the engine before the first page loads (an image loader, say).
    bool start(const std::function<void(QQmlEngine &)> &beforeLoad = {})
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariable("QT_QPA_PLATFORM") != u"offscreen")
            return false;
        AppQmlTypes::registerAll();
        root = std::make_unique<AppMainPage>();
        engine = std::make_unique<QQmlApplicationEngine>();
        if (beforeLoad)
            beforeLoad(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("AppRoot"), root.get());
        Navigator::instance().setRouteResolver(&RouteGenerator::generatorRoute);
        Navigator::instance().setViewAttached(true);
        engine->load(QUrl(QStringLiteral("qrc:/qml/Main.qml")));
        if (engine->rootObjects().isEmpty())
            return false;
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        if (!window)
            return false;
        FrameScheduler::setWindow(window);
        return QTest::qWaitForWindowExposed(window);
    }

    void stop()
    {
        Navigator::instance().clear();
        ControllerRegistry::instance().clear();
        FrameScheduler::setWindow(nullptr);
        engine.reset();
        Navigator::instance().setViewAttached(false);
    }

    // The English and Arabic rows of a test that runs in both languages.
    static void languageRows()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    // Pages, and the dialogs and snack bars of the window's overlay.
    QQuickItem *item(const QString &name) const { return findShownItem(window->contentItem(), name); }

    // The shown control's text, "" when it is not shown.
    QString text(const QString &name) const
    {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // The app in `language` as after a start in it: the saved preference,
    // the current language and locale, and a settings controller of its own
    // that the root follows, loaded. False when the settings never loaded.
    bool useLanguage(const QString &language)
    {
        Platform::preferences().setString(QStringLiteral("language_code"), language);
        AppGlobals::setCurrentLanguageCode(language);
        AppLocale::apply(language);
        auto settings = ControllerRegistry::instance().put(std::make_shared<SettingController>(), true);
        root->follow(settings.get());
        return QTest::qWaitFor([&] { return !settings->isLoading() && settings->areaCount() > 0; }, settleLimitMs);
    }

    // The home page alone on the stack, as after a start. False when it
    // never showed.
    bool openHome(int timeoutMs = 30000)
    {
        Navigator::instance().replaceAllNamed(QStringLiteral("/find_ticket"));
        return QTest::qWaitFor([this] { return item(QStringLiteral("findTicketPage")) != nullptr; }, timeoutMs);
    }

    // No page transition runs, every item is laid out and the next frame has
    // been drawn. The limit is for a sanitizer build on a busy 2-core machine,
    // where a frame can take seconds.
    bool settled()
    {
        // Guarded: a page replaced meanwhile takes its items with it.
        QPointer<QQuickItem> stack = findShownItem(window->contentItem(), QStringLiteral("navigatorHost"));
        QElapsedTimer waited;
        waited.start();
        while (stack && stack->property("busy").toBool() && waited.elapsed() < settleLimitMs)
            QTest::qWait(20);
        if (stack && stack->property("busy").toBool())
            return false;
        // A frame synchronised before the last change can still be on its
        // way: its swap alone does not mean that a list has placed the rows
        // it was just given (they sit at its top until then).
        return laidOut() && waitForNextFrame(window, settleLimitMs) && laidOut();
    }

    // As settled(), and no popup (dialog, sheet, menu) is between opening
    // and open or between closing and gone: a closing popup's dimmed area
    // still takes taps.
    bool still()
    {
        return QTest::qWaitFor([this] { return popupsStill(window); }, settleLimitMs) && settled()
            && QTest::qWaitFor([this] { return popupsStill(window); }, settleLimitMs);
    }

    // Clicks the centre of a control already found, once the window has
    // settled, where it is (nothing is scrolled).
    bool clickAt(QQuickItem *target)
    {
        if (!target || !settled())
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    // The control of that name once it shows and the window has settled.
    // What showed first may be on a page on its way out (a page replaced or
    // gone back from); once the window settles it is looked for again, on
    // the page that stays. Null when it never showed within the limit.
    QQuickItem *settledItem(const QString &name)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            if (item(name) && settled()) {
                if (QQuickItem *target = item(name))
                    return target;
            }
            QTest::qWait(20);
        } while (waited.elapsed() < settleLimitMs);
        return nullptr;
    }

    // Waits until the control shows, brings it into view inside a Flickable
    // and clicks its centre. False when it never showed.
    bool click(const QString &name)
    {
        QQuickItem *target = settledItem(name);
        if (!target)
            return false;
        scrollIntoView(target);
        // A list scrolled here places the rows it brings into view when it
        // is next laid out; the target may be one of them.
        if (!laidOut() || !(target = item(name)))
            return false;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        return true;
    }

    // Gives the text field focus and types `text` into it, after emptying it.
    bool type(const QString &name, const QString &text)
    {
        QQuickItem *field = settledItem(name);
        if (!field)
            return false;
        field->setProperty("text", QString());
        scrollIntoView(field);
        field->forceActiveFocus();
        typeKeys(text);
        return field->property("text").toString() == text;
    }

    // Types into the control that has the keyboard focus, as key presses.
    void typeKeys(const QString &text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QGuiApplication::sendEvent(window, &press);
            QGuiApplication::sendEvent(window, &release);
        }
    }

    // Gives the shown control the keyboard focus as Tab would. False when it
    // is not shown or never took the focus.
    bool focus(const QString &name)
    {
        QQuickItem *control = item(name);
        if (!control)
            return false;
        control->forceActiveFocus(Qt::TabFocusReason);
        // Guarded: a page replaced meanwhile takes the control with it.
        const QPointer<QQuickItem> guard = control;
        return QTest::qWaitFor([guard] { return guard && guard->hasActiveFocus(); }, 5000);
    }

    // A photograph of the window in the test output folder, `file` plus ".png".
    bool shoot(const QString &file)
    {
        if (!settled())
            return false;
        const QString path = testOutputDir(QStringLiteral("screenshots")) + u'/' + file + QStringLiteral(".png");
        return window->grabWindow().save(path);
    }

private:
    static constexpr int settleLimitMs = 30000;

    // No item waits to be laid out: what the window holds is where it is drawn.
    bool laidOut() const { return QQuickTest::qWaitForPolish(window, settleLimitMs); }

    // Every Flickable around the target, innermost first, scrolls so that
    // the target lies inside it.
    static void scrollIntoView(QQuickItem *target)
    {
        for (QQuickItem *up = target->parentItem(); up; up = up->parentItem()) {
            if (!up->inherits("QQuickFlickable"))
                continue;
            QQuickItem *content = up->property("contentItem").value<QQuickItem *>();
            if (!content)
                continue;
            const QPointF at = target->mapToItem(content, QPointF(0, 0));
            // A right-to-left horizontal list lays its items out at negative
            // x: the scroll range starts at the origin, not at 0.
            const auto fit = [&](const char *offset, const char *extent, const char *originName, qreal position,
                                 qreal size, qreal view) {
                const qreal total = up->property(extent).toReal();
                const qreal origin = up->property(originName).toReal();
                const qreal current = up->property(offset).toReal();
                if (position >= current && position + size <= current + view)
                    return;
                up->setProperty(offset,
                                qBound<qreal>(origin, position - view / 3, origin + qMax<qreal>(0, total - view)));
            };
            fit("contentY", "contentHeight", "originY", at.y(), target->height(), up->height());
            fit("contentX", "contentWidth", "originX", at.x(), target->width(), up->width());
        }
    }
};
