// SPDX-License-Identifier: GPL-3.0-or-later
#include "foundation/settings.h"

#include "foundation/apppref.h"
#include "foundation/classpref3.h"
#include "foundation/helpers.h"

namespace Settings {

namespace {

// Every setting is read fresh from AppPref's "Setting" section on each call.
QString Text(const char* key, const char* fallback)
{
    return AppPref().GetText(Section, QString::fromLatin1(key), QString::fromLatin1(fallback));
}

qint32 Whole(const char* key, qint32 fallback)
{
    return WholeNumber(AppPref().GetSetting(Section, QString::fromLatin1(key), fallback));
}

} // namespace

qint32 AutoUpdateTime()
{
    return Whole("AutoUpdateTime", 5);
}

qint32 LoadRate()
{
    return Whole("LoadRate", 1);
}

// "1" and "1.0" count, while "0.6" and "2" do not.
bool UseCreateDateTime()
{
    // Compared as a number, not rounded: "0.6" is not 1.
    return LeadingNumber(Text("UseCreateDateTime", "0")) == 1;
}

bool ShortDisp()
{
    // Only the exact text "1" counts; "1.0" does not.
    return Text("ShortDisp", "0") == u"1";
}

bool LearnFromFiles()
{
    // Any text other than the exact "0" counts as on, including "" and "0.0".
    return Text("LearnFromFiles", "1") != u"0";
}

qint32 PlayAndQuit()
{
    return Whole("PlayAndQuit", 0);
}

bool RemoteSwitchRequest()
{
    // Any nonzero leading number counts, so "2" and "0.5" are on.
    return LeadingNumber(Text("RemoteSwitchRequest", "0")) != 0;
}

} // namespace Settings
