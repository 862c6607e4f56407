// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/regexportparser.h"

#include "platform/registrystore.h"

#include "platform/cp932.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QStringList>

namespace platform {
namespace {

// Parse trims the first line and compares it, with case, against these two texts.
const QByteArray Version5Header = "Windows Registry Editor Version 5.00";
const QByteArray Version4Header = "REGEDIT4";

enum class Format
{
    Version5,
    Version4
};

// The lines of the input, decoded as they are read.
class LineSource
{
  public:
    // Keeps a reference to the input, which must outlive this source.
    explicit LineSource(QIODevice& input) : m_input(input) {}

    // Finds the encoding and returns the first line.
    bool Start(QString& header)
    {
        // peek does not consume, so input without a byte order mark keeps its first bytes for the
        // header line.
        const QByteArray head = m_input.peek(8);
        if (head.startsWith("\xFF\xFE")) {
            m_input.skip(2);
            m_decoder = QStringDecoder(QStringDecoder::Utf16LE);
        } else {
            if (head.startsWith("\xEF\xBB\xBF")) {
                m_input.skip(3);
            } else if (head.startsWith(Version4Header)) {
                // A REGEDIT4 file without a mark is kept as bytes and each line is decoded from
                // cp932 on its own; a UTF-8 mark followed by REGEDIT4 still takes the UTF-8
                // branch.
                m_ansi = true;
            }
            if (!m_ansi) m_decoder = QStringDecoder(QStringDecoder::Utf8);
        }
        return Next(header);
    }

    // The next line without its line end; false at the end of the input.
    bool Next(QString& line)
    {
        for (;;) {
            if (m_ansi) {
                // Searching from the larger of the line start and the already scanned end keeps a
                // long line from being searched again from its start after every Fill. A "\r"
                // before the "\n" stays in the line; Parse's trimming removes it.
                const qsizetype end = m_bytes.indexOf('\n', qMax(m_bytePos, m_byteScanned));
                if (end >= 0) {
                    line = cp932::Decode(QByteArrayView(m_bytes).sliced(m_bytePos, end - m_bytePos));
                    m_bytePos = end + 1;
                    return true;
                }
                m_byteScanned = m_bytes.size();
                // At the end of the input, whatever follows the last "\n" is the final line.
                if (m_end) return Rest(line);
            } else {
                const qsizetype end = m_text.indexOf(u'\n', qMax(m_pos, m_scanned));
                if (end >= 0) {
                    line = m_text.mid(m_pos, end - m_pos);
                    m_pos = end + 1;
                    return true;
                }
                m_scanned = m_text.size();
                if (m_end) return Rest(line);
            }
            Fill();
        }
    }

  private:
    bool Rest(QString& line)
    {
        if (m_ansi) {
            // False when nothing is left, so input ending in "\n" gives no empty extra line.
            if (m_bytePos >= m_bytes.size()) return false;
            line = cp932::Decode(QByteArrayView(m_bytes).sliced(m_bytePos));
            m_bytePos = m_bytes.size();
            return true;
        }
        if (m_pos >= m_text.size()) return false;
        line = m_text.mid(m_pos);
        m_pos = m_text.size();
        return true;
    }

    void Fill()
    {
        // What was handed out goes first, so that only the line being read is held.
        if (m_ansi) {
            // Both offsets shift by the removed amount, so they stay relative to the new start:
            // pos 100 and scanned 300 become 0 and 200.
            m_bytes.remove(0, m_bytePos);
            m_byteScanned -= m_bytePos;
            m_bytePos = 0;
        } else {
            m_text.remove(0, m_pos);
            m_scanned -= m_pos;
            m_pos = 0;
        }
        // An empty read, whether at the end or on an error, ends the input.
        const QByteArray chunk = m_input.read(ChunkSize);
        if (chunk.isEmpty()) {
            m_end = true;
            return;
        }
        // The decoder keeps state between calls, so a character split across two chunks is
        // completed by the next one.
        if (m_ansi)
            m_bytes += chunk;
        else
            m_text += m_decoder.decode(chunk);
    }

