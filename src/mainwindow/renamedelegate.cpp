// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/renamedelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {
// Dynamic property names set on each editor, so an edit's tag, path and reported flag travel with
// that editor, not with the delegate.
const char* const TagProperty = "renameTag";
const char* const ReportedProperty = "renameReported";
const char* const PathProperty = "renamePath";
} // namespace

// The window's own keys (Enter plays, Delete deletes) are looked at by an application-wide
// filter; this one, installed later while an editor is open, is asked first and keeps the
// editor's keys for it.
class RenameDelegate::KeyGuard final : public QObject
{
  public:
    // A child of the delegate, so it is deleted with it.
    explicit KeyGuard(RenameDelegate* owner) : QObject(owner), m_owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only key presses aimed at the current editor are examined; true stops the event there,
        // and false lets it go on to later filters.
        return event->type() == QEvent::KeyPress && m_owner->m_editor &&
               watched == m_owner->m_editor.data() && m_owner->EditorKey(event);
    }

  private:
    RenameDelegate* m_owner;
};

RenameDelegate::RenameDelegate(std::function<int(const QModelIndex&)> tagOf, QObject* parent)
    : QStyledItemDelegate(parent), m_tagOf(std::move(tagOf)), m_guard(new KeyGuard(this))
{
}

RenameDelegate::~RenameDelegate()
{
    // Removes the guard from the application in case an editor is still open.
    qApp->removeEventFilter(m_guard);
}

QWidget* RenameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex& index) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("LabelEditor"));
    // Without tagOf the tag is -1, and then no path is looked up.
    const int tag = m_tagOf ? m_tagOf(index) : -1;
    editor->setProperty(TagProperty, tag);
    editor->setProperty(PathProperty, m_pathOf && tag >= 0 ? m_pathOf(tag) : QString());
    m_editor = editor;
    // Removing before installing keeps the guard installed once and moves it to the front, since
    // the latest filter is asked first.
    qApp->removeEventFilter(m_guard);
    qApp->installEventFilter(m_guard);
    KeyGuard* guard = m_guard;
    const QObject* self = this;
    // On an editor's death the guard is removed only if no newer editor has taken its place;
    // otherwise it stays for the newer one.
    connect(editor, &QObject::destroyed, guard, [self, guard, editor] {
        const auto* owner = static_cast<const RenameDelegate*>(self);
        if (!owner->m_editor || owner->m_editor.data() == editor) qApp->removeEventFilter(guard);
    });
    return editor;
}

QLineEdit* RenameDelegate::Editor() const
{
    return qobject_cast<QLineEdit*>(m_editor.data());
}

void RenameDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setText(index.data(Qt::DisplayRole).toString());
}

void RenameDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    // The flag makes one edit one report, and Escape sets it, so a cancelled edit reports nothing.
    if (!line || line->property(ReportedProperty).toBool()) return;
    // Leaving the editor after Enter commits again; one edit is one report.
    line->setProperty(ReportedProperty, true);
    // Only the signal is emitted; the model is left unchanged.
    emit AfterLabelEdit(line->property(TagProperty).toInt(), line->text(), line->property(PathProperty).toString());
}

bool RenameDelegate::EditorKey(QEvent* event)
{
    QWidget* editor = m_editor;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // commitData makes the view call setModelData; NoHint closes without moving to another
        // item.
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    case Qt::Key_Escape:
        editor->setProperty(ReportedProperty, true);
        // RevertModelCache drops the edit instead of committing it.
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        return true;
    case Qt::Key_Delete:
        // Straight to the editor, past the other filters.
        static_cast<QObject*>(editor)->event(event);
        // Returning true keeps Delete from the application-wide filter behind this one.
        return true;
    default:
        // Other keys go on to the other filters and the editor as usual.
        return false;
    }
}
