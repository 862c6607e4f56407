#include "platform/regexportparser.h"

#include "platform/registrystore.h"

#include <QStringDecoder>
#include <QStringList>

namespace platform {
namespace {

const QByteArray Version5Header = "Windows Registry Editor Version 5.00";
const QByteArray Version4Header = "REGEDIT4";

enum class Format
{
    Version5,
    Version4
};

bool DecodeFile(const QByteArray& content, QString& text, Format& format)
{
    QByteArrayView bytes(content);
    if (bytes.startsWith("\xFF\xFE")) {
        bytes = bytes.sliced(2);
        if (bytes.size() % 2) bytes.chop(1);
        text = QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(bytes);
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
        if (bytes.startsWith(Version4Header) && bytes.size() == content.size()) {
            QStringDecoder decoder("windows-31j");
            if (!decoder.isValid()) decoder = QStringDecoder("Shift_JIS");
            if (!decoder.isValid()) return false;
            text = decoder.decode(bytes);
        } else {
            text = QString::fromUtf8(bytes);
        }
    }
    const qsizetype end = text.indexOf(u'\n');
    const QString header = (end < 0 ? text : text.left(end)).trimmed();
    if (header == QLatin1StringView(Version5Header))
        format = Format::Version5;
    else if (header == QLatin1StringView(Version4Header))
        format = Format::Version4;
    else
        return false;
    return true;
}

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
    ++pos;
    while (pos < line.size()) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c == u'\\' && pos + 1 < line.size() && (line[pos + 1] == u'"' || line[pos + 1] == u'\\')) {
            out += line[pos + 1];
            pos += 2;
            continue;
        }
        out += c;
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
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

// The older format writes texts given in hex in the ANSI code page; the registry keeps UTF-16.
QByteArray AnsiToUtf16(const QByteArray& ansi)
{
    QStringDecoder decoder("windows-31j");
    const QString text = decoder.isValid() ? QString(decoder.decode(ansi)) : QString::fromLatin1(ansi);
    QByteArray bytes = Utf16WithZero(text);
    bytes.chop(2); // the zeros of the data, if any, came through the conversion
    return bytes;
}

} // namespace

bool RegExportParser::Parse(const QByteArray& content, RegistryStore& store)
{
    if (content.size() > MaxFileSize) return false;
    QString text;
    Format format = Format::Version5;
    if (!DecodeFile(content, text, format)) return false;

    // Changes go to a copy first, so that a file failing half way adds nothing.
    RegistryStore staged = store;
    const QStringView all(text);
    qsizetype next = 0;
    auto readLine = [&](QStringView& line) {
        if (next > all.size()) return false;
        qsizetype end = all.indexOf(u'\n', next);
        if (end < 0) end = all.size();
        line = all.mid(next, end - next).trimmed();
        next = end + 1;
        return true;
    };

    QStringView line;
    readLine(line);       // the header, checked when decoding
    bool haveKey = false; // values under an unknown root or before any key go nowhere
    RegistryRoot root = RegistryRoot::CurrentUser;
    QString keyPath;

    while (readLine(line)) {
        if (line.isEmpty() || line.startsWith(u';')) continue;

        if (line.startsWith(u'[')) {
            if (line.size() < 2 || !line.endsWith(u']')) return false;
            QStringView path = line.mid(1, line.size() - 2);
            const bool remove = path.startsWith(u'-');
            if (remove) path = path.mid(1);
            const qsizetype slash = path.indexOf(u'\\');
            const QStringView rootName = slash < 0 ? path : path.left(slash);
            haveKey = ParseRoot(rootName, root);
            if (!haveKey) continue;
            keyPath = slash < 0 ? QString() : path.mid(slash + 1).toString();
            if (remove) {
                staged.DeleteKey(root, keyPath);
                haveKey = false;
            } else {
                staged.CreateKey(root, keyPath);
            }
            continue;
        }

        QString name;
        qsizetype pos = 0;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            if (!ReadQuoted(line, pos, name)) return false;
        } else {
            return false;
        }
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size() || line[pos] != u'=') return false;
        ++pos;
        const QStringView data = line.mid(pos).trimmed();

        RegistryValue value;
        if (data == u"-") {
            if (haveKey) staged.DeleteValue(root, keyPath, name);
            continue;
        } else if (data.startsWith(u'"')) {
            qsizetype end = 0;
            QString textValue;
            if (!ReadQuoted(data, end, textValue) || !data.mid(end).trimmed().isEmpty()) return false;
            value = {RegSz, Utf16WithZero(textValue)};
        } else if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
            quint32 number = 0;
            if (!ParseHexNumber(data.mid(6).trimmed(), number)) return false;
            value.type = RegDword;
            for (int shift = 0; shift < 32; shift += 8)
                value.data.append(char((number >> shift) & 0xff));
        } else if (data.startsWith(u"hex", Qt::CaseInsensitive)) {
            const qsizetype colon = data.indexOf(u':');
            if (colon < 0) return false;
            quint32 type = RegBinary;
            const QStringView typeText = data.mid(3, colon - 3);
            if (!typeText.isEmpty() &&
                (typeText.size() < 3 || !typeText.startsWith(u'(') || !typeText.endsWith(u')') ||
                 !ParseHexNumber(typeText.mid(1, typeText.size() - 2), type)))
                return false;
            QString hex = data.mid(colon + 1).toString();
            QStringView more;
            while (hex.endsWith(u'\\') && readLine(more)) {
                hex.chop(1);
                hex += more;
            }
            if (hex.endsWith(u'\\')) hex.chop(1);
            value.type = type;
            if (!ParseHexBytes(hex, value.data)) return false;
            if (format == Format::Version4 && (type == RegSz || type == RegExpandSz || type == RegMultiSz))
                value.data = AnsiToUtf16(value.data);
        } else {
            return false;
        }
        if (haveKey) staged.SetValue(root, keyPath, name, value);
    }
    store = std::move(staged);
    return true;
}

} // namespace platform
