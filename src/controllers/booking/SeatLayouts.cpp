/*
 * Turns a seat service reply into rows of cells for drawing a bus. readReply() checks the body and
 * its status, then generateFor() picks one of five fixed templates by the reply's "layout" code.
 * Each generator indexes the service's cells by label, builds its template rows and lays the
 * matching service cell over each template cell, so the template decides where a seat stands and
 * the service decides its state. Errors inside a generator are thrown and turned by guarded() into
 * a result with an English and an Arabic message. The functions keep no state between calls.
 */
#include "SeatLayouts.h"

#include "models/JsonRead.h"

#include <QHash>
#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using Json = SeatLayouts::Json;
using SeatRow = SeatLayouts::SeatRow;
using SeatRows = SeatLayouts::SeatRows;
using LayoutResult = SeatLayouts::Result;

// A reply the templates cannot use, said in English (what()) and in Arabic.
// Caught before it leaves this file.
struct PlanError : std::runtime_error
{
    PlanError(const std::string &english, QString inArabic) : std::runtime_error(english), arabic(std::move(inArabic)) {}
    QString arabic;
};

const QString planPrefixEnglish = QStringLiteral("The seat plan cannot be shown: ");
const QString planPrefixArabic = QStringLiteral("تعذر عرض مخطط المقاعد: ");

// An empty position in a row: an aisle or a space where nothing is drawn.
constexpr auto gap = std::nullopt;

std::string kind(const Json &value)
{
    return JsonRead::kindName(value);
}

// kind() in Arabic.
QString arabicKindOf(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("قيمة فارغة");
    case Json::value_t::string:
        return QStringLiteral("نص");
    case Json::value_t::boolean:
        return QStringLiteral("قيمة منطقية");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("عدد صحيح");
    case Json::value_t::number_float:
        return QStringLiteral("عدد عشري");
    case Json::value_t::array:
        return QStringLiteral("قائمة");
    case Json::value_t::object:
        return QStringLiteral("كائن");
    default:
        return QStringLiteral("قيمة غير معروفة");
    }
}

QString text(const Json &value)
{
    return JsonRead::textForm(value);
}

