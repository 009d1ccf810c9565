#pragma once

#include <QObject>
#include <QString>

// The wallet-number dialog of the wallet payment: its texts in Arabic or
// English, and the check that runs only when Continue is pressed. A valid
// number is kept normalised ("01XXXXXXXXX") as `number`; otherwise
// `errorText` says why (empty field, or not an Egyptian mobile number).
class PhoneInputDialogState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool arabic READ arabic WRITE setArabic NOTIFY changed)
    Q_PROPERTY(QString initialPhone READ initialPhone WRITE setInitialPhone NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY changed)
    Q_PROPERTY(QString fieldHint READ fieldHint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY changed)
    Q_PROPERTY(QString continueText READ continueText NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(QString number READ number NOTIFY errorChanged)
    // What the field holds now (the dialog's Continue checks it).
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY typedChanged)
public:
    using QObject::QObject;

    bool arabic() const { return m_arabic; }
    void setArabic(bool arabic);
    QString initialPhone() const { return m_initialPhone; }
    void setInitialPhone(const QString &phone);

    QString title() const;
    QString note() const;
    QString fieldLabel() const;
    QString fieldHint() const { return QStringLiteral("01XXXXXXXXX"); }
    QString cancelText() const;
    QString continueText() const;
    QString errorText() const { return m_error; }
    QString number() const { return m_number; }
    QString typed() const { return m_typed; }
    void setTyped(const QString &typed)
    {
        if (typed == m_typed)
            return;
        m_typed = typed;
        emit typedChanged();
    }

    // The Continue check: true (and `number` set) when the field holds a
    // valid wallet number.
    Q_INVOKABLE bool submit(const QString &typed);

signals:
    void changed();
    void errorChanged();
    void typedChanged();

private:
    bool m_arabic = false;
    QString m_initialPhone;
    QString m_error;
    QString m_number;
    QString m_typed;
};
