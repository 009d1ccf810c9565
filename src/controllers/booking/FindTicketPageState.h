#pragma once

#include "controllers/booking/FindTicketController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class BookingController;
class SettingController;

// What the home page does: it shares the search form, the booking state and
// the settings with the rest of the app (finding each in the registry, or
// registering a new one), shows the form's dates in the app language, opens
// the location sheets and the date pickers, and runs the search.
class FindTicketPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(FindTicketController *form READ form CONSTANT)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY isSearchingChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString appDisplayName READ appDisplayName NOTIFY appDisplayNameChanged)
    Q_PROPERTY(QString departDateText READ departDateText NOTIFY datesChanged)
    // "" while no return is chosen.
    Q_PROPERTY(QString returnDateText READ returnDateText NOTIFY datesChanged)
    Q_PROPERTY(bool todaySelected READ todaySelected NOTIFY datesChanged)
    Q_PROPERTY(bool tomorrowSelected READ tomorrowSelected NOTIFY datesChanged)
    // The bottom bar always shows the home tab as selected.
    Q_PROPERTY(int selectedTabIndex READ selectedTabIndex CONSTANT)
public:
    explicit FindTicketPageState(QObject *parent = nullptr);
    ~FindTicketPageState() override;

    FindTicketController *form() const { return m_form.get(); }
    bool isSearching() const;
    bool signedIn() const { return m_signedIn; }
    QString appDisplayName() const;
    QString departDateText() const;
    QString returnDateText() const;
    bool todaySelected() const;
    bool tomorrowSelected() const;
    int selectedTabIndex() const { return 0; }

    // The page is shown again: the sign-in test is made anew.
    Q_INVOKABLE void refresh();

    Q_INVOKABLE int openDepartureSheet();
    // Every location but those named like the chosen departure.
    Q_INVOKABLE int openDestinationSheet();
    Q_INVOKABLE void swapLocations();

    // The date pickers; a pick arrives through departPicked/returnPicked.
    Q_INVOKABLE int openDepartPicker();
    Q_INVOKABLE int openReturnPicker();
    // A date picked ("yyyy-MM-dd"); the same day as the current one, or
    // anything that is no such date, changes nothing.
    Q_INVOKABLE void departPicked(const QString &isoDate);
    Q_INVOKABLE void returnPicked(const QString &isoDate);
    Q_INVOKABLE void pickToday();
    Q_INVOKABLE void pickTomorrow();
    Q_INVOKABLE void clearReturn();

    // The find button. One search at a time: a tap while a search runs (or
    // while its results page is open) is ignored.
    Q_INVOKABLE void search() { executeFindTicketsSearch(true); }
    // A search that a recent entry or an offer started: not saved again.
    Q_INVOKABLE void searchWithoutSaving() { executeFindTicketsSearch(false); }
    void executeFindTicketsSearch(bool saveToRecent);
    // Appends the form's search to the recent searches (RecentSearches
    // owns the entry's form).
    void saveRecentSearch();

    // The bottom bar's tap.
    Q_INVOKABLE void onTabChanged(int index);

    static constexpr auto datePickerDialog = "qrc:/qml/pages/widgets/DatePickerDialog.qml";

signals:
    void isSearchingChanged();
    void signedInChanged();
    void appDisplayNameChanged();
    void datesChanged();
    // The results page of a search has been pushed (its navigator entry).
    void resultsOpened(int entryId);
    // A search has ended: refused, or its results page closed.
    void searchFinished();

private:
    int openPicker(const QDate &first, const QDate &initial, bool forReturn);

    std::shared_ptr<SettingController> m_settings;
    std::shared_ptr<BookingController> m_booking;
    std::shared_ptr<FindTicketController> m_form;
    bool m_signedIn = false;
    bool m_searchInFlight = false;
};
