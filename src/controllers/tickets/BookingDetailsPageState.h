#pragma once

#include "models/BookingHistoryModel.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <memory>
#include <optional>

class BookingController;
class CompanyInfoController;

// The booking details screen of one booking: the booking it was opened
// with is shown at once; its current record is fetched from the service
// (by the booking id it was opened with) and replaces it; the PDF ticket is
// prepared as soon as the details arrive. From here the ticket is viewed,
// shared, or cancelled while it is upcoming and active.
class BookingDetailsPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString bookingId READ bookingId NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
    Q_PROPERTY(bool statusStrong READ statusStrong NOTIFY changed)
    Q_PROPERTY(bool amountsDiffer READ amountsDiffer NOTIFY changed)
    Q_PROPERTY(QString priceText READ priceText NOTIFY changed)
    Q_PROPERTY(QString paidText READ paidText NOTIFY changed)
    Q_PROPERTY(bool refundShown READ refundShown NOTIFY changed)
    Q_PROPERTY(QString refundText READ refundText NOTIFY changed)
    Q_PROPERTY(QString journeyDateText READ journeyDateText NOTIFY changed)
    Q_PROPERTY(QString pickName READ pickName NOTIFY changed)
    Q_PROPERTY(QString pickStand READ pickStand NOTIFY changed)
    Q_PROPERTY(QString pickTime READ pickTime NOTIFY changed)
    Q_PROPERTY(QString dropName READ dropName NOTIFY changed)
    Q_PROPERTY(QString dropStand READ dropStand NOTIFY changed)
    Q_PROPERTY(QString dropTime READ dropTime NOTIFY changed)
    Q_PROPERTY(QString companyName READ companyName NOTIFY changed)
    Q_PROPERTY(QString facility READ facility NOTIFY changed)
    Q_PROPERTY(QStringList seatChips READ seatChips NOTIFY changed)
    Q_PROPERTY(QString seatNumbers READ seatNumbers NOTIFY changed)
    Q_PROPERTY(QString totalSeat READ totalSeat NOTIFY changed)
    Q_PROPERTY(bool showCancel READ showCancel NOTIFY changed)
    Q_PROPERTY(bool showPaySection READ showPaySection NOTIFY changed)
    // The amount as the service writes it, for the pay section to charge.
    Q_PROPERTY(QString paidAmount READ paidAmount NOTIFY changed)
    Q_PROPERTY(bool pdfReady READ pdfReady NOTIFY changed)
    // "Paid for this journey" on a leg of a return trip, where the amount is
    // that leg's alone; "Amount" on a one-way booking.
    Q_PROPERTY(QString paidLabel READ paidLabel NOTIFY changed)
    // The other leg of a return trip, as the service reads it now.
    Q_PROPERTY(bool hasOtherLeg READ hasOtherLeg NOTIFY changed)
    Q_PROPERTY(QString otherLegTitle READ otherLegTitle NOTIFY changed)
    Q_PROPERTY(QString otherLegBookingId READ otherLegBookingId NOTIFY changed)
    Q_PROPERTY(QString otherLegRoute READ otherLegRoute NOTIFY changed)
    Q_PROPERTY(QString otherLegWhen READ otherLegWhen NOTIFY changed)
    Q_PROPERTY(QString otherLegStatus READ otherLegStatus NOTIFY changed)
    Q_PROPERTY(QString otherLegPaidText READ otherLegPaidText NOTIFY changed)
    Q_PROPERTY(QString bothLegsPaidText READ bothLegsPaidText NOTIFY changed)

public:
    explicit BookingDetailsPageState(BookingHistoryModel opened, QObject *parent = nullptr);
    ~BookingDetailsPageState() override;

    const BookingHistoryModel &current() const { return m_fetched ? *m_fetched : m_opened; }
    const std::optional<QByteArray> &preparedPdf() const { return m_pdf; }

    Q_INVOKABLE void fetchTicketDetails();
    Q_INVOKABLE void viewPdf();
    Q_INVOKABLE void sharePdf();
    Q_INVOKABLE void openCancelTicket();
    // The other leg's own details page, above this one (or back to it when
    // this page was opened from it).
    Q_INVOKABLE void openOtherLeg();

    bool loading() const { return m_loading; }
    QString bookingId() const { return current().bookingId.value_or(QString()); }
    QString statusText() const;
    QColor statusColor() const;
    bool statusStrong() const;
    bool amountsDiffer() const;
    QString priceText() const;
    QString paidText() const;
    // A refunded booking's refund, "Refund amount: EGP 200.00"; "" for any other.
    bool refundShown() const;
    QString refundText() const;
    QString journeyDateText() const;
    QString pickName() const;
    QString pickStand() const { return current().pickStandName.value_or(QString()); }
    QString pickTime() const { return localizeTime(current().pickStandTime.value_or(QString())); }
    QString dropName() const;
    QString dropStand() const { return current().dropStandName.value_or(QString()); }
    QString dropTime() const { return localizeTime(current().dropStandTime.value_or(QString())); }
    QString companyName() const;
    QString facility() const;
    QStringList seatChips() const;
    QString seatNumbers() const;
    QString totalSeat() const;
    bool showCancel() const;
    bool showPaySection() const { return current().payment_status == u"unpaid"; }
    QString paidAmount() const { return current().paidamount.value_or(QString()); }
    bool pdfReady() const { return m_pdf.has_value(); }
    QString paidLabel() const;
    bool hasOtherLeg() const { return !otherLegBookingId().isEmpty(); }
    QString otherLegTitle() const;
    QString otherLegBookingId() const { return current().otherLegBookingId(); }
    // "Alexandria to Cairo"; "" while the service has not said.
    QString otherLegRoute() const;
    // Its date and boarding time in the UI language's digits; "" while unknown.
    QString otherLegWhen() const;
    QString otherLegStatus() const;
    QString otherLegPaidText() const;
    // What both legs were paid together (the charge); "" while either is unknown.
    QString bothLegsPaidText() const;

    // The status words of a booking: refunded, cancelled, paid, or its payment status.
    static QString statusTextOf(const BookingHistoryModel &booking);
    // A journey date as "dd/MM/yyyy" in the UI language's digits; "N/A" when missing.
    static QString dateTextOf(const std::optional<QString> &journey);

    // Every "AM" and "PM", in any letter case, in the app's words for them.
    static QString localizeTime(const QString &time);

signals:
    void changed();
    // A share ended; `shared` false with the text shown.
    void shareFinished(bool shared);

private:
    void preGeneratePdf();

    BookingHistoryModel m_opened;
    std::optional<BookingHistoryModel> m_fetched;
    std::optional<QByteArray> m_pdf;
    bool m_loading = true;
    bool m_sharing = false;
    // The ticket file written for sharing, removed with the page.
    QString m_sharedFile;
    // The other leg's page this one was opened from, if any.
    QPointer<BookingDetailsPageState> m_openedFrom;
    std::shared_ptr<CompanyInfoController> m_companyInfo;
    std::shared_ptr<BookingController> m_booking;
};
