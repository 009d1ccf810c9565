#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <nlohmann/json.hpp>

// What the trip details panel shows of one trip before booking: five tabs
// (amenities, bus stops, policy, reviews, photos) read from the trip record
// alone. The page makes one, hands it the trip and the tab to open on.
class DetailsPanelState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap trip READ trip WRITE setTrip NOTIFY tripChanged)
    // The trip as JSON text, which keeps the order of its stops; read in
    // place of `trip` when set.
    Q_PROPERTY(QString tripJson READ tripJson WRITE setTripJson NOTIFY tripChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectedTabChanged)
    Q_PROPERTY(QString facilityHtml READ facilityHtml NOTIFY tripChanged)
    // [{label, icon}] of the fixed amenity tiles, in order.
    Q_PROPERTY(QVariantList amenities READ amenities CONSTANT)
    // [{name, marker, lineAbove, lineBelow}] in the trip's order.
    Q_PROPERTY(QVariantList stops READ stops NOTIFY tripChanged)
    Q_PROPERTY(QString policyText READ policyText NOTIFY tripChanged)
    Q_PROPERTY(QStringList busImages READ busImages NOTIFY tripChanged)
    // The trip's operator, whose reviews the reviews link opens ("" when the
    // trip names none).
    Q_PROPERTY(QString companyId READ companyId NOTIFY tripChanged)
public:
    enum Tab { Amenities = 0, BusStops = 1, Policy = 2, Reviews = 3, Photos = 4 };
    Q_ENUM(Tab)
    enum class Marker { Bus, LastStop, Stop };
    Q_ENUM(Marker)

    struct Amenity
    {
        QString label;
        QString icon; // a packaged asset
    };

    explicit DetailsPanelState(QObject *parent = nullptr);

    QVariantMap trip() const { return m_trip; }
    void setTrip(const QVariantMap &trip);
    QString tripJson() const { return m_tripJson; }
    void setTripJson(const QString &json);
    int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);

    // The tab names in tab order, in the current language.
    static QStringList tabs();
    QString title() const { return tabs().value(m_selectedTab); }

    // The trip's facilities as HTML, or the not-mentioned text.
    QString facilityHtml() const;
    static QString facilityHtmlFor(const QVariant &facility);
    static const QList<Amenity> &amenityTiles();
    static QVariantList amenities();
    QString companyId() const;

    // The stop names of a trip's "stoppage_stand": the values of an object,
    // in order, that are texts; of a list, its texts and the "name" of its
    // objects. Anything else gives none.
    static QStringList stopNames(const nlohmann::ordered_json &stoppageStand);
    // The marker of the stop at `index` of `count`: the bus for the first,
    // a red dot for the last, a grey dot between.
    static Marker timelineMarker(int index, int count);
    QVariantList stops() const;

    QString policyText() const;
    QStringList busImages() const;

    // The dashes of the connector in a box of that height: [start, end) pairs
    // every 8 px, 4 px long, the last one cut at the box's end.
    static QList<QPair<double, double>> dashes(double height);

    // The gallery of all the trip's photos.
    Q_INVOKABLE void openPhotos() const;

    static const QUrl &page();
    // The info bar of the pickup-and-drop page opens the panel with this.
    Q_INVOKABLE static void openDetailsPanel(const QVariantMap &trip, int tab);
    // The same from the trip's record, with its stops in the service's order.
    static void openDetailsPanelFor(const nlohmann::ordered_json &trip, int tab);

signals:
    void tripChanged();
    void selectedTabChanged();
    void textsChanged();

private:
    // The field of the trip, from the JSON text when there is one.
    nlohmann::ordered_json field(const char *key) const;

    QVariantMap m_trip;
    QString m_tripJson;
    nlohmann::ordered_json m_parsed;
    int m_selectedTab = 0;
};
