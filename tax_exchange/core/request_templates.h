#pragma once
// The authority's API as the exchange window addresses it: the paths after a base address and
// the request body templates that the window's memos hold. Each template is a JSON object
// whose members stand in the authority's order; the placeholders are filled before a send.
#include <QString>

namespace exchange {

namespace api_path {
inline constexpr char16_t token[] = u"req/api/self-tsp/sync/GET_TOKEN";
inline constexpr char16_t server_info[] = u"req/api/self-tsp/sync/GET_SERVER_INFORMATION";
inline constexpr char16_t fiscal[] = u"req/api/self-tsp/sync/GET_FISCAL_INFORMATION";
inline constexpr char16_t sorat[] = u"req/api/self-tsp/async/normal-enqueue";
inline constexpr char16_t est_shmeli[] = u"req/api/tsp/sync/GET_ECONOMIC_CODE_INFORMATION";
inline constexpr char16_t est_uid[] = u"req/api/self-tsp/sync/INQUIRY_BY_UID";
inline constexpr char16_t est_rn[] = u"req/api/self-tsp/sync/INQUIRY_BY_REFERENCE_NUMBER";
} // namespace api_path

namespace request_template {
QString get_server_information();      // Memo_get_data: no placeholder
QString get_token();                   // Memo_token_request: "sine_", "fiscalId_"
QString get_fiscal_information();      // Memo_FISCAL_INFORMATION: "sine_", "fiscalId_"
QString invoice_packet();              // Memo_packet
QString inquiry_by_reference_number(); // Memo_INQUIRY_BY_REFERENCE_NUMBER
QString inquiry_by_uid();              // Memo_INQUIRY_BY_UID
QString economic_code();               // mem_shenase_check: "@shenase_meli@"

// A template as a memo shows it: indented, one member a line.
QString forMemo(const QString& compactTemplate);
} // namespace request_template

} // namespace exchange
