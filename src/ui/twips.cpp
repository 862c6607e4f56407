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

void RestorePosition(QWidget* window, const QString& entry)
{
    WindowPos pos;
    if (ParseWindowPos(AppPref().GetText(WindowSection, entry, QString()), pos) && std::isfinite(pos.left) &&
        std::isfinite(pos.top))
        window->move(ToPixels(pos.left, PerPixelX()), ToPixels(pos.top, PerPixelY()));
}

void SavePlace(const QWidget* window, const QString& entry)
{
    const double tx = PerPixelX(), ty = PerPixelY();
    const QString value = QStringList{SingleText(window->x() * tx), SingleText(window->y() * ty),
                                      SingleText(window->width() * tx), SingleText(window->height() * ty)}
                              .join(u',');
    AppPref().SaveSetting(WindowSection, entry, value);
}

} // namespace Twips
