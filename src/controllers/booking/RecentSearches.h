#pragma once

#include "models/CountryWiseAreaModel.h"
#include "platform/Controller.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class FindTicketController;
class SettingController;

// The home page's recent searches: the entries the home search appends to
// the settings controller's in-memory list, the three newest shown under
// the form, and the repeat of one of them.
//
// An entry is a map of six texts: "from", "to", "date" ("dd/MM/yyyy"),
// "journeyDate" ("yyyy-MM-dd"), "pick_location_id", "drop_location_id".
// Both dates are written with Western digits whatever the app language, so
// an entry reads back the same after a language switch; the list shows the
// date in the app language.
class RecentSearches : public Controller
{
    Q_OBJECT
    // Newest first, at most three: {"from", "to", "date" (as shown), "index",
    // "route" (routeText in the app language), "routeName" (the same for a
    // screen reader, without direction marks)}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
public:
    static constexpr int shownCount = 3;

    enum class Repeat {
        Ready,           // the form holds the entry's search: run it
        Busy,            // a search is running: the tap is ignored
        MissingLocation, // a location cannot be found: "Field Alert"
        UnreadableDate,  // the date cannot be read: alert, no search
    };
    Q_ENUM(Repeat)

    explicit RecentSearches(QObject *parent = nullptr);

    QVariantList rows() const;
    int count() const { return int(rows().size()); }

    // "from → to" drawn in the trip's direction: from the start of the line
    // in the language's own direction whatever script the names are in; in a
    // right-to-left language the arrow points left.
    static QString routeText(const QString &from, const QString &to, bool rightToLeft);

    // The entry of the form's search; empty when a location or the
    // departure is missing.
    static QVariantMap entryFor(const FindTicketController &form);
    // `list` with `entry` appended, after removing every map of the same
    // locations and journey date (names and shown date are not compared).
    static QVariantList withEntry(const QVariantList &list, const QVariantMap &entry);
    // Appends the form's search to the settings controller's list.
    static void saveRecentSearch(SettingController &settings, const FindTicketController &form);
    // The entries shown: the newest `shownCount`, newest first.
    static QVariantList shownEntries(const QVariantList &list);

    // The id of the first location whose name, trimmed and in lower case,
    // equals the trimmed, lower-case name; none for a blank name.
    static std::optional<QString> resolveLocationIdByName(const QList<CountryWiseAreaModel> &areas,
                                                          const QString &name);
    // "yyyy-MM-dd", "dd/MM/yyyy" or "dd-MM-yyyy", strictly; Western or
    // Arabic-Indic digits. None for anything else.
    static std::optional<QDate> parseRecentSearchDate(const QVariant &value);

    // Fills the form from the entry (one way, dates in order) and says
    // whether the home search should now run. A failure shows its alert and
    // leaves the form as it was.
    Repeat repeat(const QVariantMap &entry);
    // For the list's rows: the entry shown at `row`; emits searchRequested
    // when the home search should run.
    Q_INVOKABLE bool repeatRow(int row);

    static QString unreadableDateMessage();

signals:
    void rowsChanged();
    // The form holds a repeated search; the home page runs it, without
    // saving it again.
    void searchRequested();

private:
    // Follows the settings controller's list from the first read on.
    void followSettings(SettingController *settings) const;

    mutable QPointer<SettingController> m_followed;
};
