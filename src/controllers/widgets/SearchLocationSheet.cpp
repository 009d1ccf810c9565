/*
 * Serves a list of places, narrowed by what is typed, as a model for a QML bottom sheet. show()
 * creates the sheet, displays it and leaves its ownership with the navigator; given an empty list,
 * it also requests the places and passes them to setItems(). Typing goes to filterItems(), which
 * rebuilds m_filtered from m_items. The rows of the model, and the row number select() takes,
 * count in m_filtered and not in the full list.
 */
#include "SearchLocationSheet.h"

#include "common/CtmStrings.h"
#include "controllers/settings/SettingController.h"
#include "platform/ControllerRegistry.h"
#include "platform/MessageHost.h"
#include "platform/Navigator.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

// m_filtered copies m_items and not the argument, which has been moved from by then. This relies
// on m_items being declared before m_filtered, since members are initialised in that order.
SearchLocationSheet::SearchLocationSheet(QString title, QList<CountryWiseAreaModel> items, OnSelected onSelected)
    : m_title(std::move(title)), m_items(std::move(items)), m_filtered(m_items), m_onSelected(std::move(onSelected))
{
}

int SearchLocationSheet::show(const QString &title, const QList<CountryWiseAreaModel> &items, OnSelected onSelected)
{
    auto sheet = std::make_shared<SearchLocationSheet>(title, items, std::move(onSelected));
    // The shared pointer owns the sheet, so the QML engine must not delete it as well.
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::CppOwnership);
    const int id = MessageHost::instance().showBottomSheet(
        {QUrl(u"qrc:/qml/pages/widgets/SearchLocationSheet.qml"_s),
         {{u"sheet"_s, QVariant::fromValue(static_cast<QObject *>(sheet.get()))}}});
    // The local pointer ends with this function, so the navigator has to hold the sheet. The call
    // follows showBottomSheet() so that the top entry is the sheet's.
    Navigator::instance().retainForTop(sheet);
    if (items.isEmpty()) {
        if (auto settings = ControllerRegistry::instance().find<SettingController>()) {
            SearchLocationSheet *open = sheet.get();
            // The sheet is the context object, so the connection ends with it and `open` cannot
            // dangle. Connecting before the request means that an answer given at once is not
            // missed.
            QObject::connect(settings.get(), &SettingController::areasChanged, open,
                             [open, settings = settings.get()] { open->setItems(settings->areas()); });
            settings->countryWiseAreaLocationCTR();
        }
    }
    return id;
}

void SearchLocationSheet::setItems(QList<CountryWiseAreaModel> items)
{
    m_items = std::move(items);
    filterItems(m_query);
}

namespace {

// What a passenger types and a place's name, compared as a reader of either
// script compares them: whatever the case, and in Arabic whatever the form
// of alef, alef maqsura or ta marbuta typed (few type the hamza of
// "الإسكندرية"), without vowel marks or the stretching tatweel.
QString folded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text.toLower()) {
        const char16_t u = c.unicode();
        if ((u >= 0x064B && u <= 0x0652) || u == 0x0640 || u == 0x0670)
            continue;
        // Both the query and the name pass through here, so "الاسكندريه" finds "الإسكندرية": the
        // alef with hamza becomes a bare alef and the ta marbuta a ha.
        if (u == 0x0622 || u == 0x0623 || u == 0x0625 || u == 0x0671)
            out += QChar(0x0627);
        else if (u == 0x0649)
            out += QChar(0x064A);
        else if (u == 0x0629)
            out += QChar(0x0647);
        else
            out += c;
    }
    return out;
}

} // namespace

QList<int> SearchLocationSheet::filter(const QList<CountryWiseAreaModel> &items, const QString &query)
{
    QList<int> rows;
    // An empty query lists the places without a name too; any other query leaves them out.
    if (query.isEmpty()) {
        for (int i = 0; i < items.size(); ++i)
            rows << i;
        return rows;
    }
    // A query of vowel marks or tatweel alone folds to an empty needle, which every named place
    // contains.
    const QString needle = folded(query);
    for (int i = 0; i < items.size(); ++i) {
        if (items[i].name && folded(*items[i].name).contains(needle))
            rows << i;
    }
    return rows;
}

QString SearchLocationSheet::emptyText() const
{
    return CtmStrings::keyNoLocationsFound();
}

QString SearchLocationSheet::hintText() const
{
    return CtmStrings::keySearchLocation();
}

void SearchLocationSheet::filterItems(const QString &query)
{
    m_query = query;
    // The rows may change only between the begin and end calls, or attached views would hold stale
    // indexes.
    beginResetModel();
    m_filtered.clear();
    for (int row : filter(m_items, query))
        m_filtered << m_items[row];
    endResetModel();
    emit filteredItemsChanged();
}

void SearchLocationSheet::select(int row)
{
    if (row < 0 || row >= m_filtered.size())
        return;
    // A copy, because the callback may cause the list to be rebuilt, which would leave a reference
    // dangling.
    const CountryWiseAreaModel picked = m_filtered[row];
    if (m_onSelected)
        m_onSelected(picked);
    Navigator::instance().back();
}

int SearchLocationSheet::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_filtered.size());
}

QVariant SearchLocationSheet::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_filtered.size())
        return {};
    const auto &item = m_filtered[index.row()];
    switch (role) {
    case NameRole:
        return item.nameOrEmpty();
    case IdRole:
        return item.id.value_or(QString());
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchLocationSheet::roleNames() const
{
    return {{NameRole, "name"}, {IdRole, "locationId"}};
}
