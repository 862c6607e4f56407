// SPDX-License-Identifier: GPL-3.0-or-later
#include "players/fmplayeroption.h"

#include "ui/twips.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The designed outer size less the frame of a fixed dialog: the client area in twips.
constexpr double ClientWidth = 7965, ClientHeight = 1035;
// Height in twips of a one-line box. The buttons are placed 30 twips taller.
constexpr double RowHeight = 300;

} // namespace

fmPlayerOption::fmPlayerOption(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPlayerOption"));
    setWindowTitle(QStringLiteral("コマンドラインオプションの追加"));
    // A fixed dialog with a title and a close button only, and no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // The twips-per-pixel factors must be read before setFixedSize and the first Place, since
    // every twips-to-pixel conversion uses them.
    m_tx = Twips::PerPixelX();
    m_ty = Twips::PerPixelY();
    // The client size is fixed, so the absolute positions below never need to follow a resize.
    setFixedSize(Twips::ToPixels(ClientWidth, m_tx), Twips::ToPixels(ClientHeight, m_ty));

    Label(QStringLiteral("Label1(0)"), QStringLiteral("表示名称"), 60, 75, 1200);
    TxPlayerName = new QLineEdit(this);
    TxPlayerName->setObjectName(QStringLiteral("TxPlayerName"));
    // The name box ends at 4500 twips, leaving room for the drop hint label on its right.
    Place(TxPlayerName, 1275, 45, 3225, RowHeight);
    Label(QStringLiteral("Label3"), QStringLiteral("※印実行ファイルをドロップ"), 4620, 75, 3285);

    Label(QStringLiteral("Label1(1)"), QStringLiteral("コマンドライン"), 60, 405, 1200);
    TxPlayerOption = new QLineEdit(this);
    TxPlayerOption->setObjectName(QStringLiteral("TxPlayerOption"));
    Place(TxPlayerOption, 1275, 375, 6630, RowHeight);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // A sunken 30-twip line separates the player fields from the extension search row below.
    Place(line, 60, 690, 7845, 30);

    Label(QStringLiteral("Label1(5)"), QStringLiteral("拡張子"), 60, 765, 600);
    TxPlayerExt = new QLineEdit(this);
    TxPlayerExt->setObjectName(QStringLiteral("TxPlayerExt"));
    Place(TxPlayerExt, 660, 735, 780, RowHeight);
    Label(QStringLiteral("Label1(6)"), QStringLiteral("に関連づけられているコマンドラインを"), 1500, 765,
          3600);
    BtRegSearch = new QPushButton(QStringLiteral("検索する"), this);
    BtRegSearch->setObjectName(QStringLiteral("BtRegSearch"));
    Place(BtRegSearch, 5100, 720, 1200, RowHeight + 30);
    BtClose = new QPushButton(QStringLiteral("閉じる"), this);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    // Close is kept out of the buttons that Enter presses by default, so Enter in a box does not
    // hide the dialog.
    BtClose->setAutoDefault(false);
    Place(BtClose, 6705, 720, 1200, RowHeight + 30);

    // Only the name and command-line boxes take drops. The filter lets eventFilter see their drag
    // events before the box handles them.
    for (QLineEdit* box : {TxPlayerName, TxPlayerOption}) {
        box->setAcceptDrops(true);
        box->installEventFilter(this);
    }

    // The default notice hook shows an information box over this dialog. Search reports a missing
    // association through it.
    message = [this](const QString& text) {
        QMessageBox::information(this, QStringLiteral("Tolmaris"), text, QMessageBox::Ok);
    };
    // The aggregate fills name, commandLine and ext in that order, so the three boxes must be
    // listed in this order.
    m_playerBoxes = {TxPlayerName, TxPlayerOption, TxPlayerExt};
    connect(BtRegSearch, &QPushButton::clicked, this, &fmPlayerOption::BtRegSearch_Click);
    // Close only hides the dialog, so the same instance and its extension box survive for the next
    // exec.
    connect(BtClose, &QPushButton::clicked, this, &QWidget::hide);
}

QLabel* fmPlayerOption::Label(const QString& name, const QString& caption, double left, double top,
                              double width)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(name);
    // Every label is 240 twips high, a little lower than the 300-twip boxes beside it.
    Place(label, left, top, width, 240);
    return label;
}

void fmPlayerOption::Place(QWidget* w, double left, double top, double width, double height)
{
    // Left and width use the horizontal factor, top and height the vertical one. Each value is
    // converted on its own.
    w->setGeometry(Twips::ToPixels(left, m_tx), Twips::ToPixels(top, m_ty), Twips::ToPixels(width, m_tx),
                   Twips::ToPixels(height, m_ty));
}

void fmPlayerOption::BtRegSearch_Click()
{
    m_playerBoxes.Search(message);
}

bool fmPlayerOption::eventFilter(QObject* watched, QEvent* event)
{
    // The two upper boxes take a dragged file, and its drop changes nothing: the box must not
    // paste the file's address as text either.
    if (m_playerBoxes.IsFileDrop(watched, event)) return true;
    // Every event that is not a file drag over the two upper boxes goes to the default handling.
    return QDialog::eventFilter(watched, event);
}
