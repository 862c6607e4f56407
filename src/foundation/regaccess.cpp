#include "foundation/regaccess.h"

QString RegValue::toText() const { return kind == Kind::Number ? QString::number(number) : text; }
qint32 RegValue::toNumber() const { return kind == Kind::Number ? number : 0; }
RegValue ReadRegValue(RegRoot, const QString&, const QString&) { return {}; }
