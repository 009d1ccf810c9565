#pragma once

#include "platform/Controller.h"
#include "repository/HttpClient.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

struct FindTicketListModel;

// The filters of the trip results: bus types, operator companies and the
// time of day a trip departs. Selections take effect the moment they change
// (the results list follows them), so there is no separate apply step. The
// company names come from the service once, when the controller is
// registered; the bus types and the time bands are fixed.
//
// A trip passes when it passes every test; a test with nothing selected
// passes every trip. Within one test the choices are alternatives.
class FilterController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QStringList selectedBusTypes READ selectedBusTypes NOTIFY selectedBusTypesChanged)
    Q_PROPERTY(QStringList selectedCompanies READ selectedCompanies NOTIFY selectedCompaniesChanged)
    Q_PROPERTY(QStringList selectedTimes READ selectedTimes NOTIFY selectedTimesChanged)
    Q_PROPERTY(QStringList companyNames READ companyNames NOTIFY companyNamesChanged)
    Q_PROPERTY(QStringList busTypes READ busTypes CONSTANT)
    Q_PROPERTY(QStringList busTypeLabels READ busTypeLabels CONSTANT)
    Q_PROPERTY(QStringList timeBands READ timeBandLabels NOTIFY timeBandsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
public:
    enum class Band { Morning, Afternoon, Evening, Night };

    struct Selection
    {
        QStringList busTypes;
        QStringList companies;
        QStringList times;
    };

    explicit FilterController(QObject *parent = nullptr);

    const QStringList &selectedBusTypes() const { return m_selection.busTypes; }
    const QStringList &selectedCompanies() const { return m_selection.companies; }
    const QStringList &selectedTimes() const { return m_selection.times; }
    const QStringList &companyNames() const { return m_companyNames; }
    const Selection &selection() const { return m_selection; }
    bool hasSelection() const;

    // The six bus types, compared exactly as written.
    static QStringList busTypes();
    // The bus types as the chips show them, in the app language, in the
    // order of busTypes() (the filter still matches the service's names).
    static QStringList busTypeLabels();
    // The four band labels in band order: the service's texts where it has
    // them, else the English defaults.
    static QStringList timeBandLabels();
    static std::array<Band, 4> bands() { return {Band::Morning, Band::Afternoon, Band::Evening, Band::Night}; }
    // Every hour 0 to 23 lies in exactly one band.
    static Band bandOfHour(int hour);

    // The hour of day of a departure time: "h:mm a" with either language's
    // day-period marker (AM/PM, or "ص"/"م"), or the 24-hour "H:mm" with
    // optional seconds; Western or Arabic-Indic digits. None for anything
    // else, so a time that cannot be read falls in no band.
    static std::optional<int> getHoursFromTimeString(const QString &text);

    static bool passes(const FindTicketListModel &trip, const Selection &selection, const QStringList &bandLabels);
    // With the current selections and labels.
    bool passes(const FindTicketListModel &trip) const;

    Q_INVOKABLE void toggleBusType(const QString &busType);
    Q_INVOKABLE void toggleCompanyName(const QString &company);
    Q_INVOKABLE void toggleTime(const QString &label);
    // Empties the three selections; the company names stay.
    Q_INVOKABLE void resetFilters();

    // The company list from the service; a failure shows the "Error" snack
    // bar and keeps the names it had.
    void fetchCompanies();
    // The names of a company-list reply, none when the reply carries no
    // usable list (not a success, or "companyList" not a list of objects).
    static std::optional<QStringList> companyNamesOf(const HttpResponse &reply);

    static constexpr auto companiesFailed = "Failed to load companies";

signals:
    void selectedBusTypesChanged();
    void selectedCompaniesChanged();
    void selectedTimesChanged();
    void companyNamesChanged();
    void timeBandsChanged();
    // Any of the three selections changed.
    void selectionChanged();
    // A company-list reply (or its failure) has been handled.
    void companiesHandled(bool loaded);

protected:
    void onInit() override;

private:
    static bool toggle(QStringList &list, const QString &text);
    void applyCompanies(const HttpResult &result);
    static void showError(const QString &message);

    Selection m_selection;
    QStringList m_companyNames;
};
