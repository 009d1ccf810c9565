#pragma once

#include "SeatLayouts.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The seat rows as QML draws them: one model row per seat row, front first.
// Each row's "positions" is a list of maps, one per position, left to right:
//   "kind"        "gap", "steering", "door", "wc" or "seat"
//   "label"       the text form of the cell's "seatNumber" ("" when none)
//   "unavailable" "isBlocked", "isBooked" or "isHold" is the number 1
//   "reserved"    "isReserved" is true
//   "seatClassName" the cell's class name ("" when none)
//   "cell"        the whole cell, with the service's own keys (empty for a gap)
// Screens take these readings instead of re-deriving them from the cell.
class SeatRowsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(int seatCount READ seatCount NOTIFY rowsChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY rowsChanged)
public:
    enum Role { PositionsRole = Qt::UserRole + 1, RowIndexRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(SeatLayouts::SeatRows rows);
    const SeatLayouts::SeatRows &rows() const { return m_rows; }

    int count() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    // Cells of kind "seat".
    int seatCount() const;
    // Labels of the seat cells, front to back, left to right.
    Q_INVOKABLE QStringList seatLabels() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The readings above for one position, and the rows as nested lists of
    // cell maps with an invalid QVariant for a gap.
    static QVariantMap describe(const SeatLayouts::SeatPosition &position);
    static QVariantList toVariantList(const SeatLayouts::SeatRows &rows);
    static QVariant toVariant(const SeatLayouts::Json &value);

signals:
    void rowsChanged();

private:
    SeatLayouts::SeatRows m_rows;
    std::vector<QVariantList> m_described;
};
