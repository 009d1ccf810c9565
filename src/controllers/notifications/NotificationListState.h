#pragma once

#include "models/Notifications.h"
#include "repository/HttpResponse.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>
#include <vector>

// What the notification list shows: the signed-in passenger's notifications
// in the service's order, all marked read on the service when the list opens.
// The page makes one and calls open() with its navigator entry.
class NotificationListState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "Error: ..." when the stored values could not be read; else empty.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // [{subject, message, dateText}] in the reply's order.
    Q_PROPERTY(QVariantList notifications READ notificationsModel NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    // Goes up each time a finished list is shown, so the cards fade in again.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(bool fromNotification READ fromNotification NOTIFY changed)
public:
    static constexpr int fadeMs = 500;

    explicit NotificationListState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    QVariantList notificationsModel() const;
    int count() const { return int(m_items.size()); }
    int shownCount() const { return m_shownCount; }
    bool fromNotification() const { return m_fromNotification; }
    const std::vector<Notifications> &items() const { return m_items; }

    // The list opened as navigator entry `entryId`: the opened-from-a-
    // notification flag is cleared, the list loads, everything is marked
    // read, and the entry's back step becomes goBack().
    Q_INVOKABLE void open(int entryId, bool fromNotification);
    // Back to the payment's pages when the list was opened above a payment
    // under way; else home on a cleared stack when a notification opened the
    // list or nothing lies beneath it; otherwise back to the screen beneath.
    Q_INVOKABLE void goBack();
    // A payment's page is on the stack (or a payment is under way): a
    // notification opens above it and Back returns to it.
    static bool paymentOpen();
    // Whether back leads home rather than to the screen beneath.
    static bool backGoesHome(bool fromNotification, int pagesOnStack);

    // The notifications of a reply; empty for anything but a readable 200
    // reply with a list (a member of the wrong type empties the whole list).
    static std::vector<Notifications> notificationsOf(const HttpResponse &reply);
    // "dd MMM yyyy, hh:mm a" in the language's locale, with the time as
    // given; "" for a blank text, the text itself when it is no date.
    static QString formatNotificationDateTime(const QString &text, const QString &languageCode);
    // Card `index` of `count` fades in over the part of the fade from
    // index / count to its end, eased out; progress runs from 0 to 1.
    Q_INVOKABLE static double cardOpacity(int index, int count, double progress);

signals:
    void changed();
    // A load has ended and its list is shown.
    void loaded();
    // The service answered the mark-all-read request (200 or not).
    void markAllReadFinished(bool ok);

private:
    void fetchNotifications();
    void markAllNotificationsAsRead();
    void finish(std::vector<Notifications> items, QString error = {});

    bool m_loading = false;
    QString m_errorText;
    std::vector<Notifications> m_items;
    int m_shownCount = 0;
    bool m_fromNotification = false;
    bool m_abovePayment = false;
    int m_entryId = -1;
    // Only the newest load may fill the list.
    quint64 m_load = 0;
};
