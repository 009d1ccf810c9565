#pragma once

#include <QObject>
#include <memory>

class SupportController;

// The support screen: its controller (found, or registered when none is),
// the bottom bar's highlighted tab and what each tab does here.
class SupportScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controllerObject CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
public:
    explicit SupportScreenState(QObject *parent = nullptr);
    ~SupportScreenState() override;

    SupportController *controller() const { return m_controller.get(); }
    QObject *controllerObject() const;
    int currentIndex() const { return m_currentIndex; }

    // 0 the home page in place of this one (the search form cleared), 1 the
    // home page alone on the stack, 2 the profile (or the sign-in page
    // without a session), 3 nothing. The tapped tab stays highlighted.
    Q_INVOKABLE void onTabChanged(int index);
    Q_INVOKABLE void openContactForm();

    static constexpr auto contactFormPage = "qrc:/qml/pages/company_info/ContactSupportScreen.qml";

signals:
    void currentIndexChanged();

private:
    std::shared_ptr<SupportController> m_controller;
    int m_currentIndex = 3;
};
