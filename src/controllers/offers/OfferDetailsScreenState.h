#pragma once

#include "models/Offer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class BookingController;
class OfferController;

// The offer details screen: the header, the validity and terms steps, and
// applying the offer to the next search and booking.
class OfferDetailsScreenState : public QObject
{
    Q_OBJECT
    // The offer as its JSON map (what the offers grid and the home strip pass).
    Q_PROPERTY(QVariant offer READ offerVariant WRITE setOffer NOTIFY offerChanged)
    Q_PROPERTY(QString image READ image NOTIFY offerChanged)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY offerChanged)
    Q_PROPERTY(QString code READ code NOTIFY offerChanged)
    Q_PROPERTY(QString title READ title NOTIFY offerChanged)
    Q_PROPERTY(QString discountText READ discountText NOTIFY offerChanged)
    Q_PROPERTY(QString validityText READ validityText NOTIFY offerChanged)
    // One entry per kept line of the terms; empty: show termsText.
    Q_PROPERTY(QStringList termsLines READ termsLines NOTIFY offerChanged)
    Q_PROPERTY(QString termsText READ termsText NOTIFY offerChanged)
public:
    explicit OfferDetailsScreenState(QObject *parent = nullptr);
    ~OfferDetailsScreenState() override;

    QVariant offerVariant() const;
    void setOffer(const QVariant &offer);
    const std::optional<Offer> &offerRecord() const { return m_offer; }
    void setOfferRecord(const Offer &offer);

    QString image() const;
    bool hasCode() const { return m_offer && m_offer->code; }
    QString code() const { return m_offer ? m_offer->code.value_or(QString()) : QString(); }
    QString title() const;
    QString discountText() const;
    QString validityText() const;
    QStringList termsLines() const;
    QString termsText() const;

    // Applies the offer: kept by both controllers, a success snack bar, and
    // the home page alone on the stack, which searches with it. An offer that
    // is inactive or outside its booking dates is not applied; a snack bar
    // says why and the screen stays. False when not applied.
    Q_INVOKABLE bool applyOffer();

    // The words of terms written in HTML, a paragraph or list item to a
    // line; a text without tags as it is.
    static QString plainTerms(const QString &terms);
    // The terms (as plain text) split at "\r\n", "\r" or "\n", blank lines
    // dropped, the rest trimmed.
    static QStringList splitTerms(const std::optional<QString> &terms);
    // The JSON value of a QML or C++ map, list or scalar.
    static nlohmann::ordered_json jsonOf(const QVariant &value);

signals:
    void offerChanged();

private:
    std::shared_ptr<OfferController> m_offers;
    std::shared_ptr<BookingController> m_booking;
    std::optional<Offer> m_offer;
};
