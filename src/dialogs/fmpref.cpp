// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/fmpref.h"

#include "foundation/module1.h"
#include "dialogs/commsg.h"
#include "foundation/apppref.h"
#include "foundation/capture.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "foundation/regaccess.h"
#include "ui/fontfamily.h"
#include "ui/twips.h"
#include "platform/paths.h"
#include "players/playerboxes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

#include <cmath>

namespace {

// Places on the pages are given from the tab control's top, tab strip included.
constexpr double TabStrip = 330;
// Room in twips kept clear at a parent's right edge by FitInParent; a label that is moved left
// must also keep this much room at the parent's left edge.
constexpr double Margin = 60;
// This platform's Japanese fonts run wider than the ones the places were drawn for; the
// window and everything in it are that much wider.
constexpr double WidthScale = 1.15;
// What the tab control's border takes from its pages.
constexpr double PageBorder = 90;

} // namespace

// Builds every page and button once, with the fields left empty; Start fills them from the stored
// settings each time the window is used. The window flags leave only a title and a close button on
// the frame.
fmPref::fmPref(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmPref"));
    setWindowTitle(QStringLiteral("環境設定"));
    m_tx = Twips::PerPixelX();
    m_ty = Twips::PerPixelY();
    QFont uiFont = font();
    uiFont.setFamily(FontFamily::Resolve(QStringLiteral("ＭＳ Ｐゴシック")));
    uiFont.setPointSize(9);
    setFont(uiFont);
    // Every warning from this window goes through message. BtAddExt_Click checks it before
    // calling, so a caller may replace it or leave it empty.
    message = [](const QString& text) { comMsg::ShowMsg(text, 0); };

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    // Only left and width are widened by WidthScale. At 15 twips per pixel, the width 6495 becomes
    // 6495 × 1.15 = 7469.25 twips, about 498 pixels.
    Place(SSTab1, 30, 30, 6495, 3525);
    const QString titles[4] = {QStringLiteral("検索フォルダ設定"), QStringLiteral("プレーヤの管理"),
                               QStringLiteral("その他"), QStringLiteral("表示")};
    QWidget* pages[4];
    // The pages are made without a parent; addTab hands each one to the tab control, which then
    // owns it.
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget;
        pages[i]->setObjectName(QStringLiteral("SSTab1Page(%1)").arg(i));
        SSTab1->addTab(pages[i], titles[i]);
    }
    CreateFoldersTab(pages[0]);
    CreatePlayersTab(pages[1]);
    CreateOtherTab(pages[2]);
    CreateViewTab(pages[3]);
    // Opens on the players tab, index 1. A rebuilt window starts there again, because closeEvent
    // deletes this one.
    SSTab1->setCurrentIndex(1);

    // No default button: Enter in a text box must not store the settings.
    BtOK = Button(this, QStringLiteral("BtOK"), QStringLiteral("OK"), 3600, 3690, 1365, 375);
    BtCancel = Button(this, QStringLiteral("BtCancel"), QStringLiteral("キャンセル"), 5085, 3690, 1365, 375);
    // A tiny focusable widget with no handlers here. It sits between the page and the buttons as
    // somewhere for focus to rest.
    PiDum = new QWidget(this);
    PiDum->setObjectName(QStringLiteral("PiDum"));
    PiDum->setFocusPolicy(Qt::StrongFocus);
    Place(PiDum, 2655, 3690, 105, 105);
    connect(BtOK, &QPushButton::clicked, this, &fmPref::BtOK_Click);
    connect(BtCancel, &QPushButton::clicked, this, &fmPref::BtCancel_Click);
    // The width is scaled like every place and the height is not. 6555 × 1.15 = 7538.25 twips wide
    // by 4170 high, which leaves 105 twips below the buttons that end at 3690 + 375 = 4065.
    setFixedSize(Twips::ToPixels(6555 * WidthScale, m_tx), Twips::ToPixels(4170, m_ty));

    // Uses the same "Pref" key that closeEvent saves under, so the window reopens where it was
    // last closed.
    Twips::RestorePosition(this, QStringLiteral("Pref"));
}

fmPref::~fmPref() = default;

// ---- building -------------------------------------------------------------------------------

void fmPref::Place(QWidget* w, double left, double top, double width, double height)
{
    // Converts twips to pixels, widening only the horizontal values. For example, left 135 and
    // width 5235 become 155.25 and 6020.25 twips, about 10 and 401 pixels at 15 twips per pixel.
    w->setGeometry(Twips::ToPixels(left * WidthScale, m_tx), Twips::ToPixels(top, m_ty),
                   Twips::ToPixels(width * WidthScale, m_tx), Twips::ToPixels(height, m_ty));
}

