// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QGuiApplication>
#include <QPointF>
#include <QScreen>
#include <QString>

#include <cmath>

class QWidget;

// Window measures stay in twips (1440 per inch) as the layout rules are written in them;
// this is the one place where they meet pixels.
namespace Twips {

// Twips per pixel of the primary screen: 1440 / its logical DPI (15 at 96 DPI).
inline double PerPixelX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

inline double PerPixelY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return dpi > 0 ? 1440.0 / dpi : 15.0;
}

inline int ToPixels(double twips, double twipsPerPixel)
{
    return int(std::lround(twips / twipsPerPixel));
}

inline double FromPixels(int pixels, double twipsPerPixel)
{
    return pixels * twipsPerPixel;
}

// False where the windowing system neither tells a window where it is nor lets it choose
// (Wayland): there x() and y() are always 0, and a move is ignored.
inline bool PositionsKnown()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// The left and top to write for a window: where it is, or where positions are unknown, the
// place stored under "Window"/entry (else fallback), so that a session without positions
// leaves the place of the next one with them alone. In twips.
QPointF PlaceToSave(const QWidget* window, const QString& entry, QPointF fallback);

// A window moved to its place stored under "Window"/entry, keeping its size; a missing or
// unreadable place leaves it where it is.
void RestorePosition(QWidget* window, const QString& entry);
// The window's left, top, width and height written to "Window"/entry.
void SavePlace(const QWidget* window, const QString& entry);

} // namespace Twips
