#pragma once

#include "platform/Controller.h"

#include <QString>

// The checkout state that trip search and booking set before checkout opens:
// the trip, the chosen boarding and dropping stands, and whether this is the
// second leg of a return trip. One shared instance in the registry.
class CheckOutController : public Controller
{
    Q_OBJECT
    Q_PROPERTY(QString tripId READ tripId WRITE setTripId NOTIFY tripIdChanged)
    Q_PROPERTY(int selectedBoardingIndex READ selectedBoardingIndex WRITE setSelectedBoardingIndex NOTIFY selectedBoardingIndexChanged)
    Q_PROPERTY(int selectedDroppingIndex READ selectedDroppingIndex WRITE setSelectedDroppingIndex NOTIFY selectedDroppingIndexChanged)
    Q_PROPERTY(QString pickStandId READ pickStandId WRITE setPickStandId NOTIFY pickStandIdChanged)
    Q_PROPERTY(QString dropStandId READ dropStandId WRITE setDropStandId NOTIFY dropStandIdChanged)
    Q_PROPERTY(bool isSecondLeg READ isSecondLeg WRITE setIsSecondLeg NOTIFY isSecondLegChanged)
public:
    using Controller::Controller;

    // The booking's trip id, also the path id of the seat release. A null
    // text stands for "none".
    const QString &tripId() const { return m_tripId; }
    void setTripId(const QString &id);

    // -1: no stand chosen.
    int selectedBoardingIndex() const { return m_selectedBoardingIndex; }
    void setSelectedBoardingIndex(int index);
    int selectedDroppingIndex() const { return m_selectedDroppingIndex; }
    void setSelectedDroppingIndex(int index);

    // Sent as "pickstand" and "dropstand"; empty: no stand chosen.
    const QString &pickStandId() const { return m_pickStandId; }
    void setPickStandId(const QString &id);
    const QString &dropStandId() const { return m_dropStandId; }
    void setDropStandId(const QString &id);

    bool isSecondLeg() const { return m_isSecondLeg; }
    void setIsSecondLeg(bool second);

signals:
    void tripIdChanged();
    void selectedBoardingIndexChanged();
    void selectedDroppingIndexChanged();
    void pickStandIdChanged();
    void dropStandIdChanged();
    void isSecondLegChanged();

private:
    QString m_tripId = QStringLiteral("");
    int m_selectedBoardingIndex = -1;
    int m_selectedDroppingIndex = -1;
    QString m_pickStandId = QStringLiteral("");
    QString m_dropStandId = QStringLiteral("");
    bool m_isSecondLeg = false;
};