// Texts measured in this platform's fonts may be wider than the places drawn for them: such a
// text moves left, and if it still does not fit it wraps below.
void fmPref::FitInParent(QWidget* w, double left, double top)
{
    // Sizes the widget to its text in the current font first, so the width tested below is the
    // real one.
    w->adjustSize();
    const int x = Twips::ToPixels(left * WidthScale, m_tx), y = Twips::ToPixels(top, m_ty);
    // Reads the parent's width, so the parent must already have its final size. That is why each
    // page is resized and each frame placed before any child is fitted into it.
    const int room = w->parentWidget()->width() - Twips::ToPixels(Margin, m_tx);
    // First case: the widget fits at its designed place, so only the position changes.
    if (x + w->width() <= room) {
        w->move(x, y);
        return;
    }
    // Second case: the widget moves left until its right edge meets room, as long as its left edge
    // stays at least Margin from the parent's left. Example: parent 400 px and margin 4 px give
    // room 396. A 300 px wide text at x = 150 would end at 450, so it moves to x = 96.
    if (w->width() <= room - Twips::ToPixels(Margin, m_tx)) {
        w->move(room - w->width(), y);
        return;
    }
    // Third case, too wide even after moving: a label wraps within the width from x to room and
    // grows as tall as that width needs. Any other widget is only narrowed to that width at its
    // own height.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setWordWrap(true);
        const int width = room - x;
        label->setGeometry(x, y, width, label->heightForWidth(width));
        return;
    }
    w->setGeometry(x, y, room - x, w->height());
}

QLabel* fmPref::Label(QWidget* parent, const QString& name, const QString& text, double left, double top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps captions such as the one with "->" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    FitInParent(label, left, top);
    return label;
}

QCheckBox* fmPref::Check(QWidget* parent, const QString& name, const QString& text, double left, double top)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    FitInParent(box, left, top);
    return box;
}

QGroupBox* fmPref::Frame(QWidget* parent, const QString& name, const QString& text, double left, double top,
                         double width, double height)
{
    auto* frame = new QGroupBox(text, parent);
    frame->setObjectName(name);
    Place(frame, left, top, width, height);
    return frame;
}

// Every button made here has autoDefault turned off, so none becomes the default when it takes
// focus. This is how Enter is kept from triggering OK.
QPushButton* fmPref::Button(QWidget* parent, const QString& name, const QString& text, double left,
                            double top, double width, double height)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    Place(button, left, top, width, height);
    return button;
}

