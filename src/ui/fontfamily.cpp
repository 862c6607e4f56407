// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fontfamily.h"

#include <QFontDatabase>
#include <QHash>

namespace FontFamily {

QString Resolve(const QString& name)
{
    // Each name's answer, fallbacks included, is kept for the life of the process, so a family
    // installed later is not picked up.
    static QHash<QString, QString> cache;
    const auto hit = cache.constFind(name);
    if (hit != cache.constEnd()) return *hit;

    const QStringList families = QFontDatabase::families();
    QString result;
    for (const QString& f : families) {
        // A case-insensitive match returns the family as the font database spells it, so a
        // lower-case name gives the installed spelling.
        if (f.compare(name, Qt::CaseInsensitive) == 0) {
            result = f;
            break;
        }
    }
    if (result.isEmpty()) {
        // Proportional gothic faces first: they stand closest to the Windows default.
        static const char* const preferred[] = {"IPAPGothic",       "IPA Pゴシック", "IPAGothic",
                                                "Noto Sans CJK JP", "VL PGothic",    "TakaoPGothic"};
        // Only exact names match here, and the first installed one in the list's order wins.
        for (const char* p : preferred) {
            const QString candidate = QString::fromUtf8(p);
            if (families.contains(candidate)) {
                result = candidate;
                break;
            }
        }
    }
    if (result.isEmpty()) {
        const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
        // The last resort is the first family the database lists for Japanese, or the name
        // unchanged when there is none.
        result = japanese.isEmpty() ? name : japanese.first();
    }
    cache.insert(name, result);
    return result;
}

} // namespace FontFamily
