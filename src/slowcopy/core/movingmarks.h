// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class Catalogue;

// Clears Moving on the first record of the catalogue whose file name and folder name the same
// file, letter case included. "D:" and "D:\" are the same root folder. While a browsed folder
// is shown, the catalogue's records hold the mark as well.
void ResetffMovinQue(Catalogue& catalogue, const QString& fileName, const QString& folder);
