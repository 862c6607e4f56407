#include "catalogue/cp932lines.h"

#include <QStringDecoder>

#include <memory>

namespace {

constexpr int Leads = 0xFC - 0x81 + 1;

bool IsLead(int b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsTrail(int b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// The tables come from the converter itself, so they cannot disagree with it; a unit is kept
// only when it decodes to one character that is no replacement, and the whole table is dropped
// unless its units decode run together exactly as they do one by one.
struct Tables
{
    bool ok = false;
    char16_t single[256] = {};
    std::unique_ptr<char16_t[]> pairs = std::make_unique<char16_t[]>(Leads * 256);

    Tables()
    {
        QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
        if (!decoder.isValid()) return;
        QByteArray separated;
        for (int b = 1; b < 256; ++b) {
            if (b == '\r' || b == '\n' || IsLead(b) || (b >= 0x80 && (b < 0xA1 || b > 0xDF))) continue;
            separated += char(b);
            separated += '\n';
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLead(lead)) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrail(trail)) continue;
                separated += char(lead);
                separated += char(trail);
                separated += '\n';
            }
        }
        const QString decoded = decoder.decode(separated);
        const QStringView view(decoded);
        qsizetype from = 0, at = 0;
        QString joined;
        QByteArray joinedBytes;
        auto unit = [&](QByteArrayView bytes) -> char16_t {
            at = decoded.indexOf(u'\n', from);
            if (at < 0) return 0;
            const QStringView text = view.mid(from, at - from);
            from = at + 1;
            if (text.size() != 1) return 0;
            const char16_t c = text.at(0).unicode();
            if (c == 0xFFFD || c == 0x1A || c == 0 || c == u'\r' || c == u'\n' || QChar::isSurrogate(c))
                return 0;
            joined += QChar(c);
            joinedBytes += bytes;
            return c;
        };
        for (int b = 1; b < 256; ++b) {
            if (b == '\r' || b == '\n' || IsLead(b) || (b >= 0x80 && (b < 0xA1 || b > 0xDF))) continue;
            const char byte = char(b);
            single[b] = unit(QByteArrayView(&byte, 1));
            if (at < 0) return;
        }
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLead(lead)) continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrail(trail)) continue;
                const char bytes[2] = {char(lead), char(trail)};
                pairs[(lead - 0x81) * 256 + trail] = unit(QByteArrayView(bytes, 2));
                if (at < 0) return;
            }
        }
        // Every unit must have been read, and the units run together must give the same text.
        if (from != decoded.size()) return;
        QStringDecoder whole("windows-31j", QStringConverter::Flag::Stateless);
        ok = QString(whole.decode(joinedBytes)) == joined && !whole.hasError();
    }
};

const Tables& TheTables()
{
    static const Tables tables;
    return tables;
}

} // namespace

bool DecodeCp932Line(QByteArrayView bytes, QString& out)
{
    const Tables& t = TheTables();
    if (!t.ok) return false;
    out.resize(bytes.size());
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    const uchar* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* end = p + bytes.size();
    while (p < end) {
        const uchar b = *p;
        char16_t c = 0;
        if (IsLead(b)) {
            if (end - p < 2) return false;
            c = t.pairs[(b - 0x81) * 256 + p[1]];
            p += 2;
        } else {
            c = t.single[b];
            ++p;
        }
        if (!c) return false;
        *to++ = c;
    }
    out.resize(to - reinterpret_cast<char16_t*>(out.data()));
    return true;
}
