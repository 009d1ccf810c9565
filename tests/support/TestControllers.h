#pragma once

#include "platform/Controller.h"

#include <QStringList>

// Small controllers whose init and close steps are counted, for registry and
// navigator tests.
class CountingController : public Controller
{
    Q_OBJECT
public:
    static QStringList &events()
    {
        static QStringList log;
        return log;
    }
    explicit CountingController(QString tag = QStringLiteral("counting")) : m_tag(std::move(tag)) {}
    QString tag() const { return m_tag; }
    int value = 0;

protected:
    void onInit() override { events() << QStringLiteral("init:") + m_tag; }
    void onClose() override { events() << QStringLiteral("close:") + m_tag; }

private:
    QString m_tag;
};

class OtherController : public Controller
{
    Q_OBJECT
};