void fmPref::CreateFoldersTab(QWidget* page)
{
    // Sizes the page by hand before placing anything, because FitInParent measures against this
    // width. It comes to 6495 × 1.15 − 90 = 7379.25 twips by 3525 − 330 − 90 = 3105 twips.
    page->resize(Twips::ToPixels(6495 * WidthScale - PageBorder, m_tx),
                 Twips::ToPixels(3525 - TabStrip - PageBorder, m_ty));
    // Page coordinates are the designed tab-control coordinates minus the tab strip. For example,
    // the label designed at top 405 lands at 75 on the page.
    const double y = -TabStrip;
    Label(page, QStringLiteral("Label1(0)"), QStringLiteral("標準の録画予約フォルダ："), 90, 405 + y);
    TxDefFolder = new QLineEdit(page);
    TxDefFolder->setObjectName(QStringLiteral("TxDefFolder"));
    TxDefFolder->setReadOnly(true);
    // A read-only box given the button colour as its background, so it looks unlike the editable
    // boxes.
    QPalette grey = TxDefFolder->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Button));
    TxDefFolder->setPalette(grey);
    Place(TxDefFolder, 135, 630 + y, 5235, 270);
    Label(page, QStringLiteral("Label1(2)"), QStringLiteral("MTV追加フォルダ：       ↓FolderをDrop"), 90,
          1035 + y);
    LiFolders = new QListWidget(page);
    LiFolders->setObjectName(QStringLiteral("LiFolders"));
    // Drops are taken on the viewport. Its filter sends them to eventFilter, which decides whether
    // they are accepted and adds the folder.
    LiFolders->setAcceptDrops(true);
    LiFolders->viewport()->setAcceptDrops(true);
    LiFolders->viewport()->installEventFilter(this);
    Place(LiFolders, 135, 1260 + y, 5235, 825);
    BtDelFolder =
        Button(page, QStringLiteral("BtDelFolder"), QStringLiteral("削除"), 5445, 1260 + y, 915, 330);
    // Delete is enabled only while some folder is selected.
    connect(LiFolders, &QListWidget::itemSelectionChanged, this,
            [this] { BtDelFolder->setEnabled(!LiFolders->selectedItems().isEmpty()); });
    connect(BtDelFolder, &QPushButton::clicked, this, &fmPref::BtDelFolder_Click);

    QGroupBox* frame1 =
        Frame(page, QStringLiteral("Frame1"), QStringLiteral("対象拡張子"), 90, 2160 + y, 3210, 1230);
    LiExt = new QListWidget(frame1);
    LiExt->setObjectName(QStringLiteral("LiExt"));
    Place(LiExt, 180, 225, 870, 915);
    BtAddExt = Button(frame1, QStringLiteral("BtAddExt"), QStringLiteral("<< 追加"), 1260, 225, 780, 330);
    BtDelExt = Button(frame1, QStringLiteral("BtDelExt"), QStringLiteral("削除"), 1260, 675, 780, 330);
    TxExt = new QLineEdit(frame1);
    TxExt->setObjectName(QStringLiteral("TxExt"));
    Place(TxExt, 2160, 270, 780, 270);
    connect(TxExt, &QLineEdit::textChanged, this, [this] { BtAddExt->setEnabled(!TxExt->text().isEmpty()); });
    connect(BtAddExt, &QPushButton::clicked, this, &fmPref::BtAddExt_Click);
    // The first two extension rows can never be deleted; BtDelExt_Click applies the same row > 1
    // test.
    connect(LiExt, &QListWidget::currentRowChanged, this, [this](int row) { BtDelExt->setEnabled(row > 1); });
    connect(BtDelExt, &QPushButton::clicked, this, &fmPref::BtDelExt_Click);

    QGroupBox* frame3 =
        Frame(page, QStringLiteral("Frame3"), QStringLiteral("検索タイミング"), 3420, 2160 + y, 2940, 1230);
    Label(frame3, QStringLiteral("Label5"), QStringLiteral("自動更新間隔"), 225, 225);
    TxUpdateTime = new QLineEdit(frame3);
    TxUpdateTime->setObjectName(QStringLiteral("TxUpdateTime"));
    Place(TxUpdateTime, 1440, 180, 570, 270);
    Label(frame3, QStringLiteral("Label4"), QStringLiteral("秒"), 2070, 225);
    Label(frame3, QStringLiteral("Label6"), QStringLiteral("「0」で停止"), 1980, 480);
    Label(frame3, QStringLiteral("Label7"), QStringLiteral("負荷率"), 180, 765);
    HScLoad = new QScrollBar(Qt::Horizontal, frame3);
    HScLoad->setObjectName(QStringLiteral("HScLoad"));
    // Five steps, 0 to 4, one step per click on the bar's track; LaLoadRate shows the number.
    HScLoad->setRange(0, 4);
    HScLoad->setPageStep(1);
    // The bar never keeps a blinking focus; PiDum takes it instead.
    HScLoad->setFocusPolicy(Qt::NoFocus);
    Place(HScLoad, 900, 720, 1410, 240);
    LaLoadRate = Label(frame3, QStringLiteral("LaLoadRate"), QStringLiteral("0"), 2385, 765);
    Label(frame3, QStringLiteral("Label8"), QStringLiteral("高い"), 900, 990);
    Label(frame3, QStringLiteral("Label9"), QStringLiteral("低い"), 1980, 990);
    // The label was fitted once for "0", so it is resized after every change to fit the new text.
    connect(HScLoad, &QScrollBar::valueChanged, this, [this](int value) {
        LaLoadRate->setText(QString::number(value));
        LaLoadRate->adjustSize();
    });
}

