/*
 * Converts text between UTF-16 and UTF-8. Neither direction rejects bad input: a lone surrogate,
 * or a byte that starts no valid UTF-8 sequence, becomes U+FFFD, and the conversion goes on.
 */
#include "player/Utf16Path.h"

namespace zez {
namespace {

// Expects cp at most 0x10FFFF; for example, 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string Utf16ToUtf8(const uint16_t* text) {
    std::string out;
    if (!text) return out;
    for (const uint16_t* p = text; *p; ++p) {
        uint32_t cp = *p;
        // Reading p[1] stays in bounds, because *p is nonzero and so the terminator is at p[1] at
        // the latest. For example, D83D DE00 gives 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(const std::string& path) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(path.data());
    const size_t n = path.size();
    for (size_t i = 0; i < n;) {
        const unsigned char lead = s[i];
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x6  ? 1
                          : (lead >> 4) == 0xE  ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        uint32_t cp = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // The whole sequence must lie inside the string, or the lead byte counts as invalid.
        bool ok = extra >= 0 && i + size_t(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past the last plane are not UTF-8 either.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // For example, C0 80 decodes to 0, which is below 0x80, so it is rejected as overlong.
        if (ok && (cp < kMin[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            out += char16_t(0xFFFD);
            // Moving on one byte lets the bytes after a bad lead be read again as leads of their
            // own, so each bad byte gives one U+FFFD.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += size_t(extra) + 1;
    }
    return out;
}

} // namespace zez
