// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/classfolderdialog.h"

#include "trees/cdtree.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The path a node stands for, as the caller gets it: "D:\" for a drive root, a deeper folder
// without its trailing "\", nothing for the virtual root.
QString ChosenPath(const QTreeWidgetItem* item)
{
    // A key shorter than three characters, such as the virtual root "\", gives an empty path.
    // "D:\" is kept as it is, and a longer key loses its trailing backslash: "D:\TV\" becomes
    // "D:\TV".
    const QString key = cDTree::KeyOf(item);
    if (key.size() < 3) return QString();
    return key.size() > 3 && key.endsWith(u'\\') ? key.chopped(1) : key;
}

} // namespace

bool ClassFolderDialog::Show()
{
    // When the test hook is set, no dialog is built and its result is returned as it stands.
    if (auto& chooser = TestChooser()) return chooser(*this);

    QDialog dialog(OwnerWindow);
    dialog.setObjectName(QStringLiteral("ClassFolderDialog"));
    dialog.setWindowTitle(Caption.isEmpty() ? QStringLiteral("フォルダーの参照") : Caption);
    dialog.resize(340, 420);

    auto* prompt = new QLabel(Prompt, &dialog);
    prompt->setObjectName(QStringLiteral("LaPrompt"));
    prompt->setWordWrap(true);
    auto* tree = new QTreeWidget(&dialog);
    tree->setObjectName(QStringLiteral("FolderTree"));
    auto* status = new QLabel(&dialog);
    status->setObjectName(QStringLiteral("LaStatus"));
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("BtOK"));
    ok->setText(QStringLiteral("OK"));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("BtCancel"));
    cancel->setText(QStringLiteral("キャンセル"));

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(prompt);
    layout->addWidget(tree, 1);
    layout->addWidget(status);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // OK is enabled only for a path of three or more characters, so the virtual root can never be
    // accepted.
    const auto selectionChanged = [status, ok](QTreeWidgetItem* item) {
        const QString path = ChosenPath(item);
        status->setText(path);
        ok->setEnabled(path.size() >= 3);
    };
    QObject::connect(tree, &QTreeWidget::currentItemChanged, &dialog, selectionChanged);

    cDTree folders;
    folders.SetTreeView(tree);
    folders.SetVirtualRoot(QStringLiteral("\\"));
    folders.Create();
    // The tree is built first, and only then is the initial folder selected in it.
    folders.SetPath(FolderPath);
    // Called once by hand so the status text and OK match the starting item even when SetPath
    // emitted no currentItemChanged.
    selectionChanged(tree->currentItem());
    tree->setFocus();

    // Cancel or closing the window leaves FolderPath and the display name unchanged.
    if (dialog.exec() != QDialog::Accepted) return false;
    const QTreeWidgetItem* chosen = tree->currentItem();
    const QString path = ChosenPath(chosen);
    // Guards against a null current item or a root item at the moment of acceptance, which would
    // otherwise dereference null or store an empty path.
    if (path.size() < 3) return false;
    FolderPath = path;
    m_displayName = chosen->text(0);
    return true;
}

// A function-local static: it is empty until a test sets it, and then Show opens the real dialog.
std::function<bool(ClassFolderDialog&)>& ClassFolderDialog::TestChooser()
{
    static std::function<bool(ClassFolderDialog&)> chooser;
    return chooser;
}

ClassFolderDialog& FolderPicker()
{
    // Built on first call and kept for the program's life, so the FolderPath chosen last becomes
    // the next call's starting folder.
    static ClassFolderDialog picker;
    return picker;
}
