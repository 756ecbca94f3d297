#pragma once

#include <QString>
#include <QStringList>

// The user's language and the app's localized texts.
//
// Texts come from strings tables among the resources: "<name>.strings" holds
// the base texts (Simplified Chinese), "<language>.lproj/<name>.strings" a
// localization. A table is a sequence of "key" = "value"; lines with C-style
// comments and backslash escapes (\" \\ \n \t \r \uXXXX), UTF-8 or UTF-16.
class BSInternationalization {
public:
    // The first of the user's preferred languages ("AppleLanguages"), e.g.
    // "zh-Hans" or "en".
    static QString currentLanguageIdentifier();
    // Exactly "zh-CN", "zh-Hans", "zh-Hant" or "zh-cn" (case matters).
    static bool isChineseLanguageIdentifier();

    // The text of the key in the table "I18N" (the user's localization first,
    // then the base table); the key itself when no table has the key.
    static QString valueByKey(const QString &key);
    static QString valueByKey(const QString &key, const QString &fileName);
    static QStringList valuesByKeys(const QStringList &keys);

    // The text translated from the given language into the current one by the
    // web translation service; the text itself when no translation comes back.
    // Blocks for the whole request: call it off the main thread. (Built with
    // the network code, in the support library.)
    static QString translationResult(const QString &text,
                                     const QString &originalLanguageIdentifier);
};
