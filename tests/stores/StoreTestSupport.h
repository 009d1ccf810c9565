#pragma once

// Shared by the store tests: waiting on a store operation that answers
// through a callback.

#include <QString>
#include <QTest>
#include <memory>
#include <optional>

namespace StoreTestSupport {

// Runs an operation that answers through a callback and returns its error,
// nothing when it never answered.
template<typename Start>
std::optional<QString> await(Start start)
{
    auto result = std::make_shared<std::optional<QString>>();
    start([result](QString error) { *result = error; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, 5000))
        return std::nullopt;
    return *result;
}

} // namespace StoreTestSupport
