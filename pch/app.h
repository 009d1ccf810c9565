// Precompiled for bus_core and everything that links it: the shared system
// headers plus the GUI, QML and Quick ones the controllers and screens use.
#pragma once

#include "core.h"

#include <QAbstractListModel>
#include <QColor>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
