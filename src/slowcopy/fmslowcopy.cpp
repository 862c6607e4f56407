// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/fmslowcopy.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"
#include "ui/twips.h"
#include "slowcopy/core/slowcopier.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

// PiProgress: a bordered box filled from the left in the highlight colour.
class ProgressBox final : public QFrame
{
  public:
    // The sunken panel with a line width of 2 leaves a 2-pixel border on each side, which is why
    // ShowProgress takes 4 pixels off the width before scaling.
    explicit ProgressBox(QWidget* parent) : QFrame(parent)
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }
    int Fill() const { return m_fill; }
    // An unchanged width schedules no repaint, so the frequent progress signals cost nothing when
    // the bar has not grown.
    void SetFill(int pixels)
    {
        if (pixels == m_fill) return;
        m_fill = pixels;
        update();
    }

  protected:
    // The frame is drawn first, then the fill over the contents rectangle, clipped to its width so
    // a fill larger than the box never covers the right border; zero or less draws nothing.
    void paintEvent(QPaintEvent* event) override
    {
        QFrame::paintEvent(event);
        if (m_fill <= 0) return;
        QPainter painter(this);
        const QRect inner = contentsRect();
        painter.fillRect(QRect(inner.left(), inner.top(), qMin(m_fill, inner.width()), inner.height()),
                         palette().color(QPalette::Highlight));
    }

  private:
    int m_fill = 0;
};

namespace {

// The key under which Twips saves and restores this window's place.
const QString PositionKey = QStringLiteral("SlowCopy");
// The row's key and its icon number are both kept as data on column 0, under these two roles.
constexpr int KeyRole = Qt::UserRole;
constexpr int IconRole = Qt::UserRole + 1;

// Index i is the button id i, which becomes m_copier->Speed, the index into
// SlowCopier::ChunkSizes.
const char* const SpeedCaptions[SlowCopier::SpeedCount] = {"高速   (20MB/s)", "中速   (5MB/s)",
                                                           "低速   (1MB/s)", "超低速(200KB/s)"};

// ImageList1: waiting, being copied, done, failed.
QIcon RowIconImage(int icon)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // 1 is a grey circle, 2 a blue triangle, 4 a red cross; any other number, 3 included, draws
    // the green tick.
    switch (icon) {
    case 1:
        painter.setPen(QPen(QColor(128, 128, 128), 1.5));
        painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        break;
    case 2:
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(40, 110, 220));
        painter.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13, 8), QPointF(4, 14)}));
        break;
    case 4:
        painter.setPen(QPen(QColor(200, 40, 40), 2.5));
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    default:
        painter.setPen(QPen(QColor(30, 150, 60), 2.5));
        painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

