#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The account-deletion screen: one of six reasons (the last, Other, with a
// text of the passenger's own), the confirmation dialog whose delete button
// waits for the tick that says it cannot be undone, and the deletion behind
// a dialog nothing closes.
//
// An accepted deletion also forgets what the app holds of the passenger in
// memory (the booking state, the saved passengers, the profile, the search
// form) besides the session and the sign-in kept for biometrics, so the next
// passenger starts from nothing. The account is gone at the service by then:
// a store that could not be cleared is said, and the passenger still leaves
// for the sign-in page.
class DeleteAccountScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE select NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool otherSelected READ otherSelected NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool confirmed READ confirmed WRITE setConfirmed NOTIFY confirmedChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)
public:
    static constexpr int otherIndex = 5;
    static constexpr auto refusedText = "Failed to delete account. Please try again.";
    static constexpr auto confirmationContent = "qrc:/qml/pages/widgets/DeleteAccountConfirmation.qml";

    explicit DeleteAccountScreenState(QObject *parent = nullptr);
    ~DeleteAccountScreenState() override;

    // The six reasons in the language shown; the id sent is the position + 1.
    static QStringList reasons();
    int selectedIndex() const { return m_selected; }
    void select(int index);
    bool otherSelected() const { return m_selected == otherIndex; }
    bool confirmed() const { return m_confirmed; }
    void setConfirmed(bool confirmed);
    bool deleting() const { return m_deleting; }
    int dialogId() const { return m_dialogId; }

    // What the dialog names as the reason ("" while the choice is incomplete).
    QString reasonText(const QString &otherText) const;

    // Checks the choice and opens the confirmation dialog; false (and a
    // snack bar saying why) when the choice is incomplete.
    Q_INVOKABLE bool onDeletePressed(const QString &otherText);
    Q_INVOKABLE void cancelConfirmation();
    // Closes the dialog and deletes, only while the tick is set.
    Q_INVOKABLE bool confirmDeletion();
    Q_INVOKABLE void keepAccount();

signals:
    void selectedIndexChanged();
    void confirmedChanged();
    void deletingChanged();
    // The deletion ended: deleted (the information dialog shows) or not.
    void finished(bool deleted);

private:
    void performDelete();
    void deleteAs(const QString &userId);
    void accepted();
    void setDeleting(bool deleting);
    void showSnack(const QString &text);

    int m_selected = -1;
    bool m_confirmed = false;
    bool m_deleting = false;
    int m_dialogId = -1;
};