void fmPref::CreatePlayersTab(QWidget* page)
{
    page->resize(Twips::ToPixels(6495 * WidthScale - PageBorder, m_tx),
                 Twips::ToPixels(3525 - TabStrip - PageBorder, m_ty));
    const double y = -TabStrip;
    Label(page, QStringLiteral("Label1(4)"), QStringLiteral("名称一覧"), 450, 495 + y);
    LiPlayer = new QListWidget(page);
    LiPlayer->setObjectName(QStringLiteral("LiPlayer"));
    QFont fixed = font();
    fixed.setFamily(FontFamily::Resolve(QStringLiteral("ＭＳ ゴシック")));
    fixed.setPointSize(9);
    LiPlayer->setFont(fixed);
    Place(LiPlayer, 1260, 450 + y, 2850, 1140);
    BtPlayerAdd =
        Button(page, QStringLiteral("BtPlayerAdd"), QStringLiteral("↑追加"), 1305, 1710 + y, 870, 330);
    BtPlayerOverwrite = Button(page, QStringLiteral("BtPlayerOverwrite"), QStringLiteral("↑上書き"), 2205,
                               1710 + y, 870, 330);
    BtPlayerDelete =
        Button(page, QStringLiteral("BtPlayerDelete"), QStringLiteral("削除"), 3105, 1710 + y, 870, 330);
    // Selection changes, and not only clicks, update the name and command boxes and the Overwrite
    // and Delete buttons.
    connect(LiPlayer, &QListWidget::itemSelectionChanged, this, &fmPref::LiPlayer_Click);
    connect(LiPlayer, &QListWidget::itemDoubleClicked, this, &fmPref::LiPlayer_DblClick);
    connect(BtPlayerAdd, &QPushButton::clicked, this, &fmPref::BtPlayerAdd_Click);
    connect(BtPlayerOverwrite, &QPushButton::clicked, this, &fmPref::BtPlayerOverwrite_Click);
    connect(BtPlayerDelete, &QPushButton::clicked, this, &fmPref::BtPlayerDelete_Click);

    QGroupBox* frame2 =
        Frame(page, QStringLiteral("Frame2"), QStringLiteral("ダブルクリック時"), 4185, 360 + y, 2220, 1500);
    ChDefExecute =
        Check(frame2, QStringLiteral("ChDefExecute"), QStringLiteral("関連付けを利用して実行"), 90, 270);
    Label(frame2, QStringLiteral("Label2"),
          QStringLiteral("これを設定すると「既定のプレーヤ」の指定が無視されます。"), 135, 630);

    Label(page, QStringLiteral("Label1(3)"), QStringLiteral("表示名称"), 450, 2205 + y);
    TxPlayerName = new QLineEdit(page);
    TxPlayerName->setObjectName(QStringLiteral("TxPlayerName"));
    Place(TxPlayerName, 1260, 2160 + y, 2850, 270);
    Label(page, QStringLiteral("Label3"), QStringLiteral("※印実行ファイルをドロップ"), 4185, 2205 + y);
    Label(page, QStringLiteral("Label1(1)"), QStringLiteral("コマンドライン"), 135, 2520 + y);
    TxPlayerOption = new QLineEdit(page);
    TxPlayerOption->setObjectName(QStringLiteral("TxPlayerOption"));
    Place(TxPlayerOption, 1260, 2475 + y, 5055, 270);
    // Both boxes accept file drops, which eventFilter handles through m_playerBoxes. Add is
    // enabled only while both boxes hold text.
    for (QLineEdit* box : {TxPlayerName, TxPlayerOption}) {
        box->setAcceptDrops(true);
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, [this] {
            BtPlayerAdd->setEnabled(!TxPlayerName->text().isEmpty() && !TxPlayerOption->text().isEmpty());
        });
    }
    auto* line1 = new QFrame(page);
    line1->setObjectName(QStringLiteral("Line1"));
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    Place(line1, 225, 2880 + y, 6120, 30);
    Label(page, QStringLiteral("Label1(5)"), QStringLiteral("拡張子"), 630, 3015 + y);
    TxPlayerExt = new QLineEdit(page);
    TxPlayerExt->setObjectName(QStringLiteral("TxPlayerExt"));
    Place(TxPlayerExt, 1260, 2970 + y, 645, 270);
    Label(page, QStringLiteral("Label1(6)"), QStringLiteral("に関連づけられているコマンドラインを"), 1980,
          3015 + y);
    BtRegSearch =
        Button(page, QStringLiteral("BtRegSearch"), QStringLiteral("検索する"), 4905, 2970 + y, 870, 285);
    connect(BtRegSearch, &QPushButton::clicked, this, &fmPref::BtRegSearch_Click);
    // BtRegSearch_Click, DropPlayerFiles and eventFilter's drop check all work on these three
    // boxes.
    m_playerBoxes = {TxPlayerName, TxPlayerOption, TxPlayerExt};
}

