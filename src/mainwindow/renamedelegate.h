// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QLineEdit;

// The in-place editor of a file name in ListView1. The model is never written: the typed text
// is reported with the tag of the row the edit started on and the path of its record then, so
// that the file commands act on that record wherever it is when the edit ends.
class RenameDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RenameDelegate)

  public:
    explicit RenameDelegate(std::function<int(const QModelIndex&)> tagOf, QObject* parent = nullptr);
    // The record's full path behind a tag, taken when an edit starts.
    void SetPathOf(std::function<QString(int tag)> pathOf) { m_pathOf = std::move(pathOf); }
    ~RenameDelegate() override;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The editor open now, if any.
    QLineEdit* Editor() const;

  signals:
    // The edit ended with Enter or by leaving the editor; Esc reports nothing.
    void AfterLabelEdit(int tag, const QString& text, const QString& path) const;

  private:
    class KeyGuard;
    bool EditorKey(QEvent* event);

    std::function<int(const QModelIndex&)> m_tagOf;
    std::function<QString(int)> m_pathOf;
    mutable QPointer<QWidget> m_editor;
    KeyGuard* m_guard = nullptr;
};
