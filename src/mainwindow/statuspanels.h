// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;

// StatusBar1: three panels side by side; the window sets the third one's width.
class StatusPanels final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusPanels)

  public:
    static constexpr double Height = 285;
    static constexpr double Panel1Width = 150;
    static constexpr double Panel2Width = 1440;

    StatusPanels(QWidget* parent, double tx);

    // panel: 1 to 3. Panel 1 widens for a text longer than its mark ("D: 応答なし"), and its
    // tip holds the text meanwhile.
    void SetText(int panel, const QString& text);
    QString Text(int panel) const;
    // A text too long for its panel is read whole from the panel's tip.
    void SetTip(int panel, const QString& text);
    void SetPanel3Width(double twips);
    // Panel 2 is Panel2Width wide unless a longer count (a filtered one) asks for more.
    void SetPanel2Width(double twips);
    double Panel2WidthNow() const { return m_panel2Width; }
    double Panel1WidthNow() const { return m_panel1Width; }
    // Twips that text needs in panel 2.
    double Panel2TextWidth(const QString& text) const;

  signals:
    void PanelClicked(int panel);
    // Panel 1 has widened or narrowed: panel 3 takes what is left.
    void Panel1Resized();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    double TextWidth(int panel, const QString& text) const;

    double m_tx;
    double m_panel1Width = Panel1Width;
    double m_panel2Width = Panel2Width;
    double m_panel3Width = 0;
    QLabel* m_panels[3] = {};
};
