// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/cp932.h"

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

        // Each pair, and below each character, is converted on its own line of one text: a
        // line feed is never part of a pair, so a line holds what converting it alone gives.
        QByteArray in;
        in.reserve(0x7C * 0xBD * 3);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLead(uchar(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrail(uchar(trail))) continue;
                in += char(lead);
                in += char(trail);
                in += '\n';
            }
        }
        const QString decoded = dec.decode(in);
        qsizetype at = 0;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLead(uchar(lead))) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrail(uchar(trail))) continue;
                const qsizetype end = decoded.indexOf(u'\n', at);
                if (end < 0) return; // not the converter this was made for: no pairs at all
                const QStringView c = QStringView(decoded).sliced(at, end - at);
                at = end + 1;
                // A pair never stands for a single-byte character or the substitute.
                if (c.size() != 1 || c[0].unicode() < 0x80 || c[0] == QChar::ReplacementCharacter) continue;
                pairs[lead << 8 | trail] = c[0].unicode();
            }
        }
        // Several byte pairs may give one character; the converter says which one is written.
        std::array<bool, 0x10000> tried{};
        QString wanted;
        for (const char16_t u : pairs) {
            if (u == 0 || bytes[u] != 0 || tried[u]) continue;
            tried[u] = true;
            wanted += QChar(u);
            wanted += u'\n';
        }
        const QByteArray encoded = enc.encode(wanted);
        qsizetype from = 0;
        for (qsizetype i = 0; i < wanted.size(); i += 2) {
            const char16_t u = wanted[i].unicode();
            const qsizetype end = encoded.indexOf('\n', from);
            if (end < 0) return;
            const QByteArrayView out = QByteArrayView(encoded).sliced(from, end - from);
            from = end + 1;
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

} // namespace

const char16_t* PairTable()
{
    return Map().pairs.data();
}

namespace {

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

} // namespace

QString Decode(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const uchar* data = reinterpret_cast<const uchar*>(bytes.data());
    // Lines and values come here one by one: decoded on the stack, they are kept at their size.
    // (The plain-ASCII runs write 16 units at a time, so the buffer has room for 16 more.)
    constexpr qsizetype Small = 512;
    if (n <= Small) {
        char16_t buffer[Small + 16];
        return QString(reinterpret_cast<const QChar*>(buffer), DecodeInto(data, n, buffer));
    }
    QString out(n + 16, Qt::Uninitialized);
    out.truncate(DecodeInto(data, n, reinterpret_cast<char16_t*>(out.data())));
    return out;
}

void DecodeTo(QString& out, QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    out.resize(n + 16);
    out.truncate(
        DecodeInto(reinterpret_cast<const uchar*>(bytes.data()), n, reinterpret_cast<char16_t*>(out.data())));
}

namespace {

template <bool OneLine> void AppendText(QByteArray& out, QStringView text)
{
    const Tables& map = Map();
    const qsizetype n = text.size();
    const char16_t* data = text.utf16();
    // Room for two bytes a unit, which is all but references need; a reference makes room
    // for itself (up to 10 bytes, "&#1114111;") and keeps that margin for the rest.
    qsizetype w = out.size();
    qsizetype room = w + n * 2 + 16;
    out.resize(room);
    char* o = out.data();
    const auto reference = [&](char32_t code, qsizetype i) {
        if (room - w < (n - i) * 2 + 16) {
            room = std::max(room + room / 2, w + (n - i) * 2 + 16);
            out.resize(room);
            o = out.data();
        }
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
        const char16_t c = data[i];
        if (c < 0x80) {
            if (OneLine && (c == u'\r' || c == u'\n'))
                o[w++] = '?';
            else if (c == u'&' && i + 1 < n && data[i + 1] == u'#')
                reference(U'&', i);
            else
                o[w++] = char(c);
        } else if (c >= FirstEscape && c <= LastEscape) {
            o[w++] = char(c - 0xDC00);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
            reference(QChar::surrogateToUcs4(c, data[i + 1]), i);
            ++i;
        } else if (const quint16 e = QChar::isSurrogate(c) ? 0 : map.bytes[c]) {
            if (e > 0xFF) o[w++] = char(e >> 8);
            o[w++] = char(e & 0xFF);
        } else {
            reference(c, i);
        }
    }
    out.truncate(w);
}

} // namespace

void Append(QByteArray& out, QStringView text)
{
    AppendText<false>(out, text);
}

void AppendOneLine(QByteArray& out, QStringView text)
{
    AppendText<true>(out, text);
}

QByteArray Encode(QStringView text)
{
    QByteArray out;
    Append(out, text);
    return out;
}

} // namespace cp932
