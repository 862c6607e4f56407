// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/twips.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"

#include <QStringList>
#include <QWidget>

namespace Twips {

namespace {

const QString WindowSection = QStringLiteral("Window");

} // namespace

QPointF PlaceToSave(const QWidget* window, const QString& entry, QPointF fallback)
{
    // Where positions are known, the current pixel position is multiplied by twips per pixel: x
    // 100 at 96 DPI gives 1500 twips.
    if (PositionsKnown()) return QPointF(window->x() * PerPixelX(), window->y() * PerPixelY());
    WindowPos pos;
    // A stored place that does not parse, or whose left or top is not finite, is passed over for
    // fallback.
    if (ParseWindowPos(AppPref().GetText(WindowSection, entry, QString()), pos) && std::isfinite(pos.left) &&
        std::isfinite(pos.top))
        return QPointF(pos.left, pos.top);
    return fallback;
}

void RestorePosition(QWidget* window, const QString& entry)
{
    if (!PositionsKnown()) return;
    WindowPos pos;
    // Twips go back to pixels at the current DPI, rounded: 1500 twips at 15 per pixel moves the
    // window to 100.
    if (ParseWindowPos(AppPref().GetText(WindowSection, entry, QString()), pos) && std::isfinite(pos.left) &&
        std::isfinite(pos.top))
        window->move(ToPixels(pos.left, PerPixelX()), ToPixels(pos.top, PerPixelY()));
}

void SavePlace(const QWidget* window, const QString& entry)
{
    const double tx = PerPixelX(), ty = PerPixelY();
    // The fallback is the current position, so with no stored place the window's own coordinates
    // are written.
    const QPointF place = PlaceToSave(window, entry, QPointF(window->x() * tx, window->y() * ty));
    const QString value = QStringList{SingleText(place.x()), SingleText(place.y()),
                                      SingleText(window->width() * tx), SingleText(window->height() * ty)}
                              .join(u',');
    AppPref().SaveSetting(WindowSection, entry, value);
}

} // namespace Twips