void fmPref::CreateOtherTab(QWidget* page)
{
    page->resize(Twips::ToPixels(6495 * WidthScale - PageBorder, m_tx),
                 Twips::ToPixels(3525 - TabStrip - PageBorder, m_ty));
    const double y = -TabStrip;
    QGroupBox* frame4 =
        Frame(page, QStringLiteral("Frame4"), QStringLiteral("一覧表示"), 90, 360 + y, 6315, 960);
    ChViewOpt0 = Check(frame4, QStringLiteral("ChViewOpt(0)"),
                       QStringLiteral("更新日時ではなく作成日時を表示する。"), 225, 270);
    Label(frame4, QStringLiteral("Label10"),
          QStringLiteral(
              "（ただし、これを有効にするとログと一致しなくなるため正しい情報を収集できなくなる。）"),
          630, 495);
    QGroupBox* frame5 =
        Frame(page, QStringLiteral("Frame5"), QStringLiteral("CRM-1用"), 90, 1350 + y, 6315, 1365);
    ChPlayQuit = Check(frame5, QStringLiteral("ChPlayQuit"),
                       QStringLiteral("プレーヤを起動したらTolmarisを終了"), 180, 270);
    Label(frame5, QStringLiteral("Label11"),
          QStringLiteral("「Shift+Enter」は常に逆の動作（チェックすると終了しない）"), 630, 495);
    ChRemoteSwitchRequest =
        Check(frame5, QStringLiteral("ChRemoteSwitchRequest"),
              QStringLiteral("プレーヤ起動時にRCManの切り替えをリクエストする。"), 180, 765);
    Label(frame5, QStringLiteral("Label12"),
          QStringLiteral("但し、関連づけを利用して実行がチェックしてある場合は出来ません。"), 630, 1035);
    QGroupBox* frame6 =
        Frame(page, QStringLiteral("Frame6"), QStringLiteral("ツリー"), 90, 2745 + y, 2175, 690);
    ChTree1FullPath =
        Check(frame6, QStringLiteral("ChTree1FullPath"), QStringLiteral("FullPathで表示"), 225, 270);
    // Designed but never shown, filled or read.
    QGroupBox* frame8 =
        Frame(page, QStringLiteral("Frame8"), QStringLiteral("iniファイル"), 2340, 2745 + y, 2130, 690);
    ChBakini = Check(frame8, QStringLiteral("ChBakini"), QStringLiteral("Bakファイルを作成"), 225, 270);
    frame8->hide();
}

void fmPref::CreateViewTab(QWidget* page)
{
    page->resize(Twips::ToPixels(6495 * WidthScale - PageBorder, m_tx),
                 Twips::ToPixels(3525 - TabStrip - PageBorder, m_ty));
    const double y = -TabStrip;
    QGroupBox* frame7 =
        Frame(page, QStringLiteral("Frame7"), QStringLiteral("フォント"), 90, 360 + y, 6315, 1365);
    const QString captions[3] = {QStringLiteral("表示フォントサイズ大"),
                                 QStringLiteral("表示フォントサイズ中"),
                                 QStringLiteral("表示フォントサイズ小")};
    for (int i = 0; i < 3; ++i) {
        // The font rows are 360 twips apart: tops 225, 585 and 945. Each row's two labels are
        // numbered 2i and 2i+1, giving 0–1, 2–3 and 4–5.
        const double top = 225 + 360.0 * i;
        Label(frame7, QStringLiteral("LaFont(%1)").arg(2 * i), captions[i], 135, top + 30);
        CoFontName[i] = new QComboBox(frame7);
        CoFontName[i]->setObjectName(QStringLiteral("CoFontName(%1)").arg(i));
        Place(CoFontName[i], 1980, top, 1770, 300);
        TxFontSize[i] = new QLineEdit(frame7);
        TxFontSize[i]->setObjectName(QStringLiteral("TxFontSize(%1)").arg(i));
        TxFontSize[i]->setAlignment(Qt::AlignRight);
        Place(TxFontSize[i], 3780, top, 420, 300);
        Label(frame7, QStringLiteral("LaFont(%1)").arg(2 * i + 1), QStringLiteral("ポイント"), 4275,
              top + 30);
    }
    QGroupBox* frame9 =
        Frame(page, QStringLiteral("Frame9"), QStringLiteral("一覧表示"), 90, 1755 + y, 6315, 1680);
    ChShortDisp =
        Check(frame9, QStringLiteral("ChShortDisp"), QStringLiteral("なるべく短く表示する。"), 180, 270);
    Label(frame9, QStringLiteral("Label13"),
          QStringLiteral("例：n時間mm分 -> nH mmM\n　　未再生、再生済み -> 未、済み"), 495, 540);
    ChLearnFromFiles = Check(frame9, QStringLiteral("ChLearnFromFiles"),
                             QStringLiteral("録画時間と画像をファイルから調べる。"), 180, 1170);
}

