#pragma once

#include <QString>
#include <functional>
#include <optional>

class KeyValueBox;

// The session-token box "local_save" and the modal loading dialog.
//
// The token is a secret: it lives in the box file in the app's private data
// folder (owner-only, replaced atomically) and is never logged. A passenger
// counts as signed in while the box holds a token.
class DBHelper
{
public:
    using Done = std::function<void(QString error)>;

    // The one instance, on which logout runs.
    static DBHelper object;

    // Opens the box; start-up calls it before anything reads the token.
    // Later calls return the open box. Null (and `error` set) when the box
    // cannot be opened.
    static KeyValueBox *openBox(QString *error = nullptr);

    // The token as the service issued it, or none. Reads the in-memory copy,
    // so a token just set is seen at once.
    static std::optional<QString> getToken();
    // Stores the token and starts writing the box file without waiting.
    static void setStore(const QString &token);

    // Removes the token and waits for the box file to be rewritten. The token
    // is gone from memory in every case; a failed file write is reported.
    void logout(Done done = {});

    // Ends the session: the credentials kept for biometric re-login and the
    // biometric opt-in go, then the token. The token is removed even when the
    // secure store fails, and that failure is reported. "uId",
    // "language_code" and "keyStoreRoundTripDetails" stay.
    static void signOut(Done done = {});

    // The modal loading dialog shown while a payment step runs: the passenger
    // cannot dismiss it, and its message is read when it is built.
    struct LoadingDialog
    {
        QString message;
        void show() const;
        void hide() const;
    };
    static LoadingDialog loadingDialog();

    static constexpr auto boxName = "local_save";
    static constexpr auto tokenKey = "user_token";
};