// The value under `key`, or null when the object has none.
const Json &valueOf(const Json &object, const char *key)
{
    // The result is a reference, so the null has to outlive the call. A found value lives inside
    // the object passed in and is valid only as long as that object is.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// --- template cells -------------------------------------------------------

Json steering()
{
    // Without a "seatNumber" this cell is never matched with a service cell and reaches the result
    // as it is here.
    Json c = Json::object();
    c["id"] = "steering";
    c["isSteering"] = true;
    return c;
}

// The door beside the driver.
Json driverDoor()
{
    // Unlike the other fixtures this one carries the label "0", so a service cell labelled "0" is
    // laid over it.
    Json c = Json::object();
    c["id"] = 0;
    c["seatNumber"] = "0";
    c["isBooked"] = 0;
    c["wc"] = false;
    c["isDoor"] = true;
    c["inSide"] = true;
    return c;
}

// No "seatNumber" here or in toilet(), so the merge passes both by.
Json cabinDoor()
{
    Json c = Json::object();
    c["isBooked"] = 0;
    c["wc"] = false;
    c["isDoor"] = true;
    c["inSide"] = false;
    return c;
}

Json toilet()
{
    Json c = Json::object();
    c["wc"] = true;
    return c;
}

// The label is the number as text, and the merge looks the seat up by it. A seat the service does
// not mention stays in the plan as not booked.
Json seat(int n)
{
    Json c = Json::object();
    c["id"] = n;
    c["seatNumber"] = std::to_string(n);
    c["isBooked"] = 0;
    c["wc"] = false;
    return c;
}

// The 4-1 bus numbers its cells on past the door, so from there the id runs
// one ahead of the label.
Json seat4x1(int id, int label)
{
    Json c = Json::object();
    c["id"] = id;
    c["seatNumber"] = std::to_string(label);
    c["isBooked"] = 0;
    c["isHold"] = 0;
    return c;
}

// Takes id 5, between seats 4 and 6, which is why the ids after it run ahead of the labels. Its
// empty label keeps it out of the merge.
Json door4x1()
{
    Json c = Json::object();
    c["id"] = 5;
    c["seatNumber"] = "";
    c["isBooked"] = 0;
    c["isDoor"] = true;
    c["isHold"] = 0;
    return c;
}

// A row "a, a+1, —, a+2, a+3" and its relatives: each entry is an offset from
// `first`, or -1 for a gap.
SeatRow seatRow(int first, std::initializer_list<int> pattern)
{
    // seatRow(5, {0, 1, -1, 2, 3}) gives 5, 6, a gap, 7, 8.
    SeatRow row;
    for (int offset : pattern)
        row.push_back(offset < 0 ? SeatLayouts::SeatPosition(gap) : seat(first + offset));
    return row;
}

// Five seats with no aisle: backRow(25) gives 25 to 29.
SeatRow backRow(int first)
{
    return seatRow(first, {0, 1, 2, 3, 4});
}

// --- the service's cells ----------------------------------------------------

using Index = QHash<QString, Json>;
// Gives the label a service cell is indexed under, or nothing to skip it.
using LabelOf = std::function<std::optional<QString>(const Json &cell)>;

const Json &seatLayoutOf(const Json &reply)
{
    if (!reply.is_object())
        throw PlanError("the reply is " + kind(reply) + ", not an object",
                        u"الرد "_s + arabicKindOf(reply) + u" وليس كائنًا"_s);
    // A missing "seatlayout" and one that is null both come back as null and give the same error.
    // The returned reference points into the reply.
    const Json &layout = valueOf(reply, "seatlayout");
    if (layout.is_null())
        throw PlanError("the reply has no \"seatlayout\"", u"الرد بلا \"seatlayout\""_s);
    if (!layout.is_array())
        throw PlanError("\"seatlayout\" must be a list, not " + kind(layout),
                        u"يجب أن يكون \"seatlayout\" قائمة لا "_s + arabicKindOf(layout));
    return layout;
}

// Rows that are not lists and elements that are not objects are skipped; a
// later cell with the same label replaces an earlier one.
Index indexCells(const Json &reply, const LabelOf &labelOf)
{
    Index index;
    for (const Json &row : seatLayoutOf(reply)) {
        if (!row.is_array())
            continue;
        for (const Json &cell : row) {
            if (!cell.is_object())
                continue;
            // Every cell is copied into the rows; a copy recurses per level.
            if (JsonRead::nestingDepth(cell) > JsonRead::maxNestingDepth)
                throw PlanError("a seat cell is nested more than " + std::to_string(JsonRead::maxNestingDepth)
                                    + " levels deep",
                                u"خلية مقعد متداخلة لأكثر من %1 مستوى"_s.arg(JsonRead::maxNestingDepth));
            if (const auto label = labelOf(cell))
                index.insert(*label, cell);
        }
    }
    return index;
}

// The template's entries first, then every entry of the service's cell, so
// the service wins for the keys both have.
Json merged(const Json &templateCell, const Json &serviceCell)
{
    // A null sent by the service also replaces the template's value; the 4-1 generator repairs
    // that for its three state flags.
    Json cell = templateCell;
    for (auto it = serviceCell.begin(); it != serviceCell.end(); ++it)
        cell[it.key()] = it.value();
    return cell;
}

// Gives the label under which a template cell looks itself up, or nothing.
using TemplateLabel = std::function<std::optional<QString>(const Json &cell)>;

SeatRows mergeRows(SeatRows rows, const Index &index, const TemplateLabel &labelOf)
{
    // The walk follows the template: gaps and cells without a label stay as they are, and a
    // service cell whose label no template cell has does not appear in the result.
    for (SeatRow &row : rows) {
        for (auto &position : row) {
            if (!position)
                continue;
            const auto label = labelOf(*position);
            if (!label)
                continue;
            const auto found = index.constFind(*label);
            if (found != index.constEnd())
                position = merged(*position, *found);
        }
    }
    return rows;
}

// Template cells that carry a "seatNumber" key, whatever its value.
std::optional<QString> anySeatNumber(const Json &cell)
{
    // Reading a missing key with [] from a const object is undefined, so the key is checked first.
    if (!cell.contains("seatNumber"))
        return std::nullopt;
    return text(cell["seatNumber"]);
}

QString totalSeatOf(const Json &reply)
{
    return text(valueOf(reply, "totalseat"));
}

template<typename Build>
LayoutResult guarded(Build build)
{
    // PlanError is itself a std::exception, so its handler has to stand first or its own Arabic
    // text would be lost. On either failure the rows stay empty.
    try {
        return {build(), {}, {}};
    } catch (const PlanError &e) {
        return {{}, planPrefixEnglish + QString::fromStdString(e.what()), planPrefixArabic + e.arabic};
    } catch (const std::exception &e) {
        // The detail is the JSON reader's own wording; Arabic says what it means.
        return {{}, planPrefixEnglish + QString::fromStdString(JsonRead::reason(e)),
                planPrefixArabic + u"في الرد قيمة من نوع غير متوقع"_s};
    }
}

// --- the five buses -------------------------------------------------------

SeatRows rows2x2(const QString &totalSeat)
{
    SeatRows rows;
    rows.push_back({steering(), gap, gap, driverDoor()});
    // Five rows with an aisle after the second seat, 1 to 4 up to 17 to 20. Seats 21 to 24 then
    // face the toilet and the cabin door.
    for (int a = 1; a <= 17; a += 4)
        rows.push_back(seatRow(a, {0, 1, -1, 2, 3}));
    rows.push_back({seat(21), seat(22), gap, gap, toilet()});
    rows.push_back({seat(23), seat(24), gap, gap, cabinDoor()});
    // The total is compared as text. For "33" one more row holds 25 to 28 and the back row 29 to
    // 33.
    if (totalSeat == u"33"_s) {
        rows.push_back(seatRow(25, {0, 1, -1, 2, 3}));
        rows.push_back(backRow(29));
    } else if (totalSeat == u"61"_s) {
        // Eight rows, from 25 to 28 up to 53 to 56; the back row then ends at 61.
        for (int a = 25; a <= 53; a += 4)
            rows.push_back(seatRow(a, {0, 1, -1, 2, 3}));
        rows.push_back(backRow(57));
    } else {
        // Any other total, also a missing one, gives the 29-seat bus with 25 to 29 at the back.
        rows.push_back(backRow(25));
    }
    return rows;
}

SeatRows rows2x1(const QString &totalSeat)
{
    const bool short24 = totalSeat == u"24"_s;
    SeatRows rows;
    rows.push_back({steering(), gap, gap, driverDoor()});
    // With "24" the last row starts at 22, so eight rows of three end at seat 24 and there is no
    // back row. Otherwise seven rows end at 21 and the back row adds 22 to 26. The loop's bound
    // and the back row's first number must change together.
    for (int a = 1; a <= (short24 ? 22 : 19); a += 3)
        rows.push_back(seatRow(a, {0, -1, 1, -1, -1, 2}));
    if (!short24)
        rows.push_back(backRow(22));
    return rows;
}

SeatRows rows1x2(const QString &totalSeat)
{
    SeatRows rows;
    rows.push_back({steering(), gap, gap, driverDoor()});
    // Eight rows of three always give seats 1 to 24; every total but "24" adds a back row with 25
    // to 29.
    for (int a = 1; a <= 22; a += 3)
        rows.push_back(seatRow(a, {0, -1, -1, 1, -1, 2}));
    if (totalSeat != u"24"_s)
        rows.push_back(backRow(25));
    return rows;
}

// This bus has one size, so the reply's total is not asked for. Pairs fill 1 to 10, seat 11 faces
// the toilet and seat 12 the cabin door, pairs go on from 13 to 46, and the last row holds 47, 48
// and 49.
SeatRows rows1x1()
{
    SeatRows rows;
    rows.push_back({steering(), gap, gap, gap, driverDoor()});
    for (int a = 1; a <= 9; a += 2)
        rows.push_back(seatRow(a, {0, -1, -1, -1, 1}));
    rows.push_back({seat(11), gap, gap, gap, toilet()});
    rows.push_back({seat(12), gap, gap, gap, cabinDoor()});
    for (int a = 13; a <= 45; a += 2)
        rows.push_back(seatRow(a, {0, -1, -1, -1, 1}));
    rows.push_back(seatRow(47, {0, -1, 1, -1, 2}));
    return rows;
}

// Fourteen seats whatever the total says. Labels run from 1 to 14 without a break, while ids skip
// the door's 5, so label 5 has id 6 and label 14 has id 15.
SeatRows rows4x1()
{
    SeatRows rows;
    rows.push_back({steering(), gap, gap, seat4x1(1, 1)});
    rows.push_back({seat4x1(2, 2), seat4x1(3, 3), seat4x1(4, 4), door4x1()});
    rows.push_back({seat4x1(6, 5), seat4x1(7, 6), gap, seat4x1(8, 7)});
    rows.push_back({seat4x1(9, 8), seat4x1(10, 9), gap, seat4x1(11, 10)});
    rows.push_back({seat4x1(12, 11), seat4x1(13, 12), seat4x1(14, 13), seat4x1(15, 14)});
    return rows;
}

// The first of the values that is neither missing nor null; 0 when none is.
Json firstPresent(std::initializer_list<const Json *> values)
{
    // A pointer is null when the seat has no service cell. A 0 or false counts as present and ends
    // the search.
    for (const Json *v : values) {
        if (v && !v->is_null())
            return *v;
    }
    return 0;
}

} // namespace

