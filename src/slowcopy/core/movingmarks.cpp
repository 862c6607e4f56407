// SPDX-License-Identifier: GPL-3.0-or-later
#include "slowcopy/core/movingmarks.h"

#include "catalogue/catalogue.h"
#include "foundation/helpers.h"

namespace {

// Only the first record whose joined path equals path exactly is cleared; later duplicates keep
// their mark. Records with an empty file name are skipped.
void ClearFirst(RecList& list, const QString& path)
{
    for (VideoRec& rec : list.Items) {
        if (rec.FileName.isEmpty() || JoinPath(rec.Folder, rec.FileName) != path) continue;
        rec.Moving = false;
        return;
    }
}

} // namespace

void ResetffMovinQue(Catalogue& catalogue, const QString& fileName, const QString& folder)
{
    const QString path = JoinPath(folder, fileName);
    ClearFirst(catalogue.ffList(), path);
    // The same path is also cleared in Records only when CatalogueShown is false.
    if (!catalogue.CatalogueShown()) ClearFirst(catalogue.Records, path);
}