    static constexpr qint64 ChunkSize = 256 * 1024;
    QIODevice& m_input;
    QStringDecoder m_decoder;
    bool m_ansi = false;
    bool m_end = false;
    QString m_text;
    qsizetype m_pos = 0, m_scanned = 0;
    QByteArray m_bytes;
    qsizetype m_bytePos = 0, m_byteScanned = 0;
};

// Long and short names are accepted without regard to case; any other root gives false and leaves
// root unchanged.
bool ParseRoot(QStringView name, RegistryRoot& root)
{
    if (name.compare(u"HKEY_CLASSES_ROOT", Qt::CaseInsensitive) == 0 ||
        name.compare(u"HKCR", Qt::CaseInsensitive) == 0)
        root = RegistryRoot::ClassesRoot;
    else if (name.compare(u"HKEY_CURRENT_USER", Qt::CaseInsensitive) == 0 ||
             name.compare(u"HKCU", Qt::CaseInsensitive) == 0)
        root = RegistryRoot::CurrentUser;
    else if (name.compare(u"HKEY_LOCAL_MACHINE", Qt::CaseInsensitive) == 0 ||
             name.compare(u"HKLM", Qt::CaseInsensitive) == 0)
        root = RegistryRoot::LocalMachine;
    else
        return false;
    return true;
}

// A quoted text with \" and \\ escapes, from the opening quote at pos; pos ends after the
// closing quote. False when the quote is never closed.
bool ReadQuoted(QStringView line, qsizetype& pos, QString& out)
{
    out.clear();
    // Steps past the opening quote; text is copied in runs between escapes rather than one
    // character at a time.
    ++pos;
    qsizetype run = pos; // start of the text not yet copied
    while (pos < line.size()) {
        const QChar c = line[pos];
        if (c == u'"') {
            out += line.mid(run, pos - run);
            ++pos;
            return true;
        }
        if (c == u'\\' && pos + 1 < line.size() && (line[pos + 1] == u'"' || line[pos + 1] == u'\\')) {
            out += line.mid(run, pos - run);
            out += line[pos + 1];
            pos += 2;
            run = pos;
            continue;
        }
        ++pos;
    }
    return false;
}

int HexDigit(QChar c)
{
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits, nothing else.
bool ParseHexNumber(QStringView text, quint32& value)
{
    // Nine or more digits could not fit in 32 bits. "1F" builds 0 → 1 → 0x1F.
    if (text.isEmpty() || text.size() > 8) return false;
    value = 0;
    for (QChar c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        value = value << 4 | quint32(digit);
    }
    return true;
}

bool ParseHexBytes(QStringView text, QByteArray& bytes)
{
    bytes.clear();
    text = text.trimmed();
    if (text.isEmpty()) return true;
    // One trailing comma is allowed: "41,42," gives the bytes 0x41 and 0x42; an empty item such as
    // in "41,,42", or one of three digits, fails.
    if (text.endsWith(u',')) text.chop(1);
    for (QStringView item : text.tokenize(u',')) {
        item = item.trimmed();
        if (item.isEmpty() || item.size() > 2) return false;
        quint32 value = 0;
        if (!ParseHexNumber(item, value)) return false;
        bytes.append(char(value));
    }
    return true;
}

QByteArray Utf16WithZero(const QString& text)
{
    // QString's data ends in a zero character, so (size + 1) * 2 bytes take the text and its two
    // zero bytes; on big-endian hosts each pair is swapped to little-endian.
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
    }
    return bytes;
}

// The older format writes texts given in hex in the ANSI code page; the registry keeps UTF-16.
QByteArray AnsiToUtf16(const QByteArray& ansi)
{
    QStringDecoder decoder("windows-31j");
    // When the windows-31j codec is unavailable, each byte is taken as Latin-1.
    const QString text = decoder.isValid() ? QString(decoder.decode(ansi)) : QString::fromLatin1(ansi);
    QByteArray bytes = Utf16WithZero(text);
    // Drops the zero that Utf16WithZero adds; any zero bytes in the hex data were already decoded
    // into zero characters.
    bytes.chop(2); // the zeros of the data, if any, came through the conversion
    return bytes;
}

} // namespace

RegExportParser::Result RegExportParser::Parse(const QByteArray& content, RegistryStore& store)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    return Parse(buffer, store);
}

QString RegExportParser::Warning(const QString& fileName, const Result& result)
{
    // Only the first bad line is named; the rest are given as a count.
    if (!result.isExport) return QStringLiteral("%1: not a registry export; ignored").arg(fileName);
    if (result.badLines == 0) return QString();
    QString text =
        QStringLiteral("%1: line %2 not understood; skipped").arg(fileName).arg(result.firstBadLine);
    if (result.badLines > 1) text += QStringLiteral(" (and %1 more lines)").arg(result.badLines - 1);
    return text;
}

