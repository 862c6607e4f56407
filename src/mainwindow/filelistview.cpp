#include "mainwindow/filelistview.h"

#include "mainwindow/listmenu.h"

// Interface first; the behaviour follows.
FileListView::FileListView(QWidget* parent) : QTreeView(parent) { setObjectName(QStringLiteral("ListView1")); }
FileListView::~FileListView() = default;
void FileListView::AddRow(const QStringList&, int) {}
void FileListView::RemoveRowOfTag(int) {}
void FileListView::SetCellOfTag(int, int, const QString&) {}
void FileListView::Clear() {}
QList<int> FileListView::SelectedTags() const { return {}; }
void FileListView::DeselectAll() {}
void FileListView::SetupColumns() {}
QString FileListView::ColumnWidthsText() const { return {}; }
void FileListView::ApplyColumnWidths(const QString&) {}
double FileListView::ColumnWidthTwips(int) const { return 0; }
void FileListView::SetColumnWidthTwips(int, double) {}
QString FileListView::ColumnKey(int) const { return {}; }
void FileListView::SetSortState(int, int, bool) {}
void FileListView::ColumnClick(int) {}
void FileListView::RestoreSort() {}
int FileListView::RowCount() const { return 0; }
int FileListView::TagAt(int) const { return -1; }
QString FileListView::CellText(int, int) const { return {}; }
int FileListView::RowOfTag(int) const { return -1; }
bool FileListView::IsRowSelected(int) const { return false; }
void FileListView::SetRowSelected(int, bool) {}
int FileListView::CurrentRow() const { return -1; }
int FileListView::CurrentTag() const { return -1; }
void FileListView::SetCurrentRow(int) {}
void FileListView::ClearCurrentRow() {}
void FileListView::SetListMenu(ListMenu* menu) { m_menu = menu; }
void FileListView::ShowListMenu() {}
void FileListView::SetStatusOfSelected(const QString&) {}
QStringList FileListView::SelectedHostPaths() const { return {}; }
void FileListView::Flush() const {}
void FileListView::mousePressEvent(QMouseEvent* event) { QTreeView::mousePressEvent(event); }
void FileListView::mouseDoubleClickEvent(QMouseEvent* event) { QTreeView::mouseDoubleClickEvent(event); }
void FileListView::keyPressEvent(QKeyEvent* event) { QTreeView::keyPressEvent(event); }
void FileListView::startDrag(Qt::DropActions a) { QTreeView::startDrag(a); }
void FileListView::OnHeaderClicked(int) {}
void FileListView::OpenMenuAt(const QPoint&) {}
void FileListView::ApplySort() {}
