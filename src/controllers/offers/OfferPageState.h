#pragma once

#include <QObject>
#include <QVariantList>
#include <memory>

class BookingController;
class OfferController;
struct Offer;

// What the offers page shows: the company chips and the grid of the booking
// controller's filtered offers, which it follows; it loads nothing itself.
class OfferPageState : public QObject
{
    Q_OBJECT
    // {"companyId" ("" for all), "label", "selected"}; "All" first, then one
    // per company of the loaded offers whose name is not empty.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    // {"index", "image", "companyName", "title", "description"} per offer.
    Q_PROPERTY(QVariantList offers READ offers NOTIFY offersChanged)
public:
    explicit OfferPageState(QObject *parent = nullptr);
    ~OfferPageState() override;

    QVariantList chips() const;
    QVariantList offers() const;

    // "" for all companies.
    Q_INVOKABLE void selectCompany(const QString &companyId);
    // Opens the details of the grid's offer at that index.
    Q_INVOKABLE void openOffer(int index);

    // The details screen of an offer.
    static void openDetails(const Offer &offer);

signals:
    void chipsChanged();
    void offersChanged();

private:
    std::shared_ptr<OfferController> m_offers;
    std::shared_ptr<BookingController> m_booking;
};
