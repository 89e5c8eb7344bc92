/*
 * Gives each request type its body as a fixed compact JSON text with its members in a set order,
 * and renders any of them indented for a memo. The bodies are plain string literals, so
 * placeholders such as "fiscalId_" are only text that a caller must replace.
 */
#include "tax_exchange/core/request_templates.h"

#include "tax_exchange/core/json_value.h"

using namespace Qt::StringLiterals;

namespace exchange::request_template {

QString get_server_information()
{
    // This body has no "signature" member and no placeholder.
    return uR"({"time":1,"packet":{"uid":null,"packetType":"GET_SERVER_INFORMATION","retry":false,"data":null,)"
           uR"("encryptionKeyId":"","symmetricKey":"","iv":"","fiscalId":"","dataSignature":""}})"_s;
}

QString get_token()
{
    return uR"({"time":1,"packet":{"uid":null,"packetType":"GET_TOKEN","retry":false,)"
           uR"("data":{"username":"fiscalId_"},"encryptionKeyId":"","symmetricKey":"","iv":"","fiscalId":"",)"
           uR"("dataSignature":""},"signature":"sine_"})"_s;
}

QString get_fiscal_information()
{
    return uR"({"packet":{"data":null,"dataSignature":null,"encryptionKeyId":null,"iv":null,)"
           uR"("fiscalId":"fiscalId_","packetType":"GET_FISCAL_INFORMATION","retry":null,"symmetricKey":null,)"
           uR"("uid":null},"signature":"sine_"})"_s;
}

QString invoice_packet()
{
    // One packet in the "packets" array, and every string member of it is a placeholder.
    return uR"({"packets":[{"uid":"uid_","packetType":"INVOICE.V01","retry":false,"data":"data_",)"
           uR"("encryptionKeyId":"encryptionKeyId_","symmetricKey":"symmetricKey_","iv":"iv_",)"
           uR"("fiscalId":"fiscalId_","dataSignature":"dataSignature_"}],"signature":"sine_"})"_s;
}

QString inquiry_by_reference_number()
{
    return uR"({"packet":{"uid":null,"packetType":"INQUIRY_BY_REFERENCE_NUMBER","retry":null,)"
           uR"("data":{"referenceNumber":["referenceNumber_"]},"encryptionKeyId":"","symmetricKey":"","iv":"",)"
           uR"("fiscalId":"fiscalId_","dataSignature":""},"signature":"sine_"})"_s;
}

QString inquiry_by_uid()
{
    // "fiscalId_" stands twice, inside "data" and in the packet, so every occurrence must be
    // replaced.
    return uR"({"packet":{"uid":null,"packetType":"INQUIRY_BY_UID","retry":null,)"
           uR"("data":[{"uid":"uid_","fiscalId":"fiscalId_"}],"encryptionKeyId":"","symmetricKey":"","iv":"",)"
           uR"("fiscalId":"fiscalId_","dataSignature":""},"signature":"sine_"})"_s;
}

QString economic_code()
{
    // Its placeholder is marked with "@" signs, and the body has no "signature" member.
    return uR"({"time":1,"packet":{"uid":null,"packetType":"GET_ECONOMIC_CODE_INFORMATION","retry":false,)"
           uR"("data":{"economicCode":"@shenase_meli@"},"encryptionKeyId":"","symmetricKey":"","iv":"",)"
           uR"("fiscalId":"","dataSignature":""}})"_s;
}

QString forMemo(const QString& compactTemplate)
{
    const auto parsed = JsonValue::parse(compactTemplate);
    // A template that fails to parse is shown unchanged.
    QString text = parsed ? parsed.value().toIndented() : compactTemplate;
    // CR LF pairs become LF, so the memo text holds only LF line breaks.
    text.replace(u"\r\n"_s, u"\n"_s);
    return text;
}

} // namespace exchange::request_template
