// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/filterbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "mainwindow/filelistfilter.h"
#include "mainwindow/filelistview.h"

// The bar starts hidden. Text changes go straight to the list's filter, and keys are watched both
// in the text box and in the list.
FilterBar::FilterBar(FileListView* list, QWidget* parent)
    : QWidget(parent), m_list(list), m_label(new QLabel(QStringLiteral("絞り込み："), this)),
      m_text(new QLineEdit(this))
{
    setObjectName(QStringLiteral("FilterBar"));
    m_label->setObjectName(QStringLiteral("lblFilter"));
    m_text->setObjectName(QStringLiteral("txtFilter"));
    m_text->setPlaceholderText(
        QStringLiteral("ファイル名・チャンネル・フォルダの一部（未再生・再生済み・録画中も可）"));
    m_text->setToolTip(QStringLiteral("空白で区切った語をすべて含むファイルだけを表示します（Esc で解除）"));
    m_text->setClearButtonEnabled(true);
    m_label->setBuddy(m_text);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_text, 1);
    hide();

    // Each keystroke filters again; there is no delay between typing and the rows changing.
    connect(m_text, &QLineEdit::textChanged, m_list, &FileListView::SetFilterText);
    m_text->installEventFilter(this);
    // Filtering the list's keys lets "/" open the bar, and lets Esc and Up act on it while the
    // list has the focus.
    m_list->installEventFilter(this);
}

void FilterBar::Open()
{
    // Preparing the rows and emitting Toggled happen only when the bar goes from hidden to shown.
    // Opening it again merely refocuses the box and selects its text, so typing replaces it.
    const bool wasHidden = isHidden();
    show();
    if (wasHidden) {
        // The rows are read for the filter while the user starts typing.
        m_list->Filter()->PrepareRows();
        emit Toggled(true);
    }
    m_text->setFocus(Qt::ShortcutFocusReason);
    m_text->selectAll();
}

void FilterBar::Close()
{
    // Hiding the bar takes the focus away from the text box, so the focus is read before that
    // happens.
    const bool hadFocus = m_text->hasFocus();
    m_text->clear();
    // The filter is cleared and its rows forgotten even when the bar is already hidden; only the
    // hiding, the signal and the focus handling depend on the bar being shown.
    m_list->SetFilterText(QString());
    m_list->Filter()->ForgetRows();
    if (isHidden()) return;
    hide();
    emit Toggled(false);
    const QModelIndex current = m_list->currentIndex();
    // The current row may lie deep in the unfiltered list, so it is scrolled back into view.
    if (current.isValid()) m_list->scrollTo(current);
    if (hadFocus || m_list->isVisible()) m_list->setFocus(Qt::OtherFocusReason);
}

void FilterBar::FocusFirstRow()
{
    m_list->setFocus(Qt::OtherFocusReason);
    // An empty filtered list gets the focus but no current or selected row.
    if (m_list->RowCount() == 0) return;
    m_list->DeselectAll();
    m_list->SetCurrentRow(0);
    m_list->SetRowSelected(0, true);
    m_list->scrollToTop();
}

bool FilterBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is removed so the arrow keys of the numeric keypad count as plain arrows.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == m_text) {
        if (key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if (key->key() == Qt::Key_Down && mods == Qt::NoModifier) {
            FocusFirstRow();
            return true;
        }
        // Every other key goes on to the line edit.
        return false;
    }
    if (watched == m_list) {
        // The typed text is compared rather than the key code, so any key that types "/" opens the
        // bar, with or without Shift. Ctrl and Alt combinations pass through as shortcuts.
        if (key->text() == QStringLiteral("/") && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            Open();
            return true;
        }
        // Esc and Up are taken from the list only while the bar is shown.
        if (isHidden()) return false;
        if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            Close();
            return true;
        }
        // Up returns to the text box only on the first row, or when there is no current row (-1);
        // elsewhere the list moves up as usual.
        if (key->key() == Qt::Key_Up && mods == Qt::NoModifier && m_list->CurrentRow() <= 0) {
            m_text->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}
