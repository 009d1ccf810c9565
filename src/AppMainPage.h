#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

class SettingController;

// The app root's look, rebuilt from the settings controller: the title, the
// font family, the primary colour and the locale with its direction.
class AppMainPage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY changed)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor CONSTANT)
    // The red accent of destructive buttons.
    Q_PROPERTY(QColor redAccentColor READ redAccentColor CONSTANT)
    Q_PROPERTY(QString localeName READ localeName NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY changed)
public:
    explicit AppMainPage(QObject *parent = nullptr);

    // Follows this controller from now on.
    void follow(SettingController *settings);

    QString title() const;
    QString fontFamily() const;
    QColor primaryColor() const;
    QColor backgroundColor() const;
    QColor redAccentColor() const;
    QString localeName() const;
    bool rightToLeft() const;

signals:
    void changed();

private:
    QPointer<SettingController> m_settings;
};
