// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "shrink/core/shrinkoptions.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

// "圧縮": what the chosen recordings become. Opened with open(); accepted() hands the options.
// The codecs offered are those the system's encoder has, learned when the window opens.
class fmShrink final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fmShrink)

  public:
    // files: how many recordings, bytes: the space they take now.
    fmShrink(int files, qint64 bytes, QWidget* parent = nullptr);

    // The encoders listing arrived: the codecs it has are offered, the first one chosen.
    void SetCodecs(const QList<ShrinkCodec>& codecs);
    ShrinkOptions Options() const;
    ShrinkCodec Codec() const;

    QLabel* lblSpace = nullptr;
    QComboBox* cmbCodec = nullptr;
    QComboBox* cmbQuality = nullptr;
    QCheckBox* chkDeinterlace = nullptr;
    QRadioButton* optKeep = nullptr;
    QRadioButton* optDelete = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

  private:
    QList<ShrinkCodec> m_codecs;
};
