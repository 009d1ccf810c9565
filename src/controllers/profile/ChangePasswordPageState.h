#pragma once

#include <QObject>
#include <QString>
#include <memory>

class ProfileController;

// The change-password page: the new password and its repetition checked as
// typed (never trimmed), then the change through the registered profile
// controller behind the loading dialog. Accepted, the home page alone is
// left; refused or failed, the page stays with what was typed (the
// controller has said why). The loading dialog cannot be dismissed, so one
// change runs at a time.
class ChangePasswordPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit ChangePasswordPageState(QObject *parent = nullptr);
    ~ChangePasswordPageState() override;

    bool busy() const { return m_busy; }
    const QString &lastOld() const { return m_old; }
    const QString &lastNew() const { return m_new; }
    const QString &lastRepeated() const { return m_repeated; }

    // The messages under the new and the repeated field ("" when they pass).
    static QString newPasswordProblem(const QString &password);
    static QString repeatedProblem(const QString &repeated, const QString &password);

    // False when nothing was sent (a field refused, or a change runs).
    Q_INVOKABLE bool submit(const QString &oldPassword, const QString &password, const QString &repeated);

signals:
    void busyChanged();
    void finished(bool changed);

private:
    void setBusy(bool busy);

    std::shared_ptr<ProfileController> m_profile;
    QString m_old;
    QString m_new;
    QString m_repeated;
    bool m_busy = false;
};
