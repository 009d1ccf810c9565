// Precompiled once for every test executable (each reuses the one built for
// the test support library): the app's headers plus Qt Test.
#pragma once

#include "app.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest>