RegExportParser::Result RegExportParser::Parse(QIODevice& input, RegistryStore& store)
{
    Result result;
    LineSource source(input);
    QString header;
    // Empty input is not an export: isExport stays false.
    if (!source.Start(header)) return result;
    header = header.trimmed();
    const bool version4 = header == QLatin1StringView(Version4Header);
    if (!version4 && header != QLatin1StringView(Version5Header)) return result;
    result.isExport = true;

    qint64 lineNumber = 1;
    auto bad = [&](qint64 number) {
        if (result.badLines++ == 0) result.firstBadLine = number;
    };
    QString raw;
    // Every line read, continuation lines included, is counted, so the reported numbers match the
    // file. The view points into raw and is valid only until the next call.
    auto readLine = [&](QStringView& line) {
        if (!source.Next(raw)) return false;
        ++lineNumber;
        line = QStringView(raw).trimmed();
        return true;
    };

    // Values under an unknown root, a broken key line or before any key go nowhere.
    RegistryStore::Values* values = nullptr;
    QStringView line;
    while (readLine(line)) {
        if (line.isEmpty() || line.startsWith(u';')) continue;

        if (line.startsWith(u'[')) {
            // Cleared first, so values following a broken or unknown key line are dropped rather
            // than landing in the previous key.
            values = nullptr;
            if (line.size() < 2 || !line.endsWith(u']')) {
                bad(lineNumber);
                continue;
            }
            QStringView path = line.mid(1, line.size() - 2);
            // "[-HKCU\Software]" deletes the key instead of opening it.
            const bool remove = path.startsWith(u'-');
            if (remove) path = path.mid(1);
            const qsizetype slash = path.indexOf(u'\\');
            const QStringView rootName = slash < 0 ? path : path.left(slash);
            RegistryRoot root = RegistryRoot::CurrentUser;
            // An unknown root is not counted as a bad line; its values are skipped without
            // warnings.
            if (!ParseRoot(rootName, root)) continue;
            // A root with no path ("[HKCU]") opens the root itself through an empty key path.
            const QString keyPath = slash < 0 ? QString() : path.mid(slash + 1).toString();
            if (remove)
                store.DeleteKey(root, keyPath);
            else
                values = &store.OpenKey(root, keyPath);
            continue;
        }

        // Kept apart from lineNumber, which a hex value's continuation lines advance.
        const qint64 valueLine = lineNumber;
        QString name;
        qsizetype pos = 0;
        // "@" names the default value, whose name stays empty.
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            if (!ReadQuoted(line, pos, name)) {
                bad(valueLine);
                continue;
            }
        } else {
            bad(valueLine);
            continue;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != u'=') {
            bad(valueLine);
            continue;
        }
        ++pos;
        const QStringView data = line.mid(pos).trimmed();

        RegistryValue value;
        bool ok = true;
        // "-" removes the value. Names are case-folded for both Remove and Set, so names that
        // differ only in case refer to one value.
        if (data == u"-") {
            if (values) values->Remove(name.toCaseFolded());
            continue;
        } else if (data.startsWith(u'"')) {
            qsizetype end = 0;
            QString textValue;
            // Anything after the closing quote makes the line bad.
            ok = ReadQuoted(data, end, textValue) && data.mid(end).trimmed().isEmpty();
            value = {RegSz, Utf16WithZero(textValue)};
        } else if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
            quint32 number = 0;
            // 1 to 8 hex digits, stored little-endian: dword:12345678 gives the bytes 78 56 34 12.
            ok = ParseHexNumber(data.mid(6).trimmed(), number);
            value.type = RegDword;
            for (int shift = 0; shift < 32; shift += 8)
                value.data.append(char((number >> shift) & 0xff));
        } else if (data.startsWith(u"hex", Qt::CaseInsensitive)) {
            const qsizetype colon = data.indexOf(u':');
            quint32 type = RegBinary;
            const QStringView typeText = colon < 0 ? QStringView() : data.mid(3, colon - 3);
            // "hex:" is binary; "hex(7):" gives type 7. typeText must hold at least one digit
            // between the parentheses, so "hex():" is bad.
            ok = colon >= 0 &&
                 (typeText.isEmpty() ||
                  (typeText.size() >= 3 && typeText.startsWith(u'(') && typeText.endsWith(u')') &&
                   ParseHexNumber(typeText.mid(1, typeText.size() - 2), type)));
            // The continuation lines belong to this value whatever its first line held.
            QString hex = colon < 0 ? QString() : data.mid(colon + 1).toString();
            bool more = data.endsWith(u'\\');
            while (more) {
                // Removes the trailing backslash before joining the next line.
                hex.chop(1);
                QStringView next;
                // When the input ends during a continuation, what was gathered so far is parsed.
                if (!readLine(next)) break;
                hex += next;
                more = next.endsWith(u'\\');
            }
            value.type = type;
            ok = ok && ParseHexBytes(hex, value.data);
            // In version 4 files, hex text types are ANSI bytes and are converted to UTF-16.
            if (ok && version4 && (type == RegSz || type == RegExpandSz || type == RegMultiSz))
                value.data = AnsiToUtf16(value.data);
        } else {
            ok = false;
        }
        if (!ok) {
            bad(valueLine);
            continue;
        }
        // A well-formed value under no open key is dropped without being counted as bad.
        if (values) values->Set(name.toCaseFolded(), value);
    }
    return result;
}

} // namespace platform
