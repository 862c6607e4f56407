#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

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
    // RemoveSection, then SaveSettings of the keys and values next gives until it returns false:
    // a big section rewritten without all its texts held at once.
    void ReplaceSection(const QString& Section,
                        const std::function<bool(QString& Key, QString& Value)>& next);
    void AddData(const QString& Section, const QString& Data, const QString* Comment = nullptr);
    void RemoveSetting(const QString& Section);
    void RemoveSetting(const QString& Section, const QString& Key);
    void DeleteSetting(const QString& Section, const QString& Key);
    void RemoveSection(const QString& Section);
    void RenameSection(const QString& OldSection, const QString& NewSection);
    void ClearData();

    bool SearchSetting(const QString& Section, const QString& Key) const;
    // The number of entries in the first section of that name.
    qsizetype SectionSize(const QString& Section) const;
    // Bytes of the big sections held as the lines of the file rather than as texts.
    qsizetype PackedBytes() const;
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
