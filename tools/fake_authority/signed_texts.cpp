/*
 * Rebuilds each signed text by joining its fields with '#'. An empty field leaves two '#' side by
 * side, and every text carries the timestamp twice. The request texts after the token one all
 * start with the token text. Only the username is trimmed, and the fiscal id is trimmed everywhere
 * except in fiscal; every other value goes in exactly as received.
 */
#include "tools/fake_authority/signed_texts.h"

#include "foundation/core/text_rules.h"

using namespace Qt::StringLiterals;

namespace signed_text {

// For username "u" and ts "T" the text is "u#########GET_TOKEN#T#false###T##".
QString token(const QString& username, const QString& ts)
{
    return text::trim(username) + u"#########GET_TOKEN#"_s + ts + u"#false###"_s + ts + u"##"_s;
}

QString fiscal(const QString& token, const QString& fiscalId, const QString& ts)
{
    return token + u"#######"_s + fiscalId + u"###GET_FISCAL_INFORMATION#"_s + ts + u"#####"_s + ts + u"##"_s;
}

QString byReference(const QString& token, const QString& referenceNumber, const QString& fiscalId, const QString& ts)
{
    return token + u'#' + referenceNumber + u"#####"_s + text::trim(fiscalId) + u"###INQUIRY_BY_REFERENCE_NUMBER#"_s +
           ts + u"#####"_s + ts + u"##"_s;
}

QString byUid(const QString& token, const QString& dataFiscalId, const QString& uid, const QString& fiscalId,
              const QString& ts)
{
    return token + u'#' + dataFiscalId + u'#' + uid + u"#####"_s + text::trim(fiscalId) + u"###INQUIRY_BY_UID#"_s +
           ts + u"#####"_s + ts + u"##"_s;
}

// Puts one '#' between each pair of fields and ends with the second timestamp, with no trailing
// '#'.
QString invoicePacket(const QString& token, const PacketValues& p, const QString& ts)
{
    return token + u'#' + p.data + u'#' + p.dataSignature + u'#' + p.encryptionKeyId + u'#' + text::trim(p.fiscalId) +
           u'#' + p.iv + u"#INVOICE.V01#false#"_s + p.symmetricKey + u'#' + p.uid + u'#' + ts + u'#' + ts;
}

} // namespace signed_text