// ---- Start ----------------------------------------------------------------------------------

void fmPref::Start()
{
    // Re-reads everything on each call, so edits left over from a cancelled visit are dropped.
    const ClassPref3& pref = AppPref();
    // A working copy. The player buttons edit it directly, and only BtOK_Click writes it back;
    // Cancel leaves the stored settings as they were.
    m_settings = PrefSettings::Read(pref);
    TxDefFolder->setText(ReadRegValue(RegRoot::CurrentUser, QString::fromLatin1(Capture::SchedulerKey),
                                      QString::fromLatin1(Capture::SchedulerDirectory))
                             .toText());
    LiFolders->clear();
    LiFolders->addItems(m_settings.Folders);
    // The lists were just refilled with nothing selected, so both delete buttons start disabled.
    BtDelFolder->setEnabled(false);
    LiExt->clear();
    LiExt->addItems(m_settings.Exts);
    BtDelExt->setEnabled(false);
    // The boxes keep what was typed in them last time; their buttons follow their texts.
    BtAddExt->setEnabled(!TxExt->text().isEmpty());
    FillPlayerList();
    BtPlayerAdd->setEnabled(!TxPlayerName->text().isEmpty() && !TxPlayerOption->text().isEmpty());
    // FillPlayerList leaves no row selected, so Overwrite and Delete have nothing to act on yet.
    BtPlayerOverwrite->setEnabled(false);
    BtPlayerDelete->setEnabled(false);

    ChDefExecute->setChecked(m_settings.DefExecute);
    TxUpdateTime->setText(m_settings.UpdateTime);
    // The label is set here directly because valueChanged does not fire when the bar already holds
    // this value.
    HScLoad->setValue(m_settings.LoadRate);
    LaLoadRate->setText(QString::number(HScLoad->value()));
    LaLoadRate->adjustSize();
    ChViewOpt0->setChecked(m_settings.UseCreateDateTime);
    ChPlayQuit->setChecked(m_settings.PlayAndQuit);
    ChTree1FullPath->setChecked(m_settings.Tree1FullPath);

    QStringList families;
    // Family names starting with '@' and blank names are left out of the font choices.
    for (const QString& family : QFontDatabase::families())
        if (!family.startsWith(u'@') && !family.trimmed().isEmpty()) families << family;
    for (int i = 0; i < 3; ++i) {
        CoFontName[i]->clear();
        CoFontName[i]->addItems(families);
        // A stored font missing from this list gives index −1, so no entry is shown. BtOK_Click
        // then keeps the stored name.
        CoFontName[i]->setCurrentIndex(int(families.indexOf(m_settings.FontName[i])));
        TxFontSize[i]->setText(m_settings.FontSize[i]);
    }
    ChRemoteSwitchRequest->setChecked(m_settings.RemoteSwitchRequest);
    ChShortDisp->setChecked(m_settings.ShortDisp);
    // Read from the preferences directly rather than through m_settings. The default is "1", so
    // any stored value other than "0" counts as on.
    ChLearnFromFiles->setChecked(pref.GetText(QStringLiteral("Setting"), QStringLiteral("LearnFromFiles"),
                                              QStringLiteral("1")) != u"0");
}

// ---- folders and extensions -----------------------------------------------------------------

void fmPref::BtDelFolder_Click()
{
    // Deleting the item removes it from the list. With no current item, this deletes a null
    // pointer and nothing happens.
    delete LiFolders->currentItem();
    BtDelFolder->setEnabled(!LiFolders->selectedItems().isEmpty());
}

// Allows a drop only if every path is a directory that has a mapped form and is not already
// listed, compared case-insensitively. One failing path refuses the whole drop, and an empty drop
// is refused too.
bool fmPref::FolderDropAllowed(const QStringList& hostPaths) const
{
    if (hostPaths.isEmpty()) return false;
    for (const QString& host : hostPaths) {
        const QString windows = platform::ToWindows(host);
        // A folder on no drive of the map could not be found again.
        if (!QFileInfo(host).isDir() || windows.isEmpty()) return false;
        for (int i = 0; i < LiFolders->count(); ++i)
            if (LiFolders->item(i)->text().compare(windows, Qt::CaseInsensitive) == 0) return false;
    }
    return true;
}

