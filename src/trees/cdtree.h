// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <QVector>

#include "platform/foldertree.h"

class QTreeWidget;
class QTreeWidgetItem;

// Drives a tree control as a lazily read tree of all drives and their folders. A folder is
// read when its node opens and forgotten when it closes, so the tree shows the disk as it is.
class cDTree final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(cDTree)

  public:
    static constexpr int KeyRole = Qt::UserRole;
    static constexpr int PlaceholderRole = Qt::UserRole + 1;
    // After the name of a drive whose calls do not answer.
    static inline const QString NotAnsweringMark = QStringLiteral(" — 応答なし");

    explicit cDTree(QObject* parent = nullptr);
    ~cDTree() override;

    QTreeWidget* TreeView() const { return m_tree; }
    void SetTreeView(QTreeWidget* tree);
    // With a text, the drives hang below one top-level node of that text, key "\". Set it
    // before Create.
    void SetVirtualRoot(const QString& text) { m_rootText = text; }

    // The current folder: a normalized path ending in "\".
    QString Path() const { return m_path; }
    // Reads every folder on the way and selects the folder's node without raising Change, as
    // the drives answer. A folder the tree cannot show selects the deepest node on its way,
    // else the virtual root or the first drive; Path then reads back as that node.
    void SetPath(const QString& path);

    bool DrivesLoaded = false;
    void Create();
    // Rebuilds the tree and reopens Path.
    void Refresh();

    QTreeWidgetItem* NodeOfKey(const QString& key) const;
    static QString KeyOf(const QTreeWidgetItem* item);
    static bool IsPlaceholder(const QTreeWidgetItem* item);

    // Shows a failure to open a folder; tests replace it. Default: a critical message box.
    std::function<void(const QString& text)> failureMessage;

  signals:
    void Change(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text);
    // A drive's node is greyed and marked while the drive does not answer.
    void ShowAnswering(const QString& drive, bool answering);
    void AddPlaceholder(QTreeWidgetItem* node);
    bool TakePlaceholder(QTreeWidgetItem* node);
    // The node's folders are read on a disk thread and added when they come; then runs after.
    void FillChildren(QTreeWidgetItem* node, std::function<void()> then);
    void Filled(const QString& key, std::optional<QVector<platform::Subfolder>> listed);
    void OpenPath(quint64 opening, const QString& p, qsizetype from);
    void ShowPathNode(quint64 opening, const QString& p, const QString& key);
    void RemoveChildren(QTreeWidgetItem* node);
    void Forget(QTreeWidgetItem* node);
    void Clear();
    // then(true) when the folder can be listed; a failure is shown after then has run.
    void CanOpen(const QString& key, std::function<void(bool)> then);
    void Expand(QTreeWidgetItem* node);
    void Collapse(QTreeWidgetItem* node);
    void NodeClick(QTreeWidgetItem* node);
    void GotFocus();
    void CurrentChanged(QTreeWidgetItem* current);

    QTreeWidget* m_tree = nullptr;
    QTreeWidgetItem* m_root = nullptr;
    QString m_rootText;
    QString m_path;
    // Every node by its key in lower case: lookups never walk the tree.
    QHash<QString, QTreeWidgetItem*> m_nodes;
    quint64 m_opening = 0; // the SetPath under way
    quint64 m_clicks = 0;
    bool m_keyNavigation = false;
    bool m_internal = false;
};
