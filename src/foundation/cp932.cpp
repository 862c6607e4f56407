#include "foundation/cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <memory>

namespace cp932 {
namespace {

constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;

bool IsLead(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsTrail(uchar b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The mappings of the system's converter, looked up once per character and kept as tables:
// converting a whole file through them is both faster and exact about what fails.
struct Tables
{
    std::array<char16_t, 0x10000> pairs{}; // lead << 8 | trail to its character, 0 if none
    std::array<quint16, 0x10000> bytes{};  // character to its byte or byte pair, 0 if none

    Tables()
    {
        QStringDecoder dec("windows-31j", QStringConverter::Flag::Stateless);
        QStringEncoder enc("windows-31j", QStringConverter::Flag::Stateless);
        for (int b = 0; b < 0x80; ++b)
            bytes[b] = quint16(b);
        for (int b = 0xA1; b <= 0xDF; ++b)
            bytes[0xFF61 + b - 0xA1] = quint16(b);
        bytes[0x0080] = 0x80;
        bytes[0xF8F0] = 0xA0;
        for (int b = 0xFD; b <= 0xFF; ++b)
            bytes[0xF8F1 + b - 0xFD] = quint16(b);
        if (!dec.isValid() || !enc.isValid()) return;

        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLead(uchar(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrail(uchar(trail))) continue;
                const char in[2] = {char(lead), char(trail)};
                dec.resetState();
                const QString c = dec.decode(QByteArrayView(in, 2));
                // The converter's error flag sticks once set, so the result itself is judged: a
                // pair never stands for a single-byte character or the substitute.
                if (c.size() != 1 || c[0].unicode() < 0x80 || c[0] == QChar::ReplacementCharacter) continue;
                pairs[lead << 8 | trail] = c[0].unicode();
            }
        }
        // Several byte pairs may give one character; the converter says which one is written.
        std::array<bool, 0x10000> tried{};
        for (const char16_t u : pairs) {
            if (u == 0 || bytes[u] != 0 || tried[u]) continue;
            tried[u] = true;
            enc.resetState();
            const QByteArray out = enc.encode(QStringView(&u, 1));
            if (out.size() != 2) continue;
            const quint16 pair = quint16(uchar(out[0]) << 8 | uchar(out[1]));
            if (pairs[pair] == u) bytes[u] = pair;
        }
    }
};

const Tables& Map()
{
    static const std::unique_ptr<Tables> tables = std::make_unique<Tables>();
    return *tables;
}

// Whether Encode writes the code point as bytes of the code page (and not as a reference).
bool Held(char32_t code)
{
    if (code < 0x80) return true;
    if (code >= FirstEscape && code <= LastEscape) return true;
    if (code > 0xFFFF || QChar::isSurrogate(code)) return false;
    return Map().bytes[code] != 0;
}

// "&#N;" at pos that Decode turns into a character; N in canonical decimal. Returns its length.
template <typename At> qsizetype Reference(At at, qsizetype size, qsizetype pos, char32_t& code)
{
    if (pos + 3 >= size || at(pos) != '&' || at(pos + 1) != '#') return 0;
    qsizetype i = pos + 2;
    if (at(i) == '0') return 0;
    char32_t n = 0;
    int digits = 0;
    while (i < size && at(i) >= '0' && at(i) <= '9') {
        if (++digits > 7) return 0;
        n = n * 10 + char32_t(at(i) - '0');
        ++i;
    }
    if (digits == 0 || i >= size || at(i) != ';') return 0;
    if (n != '&' && (n > 0x10FFFF || Held(n))) return 0;
    code = n;
    return i + 1 - pos;
}

// Decodes n bytes into o, which has room for n units; returns the units written.
qsizetype DecodeInto(const uchar* data, qsizetype n, char16_t* o)
{
    const Tables& map = Map();
    const auto at = [&](qsizetype i) { return char(data[i]); };
    qsizetype w = 0;
    qsizetype i = 0;
    while (i < n) {
        const uchar b = data[i];
        if (b < 0x80) {
            char32_t code = 0;
            if (b == '&') {
                qsizetype len = Reference(at, n, i, code);
                // "&#38;" is what Encode makes of an "&" before "#"; anywhere else it is text.
                if (len && code == '&' && (i + len >= n || at(i + len) != '#')) len = 0;
                if (len) {
                    // A reference is never shorter than what it gives, so the text still fits.
                    if (code > 0xFFFF) {
                        o[w++] = QChar::highSurrogate(code);
                        o[w++] = QChar::lowSurrogate(code);
                    } else {
                        o[w++] = char16_t(code);
                    }
                    i += len;
                    continue;
                }
            }
            o[w++] = b;
            ++i;
            continue;
        }
        if (IsLead(b) && i + 1 < n) {
            const uchar t = data[i + 1];
            if (const char16_t c = map.pairs[b << 8 | t]) {
                o[w++] = c;
                i += 2;
                continue;
            }
            // A pair the code page leaves unassigned is kept as one unit, as Windows reads it:
            // its second byte, read alone, could pair with what follows differently once that
            // is written back in another form.
            if (IsTrail(t) && t >= 0x80) {
                o[w++] = char16_t(0xDC00 + b);
                o[w++] = char16_t(0xDC00 + t);
                i += 2;
                continue;
            }
        }
        if (b >= 0xA1 && b <= 0xDF)
            o[w++] = char16_t(0xFF61 + b - 0xA1);
        else if (b == 0x80)
            o[w++] = 0x0080;
        else if (b == 0xA0)
            o[w++] = 0xF8F0;
        else if (b >= 0xFD)
            o[w++] = char16_t(0xF8F1 + b - 0xFD);
        else
            o[w++] = char16_t(0xDC00 + b); // kept as it was, to be written back alike
        ++i;
    }
    return w;
}

bool PlainAscii(const uchar* data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        if (data[i] >= 0x80 || data[i] == '&') return false;
    return true;
}

} // namespace

QString Decode(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const uchar* data = reinterpret_cast<const uchar*>(bytes.data());
    if (PlainAscii(data, n)) return QString::fromLatin1(bytes);
    // Lines and values come here one by one: decoded on the stack, they are kept at their size.
    constexpr qsizetype Small = 512;
    if (n <= Small) {
        char16_t buffer[Small];
        return QString(reinterpret_cast<const QChar*>(buffer), DecodeInto(data, n, buffer));
    }
    QString out(n, Qt::Uninitialized);
    out.truncate(DecodeInto(data, n, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

void Append(QByteArray& out, QStringView text)
{
    const Tables& map = Map();
    const qsizetype n = text.size();
    const char16_t* data = text.utf16();
    // Two bytes a unit is the common case; a reference may take up to 10 ("&#1114111;").
    qsizetype w = out.size();
    qsizetype room = w + n * 2 + 16;
    out.resize(room);
    char* o = out.data();
    const auto reference = [&](char32_t code) {
        char digits[8];
        int k = 0;
        do {
            digits[k++] = char('0' + code % 10);
            code /= 10;
        } while (code);
        o[w++] = '&';
        o[w++] = '#';
        while (k)
            o[w++] = digits[--k];
        o[w++] = ';';
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (room - w < 12) {
            room = std::max(room + room / 2, w + (n - i) * 2 + 16);
            out.resize(room);
            o = out.data();
        }
        const char16_t c = data[i];
        if (c < 0x80) {
            if (c == u'&' && i + 1 < n && data[i + 1] == u'#')
                reference(U'&');
            else
                o[w++] = char(c);
        } else if (c >= FirstEscape && c <= LastEscape) {
            o[w++] = char(c - 0xDC00);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
            reference(QChar::surrogateToUcs4(c, data[i + 1]));
            ++i;
        } else if (const quint16 e = QChar::isSurrogate(c) ? 0 : map.bytes[c]) {
            if (e > 0xFF) o[w++] = char(e >> 8);
            o[w++] = char(e & 0xFF);
        } else {
            reference(c);
        }
    }
    out.truncate(w);
}

QByteArray Encode(QStringView text)
{
    QByteArray out;
    Append(out, text);
    return out;
}

} // namespace cp932
