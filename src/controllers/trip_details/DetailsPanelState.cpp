/*
 * Turns one trip record into the lists and texts that the panel's tabs show. The trip comes in as
 * a variant map or as JSON text; field() picks the source, so the getters that read the trip work
 * on one JSON type either way. They keep no result: each call reads its field again, and
 * tripChanged tells bindings when to do so. The static helpers work from their arguments alone and
 * need no trip. The two open functions push the panel's page with a trip and a starting tab.
 */
#include "DetailsPanelState.h"

#include "common/CtmStrings.h"
#include "controllers/booking/BusListItem.h"
#include "platform/Navigator.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// A value of the map form back as JSON, for the few kinds a trip's fields take.
nlohmann::ordered_json panelJson(const QVariant &value)
{
    // A kind not listed below, and the invalid variant of a key the map lacks, becomes null, which
    // the getters treat as an absent field.
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        auto list = nlohmann::ordered_json::array();
        for (const QVariant &item : value.toList())
            list.push_back(panelJson(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        auto object = nlohmann::ordered_json::object();
        // The map is kept in a variable because both iterators must come from the same object. It
        // runs in key order, so the stops of an object come out sorted by key on this path.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = panelJson(it.value());
        return object;
    }
    default:
        return nullptr;
    }
}
} // namespace

DetailsPanelState::DetailsPanelState(QObject *parent) : QObject(parent) {}

void DetailsPanelState::setTrip(const QVariantMap &trip)
{
    // Setting an equal trip emits nothing, so the bindings on the trip are not evaluated again for
    // no change.
    if (m_trip == trip)
        return;
    m_trip = trip;
    emit tripChanged();
}

void DetailsPanelState::setTripJson(const QString &json)
{
    if (m_tripJson == json)
        return;
    m_tripJson = json;
    // The last argument turns exceptions off: bad text gives a discarded value, not a throw into
    // the property setter.
    const QByteArray bytes = json.toUtf8();
    // Unreadable text leaves the map form in use.
    m_parsed = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // A discarded value, an array or a bare number is replaced by null, since field() takes its
    // source by is_object(). An object without any fields still counts as a trip and hides the
    // map.
    if (!m_parsed.is_object())
        m_parsed = nullptr;
    emit tripChanged();
}

void DetailsPanelState::setSelectedTab(int tab)
{
    // An unknown tab number opens the first tab.
    const int valid = tab >= Amenities && tab <= Photos ? tab : Amenities;
    // Compared after the correction: asking for tab 9 while tab 0 is open emits nothing.
    if (m_selectedTab == valid)
        return;
    m_selectedTab = valid;
    emit selectedTabChanged();
}

// The order must match the Tab enum, because title() uses the selected tab's number as an index
// into this list.
QStringList DetailsPanelState::tabs()
{
    return {CtmStrings::keyAmenities(), CtmStrings::keyBusStop(), CtmStrings::keyPolicy(), CtmStrings::keyReviews(),
            CtmStrings::keyPhotos()};
}

QString DetailsPanelState::facilityHtmlFor(const QVariant &facility)
{
    // Only a string counts as a text; a list or a map gets the not-mentioned text, like an empty
    // string.
    const QString text = facility.typeId() == QMetaType::QString ? facility.toString() : QString();
    if (!text.isEmpty())
        return text;
    return u"&nbsp; "_s + CtmStrings::facilities() + u" not mention! &nbsp;"_s;
}

QString DetailsPanelState::facilityHtml() const
{
    const auto facility = field("facility");
    // Any other kind goes on as an invalid QVariant, so the choice of the fallback text stays in
    // one function.
    return facilityHtmlFor(facility.is_string() ? QVariant(QString::fromStdString(facility.get<std::string>()))
                                                : QVariant());
}

const QList<DetailsPanelState::Amenity> &DetailsPanelState::amenityTiles()
{
    // Built once, on the first call. The labels are plain literals that do not change with the
    // language, which fits the CONSTANT property made from them.
    static const QList<Amenity> tiles = {
        {u"Charging Point"_s, u"assets/images/amenity_usb.png"_s},
        {u"Wifi"_s, u"assets/images/amenity_wifi.png"_s},
        {u"Headphones"_s, u"assets/images/amenity_headphone.png"_s},
        {u"Entertainment"_s, u"assets/images/amenity_tv.png"_s},
        {u"Restroom"_s, u"assets/images/amenity_toilet.png"_s},
        {u"Power Socket"_s, u"assets/images/amenity_power.png"_s},
        {u"Snacks"_s, u"assets/images/amenity_snacks.png"_s},
        {u"Tea & Coffee"_s, u"assets/images/amenity_tea.png"_s},
        {u"Luggage"_s, u"assets/images/amenity_luggage.png"_s},
        {u"Water"_s, u"assets/images/amenity_water.png"_s},
        {u"CCTV"_s, u"assets/images/amenity_cctv.png"_s},
    };
    return tiles;
}

