#pragma once

#include <QObject>
#include <memory>

class AddMemberController;

// The passenger-entry screen's hold on its controller: registers one when
// the screen is made (an existing registration is used), and after the
// screen's first frame loads the stored passengers once more.
class AddMemberScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *controller READ controllerObject CONSTANT)
public:
    explicit AddMemberScreenState(QObject *parent = nullptr);
    ~AddMemberScreenState() override;

    QObject *controllerObject() const;
    AddMemberController *controller() const { return m_controller.get(); }

    // The screen's first frame has been drawn.
    Q_INVOKABLE void firstFrame();

private:
    std::shared_ptr<AddMemberController> m_controller;
};
