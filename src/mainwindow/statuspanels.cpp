// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/statuspanels.h"

#include "ui/twips.h"

#include <QEvent>
#include <QLabel>

StatusPanels::StatusPanels(QWidget* parent, double tx) : QWidget(parent), m_tx(tx)
{
    setObjectName(QStringLiteral("StatusBar1"));
    // Callers number the panels 1 to 3, and they are stored at 0 to 2. The filter installed on
    // each label reports its clicks.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        m_panels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_panels[i]->installEventFilter(this);
    }
}

bool StatusPanels::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 3; ++i) {
            // A mouse release on any panel reports its 1-based number, and the event still goes on
            // to the label.
            if (watched == m_panels[i]) emit PanelClicked(i + 1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StatusPanels::SetText(int panel, const QString& text)
{
    if (panel < 1 || panel > 3) return;
    m_panels[panel - 1]->setText(text);
    if (panel != 1) return;
    // Panel 1 is never narrower than Panel1Width. A text needing 400 twips widens it to 400 and
    // puts the whole text in its tip. A text needing 100 keeps 150 and clears the tip.
    const double needed = TextWidth(1, text);
    const double width = needed > Panel1Width ? needed : Panel1Width;
    m_panels[0]->setToolTip(needed > Panel1Width ? text : QString());
    // Layout and the signal happen only when the width really changes, so setting texts of equal
    // width costs nothing.
    if (width == m_panel1Width) return;
    m_panel1Width = width;
    resizeEvent(nullptr);
    emit Panel1Resized();
}

void StatusPanels::SetTip(int panel, const QString& text)
{
    if (panel >= 1 && panel <= 3) m_panels[panel - 1]->setToolTip(text);
}

QString StatusPanels::Text(int panel) const
{
    return panel >= 1 && panel <= 3 ? m_panels[panel - 1]->text() : QString();
}

void StatusPanels::SetPanel3Width(double twips)
{
    m_panel3Width = twips;
    resizeEvent(nullptr);
}

void StatusPanels::SetPanel2Width(double twips)
{
    m_panel2Width = twips;
    resizeEvent(nullptr);
}

double StatusPanels::Panel2TextWidth(const QString& text) const
{
    return TextWidth(2, text);
}

double StatusPanels::TextWidth(int panel, const QString& text) const
{
    const QLabel* label = m_panels[panel - 1];
    // The frame and margin on both sides plus six pixels of slack are added to the text's advance,
    // and the pixel total becomes twips through m_tx.
    const int frame = 2 * label->frameWidth() + 2 * label->margin() + 6;
    return Twips::FromPixels(label->fontMetrics().horizontalAdvance(text) + frame, m_tx);
}

void StatusPanels::resizeEvent(QResizeEvent*)
{
    // The panels sit left to right with a two-pixel gap before each and one pixel in from the top
    // and bottom. Only panel 3's width is clamped at zero.
    const int gap = 2;
    const int w1 = Twips::ToPixels(m_panel1Width, m_tx);
    const int w2 = Twips::ToPixels(m_panel2Width, m_tx);
    const int w3 = qMax(0, Twips::ToPixels(m_panel3Width, m_tx));
    m_panels[0]->setGeometry(gap, 1, w1, height() - 2);
    m_panels[1]->setGeometry(gap * 2 + w1, 1, w2, height() - 2);
    m_panels[2]->setGeometry(gap * 3 + w1 + w2, 1, w3, height() - 2);
}
