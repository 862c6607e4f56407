// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class FileListView;
class QLabel;
class QLineEdit;

// The bar below ListView1 that narrows its rows to those holding the words typed. Hidden until
// asked for (Ctrl+F, or "/" in the list); Esc clears and hides it. Down leaves the text box for
// the first row shown, Up on that row comes back. Nothing of it is kept between runs.
class FilterBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterBar)

  public:
    FilterBar(FileListView* list, QWidget* parent);

    // Shows the bar with the focus in its text box, the text there selected.
    void Open();
    // Clears the text, so every row shows again, and hides the bar.
    void Close();
    QLineEdit* TextBox() const { return m_text; }

  signals:
    // Shown or hidden: the window makes room for it below the list.
    void Toggled(bool shown);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FocusFirstRow();

    FileListView* m_list;
    QLabel* m_label;
    QLineEdit* m_text;
};