// The order matters: m_tx and m_ty must be set before CreateControls converts twips, Form_Load
// needs the list built, and the connections need their receiving labels to exist. With
// WA_DeleteOnClose an accepted close destroys the window and the copier, its child.
fmSlowCopy::fmSlowCopy(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("fmSlowCopy"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tolmaris - ゆっくりファイル移動"));
    m_tx = Twips::PerPixelX();
    m_ty = Twips::PerPixelY();
    m_copier = new SlowCopier(this);
    CreateControls();
    Form_Load();

    // The copier prepends to its own list and AddRow inserts at index 0, so the tree shows rows in
    // the copier's order.
    connect(m_copier, &SlowCopier::RowAdded, this, [this](const CopyRow& row) {
        AddRow(row.Key, row.Name, row.Source, row.Destination, row.DelFlag);
    });
    connect(m_copier, &SlowCopier::RowIconChanged, this, &fmSlowCopy::SetRowIcon);
    // The reason goes on every column so it shows wherever the pointer rests on a failed row.
    connect(m_copier, &SlowCopier::RowFailed, this, [this](const QString& key, const QString& reason) {
        if (QTreeWidgetItem* item = RowOfKey(key))
            for (int column = 0; column < ListView1->columnCount(); ++column)
                item->setToolTip(column, reason);
    });
    connect(m_copier, &SlowCopier::Label1Changed, Label1, &QLabel::setText);
    connect(m_copier, &SlowCopier::RemainingChanged, Label3[0], &QLabel::setText);
    connect(m_copier, &SlowCopier::RateChanged, Label3[1], &QLabel::setText);
    connect(m_copier, &SlowCopier::PaceChanged, Label4, &QLabel::setText);
    connect(m_copier, &SlowCopier::ProgressChanged, this, &fmSlowCopy::ShowProgress);
    // StartNextFile clears FlagCopying before QueueFinished is emitted, so closeEvent accepts this
    // close.
    connect(m_copier, &SlowCopier::QueueFinished, this, &QWidget::close);
    connect(BtCancel, &QPushButton::clicked, this, &fmSlowCopy::BtCancel_Click);
    // The owner keeps the message when this window closes with its queue.
    m_copier->Failed = [this](const QString& text) { ShowMessage(parentWidget(), text); };
}

fmSlowCopy::~fmSlowCopy() = default;

void fmSlowCopy::CreateControls()
{
    const auto px = [this](double twips) { return Twips::ToPixels(twips, m_tx); };
    const auto py = [this](double twips) { return Twips::ToPixels(twips, m_ty); };
    setFixedSize(px(6600), py(3135));

    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(px(90), py(90), px(6405), py(1815));
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* frame1 = new QFrame(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame1->setGeometry(px(90), py(1935), px(1905), py(1095));
    auto* speeds = new QButtonGroup(this);
    for (int i = 0; i < SlowCopier::SpeedCount; ++i) {
        OpSpeed[i] = new QRadioButton(QString::fromUtf8(SpeedCaptions[i]), frame1);
        OpSpeed[i]->setObjectName(QStringLiteral("OpSpeed(%1)").arg(i));
        // Rows are 225 twips apart from 180; lifting each by a quarter of its height centres it
        // better in the frame.
        OpSpeed[i]->move(px(135), py(180 + 225 * i) - OpSpeed[i]->sizeHint().height() / 4);
        OpSpeed[i]->resize(px(1905 - 180), OpSpeed[i]->sizeHint().height());
        speeds->addButton(OpSpeed[i], i);
    }
    // Only the button being switched on writes Speed; the copier reads Speed at each chunk, so a
    // change applies from the next chunk of the same file.
    connect(speeds, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) m_copier->Speed = id;
    });

    // A positive width gives a fixed box; otherwise the label is placed and sized to its own text,
    // as for the captions.
    const auto label = [&](const char* name, const QString& text, double left, double top, double width,
                           double height) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromUtf8(name));
        if (width > 0)
            l->setGeometry(px(left), py(top), px(width), py(height));
        else
            l->move(px(left), py(top)), l->adjustSize();
        return l;
    };
    Label1 = label("Label1", QStringLiteral("コピー中："), 2205, 1980, 4200, 195);
    PiProgress = new ProgressBox(this);
    PiProgress->setObjectName(QStringLiteral("PiProgress"));
    PiProgress->setGeometry(px(2205), py(2205), px(4290), py(195));
    Label2[0] = label("Label2(0)", QStringLiteral("このファイルの残り時間："), 2205, 2475, 0, 0);
    Label3[0] = label("Label3(0)", QStringLiteral("0"), 4185, 2475, 510, 240);
    Label3[0]->setAlignment(Qt::AlignRight | Qt::AlignTop);
    Label4 = label("Label4", QStringLiteral("Label4"), 4815, 2430, 825, 240);
    Label2[1] = label("Label2(1)", QStringLiteral("転送速度："), 2205, 2790, 0, 0);
    Label3[1] = label("Label3(1)", QStringLiteral("0"), 3915, 2790, 780, 240);
    Label3[1]->setAlignment(Qt::AlignRight | Qt::AlignTop);
    BtCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    BtCancel->setObjectName(QStringLiteral("BtCancel"));
    BtCancel->setGeometry(px(4995), py(2610), px(1500), py(375));
    // Called last, since it reads the positions and fonts of the captions, figures and button made
    // above.
    PlaceFigures();
}

void fmSlowCopy::PlaceFigures()
{
    // Each figure follows its caption at the font in use and is wide enough for its longest
    // text, so that neither is clipped nor runs into the other.
    const QFontMetrics metrics(Label3[0]->font());
    // One space at the label's font is the unit of spacing between texts.
    const int gap = metrics.horizontalAdvance(u' ');
    const auto wide = [&](const QString& text) { return metrics.horizontalAdvance(text) + gap; };
    const auto after = [&](const QLabel* caption) {
        return caption->x() + caption->sizeHint().width() + gap;
    };
    const int lineHeight = qMax(Label3[0]->height(), metrics.height());

    Label3[0]->setGeometry(qMax(Label3[0]->x(), after(Label2[0])), Label3[0]->y(),
                           wide(QStringLiteral("00:00:00")), lineHeight);
    // geometry().right() is x + width - 1, hence the + 1 before the two-space gap.
    Label4->setGeometry(qMax(Label4->x(), Label3[0]->geometry().right() + 1 + 2 * gap), Label4->y(),
                        qMax(Label4->width(), wide(QStringLiteral("0000000"))), lineHeight);
    Label3[1]->setGeometry(qMax(Label3[1]->x(), after(Label2[1])), Label3[1]->y(),
                           qMax(Label3[1]->width(), wide(QStringLiteral("0000000KB/s"))), lineHeight);
    // The rate shares its line with the cancel button; at a large font the button moves right.
    if (Label3[1]->geometry().right() + gap > BtCancel->x())
        BtCancel->move(Label3[1]->geometry().right() + gap, BtCancel->y());
    // The window only grows, keeping a right margin equal to the list's left margin.
    const int right =
        std::max({Label4->geometry().right(), BtCancel->geometry().right(), ListView1->geometry().right()});
    if (right + ListView1->x() > width()) setFixedWidth(right + ListView1->x());
}

