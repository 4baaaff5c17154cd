// The base of the scene objects' settings windows, which exchange values with their object only through the
// project file, and only on OK.
#pragma once

#include <QDialog>
#include <QDir>
#include <QString>

class ConfigItem;
class Settings;

// Base of the configuration dialogs of the scene objects. A dialog edits the keys of one object group of the
// project file; dialog and object exchange values only through that file. On OK (runOk) a dialog writes its
// keys, lets the object write its item group, reads its keys back, lets the object read its settings again and
// then accepts with the result 1.
//
// Nothing the user has not confirmed reaches the file: Cancel, Escape and the window's close button all end in
// reject(), which reads the file into the widgets again, and the object takes the dialog's values only while
// the dialog runs its OK (isRunningOk), so a drag or a rename while the dialog is open stores no edit.
class ConfigureDialog : public QDialog
{
    Q_OBJECT

public:
    ConfigureDialog(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pConfigItem);
    ~ConfigureDialog() override;

    // Takes the object's title and shows it in the dialog's name field; called whenever the title changes.
    virtual void setName(const QString& strName) = 0;
    // Fills the widgets from the file; the base has no widgets of its own.
    virtual void readSettings();
    // Writes the widgets into the file; non-empty arguments replace the project file and the item key first.
    virtual void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey);
    // Takes another project file (the project was saved under a new name).
    virtual void setFileName(const QString& strSettingsFile);

    // True only between the start and the end of the dialog's OK: the one time the object writes what the
    // dialog holds.
    bool isRunningOk() const { return m_bRunningOk; }

    // Cancel, Escape and the close button: the widgets show the file again and the result is 0.
    void reject() override;

    // Opens strFile in the user's external editor, else with the desktop's handler for files.
    void openFileEditor(const QString& strFile);
    // Completes strFile with ".strSuffix" unless its suffix already matches strSuffix or strAltSuffix (each a
    // case-insensitive regular expression) and, when no such file exists, copies the template
    // "templates/strTemplateName.strSuffix" there. Returns the path, or an empty text (after a warning) when
    // the file's directory does not exist. An existing file is never overwritten.
    // The item group's half every dialog writes alike: "Title" = strTitle, and a missing "ItemName" becomes the
    // next free group of strPrefix, written there (*pbMade then true). Returns the object group. settings is
    // the project file at its top level.
    QString writeItemGroup(Settings& settings, const QString& strTitle, const QString& strPrefix,
                           bool* pbMade = nullptr);

    QString createFileFromTemplate(const QString& strFile, const QString& strSuffix, const QString& strAltSuffix,
                                   const QString& strTemplateName);

protected:
    // The OK protocol: write, let the owner write, read, let the owner read, accept with the result 1. When the
    // write reported a failure (setWriteFailure), a warning says what could not be stored and the dialog stays
    // open with what the user entered.
    void runOk();
    // Called by writeSettings when something the user entered could not be stored; strText names it and why.
    void setWriteFailure(const QString& strText) { m_strWriteFailure = strText; }

public:
    ConfigItem* m_pConfigItem = nullptr; // not owned
    QString m_strSettingsFile;
    QString m_strSettingsKey;
    QString m_strName;
    QDir m_dirProjectPath;

private:
    bool m_bRunningOk = false;
    QString m_strWriteFailure;
};
