#include "foundation/filesize.h"

bool GetFileInfo(const QString&, VbDate&, qint64&) { return false; }
void GetFileTimes(const QString&, VbDate&, VbDate&, VbDate&) {}
bool SetFileTimes(const QString&, VbDate, VbDate, VbDate) { return false; }
VbDate GetFolderTime(const QString&) { return -109205; }
QString FormatSize(qint64) { return QString(); }
