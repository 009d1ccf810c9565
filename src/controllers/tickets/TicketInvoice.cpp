#include "TicketInvoice.h"

#include "common/ApiResponseException.h"
#include "common/AppGlobals.h"
#include "common/AppLocale.h"
#include "common/CtmStrings.h"
#include "common/MoneyText.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextOption>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct Loaded
{
    TicketInvoice::Resources paths = TicketInvoice::defaultResources();
    QString regularFamily;
    QString boldFamily;
    QImage logo;
    bool fontsLoaded() const { return !regularFamily.isEmpty() && !boldFamily.isEmpty(); }
};

Loaded &loaded()
{
    static Loaded state;
    return state;
}

QString loadFont(const QString &path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

// The logo as the page needs it, prepared once: every ticket encodes its
// image afresh, and the file's 300-pixel square with its alpha channel (a
// JPEG plus a compressed mask) cost more than all the page's lines. It is
// drawn at most 80 by 40 points on the white page, so three pixels a point
// (216 dpi) keep it sharp in print, and laid on white it needs no mask.
QImage printableLogo(const QImage &logo)
{
    constexpr int pixelsPerPoint = 3;
    const QSize most(80 * pixelsPerPoint, 40 * pixelsPerPoint);
    QImage scaled = logo.width() > most.width() || logo.height() > most.height()
                        ? logo.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : logo;
    QImage flat(scaled.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, scaled);
    painter.end();
    return flat;
}

const QColor accent(0xD3, 0x2F, 0x2F);
const QColor labelGrey(0x61, 0x61, 0x61);
const QColor boxGrey(0xF5, 0xF5, 0xF5);
const QColor lightRule(0xE0, 0xE0, 0xE0);
const QColor sectionRule(0xEE, 0xEE, 0xEE);
const QColor amberRule(0xFF, 0xC1, 0x07);

QString invoiceOrText(const std::optional<QString> &value, const QString &fallback)
{
    return value && !value->isEmpty() ? *value : fallback;
}

QString language()
{
    return AppGlobals::currentLanguageCode();
}

// Counts and times in the ticket's language's digits.
QString digits(const QString &text)
{
    return AppLocale::shownDigits(text, language());
}

// Items of a list joined as the ticket's language writes lists.
QString listComma()
{
    return language() == u"ar" ? u"، "_s : u", "_s;
}

// An amount of the booking with its currency; a missing one as zero.
QString money(const std::optional<QString> &amount)
{
    return MoneyText::format(MoneyText::parse(amount).value_or(0.0), language(), AppGlobals::settingsCurrencyCode());
}

QString standTime(const std::optional<QString> &time)
{
    static const QRegularExpression am(u"am"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pm(u"pm"_s, QRegularExpression::CaseInsensitiveOption);
    QString text = time.value_or(QString());
    text.replace(am, CtmStrings::keyAM());
    text.replace(pm, CtmStrings::keyPM());
    return digits(text);
}

std::optional<QDateTime> readIso(const QString &text)
{
    QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    if (blank >= 0)
        t[blank] = u'T';
    QDateTime moment = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (moment.isValid())
        return moment;
    const QDate day = QDate::fromString(t, Qt::ISODate);
    if (day.isValid())
        return QDateTime(day, QTime(0, 0));
    return std::nullopt;
}

// Draws the page top to bottom in points, inside the margins, onto as
// many pages as it takes. The drawing below is written for a right-to-left
// page, a row starting at the right edge; on a left-to-right page (English)
// every box and alignment is mirrored, so a row starts at the left edge.
class PageWriter
{
public:
    PageWriter(QPdfWriter &writer, QPainter &painter, const Loaded &res)
        : m_writer(writer), m_painter(painter), m_res(res)
    {
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        m_width = page.width();
        m_height = page.height();
        m_rightToLeft = language() == u"ar"_s;
    }

    bool rightToLeft() const { return m_rightToLeft; }
    // A box of the right-to-left drawing on this page.
    QRectF placed(const QRectF &box) const
    {
        return m_rightToLeft ? box : QRectF(m_width - box.x() - box.width(), box.y(), box.width(), box.height());
    }
    double placedX(double x) const { return m_rightToLeft ? x : m_width - x; }
    Qt::Alignment placed(Qt::Alignment align) const
    {
        if (m_rightToLeft)
            return align;
        Qt::Alignment out = align & ~(Qt::AlignLeft | Qt::AlignRight);
        if (align & Qt::AlignLeft)
            out |= Qt::AlignRight;
        if (align & Qt::AlignRight)
            out |= Qt::AlignLeft;
        return out;
    }

    double width() const { return m_width; }
    double y() const { return m_y; }

    QFont font(bool bold, double size, bool italic = false) const
    {
        QFont f(bold ? m_res.boldFamily : m_res.regularFamily);
        // Arabic in Noto Sans Arabic first: each glyph it draws for these
        // texts, the lam-alef ligatures and the letters' joined forms, is
        // one its character map names (the presentation forms), and the
        // PDF writer's text layer is that map read backwards (a glyph only
        // the font's substitutions reach is written with no text at all).
        // Noto Naskh Arabic draws lam-alef as two such glyphs, so the text
        // layer lost the pair ("ا ﺳﻜﻨﺪرﻳﺔ" for الإسكندرية); it stays as the
        // fallback for a letter the first face lacks.
        f.setFamilies({bold ? m_res.boldFamily : m_res.regularFamily, u"Noto Sans Arabic"_s, u"Noto Naskh Arabic"_s});
        f.setPointSizeF(size);
        f.setBold(bold);
        f.setItalic(italic);
        // A PDF is drawn at any scale from outlines: the fonts' hinting
        // programs (run by FreeType for every glyph laid out) fit glyphs to
        // a screen's pixels, which the page has none of.
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }

    double lineHeight(const QFont &f) const { return QFontMetricsF(f, &m_writer).height(); }
    double textWidth(const QFont &f, const QString &text) const
    {
        return QFontMetricsF(f, &m_writer).horizontalAdvance(text);
    }
    // The height of a text wrapped into `w`.
    double wrappedHeight(const QFont &f, const QString &text, double w) const
    {
        return QFontMetricsF(f, &m_writer)
            .boundingRect(QRectF(0, 0, w, 10000), Qt::TextWordWrap | Qt::AlignLeft, text)
            .height();
    }

    // Makes room for `h` points, on a new page when this one is full.
    void need(double h)
    {
        if (m_y + h <= m_height || m_y == 0)
            return;
        m_writer.newPage();
        m_y = 0;
    }

    // One text in a box of the right-to-left drawing; it runs in the
    // direction of its first letter, so an Arabic place name reads right to
    // left on the English page and a Latin one left to right on the Arabic.
    void text(const QRectF &box, const QString &text, const QFont &f, const QColor &colour, Qt::Alignment align,
              bool wrap = false)
    {
        m_painter.setFont(f);
        m_painter.setPen(colour);
        QTextOption option(placed(align) | Qt::AlignAbsolute);
        option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        m_painter.drawText(placed(box), text, option);
    }

    void gap(double h) { m_y += h; }

    void rule(const QColor &colour, double thickness = 1.0)
    {
        need(16);
        m_painter.setPen(QPen(colour, thickness));
        m_painter.drawLine(QPointF(0, m_y + 8), QPointF(m_width, m_y + 8));
        m_y += 16;
    }

    QPainter &painter() { return m_painter; }
    const QImage &logo() const { return m_res.logo; }

private:
    QPdfWriter &m_writer;
    QPainter &m_painter;
    const Loaded &m_res;
    double m_width = 0;
    double m_height = 0;
    double m_y = 0;
    bool m_rightToLeft = true;
};

struct Line
{
    QString text;
    QFont font;
    QColor colour = Qt::black;
};

// A column of lines at the right (start) or left (end) edge of `box`.
double columnHeight(const PageWriter &page, const QList<Line> &lines, double gapAfterFirst = 0)
{
    double h = 0;
    for (const auto &line : lines)
        h += page.lineHeight(line.font);
    return h + gapAfterFirst;
}

void drawColumn(PageWriter &page, double x, double top, double w, const QList<Line> &lines, Qt::Alignment align,
                double gapAfterFirst = 0)
{
    double y = top;
    for (int i = 0; i < lines.size(); ++i) {
        const auto &line = lines[i];
        const double h = page.lineHeight(line.font);
        page.text(QRectF(x, y, w, h), line.text, line.font, line.colour, align | Qt::AlignVCenter);
        y += h + (i == 0 ? gapAfterFirst : 0);
    }
}

void footerRow(PageWriter &page, double x, double w, const QString &label, const QString &value)
{
    const QFont plain = page.font(false, 10);
    const QFont bold = page.font(true, 10);
    const double h = std::max(page.lineHeight(plain), page.lineHeight(bold)) + 4;
    page.text(QRectF(x, page.y() + 2, w, h - 4), label, plain, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
    page.text(QRectF(x, page.y() + 2, w, h - 4), value, bold, Qt::black, Qt::AlignLeft | Qt::AlignVCenter);
    page.gap(h);
}

void drawTicket(PageWriter &page, const BookingHistoryModel &b)
{
    const double W = page.width();
    const QFont label8 = page.font(false, 8);
    const QFont labelBold8 = page.font(true, 8);

    // 0: header row.
    {
        const QList<Line> right = {{TicketInvoice::appDisplayName(), page.font(true, 18), accent}};
        const QList<Line> left = {{CtmStrings::pdfBookDate(), label8, labelGrey},
                                  {TicketInvoice::formatDateTime(b.bookingDate), page.font(true, 10)}};
        const double hRight = columnHeight(page, right) + 4 + 40;
        const double hCentre = page.lineHeight(page.font(true, 18));
        const double hLeft = columnHeight(page, left);
        const double h = std::max({hRight, hCentre, hLeft});
        page.need(h);
        const double top = page.y();
        const double third = W / 3;
        drawColumn(page, 2 * third, top + (h - hRight) / 2, third, right, Qt::AlignRight);
        const QRectF logoBox(W - 80, top + (h - hRight) / 2 + columnHeight(page, right) + 4, 80, 40);
        if (!page.logo().isNull()) {
            QSizeF size = page.logo().size();
            size.scale(logoBox.size(), Qt::KeepAspectRatio);
            const QRectF fitted(logoBox.center().x() - size.width() / 2, logoBox.center().y() - size.height() / 2,
                                size.width(), size.height());
            page.painter().drawImage(page.placed(fitted), page.logo());
        }
        page.text(QRectF(third, top, third, h), CtmStrings::pdfETicket(), page.font(true, 18), Qt::black,
                  Qt::AlignCenter);
        drawColumn(page, 0, top + (h - hLeft) / 2, third, left, Qt::AlignLeft);
        page.gap(h);
    }
    page.gap(8);
    page.rule(lightRule);
    page.gap(8);

    // 4: journey row.
    {
        const QFont name = page.font(true, 14);
        const QString from = TicketInvoice::fixArabic(b.pickLocationName);
        const QString to = TicketInvoice::fixArabic(b.dropLocationName);
        const QList<Line> left = {{CtmStrings::pdfTicketId(), labelBold8, labelGrey},
                                  {u"#"_s + b.bookingId.value_or(QString()), page.font(true, 12), accent}};
        const double leftW = std::max(page.textWidth(labelBold8, CtmStrings::pdfTicketId()),
                                      page.textWidth(page.font(true, 12), left[1].text)) + 4;
        const double nameH = page.lineHeight(name);
        const double hRight = page.lineHeight(labelBold8) + 2 + nameH;
        const double h = std::max(hRight, columnHeight(page, left));
        page.need(h);
        const double top = page.y();
        const double rightW = W - leftW - 8;
        const double x0 = leftW + 8;
        page.text(QRectF(x0, top + (h - hRight) / 2, rightW, page.lineHeight(labelBold8)), CtmStrings::keyTicketJourney(),
                  labelBold8, labelGrey, Qt::AlignRight | Qt::AlignVCenter);
        // From the right: the boarding place, the arrow, the dropping place.
        const double rowTop = top + (h - hRight) / 2 + page.lineHeight(labelBold8) + 2;
        double edge = W;
        const double fromW = std::min(page.textWidth(name, from) + 1, rightW / 2 - 15);
        page.text(QRectF(edge - fromW, rowTop, fromW, nameH), from, name, Qt::black,
                  Qt::AlignRight | Qt::AlignVCenter);
        edge -= fromW + 8;
        QFont icons(u"Material Icons"_s);
        icons.setPointSizeF(14);
        // The arrow points from the boarding place to the dropping place:
        // towards the left on a right-to-left page, the right on a
        // left-to-right one. It is drawn
        // as the glyph's outline, not as text: a font used as text is
        // embedded in the file, and embedding one costs about as much as the
        // whole bare page.
        // Sized for the page's 72 dpi, not the screen's.
        const QFont pageIcons(icons, page.painter().device());
        const QFontMetricsF iconMetrics(pageIcons);
        const QString arrow(QChar(0xE5C8));
        QPainterPath arrowPath;
        arrowPath.addText(QPointF(-iconMetrics.horizontalAdvance(arrow) / 2,
                                  (iconMetrics.ascent() - iconMetrics.descent()) / 2),
                          pageIcons, arrow);
        page.painter().save();
        page.painter().translate(page.placedX(edge - 7), rowTop + nameH / 2);
        if (page.rightToLeft())
            page.painter().scale(-1, 1);
        page.painter().fillPath(arrowPath, accent);
        page.painter().restore();
        edge -= 14 + 8;
        page.text(QRectF(x0, rowTop, edge - x0, nameH), to, name, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
        drawColumn(page, 0, top + (h - columnHeight(page, left)) / 2, leftW, left, Qt::AlignLeft);
        page.gap(h);
    }
    page.gap(8);

    // 6: date and company box.
    {
        const QList<Line> right = {{CtmStrings::pdfDepartureDate(), label8, labelGrey},
                                   {TicketInvoice::formatDate(b.journeydata), page.font(true, 12)}};
        const QList<Line> left = {{CtmStrings::pdfCompany(), label8, labelGrey},
                                  {TicketInvoice::fixArabic(b.companyName), page.font(true, 12), accent}};
        const double h = std::max(columnHeight(page, right), columnHeight(page, left)) + 16;
        page.need(h);
        QPainterPath box;
        box.addRoundedRect(QRectF(0, page.y(), W, h), 4, 4);
        page.painter().fillPath(box, boxGrey);
        drawColumn(page, W / 2, page.y() + 8, W / 2 - 8, right, Qt::AlignRight);
        drawColumn(page, 8, page.y() + 8, W / 2 - 8, left, Qt::AlignLeft);
        page.gap(h);
    }
    page.gap(10);
    page.rule(amberRule, 0.5);
    page.gap(8);

    // 10: service row, widths 4 : 3 : 3 from the right.
    {
        const QFont value = page.font(true, 10);
        const struct
        {
            QString heading;
            QString text;
            double share;
        } columns[] = {
            {CtmStrings::pdfServiceDetails(),
             CtmStrings::pdfFacility() + TicketInvoice::facilitiesText(b), 0.4},
            {CtmStrings::pdfSeats(), digits(invoiceOrText(b.totalseat, u"0"_s)), 0.3},
            {CtmStrings::pdfSeatNumbers(), TicketInvoice::seatsText(b), 0.3},
        };
        double h = 0;
        for (const auto &c : columns)
            h = std::max(h, page.lineHeight(labelBold8) + 2 + page.wrappedHeight(value, c.text, W * c.share - 6));
        page.need(h);
        double edge = W;
        for (const auto &c : columns) {
            const double w = W * c.share;
            page.text(QRectF(edge - w, page.y(), w - 6, page.lineHeight(labelBold8)), c.heading, labelBold8, labelGrey,
                      Qt::AlignRight | Qt::AlignTop);
            page.text(QRectF(edge - w, page.y() + page.lineHeight(labelBold8) + 2, w - 6, h), c.text, value, Qt::black,
                      Qt::AlignRight | Qt::AlignTop, true);
            edge -= w;
        }
        page.gap(h);
    }
    page.gap(8);
    page.rule(sectionRule);
    page.gap(8);

    // 14: boarding at the start of the line, dropping at its end, in the
    // page's direction (boarding on the left in English, the right in Arabic).
    {
        const QFont bold = page.font(true, 10);
        const QFont plain = page.font(false, 10);
        const auto cell = [&](const std::optional<QString> &place, const std::optional<QString> &stand,
                              const std::optional<QString> &time) {
            return QList<Line>{{TicketInvoice::fixArabic(place), bold, Qt::black},
                               {CtmStrings::pdfStand() + TicketInvoice::fixArabic(stand), plain, Qt::black},
                               {CtmStrings::pdfTime() + standTime(time), bold, accent}};
        };
        const QList<Line> boarding = cell(b.pickLocationName, b.pickStandName, b.pickStandTime);
        const QList<Line> dropping = cell(b.dropLocationName, b.dropStandName, b.dropStandTime);
        const double h = page.lineHeight(bold) + 4 + columnHeight(page, boarding);
        page.need(h);
        const double half = W / 2;
        page.text(QRectF(half, page.y(), half, page.lineHeight(bold)), CtmStrings::pdfBoardingDetails(), bold,
                  Qt::black, Qt::AlignRight | Qt::AlignTop);
        page.text(QRectF(0, page.y(), half, page.lineHeight(bold)), CtmStrings::pdfDroppingDetails(), bold,
                  Qt::black, Qt::AlignRight | Qt::AlignTop);
        const double top = page.y() + page.lineHeight(bold) + 4;
        drawColumn(page, half, top, half - 6, boarding, Qt::AlignRight);
        drawColumn(page, 0, top, half - 6, dropping, Qt::AlignRight);
        page.gap(h);
    }
    page.gap(8);
    page.rule(sectionRule);
    page.gap(8);

    // 18-20: passenger.
    {
        const QFont bold = page.font(true, 10);
        const double h = page.lineHeight(bold);
        page.need(h * 2 + 4);
        page.text(QRectF(0, page.y(), W, h), CtmStrings::pdfPassengerDetails(), bold, Qt::black,
                  Qt::AlignRight | Qt::AlignVCenter);
        page.gap(h + 4);
        const QString mobile = CtmStrings::pdfMobile() + TicketInvoice::mobileText(b);
        const double mobileW = page.textWidth(bold, mobile) + 2;
        page.text(QRectF(mobileW + 8, page.y(), W - mobileW - 8, h), CtmStrings::pdfName() + invoiceOrText(b.fullName, CtmStrings::pdfGuest()),
                  bold, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
        page.text(QRectF(0, page.y(), mobileW, h), mobile, bold, Qt::black, Qt::AlignLeft | Qt::AlignVCenter);
        page.gap(h);
    }
    page.gap(8);
    page.rule(lightRule);
    page.gap(8);

    // 24: amounts, in the left half.
    {
        const double w = W / 2;
        page.need(140);
        footerRow(page, 0, w, CtmStrings::pdfAmount(), money(b.price));
        footerRow(page, 0, w, CtmStrings::pdfDiscount(), money(b.discount));
        const QString roundTrip = b.roundtrip_discount.value_or(QString());
        if (b.roundtrip_discount && roundTrip != u"null" && roundTrip != u"0")
            footerRow(page, 0, w, CtmStrings::pdfRoundTripDiscount(), money(b.roundtrip_discount));
        if (b.offerer && !b.offerer->isEmpty())
            footerRow(page, 0, w, CtmStrings::pdfOffer(), *b.offerer);
        page.painter().setPen(QPen(lightRule, 1));
        page.painter().drawLine(QPointF(page.placedX(0), page.y() + 8), QPointF(page.placedX(w), page.y() + 8));
        page.gap(16);
        const QFont paidLabel = page.font(true, 12);
        const QFont paid = page.font(true, 14);
        const double h = std::max(page.lineHeight(paidLabel), page.lineHeight(paid));
        // A leg of a return trip was paid its own part of the charge: said so.
        const QString paidText = b.otherLegBookingId().isEmpty() ? CtmStrings::pdfPaidAmount()
                                                                 : CtmStrings::keyPaidThisJourney() + u":"_s;
        page.text(QRectF(0, page.y(), w, h), paidText, paidLabel, Qt::black, Qt::AlignRight | Qt::AlignVCenter);
        page.text(QRectF(0, page.y(), w, h), money(b.paidamount), paid, accent, Qt::AlignLeft | Qt::AlignVCenter);
        page.gap(h + 2);
        page.text(QRectF(0, page.y(), w, page.lineHeight(labelBold8)), CtmStrings::pdfInclusiveTaxes(), labelBold8,
                  labelGrey, Qt::AlignRight | Qt::AlignVCenter);
        page.gap(page.lineHeight(labelBold8) + 4);
        // The label first in the reading order, then the status.
        const QFont statusFont = page.font(true, 10);
        const QString label = CtmStrings::pdfStatus();
        const double labelW = page.textWidth(statusFont, label) + 1;
        const double sh = page.lineHeight(statusFont);
        page.text(QRectF(w - labelW, page.y(), labelW, sh), label, statusFont, Qt::black,
                  Qt::AlignRight | Qt::AlignVCenter);
        page.text(QRectF(0, page.y(), w - labelW, sh), TicketInvoice::statusText(b), statusFont,
                  TicketInvoice::statusColor(b), Qt::AlignRight | Qt::AlignVCenter);
        page.gap(sh);
    }
    page.gap(10);
    page.rule(lightRule);
    page.gap(4);

    // The other leg of a return trip: which ticket it is, when, what it was
    // paid and how it stands, and what both legs came to together.
    if (const QString otherId = b.otherLegBookingId(); !otherId.isEmpty()) {
        const QFont bold = page.font(true, 10);
        const QFont plain = page.font(false, 10);
        QList<Line> lines = {{b.isWayBack() ? CtmStrings::keyOutboundJourney() : CtmStrings::keyReturnJourney(), bold,
                              accent},
                             {u"#"_s + otherId, bold, Qt::black}};
        if (const auto &leg = b.otherLeg) {
            if (leg->pickLocationName && leg->dropLocationName)
                lines.append({CtmStrings::keyJourneyRoute().arg(TicketInvoice::fixArabic(leg->pickLocationName),
                                                                TicketInvoice::fixArabic(leg->dropLocationName)),
                              plain, Qt::black});
            if (leg->journeydata && !leg->journeydata->trimmed().isEmpty()) {
                const auto time = leg->pickStandTime && !leg->pickStandTime->trimmed().isEmpty() ? leg->pickStandTime
                                                                                                  : leg->startime;
                const QString when = TicketInvoice::formatDate(leg->journeydata);
                lines.append({time ? when + u"  "_s + standTime(time) : when, plain, Qt::black});
            }
            const auto otherPaid = MoneyText::parse(leg->paidamount);
            if (otherPaid)
                lines.append({CtmStrings::keyJourneyPaid() + u": "_s + money(leg->paidamount), bold, Qt::black});
            const BookingHistoryModel asBooking = leg->asBooking();
            lines.append({CtmStrings::pdfStatus() + TicketInvoice::statusText(asBooking), bold,
                          TicketInvoice::statusColor(asBooking)});
            if (const auto ownPaid = MoneyText::parse(b.paidamount); ownPaid && otherPaid) {
                lines.append({CtmStrings::keyPaidBothJourneys() + u": "_s
                                  + MoneyText::format(*ownPaid + *otherPaid, language(), AppGlobals::settingsCurrencyCode()),
                              bold, Qt::black});
            }
        }
        const double h = columnHeight(page, lines) + 4;
        page.need(h);
        drawColumn(page, 0, page.y(), W, lines, Qt::AlignRight);
        page.gap(h);
        page.rule(lightRule);
        page.gap(4);
    }

    // 28: note.
    {
        // Arabic has no italics: its note is bold only, not drawn in a
        // slanted Latin face for its spaces and stops.
        const QFont note = page.font(true, 8, language() != u"ar");
        const QString text = CtmStrings::pdfNote();
        const double h = page.wrappedHeight(note, text, W);
        page.need(h);
        page.text(QRectF(0, page.y(), W, h), text, note, labelGrey, Qt::AlignRight | Qt::AlignTop, true);
        page.gap(h);
    }
    page.gap(10);
}

} // namespace

TicketInvoice::Resources TicketInvoice::defaultResources()
{
    return {u"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"_s,
            u"/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf"_s, u":/assets/images/bus_drawer.png"_s};
}

void TicketInvoice::setResources(const Resources &resources)
{
    auto &state = loaded();
    state = Loaded{};
    state.paths = resources;
}

bool TicketInvoice::resourcesLoaded()
{
    return loaded().fontsLoaded() && !loaded().logo.isNull();
}

void TicketInvoice::initPdfResources()
{
    auto &state = loaded();
    if (state.regularFamily.isEmpty()) {
        state.regularFamily = loadFont(state.paths.regularFont);
        if (state.regularFamily.isEmpty())
            throw ApiResponseException(u"The ticket's font could not be loaded."_s);
    }
    if (state.boldFamily.isEmpty()) {
        state.boldFamily = loadFont(state.paths.boldFont);
        if (state.boldFamily.isEmpty())
            throw ApiResponseException(u"The ticket's bold font could not be loaded."_s);
    }
    if (state.logo.isNull()) {
        QImage logo(state.paths.logo);
        if (logo.isNull())
            throw ApiResponseException(u"The operator logo could not be loaded."_s);
        state.logo = printableLogo(logo);
    }
}

Result<QByteArray> TicketInvoice::generatePdf(const BookingHistoryModel &booking)
{
    try {
        initPdfResources();
    } catch (...) {
        return Result<QByteArray>::failure(std::current_exception());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setTitle(documentTitle(booking));
        writer.setCreator(appDisplayName());
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(16, 16, 16, 16),
                                         QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            return Result<QByteArray>::failure(ApiResponseException(u"The ticket could not be drawn."_s));
        painter.setRenderHint(QPainter::Antialiasing);
        PageWriter page(writer, painter, loaded());
        drawTicket(page, booking);
        painter.end();
    }
    return Result<QByteArray>::success(bytes);
}

namespace {

// "Label: value" as a reader says it, whatever colon the printed label ends with.
QString labelled(QString label, const QString &value)
{
    while (!label.isEmpty() && (label.back().isSpace() || label.back() == u':'))
        label.chop(1);
    return label + u": "_s + value;
}


} // namespace

QStringList TicketInvoice::readableLines(const BookingHistoryModel &b)
{
    const QString missing = CtmStrings::pdfNotAvailable();
    const QString comma = listComma();
    const auto place = [&](const QString &heading, const std::optional<QString> &name,
                           const std::optional<QString> &stand, const std::optional<QString> &time) {
        return labelled(heading, invoiceOrText(fixArabic(name), missing)) + comma + CtmStrings::pdfStand()
               + invoiceOrText(fixArabic(stand), missing) + comma + CtmStrings::pdfTime() + standTime(time);
    };
    const QString passenger = CtmStrings::pdfName() + invoiceOrText(b.fullName, CtmStrings::pdfGuest()) + comma
                              + CtmStrings::pdfMobile() + mobileText(b);
    return {
        CtmStrings::pdfETicket() + u' ' + b.bookingId.value_or(QString()),
        labelled(CtmStrings::pdfTicketId(), b.bookingId.value_or(missing)),
        place(CtmStrings::pdfBoardingDetails(), b.pickLocationName, b.pickStandName, b.pickStandTime),
        place(CtmStrings::pdfDroppingDetails(), b.dropLocationName, b.dropStandName, b.dropStandTime),
        labelled(CtmStrings::pdfDepartureDate(), formatDate(b.journeydata)),
        labelled(CtmStrings::pdfCompany(), invoiceOrText(fixArabic(b.companyName), missing)),
        labelled(CtmStrings::pdfSeats(), digits(invoiceOrText(b.totalseat, u"0"_s))),
        labelled(CtmStrings::pdfSeatNumbers(), seatsText(b)),
        labelled(CtmStrings::pdfPassengerDetails(), passenger),
        labelled(CtmStrings::pdfPaidAmount(), money(b.paidamount)),
        labelled(CtmStrings::pdfStatus(), statusText(b)),
    };
}

QString TicketInvoice::documentTitle(const BookingHistoryModel &booking)
{
    return u"e-Ticket "_s + booking.bookingId.value_or(QString());
}

bool TicketInvoice::hasArabic(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

QString TicketInvoice::fixArabic(const std::optional<QString> &text)
{
    return text.value_or(QString());
}

QString TicketInvoice::formatDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return CtmStrings::pdfNotAvailable();
    const auto moment = readIso(*text);
    return moment ? digits(QLocale::c().toString(moment->date(), u"dd-MM-yyyy"_s)) : *text;
}

QString TicketInvoice::formatDateTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return CtmStrings::pdfNotAvailable();
    const auto moment = readIso(*text);
    if (!moment)
        return *text;
    if (language() == u"ar"_s)
        return AppLocale::localeFor(u"ar"_s).toString(*moment, u"dd-MM-yyyy hh:mm AP"_s);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(*moment, u"dd-MM-yyyy hh:mm AP"_s);
}

QString TicketInvoice::statusText(const BookingHistoryModel &booking)
{
    if (booking.refund == u"1"_s)
        return CtmStrings::keyRefunded();
    if (booking.cancel_status == u"1"_s)
        return CtmStrings::keyCancelled();
    const QString payment = booking.payment_status.value_or(QString()).toUpper();
    if (payment == u"PAID")
        return CtmStrings::keyPaid();
    if (payment == u"UNPAID")
        return CtmStrings::keyUnpaid();
    // A state this app has no words for is shown as the service names it.
    return booking.payment_status ? payment : CtmStrings::pdfUnknown();
}

QColor TicketInvoice::statusColor(const BookingHistoryModel &booking)
{
    if (booking.refund == u"1"_s)
        return QColor(0xFF, 0x98, 0x00);
    if (booking.cancel_status == u"1"_s)
        return QColor(0xF4, 0x43, 0x36);
    if (booking.payment_status.value_or(QString()).toUpper() == u"PAID")
        return QColor(0x4C, 0xAF, 0x50);
    return Qt::black;
}

QString TicketInvoice::seatsText(const BookingHistoryModel &booking)
{
    if (booking.seatWithClass && !booking.seatWithClass->empty()) {
        QStringList seats;
        for (const auto &seat : *booking.seatWithClass)
            seats << digits(seat.seatnumber.value_or(QString())) + u" ("_s + seat.seatclass.value_or(QString()) + u")"_s;
        return seats.join(listComma());
    }
    if (!booking.seatnumber || booking.seatnumber->trimmed().isEmpty())
        return CtmStrings::pdfNotAvailable();
    QStringList seats;
    for (const QString &seat : booking.seatnumber->split(u',', Qt::SkipEmptyParts))
        seats << digits(seat.trimmed());
    return seats.join(listComma());
}

QString TicketInvoice::facilitiesText(const BookingHistoryModel &booking)
{
    static const QRegularExpression commas(u"[,،]"_s);
    QStringList items;
    for (const QString &item : booking.facility.value_or(QString()).split(commas, Qt::SkipEmptyParts)) {
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    }
    return items.isEmpty() ? CtmStrings::pdfNotAvailable() : items.join(listComma());
}

QString TicketInvoice::mobileText(const BookingHistoryModel &booking)
{
    return booking.mobile && !booking.mobile->isEmpty() ? digits(*booking.mobile) : CtmStrings::pdfNotAvailable();
}

QString TicketInvoice::appDisplayName()
{
    return AppGlobals::appDisplayName().trimmed();
}
