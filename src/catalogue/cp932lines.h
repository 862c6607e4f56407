#pragma once

#include <QByteArrayView>
#include <QString>

// Decodes one line of the recorder's code page by table, for text made only of characters that
// decode the same on their own as within any text. Returns false, leaving out unspecified, when
// the line holds anything else; the caller then decodes it with the full converter.
bool DecodeCp932Line(QByteArrayView bytes, QString& out);