SeatLayouts::Layout SeatLayouts::layoutOf(const Json &reply)
{
    const Json &code = valueOf(reply, "layout");
    // A missing code, one that is not a text and one that matches none of the four below all fall
    // back to the 4-1 bus.
    if (!code.is_string())
        return Layout::FourByOne;
    const auto value = code.get<std::string>();
    if (value == "2-2")
        return Layout::TwoByTwo;
    if (value == "2-1")
        return Layout::TwoByOne;
    if (value == "1-2")
        return Layout::OneByTwo;
    if (value == "1-1")
        return Layout::OneByOne;
    return Layout::FourByOne;
}

SeatLayouts::Result SeatLayouts::generateFor(const Json &reply)
{
    switch (layoutOf(reply)) {
    case Layout::TwoByTwo:
        return generate2x2BusLayout(reply);
    case Layout::TwoByOne:
        return _generate2x1CustomLayout(reply);
    case Layout::OneByTwo:
        return _generate1x2Layout(reply);
    case Layout::OneByOne:
        return _generate1x1Layout(reply);
    case Layout::FourByOne:
        break;
    }
    return _generate4x1Layout(reply);
}

SeatLayouts::Reply SeatLayouts::readReply(const QByteArray &body)
{
    const std::string_view text(body.constData(), std::size_t(body.size()));
    // The depth is measured on the raw text, before the parser builds any nested value from it.
    if (JsonRead::nestingDepth(text) > JsonRead::maxNestingDepth)
        return {Reply::Outcome::ServerError, {}, planPrefixEnglish + u"the reply is nested too deeply"_s,
                planPrefixArabic + u"الرد متداخل أكثر مما ينبغي"_s};
    // With exceptions turned off, malformed text gives a discarded value, which the next check
    // turns into an error.
    const Json reply = Json::parse(text, nullptr, false);
    if (reply.is_discarded())
        return {Reply::Outcome::ServerError, {}, planPrefixEnglish + u"the reply is not JSON"_s,
                planPrefixArabic + u"الرد ليس بصيغة JSON"_s};
    if (!reply.is_object())
        return {Reply::Outcome::ServerError, {},
                planPrefixEnglish + u"the reply is "_s + QString::fromStdString(kind(reply)) + u", not an object"_s,
                planPrefixArabic + u"الرد "_s + arabicKindOf(reply) + u" وليس كائنًا"_s};

    const Json &status = valueOf(reply, "status");
    // Here the outcome carries no message of its own, unlike the failures above.
    if (!status.is_string() || status.get<std::string>() != "success")
        return {Reply::Outcome::ServerError, {}, {}, {}};
    const Json &response = valueOf(reply, "response");
    // The code must be a number: 200 and 200.0 pass, the text "200" does not. A missing
    // "seatlayout" ends here as NoPlan, so the generators' own error for it arises only when they
    // are called directly.
    if (!response.is_number() || response.get<double>() != 200.0 || valueOf(reply, "seatlayout").is_null())
        return {Reply::Outcome::NoPlan, {}, {}, {}};

    LayoutResult built = generateFor(reply);
    if (!built.ok())
        return {Reply::Outcome::ServerError, {}, built.error, built.errorArabic};
    return {Reply::Outcome::NewPlan, std::move(built.rows), {}, {}};
}

