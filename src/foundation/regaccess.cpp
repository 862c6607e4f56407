// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/regaccess.h"

#include "foundation/helpers.h"
#include "platform/registry.h"

QString RegValue::toText() const
{
    switch (kind) {
    case Kind::Number:
        return QString::number(number);
    case Kind::Empty:
        return QString();
    case Kind::Text:
        break;
    }
    return text;
}

qint32 RegValue::toNumber() const
{
    switch (kind) {
    case Kind::Number:
        return number;
    case Kind::Empty:
        return 0;
    case Kind::Text:
        break;
    }
    return WholeNumber(text);
}

RegValue ReadRegValue(RegRoot root, const QString& subkey, const QString& name)
{
    platform::RegistryRoot hive = platform::RegistryRoot::CurrentUser;
    switch (root) {
    case RegRoot::ClassesRoot:
        hive = platform::RegistryRoot::ClassesRoot;
        break;
    case RegRoot::CurrentUser:
        hive = platform::RegistryRoot::CurrentUser;
        break;
    case RegRoot::LocalMachine:
        hive = platform::RegistryRoot::LocalMachine;
        break;
    }
    RegValue result;
    const auto value = platform::QueryRegistryValue(hive, subkey, name);
    if (!value) return result;
    const QByteArray& data = value->data;
    switch (value->type) {
    case platform::RegSz: {
        // Up to the first zero: a value stored without its terminator keeps its last character,
        // and an empty value of no bytes at all reads as "".
        QString text;
        for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
            const char16_t unit = char16_t(uchar(data[i]) | uchar(data[i + 1]) << 8);
            if (unit == 0) break;
            text += QChar(unit);
        }
        result.text = text;
        break;
    }
    case platform::RegDword: {
        // More than four bytes do not fit the reader's buffer, which Windows reports as a failure.
        result.kind = RegValue::Kind::Empty;
        if (data.size() <= 4) {
            quint32 number = 0;
            for (qsizetype i = data.size() - 1; i >= 0; --i)
                number = number << 8 | uchar(data[i]);
            result.kind = RegValue::Kind::Number;
            result.number = qint32(number);
        }
        break;
    }
    case platform::RegBinary:
        result.kind = RegValue::Kind::Empty;
        break;
    default:
        break;
    }
    return result;
}