void fmSlowCopy::Form_Load()
{
    Twips::RestorePosition(this, PositionKey);

    ListView1->setColumnCount(4);
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Source"),
                                QStringLiteral("Destination"), QStringLiteral("DelFlag")});
    // The list's width in twips; columns 1 and 2 share what is left after 1800 twips. At 6405
    // twips each gets (6405 - 1800) / 2 = 2302.5 twips.
    const double listWidth = ListView1->width() * m_tx;
    ListView1->setColumnWidth(0, Twips::ToPixels(1600, m_tx));
    ListView1->setColumnWidth(1, Twips::ToPixels((listWidth - 1800) / 2, m_tx));
    ListView1->setColumnWidth(2, Twips::ToPixels((listWidth - 1800) / 2, m_tx));
    ListView1->setColumnWidth(3, 0);
    ListView1->setColumnHidden(3, true);
    // This fires idToggled, so Speed is set to 1 through the same path the user takes.
    OpSpeed[1]->setChecked(true);
}

// RowAdded arrives through a direct connection, so the row is in the tree before the window is
// shown.
void fmSlowCopy::Add(const QString& SourceFileName, const QString& DestPath, bool DeleteFlag)
{
    m_copier->Add(SourceFileName, DestPath, DeleteFlag);
    if (!isVisible()) show();
}

bool fmSlowCopy::FlagCopying() const
{
    return m_copier->FlagCopying;
}

// Every new row starts with icon 1, waiting.
void fmSlowCopy::AddRow(const QString& key, const QString& name, const QString& source, const QString& dest,
                        bool delFlag)
{
    auto* item = new QTreeWidgetItem(
        QStringList{name, source, dest, delFlag ? QStringLiteral("True") : QStringLiteral("False")});
    item->setData(0, KeyRole, key);
    ListView1->insertTopLevelItem(0, item);
    SetRowIcon(key, 1);
}

// A linear scan of the top-level rows; a key with no row gives nullptr.
QTreeWidgetItem* fmSlowCopy::RowOfKey(const QString& key) const
{
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        if (item->data(0, KeyRole).toString() == key) return item;
    }
    return nullptr;
}

// 0 for an unknown key or a row whose icon role was never set.
int fmSlowCopy::RowIcon(const QString& key) const
{
    const QTreeWidgetItem* item = RowOfKey(key);
    return item ? item->data(0, IconRole).toInt() : 0;
}

// The four icons are drawn once, on the first call; an icon outside 1..4 or an unknown key changes
// nothing.
void fmSlowCopy::SetRowIcon(const QString& key, int icon)
{
    if (m_images.isEmpty()) m_images = {RowIconImage(1), RowIconImage(2), RowIconImage(3), RowIconImage(4)};
    QTreeWidgetItem* item = RowOfKey(key);
    if (!item || icon < 1 || icon > 4) return;
    item->setData(0, IconRole, icon);
    item->setIcon(0, m_images.at(icon - 1));
}

// A total of 0 or less is ignored, so an empty file causes no division. The inner width is worked
// in twips: at 15 twips per pixel a 286-pixel box gives (286 - 4) * 15 = 4230, half copied gives
// 2115, and 2115 / 15 = 141 pixels. A result of 0 leaves the fill as it was.
void fmSlowCopy::ShowProgress(qint64 copied, qint64 total)
{
    if (total <= 0) return;
    const double inner = PiProgress->width() * m_tx - 4 * m_tx;
    const double x = inner * double(copied) / double(total);
    const int pixels = int(x) / int(m_tx);
    if (pixels != 0) PiProgress->SetFill(pixels);
}

// Cancel clears FlagCopying when it stops a file, so the close goes through; between two files it
// does nothing, and closeEvent refuses the close while the copier still runs.
void fmSlowCopy::BtCancel_Click()
{
    m_copier->Cancel();
    close();
}

// A minimized window's geometry is not stored.
void fmSlowCopy::SavePosition()
{
    if (isMinimized()) return;
    Twips::SavePlace(this, PositionKey);
}

// The place is saved even when the close is refused; while copying, every close, the title-bar
// button's included, is ignored.
void fmSlowCopy::closeEvent(QCloseEvent* event)
{
    SavePosition();
    if (m_copier->FlagCopying) {
        event->ignore();
        return;
    }
    event->accept();
}

void fmSlowCopy::ShowMessage(QWidget* parent, const QString& text)
{
    // A set hook takes the text in place of the box.
    if (auto& hook = TestMessage()) {
        hook(text);
        return;
    }
    // Not modal: the queue goes on while the user reads it.
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Tolmaris"), text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

// One function-local hook shared by all windows, empty until assigned; the reference lets callers
// set or clear it.
std::function<void(const QString&)>& fmSlowCopy::TestMessage()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