QVariantList DetailsPanelState::amenities()
{
    QVariantList rows;
    for (const auto &tile : amenityTiles())
        rows << QVariantMap{{u"label"_s, tile.label}, {u"icon"_s, u"qrc:/"_s + tile.icon}};
    return rows;
}

QStringList DetailsPanelState::stopNames(const nlohmann::ordered_json &stoppageStand)
{
    QStringList names;
    const auto text = [](const nlohmann::ordered_json &v) { return QString::fromStdString(v.get<std::string>()); };
    if (stoppageStand.is_object()) {
        // ordered_json gives its members in the order they were inserted, so the stops keep the
        // order of the JSON text.
        for (const auto &[key, value] : stoppageStand.items()) {
            if (value.is_string())
                names << text(value);
        }
    } else if (stoppageStand.is_array()) {
        // The service also sends the stops as a list of stands.
        for (const auto &entry : stoppageStand) {
            if (entry.is_string())
                names << text(entry);
            else if (entry.is_object() && entry.contains("name") && entry["name"].is_string())
                names << text(entry["name"]);
        }
    }
    return names;
}

DetailsPanelState::Marker DetailsPanelState::timelineMarker(int index, int count)
{
    // The first test wins, so a single stop (index 0 of 1) is the bus and not the last stop. Of 3
    // stops, 0 is the bus, 1 a plain stop and 2 the last.
    if (index <= 0)
        return Marker::Bus;
    if (index >= count - 1)
        return Marker::LastStop;
    return Marker::Stop;
}

QVariantList DetailsPanelState::stops() const
{
    const QStringList names = stopNames(field("stoppage_stand"));
    QVariantList rows;
    // Counts the names that were kept, so a skipped entry leaves no gap in the line. With 3 names
    // the first has a line only below, the second both and the third only above; a single name has
    // neither.
    const int n = int(names.size());
    for (int i = 0; i < n; ++i) {
        const Marker marker = timelineMarker(i, n);
        rows << QVariantMap{
            {u"name"_s, names[i]},
            {u"marker"_s, marker == Marker::Bus ? u"bus"_s : marker == Marker::LastStop ? u"last"_s : u"stop"_s},
            {u"lineAbove"_s, i != 0},
            {u"lineBelow"_s, i != n - 1},
        };
    }
    return rows;
}

QString DetailsPanelState::policyText() const
{
    const auto policy = field("privacy_policy");
    return policy.is_string() ? QString::fromStdString(policy.get<std::string>()) : QString();
}

QString DetailsPanelState::companyId() const
{
    // The trip names its operator by "companyId", older records by "company".
    for (const char *key : {"companyId", "company"}) {
        const auto id = field(key);
        // An empty text does not end the search: the loop goes on to the next key.
        if (id.is_string() && !id.get<std::string>().empty())
            return QString::fromStdString(id.get<std::string>());
        if (id.is_number_integer())
            return QString::number(id.get<qint64>());
    }
    return {};
}

QStringList DetailsPanelState::busImages() const
{
    QStringList images;
    const auto list = field("bus_images");
    // An absent field is null, so it leaves here as an empty list.
    if (!list.is_array())
        return images;
    for (const auto &image : list) {
        if (image.is_string() && !image.get<std::string>().empty())
            images << QString::fromStdString(image.get<std::string>());
    }
    return images;
}

nlohmann::ordered_json DetailsPanelState::field(const char *key) const
{
    // The source is chosen for the whole trip: a key missing from the JSON is not looked up in the
    // map. contains() has to come first, as operator[] on a const object requires the key to
    // exist.
    if (m_parsed.is_object())
        return m_parsed.contains(key) ? m_parsed[key] : nlohmann::ordered_json();
    return panelJson(m_trip.value(QString::fromLatin1(key)));
}

QList<QPair<double, double>> DetailsPanelState::dashes(double height)
{
    QList<QPair<double, double>> result;
    // A height of 18 gives [0, 4), [8, 12) and [16, 18), the last cut from 20 by the min. A height
    // of 0 or less gives no dashes.
    for (double y = 0; y < height; y += 8)
        result.append({y, std::min(y + 4, height)});
    return result;
}

void DetailsPanelState::openPhotos() const
{
    Navigator::instance().push(RouteSpec{BusListItem::photoPage(), {{u"images"_s, busImages()}}});
}

const QUrl &DetailsPanelState::page()
{
    static const QUrl page(u"qrc:/qml/pages/booking_process/DetailsPanelScreen.qml"_s);
    return page;
}

void DetailsPanelState::openDetailsPanel(const QVariantMap &trip, int tab)
{
    Navigator::instance().push(RouteSpec{page(), {{u"trip"_s, trip}, {u"initialTab"_s, tab}}});
}

void DetailsPanelState::openDetailsPanelFor(const nlohmann::ordered_json &trip, int tab)
{
    // The record travels as text because a QVariantMap would put the stops in key order; dump()
    // writes them as they are stored.
    Navigator::instance().push(RouteSpec{
        page(), {{u"tripJson"_s, QString::fromStdString(trip.dump())}, {u"initialTab"_s, tab}}});
}
