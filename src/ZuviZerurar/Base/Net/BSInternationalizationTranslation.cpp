// The web translation of BSInternationalization; it lives beside the network
// code so that the non-GUI core stays free of it.
#include "ZuviZerurar/Base/I18N/BSInternationalization.h"

#include "ZuviZerurar/Base/Common/QvSettings.h"
#include "ZuviZerurar/Base/Net/BSNetworkSession.h"
#include "ZuviZerurar/Base/Net/NetworkManager.h"

namespace {

qsizetype skipBlanks(const QString &text, qsizetype pos) {
    while (pos < text.size() && text.at(pos).isSpace())
        ++pos;
    return pos;
}

// The translated text as the answer spells it (JSON escapes left as they
// are), or null. Blanks are skipped before each step, as a text scanner does.
QString scanTranslatedText(const QString &answer) {
    static const QString marker = QStringLiteral("\"translatedText\":\"");
    static const QString terminator = QStringLiteral("\"}");
    qsizetype pos = skipBlanks(answer, 0);
    const qsizetype found = answer.indexOf(marker, pos);
    if (found < 0 || found == pos)
        return QString();
    pos = skipBlanks(answer, found + marker.size());
    if (pos >= answer.size())
        return QString();
    const qsizetype end = answer.indexOf(terminator, pos);
    if (end == pos)
        return QString();
    return end < 0 ? answer.mid(pos) : answer.mid(pos, end - pos);
}

} // namespace

QString BSInternationalization::translationResult(const QString &text,
                                                  const QString &originalLanguageIdentifier) {
    const QString url = QvSettings::translationServiceUrl() +
                        QStringLiteral("/ajax/services/language/translate?v=1.0&q=") +
                        BSNetworkSession::encodeValue(text) + QStringLiteral("&langpair=") +
                        BSNetworkSession::encodeValue(originalLanguageIdentifier) +
                        QStringLiteral("%7C") +
                        BSNetworkSession::encodeValue(currentLanguageIdentifier());
    const auto answer = BSNetworkSession::sendSynchronous(BSNetworkSession::Kind::FreshGet,
                                                          BSNetworkSession::escapeURLString(url));
    if (!answer.ok)
        return text;
    const QString translated = scanTranslatedText(NetworkManager::formatResponseData(answer.body));
    return translated.isNull() ? text : translated;
}
