// SPDX-License-Identifier: GPL-3.0-or-later
#include "shrink/fmshrink.h"

#include "foundation/filesize.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Sets the widget's object name, so it can be found by name, and returns the same pointer so
// creation and naming fit in one assignment.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

fmShrink::fmShrink(int files, qint64 bytes, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmShrink"));
    setWindowTitle(QStringLiteral("圧縮"));
    setAttribute(Qt::WA_DeleteOnClose);
    lblSpace =
        Named(new QLabel(QStringLiteral("%1 個のファイル、現在 %2").arg(files).arg(FormatSize(bytes)), this),
              "lblSpace");
    cmbCodec = Named(new QComboBox(this), "cmbCodec");
    // The placeholder stays disabled, with OK disabled too, until SetCodecs arrives, so the dialog
    // cannot be accepted before the codecs are known.
    cmbCodec->addItem(QStringLiteral("確認中..."));
    cmbCodec->setEnabled(false);
    cmbQuality = Named(new QComboBox(this), "cmbQuality");
    cmbQuality->addItems(ShrinkQualityNames());
    // The choices start at ShrinkOptions' defaults, so the dialog and the struct agree.
    cmbQuality->setCurrentIndex(ShrinkOptions().quality);
    chkDeinterlace = Named(new QCheckBox(QStringLiteral("インターレース解除"), this), "chkDeinterlace");
    chkDeinterlace->setChecked(ShrinkOptions().deinterlace);
    optKeep = Named(new QRadioButton(QStringLiteral("元のファイルを残す"), this), "optKeep");
    optDelete =
        Named(new QRadioButton(QStringLiteral("確認できたら元のファイルを削除する"), this), "optDelete");
    // Keeping the original is the default; the original is deleted only when that option is
    // chosen.
    optKeep->setChecked(true);
    cmdOK = Named(new QPushButton(QStringLiteral("開始"), this), "cmdOK");
    cmdCancel = Named(new QPushButton(QStringLiteral("キャンセル"), this), "cmdCancel");
    // Enter starts with what is shown.
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("形式："), cmbCodec);
    form->addRow(QStringLiteral("画質："), cmbQuality);
    form->addRow(QString(), chkDeinterlace);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSpace);
    layout->addLayout(form);
    layout->addWidget(optKeep);
    layout->addWidget(optDelete);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void fmShrink::SetCodecs(const QList<ShrinkCodec>& codecs)
{
    m_codecs = codecs;
    cmbCodec->clear();
    for (const ShrinkCodec& codec : codecs)
        cmbCodec->addItem(codec.caption);
    // With no codecs, a placeholder item is shown and both the combo box and OK stay disabled.
    if (codecs.isEmpty()) cmbCodec->addItem(QStringLiteral("（エンコーダーがありません）"));
    cmbCodec->setEnabled(!codecs.isEmpty());
    cmdOK->setEnabled(!codecs.isEmpty());
}

ShrinkCodec fmShrink::Codec() const
{
    const int i = cmbCodec->currentIndex();
    // An index out of range, such as -1 or the placeholder row, gives the first known codec.
    return i >= 0 && i < m_codecs.size() ? m_codecs[i] : KnownShrinkCodecs().first();
}

ShrinkOptions fmShrink::Options() const
{
    // Speed is not on this dialog, so it keeps ShrinkOptions' default.
    ShrinkOptions options;
    options.codec = Codec().id;
    options.quality = cmbQuality->currentIndex();
    options.deinterlace = chkDeinterlace->isChecked();
    options.deleteOriginal = optDelete->isChecked();
    return options;
}
