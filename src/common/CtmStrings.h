#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class LanguageModel;

// Every user-facing text of the app: one getter per text, giving the booking
// service's text for the current language, or the app's own default when the
// service has none. The getters, their fields and defaults are generated from
// common/strings/ctm_strings.tsv.
//
// Two forms: a plain getter shows the service's text whenever there is one,
// even an empty or blank one, and otherwise its English default in every
// language. A two-language getter treats a blank text as missing and falls
// back to its Arabic default when the language is "ar".
class CtmStrings
{
public:
    CtmStrings() = delete;

    // The record in use: every text absent until the settings install the
    // table of the current language. Holders of the pointer keep the record
    // they took, so a replacement never changes a text under a reader.
    static std::shared_ptr<const LanguageModel> languageObject();
    // Replaces the record as a whole and tells the QML texts; a table with
    // the same texts as the record in use changes nothing and tells nobody.
    static void setLanguageObject(LanguageModel model);

    // The body of the two-language getters.
    static QString _getStr(const std::optional<QString> &value, const QString &english, const QString &arabic);

    // Opens a link of the service's texts in an external application.
    // `done` gets an empty text on success, else the reason: "Could not
    // launch " and the link when the launcher declines it or the link is not a
    // web, "mailto" or "tel" address; a launcher's own error unchanged.
    static void launchInBrowser(const QString &link, std::function<void(const QString &error)> done = {});

    // Registers the QML singleton "Strings" in "BusApp.Texts" 1.0.
    static void registerQmlTypes();

#include "CtmStringsGetters.inc"

    struct Entry
    {
        QStringView getter;
        QStringView field;
        QStringView key;
        bool twoLanguage;
        QString (*get)();
        QStringView english;
        QStringView arabic; // null for plain getters
    };
    // Every getter with its field, key, form and defaults.
    static std::span<const Entry> catalogue();
    static const Entry *findEntry(QStringView getter);

private:
    static const LanguageModel &current();
    static QString plainText(const std::optional<QString> &value, const QString &english);
};
