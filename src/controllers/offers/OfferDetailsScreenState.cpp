/*
 * Holds the one offer the details screen shows, supplies its texts with fallbacks for missing
 * values, and applies it. An offer from QML passes through jsonOf() into an Offer record, while
 * C++ callers can set the record directly; the text methods then read m_offer. applyOffer() checks
 * the offer's window, gives the offer to both the offer and the booking controller, and goes back
 * to the home page.
 */
#include "OfferDetailsScreenState.h"

#include "OfferDiscountText.h"

#include "OfferController.h"

#include "Utils/DateHelper.h"
#include "common/CtmAlertDialog.h"
#include "controllers/booking/OffersStrip.h"
#include "common/CtmStrings.h"
#include "controllers/booking/BookingController.h"
#include "controllers/booking/SeatRowsModel.h"
#include "platform/Clock.h"
#include "platform/ControllerRegistry.h"
#include "platform/DebugLog.h"
#include "platform/DeploymentSettings.h"
#include "platform/Navigator.h"
#include "platform/Platform.h"

#include <QJSValue>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <cmath>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

OfferDetailsScreenState::OfferDetailsScreenState(QObject *parent) : QObject(parent)
{
    auto &registry = ControllerRegistry::instance();
    m_booking = registry.putIfAbsent<BookingController>([] { return std::make_shared<BookingController>(); });
    m_offers = registry.putIfAbsent<OfferController>([] { return std::make_shared<OfferController>(); });
    // Needs the booking controller registered above, since it is looked up in the registry. An
    // offer controller kept from an earlier visit may still follow an older one.
    m_offers->followBooking();
}

OfferDetailsScreenState::~OfferDetailsScreenState() = default;

// Converts maps and lists recursively, so nested values keep their structure; an invalid or null
// value becomes JSON null.
Json OfferDetailsScreenState::jsonOf(const QVariant &input)
{
    // A JavaScript object from QML can arrive wrapped in a QJSValue, which matches no case of the
    // switch and would end up in the text branch.
    const QVariant value = input.metaType() == QMetaType::fromType<QJSValue>()
                               ? input.value<QJSValue>().toVariant()
                               : input;
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = jsonOf(it.value());
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QVariant &item : value.toList())
            list.push_back(jsonOf(item));
        return list;
    }
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        // QML numbers are doubles; a whole one goes back as the integer it was.
        const double number = value.toDouble();
        // So 12.0 becomes 12, while 12.5 stays a double. The limit lies just under 2^53, up to
        // which a double holds whole numbers exactly, and the finite check keeps infinity out of
        // the cast.
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9.0e15)
            return qint64(number);
        return number;
    }
    default:
        return value.toString().toStdString();
    }
}

QVariant OfferDetailsScreenState::offerVariant() const
{
    return m_offer ? SeatRowsModel::toVariant(m_offer->toJson()) : QVariant();
}

// Input that is no object or cannot be read leaves no offer at all, rather than the previous one,
// and offerChanged() is emitted in each case.
void OfferDetailsScreenState::setOffer(const QVariant &offer)
{
    try {
        const Json json = jsonOf(offer);
        if (!json.is_object()) {
            m_offer.reset();
        } else {
            m_offer = Offer::fromJson(json);
        }
    } catch (const std::exception &e) {
        debugPrint(u"Offer details: unreadable offer: "_s + QString::fromUtf8(e.what()));
        m_offer.reset();
    }
    emit offerChanged();
}

void OfferDetailsScreenState::setOfferRecord(const Offer &offer)
{
    m_offer = offer;
    emit offerChanged();
}

QString OfferDetailsScreenState::image() const
{
    // An empty image address counts as missing here, unlike an empty title, which title() returns
    // as it is.
    if (m_offer && m_offer->offer_image && !m_offer->offer_image->isEmpty())
        return *m_offer->offer_image;
    return DeploymentSettings::instance().value(u"offers_placeholder_image"_s);
}

QString OfferDetailsScreenState::discountText() const
{
    return m_offer ? OfferDiscountText::describe(*m_offer) : QString();
}

QString OfferDetailsScreenState::title() const
{
    if (m_offer && m_offer->title)
        return *m_offer->title;
    return u"Special Offer"_s;
}

QString OfferDetailsScreenState::validityText() const
{
    if (!m_offer || !m_offer->end_date)
        return CtmStrings::_getStr(std::nullopt, u"Limited time offer"_s, u"عرض لفترة محدودة"_s);
    return DateHelper::formatDateOrTimeAgo(*m_offer->end_date);
}

QString OfferDetailsScreenState::plainTerms(const QString &terms)
{
    // The service writes its terms as HTML (paragraphs, list items); the
    // screen and a screen reader get the words, one paragraph or item to a
    // line, and never the tags.
    static const QRegularExpression tag(u"<[a-zA-Z/!][^>]*>"_s);
    // A letter, slash or exclamation mark must follow the "<", so "age < 12" is not taken for a
    // tag. Text without tags is returned untouched, because reading it as HTML would collapse its
    // line breaks.
    if (!tag.match(terms).hasMatch())
        return terms;
    QString plain = QTextDocumentFragment::fromHtml(terms).toPlainText();
    plain.replace(QChar(QChar::Nbsp), u' ');
    // Both separators become plain newlines, since splitTerms() breaks lines only at \r and \n.
    plain.replace(QChar(QChar::LineSeparator), u'\n');
    plain.replace(QChar(QChar::ParagraphSeparator), u'\n');
    return plain;
}

// Blank lines are dropped and the rest trimmed: "A\r\n\r\n B " gives "A" and "B". Missing terms
// give an empty list.
QStringList OfferDetailsScreenState::splitTerms(const std::optional<QString> &terms)
{
    static const QRegularExpression lineBreak(u"\\r\\n|\\r|\\n"_s);
    QStringList kept;
    for (const QString &line : plainTerms(terms.value_or(QString())).split(lineBreak)) {
        if (!line.trimmed().isEmpty())
            kept << line.trimmed();
    }
    return kept;
}

QStringList OfferDetailsScreenState::termsLines() const
{
    return m_offer ? splitTerms(m_offer->terms_conditions) : QStringList();
}

QString OfferDetailsScreenState::termsText() const
{
    // Terms that are present but empty give an empty text; the fallback sentence is only for an
    // offer without terms, or for no offer.
    if (m_offer && m_offer->terms_conditions)
        return plainTerms(*m_offer->terms_conditions);
    return CtmStrings::_getStr(std::nullopt, u"No specific terms."_s, u"لا توجد شروط محددة."_s);
}

bool OfferDetailsScreenState::applyOffer()
{
    // Without an offer nothing is shown to the passenger; a refused one is explained in a dialog.
    // Both return false and leave the applied offer as it was.
    if (!m_offer)
        return false;
    if (const auto reason = OfferController::refusalReason(*m_offer, Platform::clock().now())) {
        CtmAlertDialog::fieldAlertDialog(CtmStrings::keyApplyOffer(), *reason);
        return false;
    }
    // Both controllers must get the offer: one supplies the code that is sent, the other the
    // discount. With this copy set first, the booking's change signal brings an equal offer and
    // causes no second notification.
    m_offers->updateSelectedCode(*m_offer);
    m_booking->setSelectedOffer(*m_offer);
    // The home page searches the offer's route itself; it asks the
    // passenger to search only where the offer names none it can use.
    OffersStrip::offerJustApplied();
    Navigator::instance().replaceAllNamed(u"/find_ticket"_s);
    return true;
}