// The only bus that files the service's cells under "seatNumber"; the others use "seatName" and
// match it with the template's "seatNumber".
SeatLayouts::Result SeatLayouts::generate2x2BusLayout(const Json &reply)
{
    return guarded([&] {
        const Index index = indexCells(reply, [](const Json &cell) { return anySeatNumber(cell); });
        return mergeRows(rows2x2(totalSeatOf(reply)), index, anySeatNumber);
    });
}

// A service cell with a null or missing "seatName" is skipped. If a matched cell brings its own
// "seatNumber", that one replaces the template's label in the result.
SeatLayouts::Result SeatLayouts::_generate2x1CustomLayout(const Json &reply)
{
    return guarded([&] {
        const Index index = indexCells(reply, [](const Json &cell) -> std::optional<QString> {
            const Json &name = valueOf(cell, "seatName");
            if (name.is_null())
                return std::nullopt;
            return text(name);
        });
        return mergeRows(rows2x1(totalSeatOf(reply)), index, [](const Json &cell) -> std::optional<QString> {
            const Json &number = valueOf(cell, "seatNumber");
            if (number.is_null())
                return std::nullopt;
            return text(number);
        });
    });
}

SeatLayouts::Result SeatLayouts::_generate1x2Layout(const Json &reply)
{
    return guarded([&] {
        const Index index = indexCells(reply, [](const Json &cell) -> std::optional<QString> {
            const Json &name = valueOf(cell, "seatName");
            if (name.is_null())
                return std::nullopt;
            const QString label = text(name);
            // An empty name is no label here, so such a cell is left out of the index.
            if (label.isEmpty())
                return std::nullopt;
            return label;
        });
        return mergeRows(rows1x2(totalSeatOf(reply)), index, anySeatNumber);
    });
}

