/*
 * Encodes UTF-16 as UTF-8 into the caller's buffer. Where a whole block of sixteen units (with
 * SSE2) or eight units lies below 0x80, it is copied as bytes in one step. Otherwise one code
 * unit, or one surrogate pair, is encoded at a time.
 */
#include "tax_exchange/core/utf8_bytes.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace exchange {

char* putUtf8(char* out, QStringView s) noexcept
{
    const char16_t* d = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
#if defined(__SSE2__)
        // Sixteen ASCII characters at once: the Base64 text and the numbers are nothing else.
        if (i + 16 <= n) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 8));
            const __m128i high = _mm_set1_epi16(qint16(0xff80));
            // The OR of both halves keeps any bit at or above 0x80 from any unit, so the result is
            // all zero exactly when all 16 units are ASCII.
            const __m128i above = _mm_and_si128(_mm_or_si128(a, b), high);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xffff) {
                // packus saturates to unsigned bytes; since every unit is below 0x80, each byte
                // equals its unit.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
                out += 16;
                i += 16;
                continue;
            }
        }
#endif
        // Eight ASCII characters at once.
        if (i + 8 <= n) {
            quint64 lo = 0, hi = 0;
            std::memcpy(&lo, d + i, 8);
            // Each 8-byte read covers four units: lo holds units 0 to 3 and hi units 4 to 7.
            std::memcpy(&hi, d + i + 4, 8);
            if (((lo | hi) & 0xff80ff80ff80ff80u) == 0) {
                for (int k = 0; k < 8; ++k)
                    out[k] = char(d[i + k]);
                out += 8;
                i += 8;
                continue;
            }
        }
        // A unit of 0x800 or above takes three bytes, the most for one unit; a pair takes four
        // bytes for two units, so three bytes per unit is the bound utf8Room gives.
        const char16_t u = d[i++];
        if (u < 0x80) {
            *out++ = char(u);
        } else if (u < 0x800) {
            *out++ = char(0xc0 | (u >> 6));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xd800 || u > 0xdfff) {
            *out++ = char(0xe0 | (u >> 12));
            *out++ = char(0x80 | ((u >> 6) & 0x3f));
            *out++ = char(0x80 | (u & 0x3f));
        } else if (u < 0xdc00 && i < n && d[i] >= 0xdc00 && d[i] <= 0xdfff) {
            // Example: U+D83D then U+DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written
            // as four bytes.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(d[i++]) - 0xdc00);
            *out++ = char(0xf0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3f));
            *out++ = char(0x80 | ((c >> 6) & 0x3f));
            *out++ = char(0x80 | (c & 0x3f));
        } else {
            *out++ = '?';
        }
    }
    return out;
}

} // namespace exchange