// Adds only the first usable folder and then stops. Dropping two folders adds just the first one.
void fmPref::DropFolders(const QStringList& hostPaths)
{
    for (const QString& host : hostPaths) {
        const QString windows = platform::ToWindows(host);
        if (!QFileInfo(host).isDir() || windows.isEmpty()) continue;
        LiFolders->addItem(windows);
        return;
    }
}

// Empty text does nothing. An unusable extension brings up a warning. An extension already listed,
// in any case, is ignored silently: "MP4" is not added when "mp4" is there.
void fmPref::BtAddExt_Click()
{
    const QString ext = TxExt->text();
    if (ext.isEmpty()) return;
    if (!PrefSettings::UsableExtension(ext)) {
        if (message)
            message(QStringLiteral("「") + ext +
                    QStringLiteral("」は拡張子に使えません。\n区切り記号（\\ / :）、ワイルドカード（* ?）、"
                                   "空白などは使えない文字です。"));
        return;
    }
    for (int i = 0; i < LiExt->count(); ++i)
        if (LiExt->item(i)->text().compare(ext, Qt::CaseInsensitive) == 0) return;
    LiExt->addItem(ext);
}

void fmPref::BtDelExt_Click()
{
    // After takeItem the list picks another current row, so the button is recomputed from that
    // row.
    const int row = LiExt->currentRow();
    if (row > 1) delete LiExt->takeItem(row);
    BtDelExt->setEnabled(LiExt->currentRow() > 1);
}

// ---- players --------------------------------------------------------------------------------

QString fmPref::PlayerText(qint32 index) const
{
    // The default player is marked with "・"; every other name gets a full-width space in that
    // place.
    const PlayerEntry& e = m_settings.Players.Entries[index];
    return (index == m_settings.Players.DefaultIndex ? QStringLiteral("・") : QStringLiteral("　")) + e.Name;
}

void fmPref::FillPlayerList()
{
    LiPlayer->clear();
    const WorkPlayerList& work = m_settings.Players;
    // Entry 0, the association, is not edited here.
    for (qint32 i = 1; i < work.Count(); ++i) {
        if (work.Entries[i].Deleted != 0) continue;
        auto* item = new QListWidgetItem(PlayerText(i), LiPlayer);
        item->setData(Qt::UserRole, i);
    }
}

void fmPref::LiPlayer_Click()
{
    // A current item can remain after its selection is cleared, so isSelected is checked as well.
    QListWidgetItem* item = LiPlayer->currentItem();
    const bool selected = item && item->isSelected();
    if (selected) {
        const PlayerEntry& e = m_settings.Players.Entries[item->data(Qt::UserRole).toInt()];
        TxPlayerName->setText(e.Name);
        TxPlayerOption->setText(e.CommandLine);
    }
    BtPlayerDelete->setEnabled(selected);
    BtPlayerOverwrite->setEnabled(selected);
}

// Moves the default mark: the first marked row gets a plain prefix back, then the double-clicked
// row is marked. If the default is entry 0, no row carries the mark and the loop changes nothing.
// The new default reaches the stored settings only through OK.
void fmPref::LiPlayer_DblClick(QListWidgetItem* item)
{
    if (!item) return;
    const WorkPlayerList& work = m_settings.Players;
    for (int i = 0; i < LiPlayer->count(); ++i) {
        QListWidgetItem* other = LiPlayer->item(i);
        if (other->text().startsWith(QStringLiteral("・"))) {
            other->setText(QStringLiteral("　") + work.Entries[other->data(Qt::UserRole).toInt()].Name);
            break;
        }
    }
    const qint32 index = item->data(Qt::UserRole).toInt();
    item->setText(QStringLiteral("・") + work.Entries[index].Name);
    m_settings.Players.DefaultIndex = index;
}

void fmPref::BtPlayerAdd_Click()
{
    // A command line that starts with a quote is rewritten with WithoutProgramQuotes before it is
    // stored, and the box shows the rewritten text too.
    if (TxPlayerOption->text().startsWith(u'"'))
        TxPlayerOption->setText(PlayerList::WithoutProgramQuotes(TxPlayerOption->text()));
    m_settings.Players.Add(TxPlayerName->text(), TxPlayerOption->text());
    FillPlayerList();
}

void fmPref::BtPlayerOverwrite_Click()
{
    QListWidgetItem* item = LiPlayer->currentItem();
    if (!item || !item->isSelected()) return;
    const qint32 index = item->data(Qt::UserRole).toInt();
    // Edits the entry in place. The row text is rebuilt with PlayerText, so the default mark
    // stays.
    PlayerEntry& e = m_settings.Players.Entries[index];
    e.Name = TxPlayerName->text();
    e.CommandLine = TxPlayerOption->text();
    item->setText(PlayerText(index));
}

