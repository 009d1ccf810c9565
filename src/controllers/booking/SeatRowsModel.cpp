/*
 * Turns seat rows into the variants QML reads. setRows stores the rows and describes each position
 * once, so data() only hands out prepared lists. seatCount and seatLabels walk the stored rows
 * instead, but use the same kindOf as describe, so counts and drawn kinds agree.
 */
#include "SeatRowsModel.h"

using namespace Qt::StringLiterals;

namespace {

using Json = SeatLayouts::Json;

// Strict: a missing key, the number 1 or the text "true" gives false. The type test comes first
// because get<bool> throws on other types.
bool isTrue(const Json &cell, const char *key)
{
    const auto it = cell.find(key);
    return it != cell.end() && it->is_boolean() && it->get<bool>();
}

// "The number 1": 1 and 1.0 count, the text "1" does not.
bool isOne(const Json &cell, const char *key)
{
    const auto it = cell.find(key);
    return it != cell.end() && it->is_number() && it->get<double>() == 1.0;
}

// The first true flag wins, so a cell with both isSteering and isDoor is "steering". A cell with
// none of them is a seat, even without a number.
QString kindOf(const Json &cell)
{
    if (isTrue(cell, "isSteering"))
        return u"steering"_s;
    if (isTrue(cell, "isDoor"))
        return u"door"_s;
    if (isTrue(cell, "wc"))
        return u"wc"_s;
    return u"seat"_s;
}

} // namespace

void SeatRowsModel::setRows(SeatLayouts::SeatRows rows)
{
    // Both vectors change inside the reset, so views never see them out of step; rowsChanged
    // follows once the new counts can be read.
    beginResetModel();
    m_rows = std::move(rows);
    m_described.clear();
    m_described.reserve(m_rows.size());
    for (const auto &row : m_rows) {
        QVariantList positions;
        positions.reserve(static_cast<qsizetype>(row.size()));
        for (const auto &position : row)
            positions.append(describe(position));
        m_described.push_back(std::move(positions));
    }
    endResetModel();
    emit rowsChanged();
}

int SeatRowsModel::seatCount() const
{
    int n = 0;
    for (const auto &row : m_rows) {
        for (const auto &position : row) {
            if (position && position->is_object() && kindOf(*position) == u"seat"_s)
                ++n;
        }
    }
    return n;
}

QStringList SeatRowsModel::seatLabels() const
{
    QStringList labels;
    for (const auto &row : m_rows) {
        for (const auto &position : row) {
            // A seat without a number still adds its empty label, so the list is as long as
            // seatCount().
            if (position && position->is_object() && kindOf(*position) == u"seat"_s)
                labels << SeatLayouts::labelOf(*position);
        }
    }
    return labels;
}

int SeatRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SeatRowsModel::data(const QModelIndex &index, int role) const
{
    // count() measures m_rows but bounds m_described too, since setRows adds one entry per row.
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    switch (role) {
    case PositionsRole:
        return m_described[static_cast<std::size_t>(index.row())];
    case RowIndexRole:
        return index.row();
    default:
        return {};
    }
}

QHash<int, QByteArray> SeatRowsModel::roleNames() const
{
    return {{PositionsRole, "positions"}, {RowIndexRole, "rowIndex"}};
}

QVariantMap SeatRowsModel::describe(const SeatLayouts::SeatPosition &position)
{
    // A gap carries the same keys as a cell, so delegates can read them without a check. A value
    // that is not an object also becomes a gap.
    if (!position || !position->is_object())
        return {{u"kind"_s, u"gap"_s}, {u"label"_s, QString()}, {u"unavailable"_s, false},
                {u"reserved"_s, false}, {u"seatClassName"_s, QString()}, {u"cell"_s, QVariantMap()}};
    const Json &cell = *position;
    const auto className = cell.find("seatClassName");
    // Reserved does not imply unavailable: isReserved true with isBooked 0 and no other flag gives
    // reserved true, unavailable false.
    return {
        {u"kind"_s, kindOf(cell)},
        {u"label"_s, SeatLayouts::labelOf(cell)},
        {u"unavailable"_s, isOne(cell, "isBlocked") || isOne(cell, "isBooked") || isOne(cell, "isHold")},
        {u"reserved"_s, isTrue(cell, "isReserved")},
        {u"seatClassName"_s,
         className != cell.end() && className->is_string() ? QString::fromStdString(className->get<std::string>())
                                                           : QString()},
        {u"cell"_s, toVariant(cell)},
    };
}

QVariantList SeatRowsModel::toVariantList(const SeatLayouts::SeatRows &rows)
{
    QVariantList out;
    for (const auto &row : rows) {
        QVariantList line;
        for (const auto &position : row)
            line.append(position ? toVariant(*position) : QVariant());
        // The QVariant wrapper keeps the row as one element; appending the bare list would splice
        // its positions into out.
        out.append(QVariant(line));
    }
    return out;
}

QVariant SeatRowsModel::toVariant(const Json &value)
{
    // Integers keep their sign type and 64 bits: a parsed 12 becomes quint64, -1 becomes qint64.
    switch (value.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<quint64>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const Json &item : value)
            list.append(toVariant(item));
        return list;
    }
    case Json::value_t::object: {
        // QVariantMap sorts by key, so the order of the JSON keys is not kept.
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    default:
        return {};
    }
}
