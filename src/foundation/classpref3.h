// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// A section whose entries another object keeps in a form of its own: the store hands it the
// section's entries as the file is read and as they are stored, and asks it for them to look
// one up or to write the file. Keys are compared without regard to letter case.
class SectionKeeper
{
  public:
    virtual ~SectionKeeper() = default;
    // The section is gone: removed, or a load starts over.
    virtual void Clear() = 0;
    // The value of a key, as a line of the file or a store gives it; a key met again keeps its
    // place and takes the new value. An empty key adds an entry without one. A null comment
    // keeps the entry's comment.
    virtual void Put(const QString& key, const QString& value, const QString* comment) = 0;
    // The entry loses key and value but keeps its place, which the next new key takes.
    virtual void Remove(const QString& key) = 0;
    virtual bool Get(const QString& key, QString* value, QString* comment) const = 0;
    // Each entry in the order the file has them, those without key or value too, until visit
    // returns false.
    using EntryVisit = std::function<bool(const QString& key, const QString& value, const QString& comment)>;
    virtual void ForEach(const EntryVisit& visit) const = 0;
    // About this many entries are to come from the file being read.
    virtual void Reserve(qsizetype entries) { (void)entries; }
};

// The program's INI-like data file held in memory: ordered sections of ordered entries
// with comment blocks, written back in the same order. Text on disk is CP932 with CR LF.
class ClassPref3 final
{
  public:
    ClassPref3();
    ~ClassPref3();
    ClassPref3(const ClassPref3&) = delete;
    ClassPref3& operator=(const ClassPref3&) = delete;

    QString FileName;
    qint32 AutoSave = 0;
    bool VersionCheck = false;
    // When set, a Load of the file already read keeps the store as it is: the data file is read
    // once per run, and what start-up changed in memory stays.
    bool LoadOnce = false;

    bool Load(const QString& mFileName = QString());
    // Why the last Load read nothing from a file that is there: it could not be read, or it
    // holds no section although it is not empty. "" otherwise.
    QString LoadProblem() const;

    // Both replace the target atomically (in place where no file can be made beside it) and
    // return false when nothing was written; the old file is then left whole.
    bool Save();
    bool SaveTmp(const QString& TmpPath);
    // Why the last Save or SaveTmp failed, "" when it wrote or was not to write; and its host path.
    QString SaveError() const;
    QString SavePath() const;
    // While a file is held, saves to it write nothing: without a reason they report success
    // (a backup that is to stay as it is), with one they fail with it.
    void HoldFile(const QString& path, const QString& reason = QString());
    void ReleaseFile(const QString& path);
    // The host path of a file name as Load and Save resolve it: the program's own files stay
    // in the program's folder whatever the drive map says.
    static QString HostPath(const QString& path);
    // The parser and the writer without a file: Load and Save go through these.
    bool LoadFromBytes(const QByteArray& bytes);
    QByteArray ToBytes() const;

    QVariant GetSetting(const QString& Section, const QString& Key, const QVariant& DefValue,
                        QString* Comment = nullptr) const;
    QVariant LoadSetting(const QString& Section, const QString& Key, const QVariant& DefValue,
                         QString* Comment = nullptr) const;
    // Text shorthand for the common case of a text default.
    QString GetText(const QString& Section, const QString& Key, const QString& DefValue = QString()) const;

    void SaveSetting(const QString& Section, const QString& Key, const QString& Value,
                     const QString* Comment = nullptr);
    // SaveSetting of each key and value in turn, for a whole section written at once.
    void SaveSettings(const QString& Section, std::vector<std::pair<QString, QString>>&& KeyValues);
    // The entries of every section of that name are kept by keeper from now on, those already
    // stored included.
    void KeepSection(const QString& Section, std::shared_ptr<SectionKeeper> keeper);
    SectionKeeper* Keeper(const QString& Section) const;
    // The place a rewrite of the whole section takes (where RemoveSection and a first store put
    // it), for its keeper to fill.
    void PlaceKeptSection(const QString& Section);
    void AddData(const QString& Section, const QString& Data, const QString* Comment = nullptr);
    void RemoveSetting(const QString& Section);
    void RemoveSetting(const QString& Section, const QString& Key);
    void DeleteSetting(const QString& Section, const QString& Key);
    void RemoveSection(const QString& Section);
    void RenameSection(const QString& OldSection, const QString& NewSection);
    void ClearData();

    bool SearchSetting(const QString& Section, const QString& Key) const;
    bool SearchSection(const QString& Section) const;
    // Appends nothing and returns 0 when the section has no keys; otherwise replaces Keys.
    int GetSectionKeys(const QString& Section, QStringList& Keys) const;
    QString Keys(const QString& Section, int Index) const;
    QStringList Keys(const QString& Section) const;
    // Each key of Keys(Section) with the value GetText gives for it, in one walk.
    void ForEachSetting(const QString& Section,
                        const std::function<void(const QString& Key, const QString& Value)>& visit) const;
    QString Sections(int Index) const;
    QStringList Sections() const;
    QString GetSection(int Index) const;
    int Count() const;
    int SectionsCount() const;
    QString GetData(const QString* Section = nullptr, QString* Comment = nullptr);

    QString VersionString() const;
    void SetVersionString(const QString& Text);
    QString Header() const;
    QString PathName() const { return FileName; }
    void SetPathName(const QString& Path) { FileName = Path; }

    // Set in a copy that started while another copy was running: Save then writes nothing.
    static void SetSaveBlocked(bool blocked);
    static bool SaveBlocked();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_d;
};