SeatLayouts::Result SeatLayouts::_generate1x1Layout(const Json &reply)
{
    return guarded([&] {
        const Index index = indexCells(reply, [](const Json &cell) -> std::optional<QString> {
            const Json &name = valueOf(cell, "seatName");
            if (name.is_null())
                return std::nullopt;
            // Stricter than the other buses: one "seatName" that is a number, for example, fails
            // the whole plan. Throwing here names the field, where the JSON library's own type
            // error would give only the general Arabic text.
            if (!name.is_string())
                throw PlanError("\"seatName\" must be a text, not " + kind(name),
                                u"يجب أن يكون \"seatName\" نصًا لا "_s + arabicKindOf(name));
            return QString::fromStdString(name.get<std::string>());
        });
        return mergeRows(rows1x1(), index, anySeatNumber);
    });
}

SeatLayouts::Result SeatLayouts::_generate4x1Layout(const Json &reply)
{
    // The rows are merged by hand instead of by mergeRows(), because each seat's three state flags
    // are worked out from the service, the template and "seatinfo" together.
    return guarded([&] {
        const Index index = indexCells(reply, [](const Json &cell) -> std::optional<QString> {
            const Json &name = valueOf(cell, "seatName");
            if (name.is_null())
                return std::nullopt;
            return text(name);
        });

        const Json &seatInfo = valueOf(reply, "seatinfo");
        if (!seatInfo.is_null() && !seatInfo.is_object())
            throw PlanError("\"seatinfo\" must be an object, not " + kind(seatInfo),
                            u"يجب أن يكون \"seatinfo\" كائنًا لا "_s + arabicKindOf(seatInfo));
        // Only the text "1" sets a flag; the number 1 does not. Without "seatinfo" every lookup
        // gives null and nothing is blocked.
        const auto flagged = [&seatInfo](const char *key) {
            const Json &v = valueOf(seatInfo, key);
            return v.is_string() && v.get<std::string>() == "1";
        };
        QStringList blocked;
        if (flagged("forth_seat"))
            blocked << u"4"_s;
        if (flagged("lastSheet"))
            blocked << u"13"_s;

        SeatRows rows = rows4x1();
        for (SeatRow &row : rows) {
            for (auto &position : row) {
                if (!position)
                    continue;
                const QString label = labelOf(*position);
                // The steering wheel has no label and the door an empty one, so neither receives
                // the seat flags.
                if (label.isEmpty())
                    continue;
                // The untouched template values are kept apart, because the merge may overwrite
                // them with nulls and the flags below fall back on them.
                const Json templateCell = *position;
                Json cell = templateCell;
                const Json *entry = nullptr;
                const auto found = index.constFind(label);
                if (found != index.constEnd()) {
                    cell = merged(cell, *found);
                    // The service's cell is filed under its "seatName"; the
                    // seat keeps the label it was matched by.
                    cell["seatNumber"] = label.toStdString();
                    // The pointer leads into the index, which must not change while it is in use.
                    entry = &*found;
                }
                const auto fromEntry = [entry](const char *key) { return entry ? &valueOf(*entry, key) : nullptr; };
                // A seat blocked through "seatinfo" stays blocked even if its service cell says 0.
                // The template seats have no "isBlocked", so without a service value the result is
                // 0.
                cell["isBlocked"] = blocked.contains(label)
                                        ? Json(1)
                                        : firstPresent({fromEntry("isBlocked"), &valueOf(templateCell, "isBlocked")});
                // A service value of 1 is taken, while a null gives way to the template's 0, so
                // the flag is never null in the result.
                cell["isBooked"] = firstPresent({fromEntry("isBooked"), &valueOf(templateCell, "isBooked")});
                cell["isHold"] = firstPresent({fromEntry("isHold"), &valueOf(templateCell, "isHold")});
                position = std::move(cell);
            }
        }
        return rows;
    });
}

QString SeatLayouts::labelOf(const SeatCell &cell)
{
    const Json &number = valueOf(cell, "seatNumber");
    // Missing and null labels both give an empty text, which callers can test with isEmpty().
    return number.is_null() ? QString() : text(number);
}

SeatLayouts::Json SeatLayouts::toJson(const SeatRows &rows)
{
    Json out = Json::array();
    for (const SeatRow &row : rows) {
        Json line = Json::array();
        // A gap is written as null and not left out, so every cell keeps its column.
        for (const auto &position : row)
            line.push_back(position ? *position : Json());
        out.push_back(std::move(line));
    }
    return out;
}
