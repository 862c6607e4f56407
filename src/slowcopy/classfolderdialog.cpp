#include "slowcopy/classfolderdialog.h"

#include "platform/paths.h"

#include <QFileDialog>

// Provisional chooser until the folder tree dialog is in place.
bool ClassFolderDialog::Show()
{
    if (auto& chooser = TestChooser()) return chooser(*this);
    const QString start = platform::ToHost(FolderPath);
    const QString host =
        QFileDialog::getExistingDirectory(OwnerWindow, Caption.isEmpty() ? Prompt : Caption, start);
    if (host.isEmpty()) return false;
    const QString path = platform::ToWindows(host);
    if (path.size() < 3) return false;
    FolderPath = path;
    m_displayName = path;
    return true;
}

std::function<bool(ClassFolderDialog&)>& ClassFolderDialog::TestChooser()
{
    static std::function<bool(ClassFolderDialog&)> chooser;
    return chooser;
}

ClassFolderDialog& FolderPicker()
{
    static ClassFolderDialog picker;
    return picker;
}
