#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

// The side menu of the home, results, profile and support screens. Which
// rows it offers depends on whether a passenger is signed in (a session
// token is stored, even an empty one), tested again each time the menu
// opens; the texts and the app name are read again then too.
class CustomDrawerWidget : public QObject
{
    Q_OBJECT
    // [{id, title, icon, closesDrawer}] in menu order.
    Q_PROPERTY(QVariantList rows READ rowsModel NOTIFY refreshed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY refreshed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY refreshed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY refreshed)
    Q_PROPERTY(QString rightsText READ rightsText NOTIFY refreshed)
public:
    enum class Item {
        Home,
        Login,
        BookingHistory,
        Offers,
        Notifications,
        Language,
        About,
        Policy,
        Cookies,
        Terms,
        FaqQuestion,
        ChangePassword,
        DeleteAccount,
        Logout,
    };
    Q_ENUM(Item)

    struct Row
    {
        Item item;
        QString id;
        QString title;
        QString icon; // a Material icon name
        // Only the sign-in row closes the menu before it navigates; after
        // the others the menu is still open when the passenger comes back.
        bool closesDrawer = false;
    };

    explicit CustomDrawerWidget(QObject *parent = nullptr);

    static QList<Row> rowsFor(bool signedIn);
    static QString rowId(Item item);

    QVariantList rowsModel() const;
    bool signedIn() const { return m_signedIn; }
    QString displayName() const { return m_displayName; }
    QString versionText() const { return m_version; }
    QString rightsText() const { return m_rights; }

    // The menu is opening: read the sign-in state and the texts again.
    Q_INVOKABLE void refresh();
    // A tap on the row with that id.
    Q_INVOKABLE void activate(const QString &id);
    static void activate(Item item);

    // The logout row: asks first, and ends the session only on "Logout".
    static int confirmLogout();
    // Ends the session on the device: the booking and search state emptied
    // (when their controllers are registered), the kept credentials and the
    // token removed, then the sign-in page on a cleared stack. No request
    // goes to the service. The sign-in page opens even when a store fails,
    // since the token is gone from memory either way, and the passenger is
    // told that the saved sign-in could not be removed; `done` hears the
    // failure (empty on success).
    static void logout(std::function<void(const QString &error)> done = {});

signals:
    void refreshed();

private:
    bool m_signedIn = false;
    QString m_displayName;
    QString m_version;
    QString m_rights;
};
