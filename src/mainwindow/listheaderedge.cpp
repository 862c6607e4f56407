// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/listheaderedge.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTreeView>

namespace {

void DrawEmptySection(const QStyleOption& base, const QStyle* style, QPainter* painter, const QWidget* widget)
{
    QStyleOptionHeader header;
    // Assigning through the base-class reference copies only the QStyleOption part (rect, state,
    // palette, direction); the header-specific fields keep their defaults, so the section carries
    // no text, icon or sort mark.
    static_cast<QStyleOption&>(header) = base;
    header.orientation = Qt::Horizontal;
    // End position makes the base style draw it as the last section of a row, with no divider to
    // its right.
    header.position = QStyleOptionHeader::End;
    header.state |= QStyle::State_Horizontal | QStyle::State_Raised;
    style->drawControl(QStyle::CE_HeaderSection, &header, painter, widget);
}

class EmptyAreaStyle final : public QProxyStyle
{
  public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // CE_HeaderEmptyArea is what the header paints right of its last column; drawing it with
        // baseStyle() rather than this proxy makes it look like a real section.
        if (element == CE_HeaderEmptyArea && option) {
            DrawEmptySection(*option, baseStyle(), painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

// Above the vertical scroll bar, level with the header.
class ScrollBarCap final : public QWidget
{
  public:
    explicit ScrollBarCap(QHeaderView* header) : m_header(header)
    {
        // The filter lets the cap follow the header's height, so both stay level.
        header->installEventFilter(this);
        setFixedHeight(header->height());
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        DrawEmptySection(option, m_header->style(), &painter, m_header);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A hidden header gives the cap zero height, so no raised strip is left above the scroll
        // bar.
        if (watched == m_header && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                    event->type() == QEvent::Hide))
            setFixedHeight(m_header->isVisible() ? m_header->height() : 0);
        // The base result is returned, so the header still gets every event.
        return QWidget::eventFilter(watched, event);
    }

  private:
    QHeaderView* m_header;
};

} // namespace

void ListHeaderEdge::Install(QTreeView* view)
{
    QHeaderView* header = view->header();
    auto* style = new EmptyAreaStyle;
    // setStyle does not take ownership; parenting the style to the header deletes it with the
    // header.
    style->setParent(header);
    header->setStyle(style);
    // AlignTop stacks the cap above the vertical scroll bar, in the scroll bar's column.
    view->addScrollBarWidget(new ScrollBarCap(header), Qt::AlignTop);
}
