// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/capacityview.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QWidget>

class QLabel;

// Picture1: the capacity bar. Keeps its last drawing until the next one.
class CapacityBar final : public QWidget
{
    Q_OBJECT

  public:
    explicit CapacityBar(QWidget* parent = nullptr);
    // Fractions of the drive's total; the reserved part starts where the used part ends.
    void Draw(double usedFraction, double reservedFraction, double twipsPerPixelX);
    // Ends of the used and the reserved part at the bar's present width, in twips from the
    // inner left edge.
    double UsedEnd() const;
    double ReservedEnd() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_drawn = false;
    double m_used = 0;
    double m_reserved = 0;
    double m_tx = 15;
};

// The estimate area (Picture2), the capacity bar (Picture1) and its legend (Picture3).
// The main window places the three pictures; this class fills and draws them.
class CapacityPanel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CapacityPanel)

  public:
    CapacityPanel(QWidget* parent, double tx, double ty);

    QWidget* Picture1() const { return m_picture1; }
    QWidget* Picture2() const { return m_picture2; }
    QWidget* Picture3() const { return m_picture3; }

    // Label4: heading of the estimates; Label2(i): row names; Label3(i): time left per row.
    void SetHeading(const QString& text);
    void SetRowName(int row, const QString& text);
    void SetRowTime(int row, const QString& text);
    // Label1(0..2): used, reserved, free.
    void SetAmount(int row, const QString& text);
    QString Heading() const;
    QString RowName(int row) const;
    QString RowTime(int row) const;
    QString Amount(int row) const;

    // Labels as given; the bar only when the view asks for a drawing.
    void Show(const CapacityView& view);
    CapacityBar* Bar() const { return m_picture1; }

    static QColor ShadeColor(const QColor& colour, int delta);

    void SetFont(const QFont& font);

  private:
    QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, Qt::Alignment align);
    void Arrange();
    void ColourLegend();

    double m_tx, m_ty;
    CapacityBar* m_picture1 = nullptr;
    QWidget* m_picture2 = nullptr;
    QWidget* m_picture3 = nullptr;
    QLabel* m_label4 = nullptr;
    QLabel* m_label2[3] = {};
    QLabel* m_label3[3] = {};
    QLabel* m_label1[6] = {};
    QWidget* m_picture4[3] = {};
};
