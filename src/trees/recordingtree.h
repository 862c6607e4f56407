#pragma once

#include <QTreeWidget>

// TreeView1: the recording folders. The root "すべて" stands for all of them, then the
// recorder's own folder and the keys of "MTVFolders".
class RecordingTree final : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingTree)

  public:
    static inline const QString RootKey = QStringLiteral("root");

    explicit RecordingTree(QWidget* parent = nullptr);

    // Rebuilds the nodes; the node whose key is displayPath ("" = the root) is selected
    // and clicked. recorderFolder: the capture software's folder, "" when unknown.
    void Build(const QString& displayPath, const QString& recorderFolder, bool fullPathMode);

    // The key of a node as DisplayPath takes it: "" for the root.
    static QString DisplayKey(const QTreeWidgetItem* item);
    QTreeWidgetItem* NodeOfKey(const QString& key) const;

  signals:
    // A node was chosen (by the user or by the build): DisplayPath and the search follow.
    void NodeClick(const QString& displayPath);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& key, const QString& text);
    void ClickNode(QTreeWidgetItem* item);
    void OnItemClicked(QTreeWidgetItem* item);
    void OnCurrentItemChanged(QTreeWidgetItem* current);

    bool m_keyNavigation = false;
    bool m_building = false;
};
