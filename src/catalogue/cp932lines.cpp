#include "catalogue/cp932lines.h"

#include "platform/cp932.h"

namespace {

bool IsLead(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A single byte whose character is plain: printable ASCII, the tab and the half-width katakana.
// Control bytes are left to the full converter, which maps some of them to other controls.
char16_t Single(uchar b)
{
    if ((b >= 0x20 && b < 0x7F) || b == '\t') return b;
    if (b >= 0xA1 && b <= 0xDF) return char16_t(0xFF61 + b - 0xA1);
    return 0;
}

} // namespace

bool DecodeCp932Line(QByteArrayView bytes, QString& out)
{
    const char16_t* pairs = cp932::PairTable();
    out.resize(bytes.size());
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const uchar* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* end = p + bytes.size();
    while (p < end) {
        const uchar b = *p;
        char16_t c = 0;
        if (IsLead(b)) {
            if (end - p < 2) return false;
            c = pairs[b << 8 | p[1]];
            p += 2;
        } else {
            c = Single(b);
            ++p;
        }
        if (!c) return false;
        *to++ = c;
    }
    out.resize(to - reinterpret_cast<char16_t*>(out.data()));
    return true;
}
