#pragma once

#include <QString>
#include <exception>
#include <optional>
#include <utility>

// The outcome of an asynchronous call: a value, or the failure it ended in,
// kept as the exception it would have thrown so that callers can test its
// type with errorAs<>() or turn it into a passenger's text with
// RestApiStatus::friendlyError(result.error()).
//
//     repo.loginRep(body, this, [this](HttpResult r) {
//         if (!r)
//             return showError(RestApiStatus::friendlyError(r.error()));
//         handle(r->statusCode, r->text());
//     });
template<typename T>
class Result
{
public:
    static Result success(T value) { return Result(std::move(value)); }
    static Result failure(std::exception_ptr error) { return Result(std::move(error)); }
    template<typename E>
    static Result failure(E error) { return Result(std::make_exception_ptr(std::move(error))); }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const { return *m_value; }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return &*m_value; }

    // Null when ok().
    std::exception_ptr error() const { return m_error; }

    // A copy of the failure when it is an E (or derives from it).
    template<typename E>
    std::optional<E> errorAs() const
    {
        if (!m_error)
            return std::nullopt;
        try {
            std::rethrow_exception(m_error);
        } catch (const E &e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }

    // The failure's own description ("" when ok()).
    QString errorDescription() const
    {
        if (!m_error)
            return {};
        try {
            std::rethrow_exception(m_error);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("unknown failure");
    }

    // For code that prefers exceptions: the value, or the failure thrown.
    const T &valueOrThrow() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }

private:
    explicit Result(T value) : m_value(std::move(value)) {}
    explicit Result(std::exception_ptr error) : m_error(std::move(error)) {}

    std::optional<T> m_value;
    std::exception_ptr m_error;
};