void fmPref::BtPlayerDelete_Click()
{
    QListWidgetItem* item = LiPlayer->currentItem();
    if (!item || !item->isSelected()) return;
    // The list is rebuilt from the entries, so no row is selected afterwards; the current row is
    // cleared and both buttons are disabled to match.
    m_settings.Players.Delete(item->data(Qt::UserRole).toInt());
    FillPlayerList();
    LiPlayer->setCurrentRow(-1);
    BtPlayerDelete->setEnabled(false);
    BtPlayerOverwrite->setEnabled(false);
}

void fmPref::BtRegSearch_Click()
{
    m_playerBoxes.Search(message);
}

void fmPref::DropPlayerFiles(const QStringList& hostPaths)
{
    m_playerBoxes.TakeProgram(hostPaths);
}

// Handles only drag enter, move and drop. Returning true consumes the event, so the list or box
// never runs its own drop handling on it.
bool fmPref::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QDialog::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = PlayerBoxes::DraggedFiles(event);
    if (watched == LiFolders->viewport()) {
        // A refused folder drop is ignored, and still consumed, so the cursor shows the drop is
        // not allowed.
        if (!FolderDropAllowed(paths)) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        if (type == QEvent::Drop) DropFolders(paths);
        return true;
    }
    // Other widgets, and drops that IsFileDrop does not claim, go on to the normal filter.
    if (m_playerBoxes.IsFileDrop(watched, event)) {
        if (type == QEvent::Drop) DropPlayerFiles(paths);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- OK, Cancel and closing -----------------------------------------------------------------

void fmPref::BtOK_Click()
{
    // Copies every field back into the working copy, which already holds the player edits, before
    // writing it.
    PrefSettings& s = m_settings;
    s.Folders.clear();
    for (int i = 0; i < LiFolders->count(); ++i)
        s.Folders << LiFolders->item(i)->text();
    s.Exts.clear();
    for (int i = 0; i < LiExt->count(); ++i)
        s.Exts << LiExt->item(i)->text();
    s.DefExecute = ChDefExecute->isChecked();
    s.UpdateTime = TxUpdateTime->text();
    s.LoadRate = HScLoad->value();
    s.UseCreateDateTime = ChViewOpt0->isChecked();
    s.PlayAndQuit = ChPlayQuit->isChecked();
    s.Tree1FullPath = ChTree1FullPath->isChecked();
    for (int i = 0; i < 3; ++i) {
        // A stored font that is not installed has no entry to select: its name stays.
        if (CoFontName[i]->currentIndex() >= 0) s.FontName[i] = CoFontName[i]->currentText();
        s.FontSize[i] = TxFontSize[i]->text();
    }
    s.RemoteSwitchRequest = ChRemoteSwitchRequest->isChecked();
    s.ShortDisp = ChShortDisp->isChecked();

    ClassPref3& pref = AppPref();
    // Writes the settings, then LearnFromFiles, then updates the two Module1 values used
    // elsewhere. Only pref.Save() at the end stores all of it.
    s.Write(pref);
    pref.SaveSetting(QStringLiteral("Setting"), QStringLiteral("LearnFromFiles"),
                     ChLearnFromFiles->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    Module1::PlayAndQuitValue = s.PlayAndQuit ? 1 : 0;
    Module1::FullPathMode = s.Tree1FullPath ? 1 : 0;
    pref.Save();
    // The window is hidden, not closed, so it survives and closeEvent does not run. The caller
    // reads PushedButtonCaption afterwards.
    PushedButtonCaption = QStringLiteral("OK");
    hide();
}

void fmPref::BtCancel_Click()
{
    PushedButtonCaption = QStringLiteral("Cancel");
    hide();
}

// Escape goes to Cancel, so it sets the caption and hides the window like the button does.
void fmPref::reject()
{
    BtCancel_Click();
}

// Runs for a title-bar close: it saves the position and the preferences, then reports Cancel.
void fmPref::closeEvent(QCloseEvent* event)
{
    Twips::SavePlace(this, QStringLiteral("Pref"));
    AppPref().Save();
    PushedButtonCaption = QStringLiteral("Cancel");
    QDialog::closeEvent(event);
    // Unloaded: the next use builds the window again, on its players tab.
    deleteLater();
}
